// Writes the starting corpus of the fuzz targets: every source DIB of the
// hostile-input table (tests/hostile/malformed_dibs.h: valid and nearly
// valid DIBs in every header form the library reads, colour tables that
// count and that wrap, odd widths, top-down rows, 8-bit and truncated
// sources, the engine's limits), each wrapped as an input of each target
// (see fuzz/request_input.h), and short engine programs.
//
// The files are committed under fuzz/corpus/<target>/; run this again after
// changing an input format or the table:  fuzz_make_corpus fuzz/corpus
//
// The DIBs come from the tests' DIB builder, which is tested on its own and
// shares no code with the library's readers, so a fault in those readers
// cannot shape the inputs meant to find it.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/hostile/malformed_dibs.h"
#include "tests/support/byte_order.h"

namespace {

using Bytes = std::vector<uint8_t>;

using le::Append16;
using le::Append32;

// The source DIB of the table's case `name`; a name the table lacks is a
// fault of this program.
const Bytes& Source(const char* name) {
  for (const hostile::MalformedDib& c : hostile::MalformedDibs()) {
    if (strcmp(c.name, name) == 0) return c.bytes;
  }
  fprintf(stderr, "fuzz_make_corpus: no case %s in the hostile-input table\n", name);
  exit(1);
}

bool Write(const std::string& path, const Bytes& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) {
    perror(path.c_str());
    return false;
  }
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

Bytes Join(const Bytes& front, const Bytes& back) {
  Bytes b(front);
  b.insert(b.end(), back.begin(), back.end());
  return b;
}

// Progress hook bytes (fuzz/request_input.h): none, a hook whose procedure
// is null, a procedure answering 2, one cancelling at its second report.
constexpr uint8_t kNoHook = 0x00, kNullProcedure = 0x01, kAnswer2 = 0x06, kCancelAt2 = 0x07;
constexpr uint8_t kThrough256 = 0xC0;

bool DibRequests(const std::string& dir) {
  bool ok = true;
  const std::vector<hostile::MalformedDib>& dibs = hostile::MalformedDibs();
  const uint8_t kMethods[] = {0, 1, 2, 16, 17, 18, 19, 32, 33, 255, 3, 254};
  const uint8_t kHooks[] = {kNoHook, kAnswer2, kCancelAt2, kNullProcedure};
  // The basic picture by every method with every hook; every other source
  // by a built-in, an engine-backed and the packing method.
  int n = 0;
  for (uint8_t method : kMethods) {
    for (uint8_t hook : kHooks) {
      char name[64];
      snprintf(name, sizeof name, "/m%03u-h%02x-%s", method, hook, dibs[0].name);
      ok &= Write(dir + name, Join({method, hook}, dibs[0].bytes));
      ++n;
    }
  }
  for (size_t i = 1; i < dibs.size(); ++i) {
    for (uint8_t method : {uint8_t{1}, uint8_t{16}, uint8_t{33}}) {
      char name[96];
      snprintf(name, sizeof name, "/m%03u-%s", method, dibs[i].name);
      ok &= Write(dir + name, Join({method, kAnswer2}, dibs[i].bytes));
    }
  }
  // ZeDadava256_CB, the record's count chosen by the first byte: 256, 200, 0, -1.
  for (uint8_t which : {uint8_t{0}, uint8_t{1}, uint8_t{4}, uint8_t{6}}) {
    char name[64];
    snprintf(name, sizeof name, "/via256-count%u-%s", which, dibs[0].name);
    ok &= Write(dir + name,
                Join({which, static_cast<uint8_t>(kThrough256 | kAnswer2)}, dibs[0].bytes));
  }
  return ok;
}

struct FreeCase {
  const char* name;
  uint16_t precision, bits;
  uint8_t count_form;  // 0: one byte, 1: a word, 2: a dword, 3: an edge, +0xC0: null palette
  uint32_t count_value;
  uint8_t entries_given;
  uint8_t hook;
  const char* dib;  // the case of the hostile-input table
};

const FreeCase kFreeCases[] = {
    {"2-bits1", 256, 1, 0, 2, 2, kAnswer2, "valid-5x4"},
    {"2-bits4", 256, 4, 0, 2, 2, kNoHook, "valid-9x2"},
    {"2-bits8", 256, 8, 0, 2, 2, kNoHook, "valid-7x1"},
    {"16-bits4", 256, 4, 0, 16, 16, kAnswer2, "valid-17x7"},
    {"16-bits0", 256, 0, 0, 16, 16, kCancelAt2, "valid-17x7"},
    {"17-bits4", 256, 4, 0, 17, 17, kNoHook, "valid-5x4"},
    {"3-bits1", 256, 1, 0, 3, 3, kNoHook, "valid-3x2"},
    {"0-bits0", 256, 0, 0, 0, 0, kAnswer2, "valid-5x4"},
    {"256-bits8", 256, 8, 1, 256, 255, kAnswer2, "valid-5x4"},
    {"200-bits8-p255", 255, 8, 0, 200, 200, kNoHook, "core-5x4"},
    {"300-bits8", 256, 8, 1, 300, 10, kNoHook, "v4-5x4"},
    {"65535-bits8", 256, 8, 1, 65535, 4, kNoHook, "valid-1x1"},
    {"minus-1", 256, 8, 2, 0xFFFFFFFFu, 0, kNoHook, "valid-5x4"},
    {"65536", 256, 8, 2, 65536, 0, kNoHook, "valid-5x4"},
    {"edge-min", 256, 8, 3, 12, 0, kNoHook, "valid-5x4"},
    {"null-palette", 256, 8, 0xC0, 16, 0, kNoHook, "valid-5x4"},
    {"2-top-down", 256, 1, 0, 2, 2, kNoHook, "top-down-5x4"},
    {"2-width-16385", 256, 1, 0, 2, 2, kNoHook, "width-16385-height-0"},
    {"16-v5", 300, 4, 0, 16, 16, kNullProcedure, "v5-5x4"},
    {"16-8bit-source", 256, 4, 0, 16, 16, kNoHook, "8bit-with-table"},
    {"16-short-by-1", 256, 4, 0, 16, 16, kNoHook, "last-row-short-by-1"},
    {"16-width-0", 256, 4, 0, 16, 16, kAnswer2, "width-0-height-5"},
};

// A free-palette input: its request bytes, then the DIB.
Bytes FreeInput(const FreeCase& c) {
  Bytes b;
  Append16(b, c.precision);
  Append16(b, c.bits);
  b.push_back(c.count_form);
  b.push_back(c.hook);
  switch (c.count_form & 3) {
    case 0:
      b.push_back(static_cast<uint8_t>(c.count_value));
      break;
    case 1:
      Append16(b, c.count_value);
      break;
    case 2:
      Append32(b, c.count_value);
      break;
    default:
      b.push_back(static_cast<uint8_t>(c.count_value));
      break;
  }
  b.push_back(c.entries_given);
  for (uint32_t i = 0; i < c.entries_given; ++i) {
    b.push_back(static_cast<uint8_t>(i * 37));
    b.push_back(static_cast<uint8_t>(255 - i * 11));
    b.push_back(static_cast<uint8_t>(i * 73 + 5));
    b.push_back(0);
  }
  return Join(b, Source(c.dib));
}

bool FreeRequests(const std::string& dir) {
  bool ok = true;
  for (const FreeCase& c : kFreeCases) ok &= Write(dir + "/" + c.name, FreeInput(c));
  return ok;
}

// Palette requests (fuzz/fuzz_palette_requests.cc): every free-palette case
// through plain diffusion and through selective diffusion at strengths 100,
// 0 (nearest mapping) and 126 (refused), and chosen palettes of several sizes over the DIBs.
bool PaletteRequests(const std::string& dir) {
  bool ok = true;
  for (const FreeCase& c : kFreeCases) {
    const Bytes rest = FreeInput(c);
    // The first byte: bit 0 diffusion, bit 1 the selective kind, the rest
    // half the strength.
    const struct {
      const char* prefix;
      uint8_t first;
    } kKinds[] = {{"diffuse-", 1},
                  {"dither-", 1 | 2 | (50 << 2)},
                  {"dither0-", 1 | 2},
                  {"dither126-", 1 | 2 | (63 << 2)}};
    for (const auto& kind : kKinds) {
      Bytes b = {kind.first};
      b.insert(b.end(), rest.begin(), rest.end());
      ok &= Write(dir + "/" + kind.prefix + c.name, b);
    }
  }
  struct ChosenCase {
    const char* name;
    uint16_t colours;
    uint8_t hook;
    bool null_record;
    const char* dib;
  };
  const ChosenCase kChosen[] = {
      {"choose-1", 1, kNoHook, false, "valid-5x4"},        {"choose-2", 2, kAnswer2, false, "core-5x4"},
      {"choose-16", 16, kCancelAt2, false, "valid-17x7"},  {"choose-256", 256, kAnswer2, false, "valid-5x4"},
      {"choose-0", 0, kNoHook, false, "valid-5x4"},        {"choose-257", 257, kNoHook, false, "valid-5x4"},
      {"choose-null-record", 16, kNoHook, true, "valid-5x4"},
      {"choose-top-down", 8, kNoHook, false, "top-down-5x4"},
      {"choose-width-16385", 4, kAnswer2, false, "width-16385-height-0"},
      {"choose-v5", 16, kNullProcedure, false, "v5-5x4"},
      {"choose-8bit-source", 16, kNoHook, false, "8bit-with-table"},
      {"choose-short-by-1", 16, kNoHook, false, "last-row-short-by-1"},
      {"choose-width-0", 16, kAnswer2, false, "width-0-height-5"},
  };
  for (const ChosenCase& c : kChosen) {
    Bytes b = {0};
    Append16(b, c.colours);
    b.push_back(c.hook);
    b.push_back(c.null_record ? 1 : 0);
    ok &= Write(dir + "/" + c.name, Join(b, Source(c.dib)));
  }
  return ok;
}

// Engine programs (fuzz/fuzz_engine.cc): operation 0 open, 2 map, 3 close,
// 4 standard palette, 5 rows of noise.
bool EnginePrograms(const std::string& dir) {
  Bytes open16 = {0, 0x00, 0x00, 8, 6, 0x00, 16};
  for (int i = 0; i < 16; ++i) {
    open16.push_back(static_cast<uint8_t>(i * 16));
    open16.push_back(static_cast<uint8_t>(255 - i * 16));
    open16.push_back(static_cast<uint8_t>(i * 5));
    open16.push_back(0);
  }
  Bytes open256_p7 = {0, 0x00, 0x00, 7, 6, 0x01, 0x00};  // 256 entries at 7 bits
  for (int i = 0; i < 256; ++i) {
    open256_p7.push_back(static_cast<uint8_t>(i * 97));
    open256_p7.push_back(static_cast<uint8_t>(i * 13 + 40));
    open256_p7.push_back(static_cast<uint8_t>(i));
    open256_p7.push_back(0);
  }
  const Bytes open_empty = {0, 0x00, 0x00, 8, 6, 0x00, 0};
  Bytes map_row = {2, 0x00, 0x00, 8, 0x00, 0x01, 0x02, 0x03, 0x04};
  for (int i = 0; i < 24; ++i) map_row.push_back(static_cast<uint8_t>(i * 29));
  const Bytes close_first = {3, 0x00};
  const Bytes close_closed = {3, 0x01};
  const Bytes map_closed = {2, 0x01, 0x00, 4, 0x00, 1, 2, 3, 4};
  const Bytes map_wide = {2, 0x00, 0x02, 5, 0x00, 1, 2, 3, 4};      // 16385
  const Bytes map_negative = {2, 0x00, 0x02, 6, 0x00, 1, 2, 3, 4};  // -1
  const Bytes map_null = {2, 0x00, 0x00, 8, 0xFE, 1, 2, 3, 4};
  const Bytes noise = {5, 0xC0, 9, 8, 7, 6};
  const Bytes standard16 = {4, 0}, standard256 = {4, 1}, standard15 = {4, 3};
  const Bytes bad_size = {0, 0x00, 0x01, 19, 0, 8, 6, 0x00, 4,  1,  2,  3, 0,
                          4, 5,    6,    0,  7, 8, 9, 0,    10, 11, 12, 0};
  const Bytes bad_bits = {0, 0x00, 0x00, 9, 6, 0x00, 0};
  const Bytes negative_count = {0, 0x00, 0x00, 8, 6, 0x03, 6};
  struct Program {
    const char* name;
    std::vector<Bytes> steps;
  };
  const Program kPrograms[] = {
      {"open-map-close", {open16, map_row, close_first}},
      {"open-256-p7-map", {open256_p7, map_row, noise, close_first}},
      {"empty-palette", {open_empty, map_row, close_first}},
      {"four-opens", {open16, open16, open16, open16, map_row, close_first, open16}},
      {"double-close", {open16, close_first, close_closed, map_closed}},
      {"limits", {open16, map_wide, map_negative, map_null, close_first}},
      {"standard", {standard16, standard256, standard15}},
      {"bad-arguments", {bad_size, bad_bits, negative_count, open16, close_first}},
  };
  bool ok = true;
  for (const Program& p : kPrograms) {
    Bytes b;
    for (const Bytes& step : p.steps) b.insert(b.end(), step.begin(), step.end());
    ok &= Write(dir + "/" + p.name, b);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  for (const char* target :
       {"fuzz_dib_request", "fuzz_free_palette", "fuzz_engine", "fuzz_palette_requests"}) {
    std::error_code error;
    std::filesystem::create_directories(root + "/" + target, error);
    if (error) {
      fprintf(stderr, "%s/%s: %s\n", root.c_str(), target, error.message().c_str());
      return 1;
    }
  }
  bool ok = DibRequests(root + "/fuzz_dib_request");
  ok &= FreeRequests(root + "/fuzz_free_palette");
  ok &= EnginePrograms(root + "/fuzz_engine");
  ok &= PaletteRequests(root + "/fuzz_palette_requests");
  return ok ? 0 : 1;
}
