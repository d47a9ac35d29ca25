// Fuzz target: the buffer entry points on pictures with alpha (RDB_ALPHA).
//
// An input:
//   byte 0   bits 0-1 the request (0 and 3: ZeDadavaBufferOptimalPalette_CB,
//            1: ZeDadavaBufferFreePalette_CB, 2:
//            ZeDadavaBufferFreePaletteDiffuse_CB), bit 2 RDB_RGB, bit 3
//            RDB_TOP_DOWN, bits 4-7 bytes of padding between rows
//   byte 1   the colours asked (0 stands for 256), or the palette's count
//            (0 stands for none)
//   byte 2   the width (0 to 255)
//   then, for the two mappings, count × 4 palette bytes (blue, green, red,
//   alpha), then the pixels, four bytes each: as many whole rows as there
//   are bytes for.
//
// What must hold: RDE_OK for every well-formed request (RDE_BAD_METHOD for a
// mapping to no colour); a chosen palette of at most the colours asked, its
// entries distinct and ascending by alpha then red, green, blue, zeros past
// the count, exactly one clear entry when a pixel is clear and none
// otherwise (unless the picture is opaque), exactly the picture's colours
// when it has few enough; a nearest mapping that gives each pixel the
// entry the rule of duviza_buffer.h names, worked out here by brute force;
// a diffusion whose indices lie within the palette and send clear pixels to
// the first clear entry; the colour table the caller's entries with their
// alpha.
#include <stdint.h>
#include <string.h>

#include <set>
#include <vector>

#include "fuzz/oracle.h"
#include "include/duviza_buffer.h"

namespace {

struct Palette256 {
  LONG count;
  RGBQUAD entries[256];
};

struct Input {
  int request = 0;
  DWORD flags = RDB_ALPHA;
  size_t padding = 0;
  uint32_t count = 0;  // colours asked, or palette entries
  uint32_t width = 0, height = 0;
  Palette256 palette;
  std::vector<uint8_t> pixels;  // as laid out in memory
};

bool Decode(const uint8_t* data, size_t size, Input* in) {
  if (size < 3) return false;
  in->request = data[0] & 3;
  if (in->request == 3) in->request = 0;
  if (data[0] & 4) in->flags |= RDB_RGB;
  if (data[0] & 8) in->flags |= RDB_TOP_DOWN;
  in->padding = data[0] >> 4;
  in->count = data[1];
  if (in->request == 0 && in->count == 0) in->count = 256;
  in->width = data[2];
  size_t at = 3;
  memset(&in->palette, 0, sizeof in->palette);
  if (in->request != 0) {
    const size_t bytes = 4 * size_t{in->count};
    if (size - at < bytes) return false;
    in->palette.count = static_cast<LONG>(in->count);
    memcpy(in->palette.entries, data + at, bytes);
    at += bytes;
  }
  const size_t row = 4 * size_t{in->width};
  in->height = row == 0 ? 0 : static_cast<uint32_t>((size - at) / row);
  const size_t stride = row + in->padding;
  in->pixels.assign(stride * in->height + 1, 0x5C);
  for (uint32_t y = 0; y < in->height; ++y) memcpy(&in->pixels[y * stride], data + at + y * row, row);
  return true;
}

struct Colour {
  int v[4];  // red, green, blue, alpha
};

// The pixel at memory row r, column x.
Colour PixelAt(const Input& in, uint32_t r, uint32_t x) {
  const uint8_t* p = &in.pixels[r * (4 * size_t{in.width} + in.padding) + 4 * size_t{x}];
  const bool rgb = (in.flags & RDB_RGB) != 0;
  return Colour{{rgb ? p[0] : p[2], p[1], rgb ? p[2] : p[0], p[3]}};
}

Colour EntryAt(const Palette256& p, uint32_t i) {
  const RGBQUAD& q = p.entries[i];
  return Colour{{q.rgbRed, q.rgbGreen, q.rgbBlue, q.rgbReserved}};
}

uint32_t Pack(const Colour& c) {
  return uint32_t(c.v[3]) << 24 | uint32_t(c.v[0]) << 16 | uint32_t(c.v[1]) << 8 | uint32_t(c.v[2]);
}

int Premultiplied(int c, int a) { return (c * a + 127) / 255; }

// The distance of duviza_buffer.h's rule, written out: the squared
// differences of the two colours composited on black and on white, summed
// over the channels (times 2, to stay in integers: (2 dp - da)^2 + 3 da^2
// summed is twice that sum), and the plain one.
uint32_t Distance(const Colour& a, const Colour& b) {
  const int da = a.v[3] - b.v[3];
  uint32_t d = 3 * static_cast<uint32_t>(da * da);
  for (int c = 0; c < 3; ++c) {
    const int dp = Premultiplied(a.v[c], a.v[3]) - Premultiplied(b.v[c], b.v[3]);
    d += static_cast<uint32_t>((2 * dp - da) * (2 * dp - da));
  }
  return d;
}
uint32_t Plain(const Colour& a, const Colour& b) {
  uint32_t d = 0;
  for (int c = 0; c < 4; ++c) d += static_cast<uint32_t>((a.v[c] - b.v[c]) * (a.v[c] - b.v[c]));
  return d;
}

uint32_t Nearest(const Palette256& p, uint32_t count, const Colour& c) {
  if (count > 256) count = 256;
  if (c.v[3] == 0) {
    for (uint32_t i = 0; i < count; ++i)
      if (p.entries[i].rgbReserved == 0) return i;
  }
  uint32_t best = 0, bd = Distance(EntryAt(p, 0), c), bp = Plain(EntryAt(p, 0), c);
  for (uint32_t i = 1; i < count; ++i) {
    const uint32_t d = Distance(EntryAt(p, i), c), pl = Plain(EntryAt(p, i), c);
    if (d < bd || (d == bd && pl < bp)) {
      best = i;
      bd = d;
      bp = pl;
    }
  }
  return best;
}

void RunChosen(const Input& in, const ReductBuffer& source) {
  Palette256 out;
  memset(&out, 0xA5, sizeof out);
  const StatusCode status = ZeDadavaBufferOptimalPalette_CB(
      &source, static_cast<WORD>(in.count), reinterpret_cast<ReductPalette*>(&out), nullptr);
  FUZZ_REQUIRE(status == RDE_OK, "status %u choosing %u colours", status, in.count);
  std::set<uint32_t> shown;  // the picture's colours, every clear one as 0
  bool clear = false, opaque = true;
  for (uint32_t r = 0; r < in.height; ++r)
    for (uint32_t x = 0; x < in.width; ++x) {
      const Colour c = PixelAt(in, r, x);
      clear = clear || c.v[3] == 0;
      opaque = opaque && c.v[3] == 255;
      shown.insert(c.v[3] == 0 ? 0 : Pack(c));
    }
  FUZZ_REQUIRE(out.count >= 0 && static_cast<uint32_t>(out.count) <= in.count, "%ld entries for %u asked",
               static_cast<long>(out.count), in.count);
  if (shown.size() <= in.count && !opaque)
    FUZZ_REQUIRE(static_cast<size_t>(out.count) == shown.size(), "%ld entries for %zu colours",
                 static_cast<long>(out.count), shown.size());
  int clear_entries = 0;
  for (LONG i = 0; i < out.count; ++i) {
    const Colour e = EntryAt(out, static_cast<uint32_t>(i));
    if (!opaque) {
      FUZZ_REQUIRE(i == 0 || Pack(e) > Pack(EntryAt(out, static_cast<uint32_t>(i - 1))),
                   "entry %ld out of order", static_cast<long>(i));
      if (shown.size() <= in.count)
        FUZZ_REQUIRE(shown.count(Pack(e)) == 1, "entry %ld %08X is no colour of the picture",
                     static_cast<long>(i), Pack(e));
    } else {
      FUZZ_REQUIRE(e.v[3] == 255, "entry %ld of an opaque picture has alpha %d", static_cast<long>(i), e.v[3]);
    }
    clear_entries += e.v[3] == 0;
  }
  if (!opaque) FUZZ_REQUIRE(clear_entries == (clear ? 1 : 0), "%d clear entries", clear_entries);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&out);
  for (size_t b = 4 + 4 * static_cast<size_t>(out.count); b < sizeof out; ++b)
    FUZZ_REQUIRE(bytes[b] == 0, "byte %zu past the count is %u", b, bytes[b]);
}

