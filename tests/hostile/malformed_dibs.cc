/*
 * Builds a table of small DIB blocks, each with a name and three expected statuses, and a
 * 16-colour palette record to go with them. Most blocks start from one good 5x4 picture and have a
 * header field overwritten or bytes cut off the end; the rest come from other builder layouts or
 * are a bare header. The table is built on the first request and then shared, and the child finds
 * a case in it by name.
 */
#include "tests/hostile/malformed_dibs.h"

#include "tests/support/byte_order.h"
#include "tests/support/dib_builder.h"

namespace hostile {

namespace {

using le::Put16;
using le::Put32;

// Takes the block by value, so the shared valid picture stays intact for the next case. The four
// bytes at `at` must already exist.
std::vector<uint8_t> With32(std::vector<uint8_t> b, size_t at, uint32_t v) {
  Put32(b, at, v);
  return b;
}

// Drops bytes from the end; asking for more than the block holds gives an empty block.
std::vector<uint8_t> Cut(std::vector<uint8_t> b, size_t bytes) {
  b.resize(bytes < b.size() ? b.size() - bytes : 0);
  return b;
}

// Keeps the first `bytes` bytes. Unlike Cut it does not clamp, so the count must not exceed the
// block's size.
std::vector<uint8_t> Prefix(const std::vector<uint8_t>& b, size_t bytes) {
  return std::vector<uint8_t>(b.begin(), b.begin() + static_cast<long>(bytes));
}

// A header alone (no rows), for pictures whose rows would not fit a test.
std::vector<uint8_t> HeaderOnly(uint32_t width, uint32_t height) {
  // Fields not set here stay 0, so no colour table is declared. With a width or height of 0 the
  // rows take no bytes, and the header alone is a complete picture.
  std::vector<uint8_t> b(40, 0);
  Put32(b, 0, 40);
  Put32(b, 4, width);
  Put32(b, 8, height);
  Put16(b, 12, 1);
  Put16(b, 14, 24);
  return b;
}

std::vector<MalformedDib> Build() {
  // Five pixels take 15 bytes, padded to 16, so the four rows fill 64 bytes. The cases that cut or
  // overstate the size rely on this.
  const dib::Picture picture = dib::PhotoLike(5, 4, 7);
  const std::vector<uint8_t> valid = dib::DibBytes(picture);
  dib::Layout core;
  core.header_size = 12;
  const std::vector<uint8_t> core_valid = dib::DibBytes(picture, core);
  std::vector<uint8_t> core_8bit = core_valid;
  // The core header has 16-bit width and height, which puts its bit count at offset 10 instead of
  // 14.
  Put16(core_8bit, 10, 8);
  dib::Layout v5;
  v5.header_size = 124;
  const std::vector<uint8_t> v5_valid = dib::DibBytes(picture, v5);
  dib::Layout v4;
  v4.header_size = 108;
  dib::Layout eight;
  eight.bit_count = 8;
  eight.table_entries = 256;
  dib::Layout table5;
  table5.clr_used = 5;
  table5.table_entries = 5;
  dib::Layout table_wraps;
  // 16384 entries of 4 bytes make 65536, which is 0 in 16 bits; the case expects success with no
  // table present.
  table_wraps.clr_used = 16384;
  dib::Layout table_low_bits;
  // 0x10005 * 4 is 0x40014, whose low 16 bits are 20, the size of the five entries really written.
  table_low_bits.clr_used = 0x10005;
  table_low_bits.table_entries = 5;
  dib::Layout table_missing;
  table_missing.clr_used = 5;
  dib::Layout top_down;
  top_down.top_down = true;
  dib::Layout spare;
  spare.size_adjust = 3;
  std::vector<uint8_t> bits32 = valid;
  // At 32 bits the rows would need 80 bytes, more than the 64 there, yet the case expects
  // RDE_NOT_24BIT: the bit count outranks the missing rows.
  Put16(bits32, 14, 32);
  std::vector<uint8_t> bits0 = valid;
  Put16(bits0, 14, 0);

  const StatusCode ok = RDE_OK, bad = RDE_BAD_DIB, not24 = RDE_NOT_24BIT;
  const StatusCode wide = RDE_WIDTH_LIMIT, high = RDE_HEIGHT_LIMIT;
  // Some sizes are picked to overflow 32 bits: 1431655765 * 3 is 0xFFFFFFFF, which rounds up to a
  // stride of 2^32, and 16 * 0x40000000 is 2^34, so both leave 0. Where the three statuses differ,
  // the first is RDE_OK and the others name a limit: width 16384 passes and 16385 does not, height
  // 65534 passes and 65535 or a negative one does not. A block too short for its rows is
  // RDE_BAD_DIB in all three, even when top-down. Keep names unique, as the child runs the first
  // match.
  return {
      {"valid-5x4", valid, ok, ok, ok},
      // Odd widths: rows padded by 1 to 3 bytes, a last byte of 4- and
      // 1-bit results only partly used.
      {"valid-1x1", dib::DibBytes(dib::PhotoLike(1, 1, 7)), ok, ok, ok},
      {"valid-3x2", dib::DibBytes(dib::PhotoLike(3, 2, 7)), ok, ok, ok},
      {"valid-7x1", dib::DibBytes(dib::PhotoLike(7, 1, 7)), ok, ok, ok},
      {"valid-9x2", dib::DibBytes(dib::PhotoLike(9, 2, 7)), ok, ok, ok},
      {"valid-17x7", dib::DibBytes(dib::PhotoLike(17, 7, 7)), ok, ok, ok},
      {"empty-block", {}, bad, bad, bad},
      {"three-bytes", Prefix(valid, 3), bad, bad, bad},
      {"header-size-0", With32(valid, 0, 0), bad, bad, bad},
      {"header-size-39", With32(valid, 0, 39), bad, bad, bad},
      {"header-size-past-block", With32(valid, 0, 0xFFFFFFF0u), bad, bad, bad},
      {"header-41-in-40-bytes", With32(Prefix(valid, 40), 0, 41), bad, bad, bad},
      {"header-cut-at-30", Prefix(valid, 30), bad, bad, bad},
      {"core-5x4", core_valid, ok, ok, ok},
      {"core-cut-at-11", Prefix(core_valid, 11), bad, bad, bad},
      {"core-8bit", core_8bit, not24, not24, not24},
      {"v4-5x4", dib::DibBytes(picture, v4), ok, ok, ok},
      {"v5-5x4", v5_valid, ok, ok, ok},
      {"v5-cut-inside-header", Prefix(v5_valid, 100), bad, bad, bad},
      {"8bit-with-table", dib::DibBytes(picture, eight), not24, not24, not24},
      {"bit-count-32", bits32, not24, not24, not24},
      {"bit-count-0", bits0, not24, not24, not24},
      {"last-row-short-by-1", Cut(valid, 1), bad, bad, bad},
      {"rows-missing", Prefix(valid, 40), bad, bad, bad},
      {"spare-bytes-after-rows", dib::DibBytes(picture, spare), ok, ok, ok},
      {"clrused-5", dib::DibBytes(picture, table5), ok, ok, ok},
      {"clrused-5-table-missing", dib::DibBytes(picture, table_missing), bad, bad, bad},
      {"clrused-16384-wraps-to-0", dib::DibBytes(picture, table_wraps), ok, ok, ok},
      {"clrused-0x10005-low-bits", dib::DibBytes(picture, table_low_bits), ok, ok, ok},
      {"clrused-200-past-block", With32(valid, 32, 200), bad, bad, bad},
      {"width-wraps-stride", With32(valid, 4, 0x80000000u), bad, bad, bad},
      {"width-negative", With32(valid, 4, static_cast<uint32_t>(-5)), bad, bad, bad},
      {"width-stride-just-past-32-bits", HeaderOnly(1431655765u, 1), bad, bad, bad},
      {"height-past-block", With32(valid, 8, 5), bad, bad, bad},
      {"height-wraps-size", With32(valid, 8, 0x40000000u), bad, bad, bad},
      {"height-most-negative", With32(valid, 8, 0x80000000u), bad, bad, bad},
      {"top-down-5x4", dib::DibBytes(picture, top_down), ok, high, high},
      {"top-down-past-block", With32(valid, 8, static_cast<uint32_t>(-5)), bad, bad, bad},
      {"width-0-height-5", HeaderOnly(0, 5), ok, ok, ok},
      {"height-0", HeaderOnly(7, 0), ok, ok, ok},
      {"width-16384-height-0", HeaderOnly(16384, 0), ok, ok, ok},
      {"width-16385-height-0", HeaderOnly(16385, 0), ok, wide, wide},
      {"width-0-height-65534", HeaderOnly(0, 65534), ok, ok, ok},
      {"width-0-height-65535", HeaderOnly(0, 65535), ok, high, high},
      {"width-0-top-down-1", HeaderOnly(0, static_cast<uint32_t>(-1)), ok, high, high},
  };
}

}  // namespace

const std::vector<MalformedDib>& MalformedDibs() {
  // Lives until the process ends, so callers may keep pointers into the blocks.
  static const std::vector<MalformedDib> table = Build();
  return table;
}

std::vector<uint8_t> SixteenColourRecord() {
  std::vector<dib::Rgb> colours;
  // Red climbs by 17 from 0 to 255, so no two entries are equal; green falls from 255 to 60, and
  // blue wraps, as at i = 3, where 273 becomes 17.
  for (int i = 0; i < 16; ++i)
    colours.push_back({static_cast<uint8_t>(i * 17), static_cast<uint8_t>(255 - i * 13),
                       static_cast<uint8_t>((i * 91) & 0xFF)});
  return dib::PaletteRecord(colours);
}

}  // namespace hostile
