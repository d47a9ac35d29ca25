// Fuzz target: the colour-mapping engine's four operations in any order with
// any arguments.
//
// An input is a program of operations: open (the parameter records' size and bits words, null
// pointers, palette counts from the whole 32-bit range, entries), map a row
// (an open, closed, null or made-up handle; widths from the whole 32-bit
// range; null buffers), close (the same handles, so double closes too), and
// the standard palettes.  A model of the engine's contract predicts every
// code; every mapped row is checked index by index against a brute-force
// search over the job's palette, and OpenJobCount must follow the model.
//
// Buffers are exactly as large as the contract lets the engine touch: a
// palette record of 4 + 4 × min(count, 256) bytes (freed as soon as the job
// is open, since the engine keeps a copy), rows of width × 3 and width bytes,
// and one byte where the engine must touch nothing.

#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include "fuzz/oracle.h"
#include "fuzz/request_input.h"
#include "tova32/testing.h"
#include "tova32/tova32.h"

namespace {

constexpr int kMostOperations = 64;

struct OpenJob {
  EngineHandle handle;
  int precision;
  std::vector<uint8_t> entries;  // 4 bytes an entry, as the caller gave them
  int count;                     // entries the job maps to
};

struct Model {
  std::vector<OpenJob> open;
  std::vector<EngineHandle> closed;
  int noise_rows_left = 2;  // full-width rows of noise per input: they cost the most
};

// A word that is usually what the contract asks for and sometimes anything.
int16_t RecordSize(fuzz::ByteReader& in, bool raw) {
  return raw ? static_cast<int16_t>(in.Word()) : 20;
}

int16_t RecordBits(fuzz::ByteReader& in) {
  const uint8_t b = in.Byte();
  if (b & 0x80) return static_cast<int16_t>(in.Word());
  return static_cast<int16_t>(b % 10);  // 0 and 9 are out of range
}

int32_t PaletteCount(fuzz::ByteReader& in) {
  static const int32_t kEdges[] = {0, 1, 2, 255, 256, 257, -1, INT32_MIN, INT32_MAX, 65536};
  const uint8_t form = in.Byte();
  switch (form & 3) {
    case 0:
      return in.Byte();
    case 1:
      return 256 + in.Byte();
    case 2:
      return static_cast<int32_t>(in.Dword());
    default:
      return kEdges[in.Byte() % (sizeof kEdges / sizeof kEdges[0])];
  }
}

int32_t RowWidth(fuzz::ByteReader& in) {
  static const int32_t kEdges[] = {0, 1, 2, 16383, 16384, 16385, -1, INT32_MIN, INT32_MAX, 65536};
  const uint8_t form = in.Byte();
  switch (form & 3) {
    case 0:
      return in.Byte();
    case 1:
      return in.Word() % 16385;
    case 2:
      return kEdges[in.Byte() % (sizeof kEdges / sizeof kEdges[0])];
    default:
      return static_cast<int32_t>(in.Dword());
  }
}

EngineHandle MadeUpHandle(uint32_t value) {
  return reinterpret_cast<EngineHandle>(static_cast<uintptr_t>(value));
}

// One of the open jobs, a closed handle, null, or any value at all.
EngineHandle ChooseHandle(fuzz::ByteReader& in, const Model& model) {
  const uint8_t choice = in.Byte();
  switch (choice & 3) {
    case 0:
      if (!model.open.empty()) return model.open[(choice >> 2) % model.open.size()].handle;
      return nullptr;
    case 1:
      if (!model.closed.empty()) return model.closed[(choice >> 2) % model.closed.size()];
      return MadeUpHandle(choice);
    case 2:
      return nullptr;
    default:
      return MadeUpHandle(in.Dword());
  }
}

const OpenJob* FindJob(const Model& model, EngineHandle handle) {
  if (handle == nullptr) return nullptr;
  for (const OpenJob& job : model.open)
    if (job.handle == handle) return &job;
  return nullptr;
}

void Open(fuzz::ByteReader& in, Model& model) {
  const uint8_t flags = in.Byte();
  const uint8_t nulls = (flags >> 4) == 0xF ? (flags & 15) : 0;
  const uint8_t raw_sizes = in.Byte();
  EngineColorSpec precision_record = {
      RecordSize(in, raw_sizes & 1), 0, 0, 255, 0, 255, 0, 255, 0, 0};
  EngineColorSpec cache_record = {RecordSize(in, raw_sizes & 2), 0, 0, 255, 0, 255, 0, 255, 0, 0};
  precision_record.bits = RecordBits(in);
  cache_record.bits = RecordBits(in);
  const int32_t count = PaletteCount(in);
  const int entries = count < 0 ? 0 : (count < 256 ? count : 256);

  const size_t record_size = 4 + 4 * static_cast<size_t>(entries);
  std::unique_ptr<uint8_t[]> record(new uint8_t[record_size]);
  memcpy(record.get(), &count, 4);
  size_t given = 0;
  const uint8_t* bytes = in.Take(4 * static_cast<size_t>(entries), &given);
  for (size_t i = 0; i < 4 * static_cast<size_t>(entries); ++i)
    record[4 + i] = i < given ? bytes[i] : static_cast<uint8_t>(i * 131 + 17);

  const bool bad_argument = nulls != 0 || precision_record.size != 20 || cache_record.size != 20 ||
                            precision_record.bits < 1 || precision_record.bits > 8 ||
                            cache_record.bits < 1 || cache_record.bits > 8 || count < 0;
  const int32_t want = bad_argument                           ? ENGINE_E_ARGUMENT
                       : model.open.size() == ENGINE_MAX_JOBS ? ENGINE_E_BUSY
                                                              : ENGINE_OK;
  EngineHandle handle = MadeUpHandle(0xA5A5A5A5u);
  const int32_t code =
      EngineOpen((nulls & 1) ? nullptr : &precision_record, (nulls & 2) ? nullptr : &cache_record,
                 (nulls & 4) ? nullptr : reinterpret_cast<const EnginePalette*>(record.get()),
                 (nulls & 8) ? nullptr : &handle);
  FUZZ_REQUIRE(code == want,
               "EngineOpen(size %d bits %d, size %d bits %d, count %ld, nulls %x) with %zu open: "
               "%ld, %ld expected",
               precision_record.size, precision_record.bits, cache_record.size, cache_record.bits,
               static_cast<long>(count), nulls, model.open.size(), static_cast<long>(code),
               static_cast<long>(want));
  if (code != ENGINE_OK) {
    if (!(nulls & 8)) FUZZ_REQUIRE(handle == nullptr, "a failed open left a handle");
    return;
  }
  FUZZ_REQUIRE(handle != nullptr, "an open without a handle");
  FUZZ_REQUIRE(FindJob(model, handle) == nullptr, "an open handle was given out twice");
  for (EngineHandle closed : model.closed)
    FUZZ_REQUIRE(closed != handle, "a closed handle was given out again");
  FUZZ_REQUIRE(tova32::JobMemoryBytes(handle) > 0, "an open job holds no memory");
  OpenJob job;
  job.handle = handle;
  job.precision = precision_record.bits;
  job.entries.assign(record.get() + 4, record.get() + record_size);
  job.count = entries;
  model.open.push_back(job);
  // The engine copied the palette: the caller's record may go now.
  record.reset();
}

// Maps one row, `pixels` from the input (or, past its end, from a generator
// started at `noise`), and checks every index.
void MapOne(const Model& model, EngineHandle handle, int32_t width, uint8_t nulls,
            const uint8_t* pixels, size_t pixel_bytes, uint32_t noise, int32_t check_every) {
  const OpenJob* job = FindJob(model, handle);
  const bool real_width = width > 0 && width <= ENGINE_MAX_WIDTH;
  int32_t want;
  if (job == nullptr) {
    want = ENGINE_E_HANDLE;
  } else if (static_cast<uint32_t>(width) > ENGINE_MAX_WIDTH) {
    want = ENGINE_E_WIDTH;
  } else if (width == 0) {
    want = ENGINE_OK;
  } else if (nulls != 0) {
    want = ENGINE_E_ARGUMENT;
  } else {
    want = ENGINE_OK;
  }

  // Where the engine may touch nothing, it gets one byte.
  const size_t n = real_width ? static_cast<size_t>(width) : 1;
  std::unique_ptr<uint8_t[]> src(new uint8_t[3 * n]);
  std::unique_ptr<uint8_t[]> dst(new uint8_t[n]);
  for (size_t i = 0; i < 3 * n; ++i) {
    if (i < pixel_bytes) {
      src[i] = pixels[i];
    } else {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      src[i] = static_cast<uint8_t>(noise >> 11);
    }
  }
  memset(dst.get(), 0xCC, n);
  const int32_t code = EngineMapRow(handle, (nulls & 1) ? nullptr : dst.get(),
                                    (nulls & 2) ? nullptr : src.get(), width);
  FUZZ_REQUIRE(code == want, "EngineMapRow(%p, width %ld, nulls %x): %ld, %ld expected",
               static_cast<void*>(handle), static_cast<long>(width), nulls, static_cast<long>(code),
               static_cast<long>(want));
  if (code != ENGINE_OK || width == 0 || nulls != 0) {
    FUZZ_REQUIRE(dst[0] == 0xCC, "a row that maps nothing wrote to its destination");
    return;
  }
  for (int32_t x = 0; x < width; x += check_every) {
    const uint8_t* p = src.get() + 3 * static_cast<size_t>(x);
    const int nearest =
        fuzz::Nearest(job->entries.data(), job->count, p[0], p[1], p[2], job->precision);
    FUZZ_REQUIRE(dst[x] == nearest,
                 "job of %d entries at %d bits: pixel %ld (%u, %u, %u) mapped to %u, nearest %d",
                 job->count, job->precision, static_cast<long>(x), p[2], p[1], p[0], dst[x],
                 nearest);
  }
}

void Map(fuzz::ByteReader& in, const Model& model) {
  const EngineHandle handle = ChooseHandle(in, model);
  const int32_t width = RowWidth(in);
  const uint8_t null_choice = in.Byte();
  const uint8_t nulls = null_choice >= 0xFD ? static_cast<uint8_t>(null_choice - 0xFC) : 0;
  const uint32_t noise = in.Dword() | 1;
  size_t taken = 0;
  const size_t wanted = width > 0 && width <= ENGINE_MAX_WIDTH ? 3 * static_cast<size_t>(width) : 0;
  const uint8_t* pixels = in.Take(wanted < 192 ? wanted : 192, &taken);
  MapOne(model, handle, width, nulls, pixels, taken, noise, 1);
}

// Full-width rows of noise through one job, enough to make its cache grow and,
// with a large palette, recycle its pool.  Every pixel is mapped; every
// eleventh is checked, which keeps the brute force from dominating the run.
void MapMany(fuzz::ByteReader& in, Model& model) {
  const uint8_t choice = in.Byte();
  uint32_t noise = in.Dword() | 1;
  if (model.open.empty()) return;
  const OpenJob& job = model.open[choice % model.open.size()];
  const int rows = 1 + (choice >> 6);
  for (int r = 0; r < rows && model.noise_rows_left > 0; ++r, --model.noise_rows_left) {
    MapOne(model, job.handle, ENGINE_MAX_WIDTH, 0, nullptr, 0, noise, 11);
    noise = noise * 2654435761u + 1;
  }
}

void Close(fuzz::ByteReader& in, Model& model) {
  const EngineHandle handle = ChooseHandle(in, model);
  const OpenJob* job = FindJob(model, handle);
  const int32_t want = handle == nullptr || job != nullptr ? ENGINE_OK : ENGINE_E_HANDLE;
  const int32_t code = EngineClose(handle);
  FUZZ_REQUIRE(code == want, "EngineClose(%p): %ld, %ld expected", static_cast<void*>(handle),
               static_cast<long>(code), static_cast<long>(want));
  if (job != nullptr) {
    model.closed.push_back(handle);
    model.open.erase(model.open.begin() + (job - model.open.data()));
  }
}

void StandardPalette(fuzz::ByteReader& in) {
  static const int32_t kCounts[] = {16, 256, 0, 15, 17, 255, -1, 257};
  const uint8_t choice = in.Byte();
  const int32_t count = kCounts[choice % 8];
  const bool null_buffer = choice >= 0xF8;
  const bool served = count == 16 || count == 256;
  // A record for a served count holds exactly its entries; any other record
  // must stay as it was.
  const size_t size = served ? 4 + 4 * static_cast<size_t>(count) : 4;
  std::unique_ptr<uint8_t[]> record(new uint8_t[size]);
  memset(record.get(), 0xCC, size);
  const int32_t want = served && !null_buffer ? ENGINE_OK : ENGINE_E_ARGUMENT;
  const int32_t code = EngineStandardPalette(
      count, null_buffer ? nullptr : reinterpret_cast<EnginePalette*>(record.get()));
  FUZZ_REQUIRE(code == want, "EngineStandardPalette(%ld): %ld, %ld expected",
               static_cast<long>(count), static_cast<long>(code), static_cast<long>(want));
  if (code != ENGINE_OK) {
    for (size_t i = 0; i < size; ++i)
      FUZZ_REQUIRE(record[i] == 0xCC, "a refused standard palette wrote byte %zu", i);
    return;
  }
  int32_t written;
  memcpy(&written, record.get(), 4);
  FUZZ_REQUIRE(written == count, "count field %ld, %ld expected", static_cast<long>(written),
               static_cast<long>(count));
  if (count == 16) {
    // The VGA colours as (red, green, blue).
    static const uint8_t kVga[16][3] = {
        {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
        {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
        {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    for (int i = 0; i < 16; ++i) {
      const uint8_t* e = record.get() + 4 + 4 * i;
      FUZZ_REQUIRE(e[2] == kVga[i][0] && e[1] == kVga[i][1] && e[0] == kVga[i][2],
                   "VGA entry %d is (%u, %u, %u)", i, e[2], e[1], e[0]);
    }
  } else {
    for (int b = 0; b < 6; ++b)
      for (int g = 0; g < 6; ++g)
        for (int r = 0; r < 6; ++r) {
          const uint8_t* e = record.get() + 4 + 4 * (10 + 36 * b + 6 * g + r);
          FUZZ_REQUIRE(e[0] == 51 * b && e[1] == 51 * g && e[2] == 51 * r,
                       "cube entry (%d, %d, %d) is (%u, %u, %u)", r, g, b, e[2], e[1], e[0]);
        }
    for (int k = 1; k <= 20; ++k) {
      const uint8_t* e = record.get() + 4 + 4 * (225 + k);
      const int grey = (255 * k + 10) / 21;
      FUZZ_REQUIRE(e[0] == grey && e[1] == grey && e[2] == grey, "grey %d is (%u, %u, %u)", k, e[2],
                   e[1], e[0]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ByteReader in(data, size);
  Model model;
  FUZZ_REQUIRE(tova32::OpenJobCount() == 0, "a job was open before the input");
  for (int step = 0; step < kMostOperations && in.left() != 0; ++step) {
    switch (in.Byte() % 6) {
      case 0:
      case 1:
        Open(in, model);
        break;
      case 2:
        Map(in, model);
        break;
      case 3:
        Close(in, model);
        break;
      case 4:
        StandardPalette(in);
        break;
      default:
        MapMany(in, model);
        break;
    }
    FUZZ_REQUIRE(tova32::OpenJobCount() == static_cast<int>(model.open.size()),
                 "%d jobs open, %zu expected", tova32::OpenJobCount(), model.open.size());
  }
  for (const OpenJob& job : model.open) {
    FUZZ_REQUIRE(EngineClose(job.handle) == ENGINE_OK, "closing an open job failed");
  }
  FUZZ_REQUIRE(tova32::OpenJobCount() == 0, "%d jobs left open", tova32::OpenJobCount());
  return 0;
}