void RunMapping(const Input& in, const ReductBuffer& source) {
  std::vector<uint8_t> indices(size_t{in.width} * in.height + 1, 0xA5);
  RGBQUAD table[256];
  ReductIndexBuffer result = {indices.data(), in.width, table, 256, 0, 0, 0};
  const auto map = in.request == 1 ? ZeDadavaBufferFreePalette_CB : ZeDadavaBufferFreePaletteDiffuse_CB;
  const StatusCode status =
      map(&source, &result, 256, reinterpret_cast<const ReductPalette*>(&in.palette), 8, nullptr);
  bool opaque = true;
  for (uint32_t r = 0; r < in.height; ++r)
    for (uint32_t x = 0; x < in.width; ++x) opaque = opaque && PixelAt(in, r, x).v[3] == 255;
  bool opaque_palette = true;
  for (uint32_t i = 0; i < in.count; ++i) opaque_palette = opaque_palette && in.palette.entries[i].rgbReserved == 255;
  if (in.count == 0) {
    // No colour: refused where there is alpha to keep (an empty or opaque
    // picture goes the plain way, which maps to no colour as it always has).
    if (!opaque) FUZZ_REQUIRE(status == RDE_BAD_METHOD, "status %u for no colour", status);
    return;
  }
  FUZZ_REQUIRE(status == RDE_OK, "status %u mapping to %u colours", status, in.count);
  if (opaque && opaque_palette) return;  // the plain path, which the other targets hold
  FUZZ_REQUIRE(result.colors_used == in.count, "%lu colours written", static_cast<unsigned long>(result.colors_used));
  FUZZ_REQUIRE(memcmp(table, in.palette.entries, 4 * size_t{in.count}) == 0, "the table is not the caller's");
  int first_clear = -1;
  for (uint32_t i = 0; i < in.count && first_clear < 0; ++i)
    if (in.palette.entries[i].rgbReserved == 0) first_clear = static_cast<int>(i);
  for (uint32_t r = 0; r < in.height; ++r)
    for (uint32_t x = 0; x < in.width; ++x) {
      const Colour c = PixelAt(in, r, x);
      const uint32_t got = indices[size_t{r} * in.width + x];
      FUZZ_REQUIRE(got < in.count, "pixel %u,%u on entry %u of %u", x, r, got, in.count);
      if (c.v[3] == 0 && first_clear >= 0)
        FUZZ_REQUIRE(got == static_cast<uint32_t>(first_clear), "clear pixel %u,%u on entry %u", x, r, got);
      if (in.request == 1) {
        const uint32_t want = Nearest(in.palette, in.count, c);
        FUZZ_REQUIRE(got == want, "pixel %u,%u on entry %u, nearest %u", x, r, got, want);
      }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in;
  if (!Decode(data, size, &in)) return 0;
  const ReductBuffer source = {in.height > 0 ? in.pixels.data() : nullptr, in.width, in.height,
                               4 * size_t{in.width} + in.padding, in.flags};
  if (in.request == 0) {
    RunChosen(in, source);
  } else {
    RunMapping(in, source);
  }
  return 0;
}
