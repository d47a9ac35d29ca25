/*
 * Puts one diffusion call, passed in by the caller, through a table of sources and palettes and
 * compares the status codes, not the pixels. Rows expecting RDE_OK sit beside the refusals to pin
 * the limits: 256 colours against 257, 16384 wide against 16385. Null handles are tried after the
 * table, because request::Run supplies both the source and the result pointer itself.
 */
#include "tests/reduce/diffusion_cases.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/request.h"

namespace diffusion_test {

std::vector<uint8_t> Greys(const std::vector<int>& levels) {
  std::vector<dib::Rgb> colours;
  // The cast keeps the low eight bits, so levels belong in 0 to 255; 256 would become 0.
  for (int v : levels)
    colours.push_back({static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)});
  return dib::PaletteRecord(colours);
}

void ExpectSharedRefusals(const DiffuseCall& call) {
  const dib::Picture picture = dib::PhotoLike(4, 4);
  const std::vector<uint8_t> two = Greys({0, 255});
  std::vector<dib::Rgb> many(257, dib::Rgb{1, 2, 3});
  dib::Layout eight_bit;
  eight_bit.bit_count = 8;
  dib::Layout top_down;
  top_down.top_down = true;
  dib::Layout short_block;
  short_block.size_adjust = -1;
  struct Case {
    const char* name;
    dib::Picture picture;
    std::vector<uint8_t> palette;  // empty: a null palette
    dib::Layout layout;
    StatusCode status;
  };
  // 0xFFFFFFFF is the bit pattern of -1 in a signed 32-bit count.
  const Case kCases[] = {
      {"two colours", picture, two, {}, RDE_OK},
      {"null palette", picture, {}, {}, RDE_BAD_METHOD},
      {"no colours", picture, dib::PaletteRecord({}), {}, RDE_BAD_METHOD},
      {"count -1", picture, dib::PaletteRecord({{0, 0, 0}}, int64_t{0xFFFFFFFF}), {}, RDE_BAD_METHOD},
      {"257 colours", picture, dib::PaletteRecord(many), {}, RDE_BAD_METHOD},
      {"count 65535", picture, dib::PaletteRecord({{0, 0, 0}}, 65535), {}, RDE_BAD_METHOD},
      {"8-bit source", picture, two, eight_bit, RDE_NOT_24BIT},
      {"block short by a byte", picture, two, short_block, RDE_BAD_DIB},
      {"16385 wide", dib::Picture(16385, 1), two, {}, RDE_WIDTH_LIMIT},
      {"16384 wide", dib::Picture(16384, 1), two, {}, RDE_OK},
      {"top-down", picture, two, top_down, RDE_HEIGHT_LIMIT},
      {"256 colours", picture, dib::PaletteRecord(std::vector<dib::Rgb>(256, dib::Rgb{9, 9, 9})), {}, RDE_OK},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // An empty vector stands for a null pointer, while the "no colours" row passes the record
    // built from an empty list.
    const ReductPalette* palette =
        c.palette.empty() ? nullptr : reinterpret_cast<const ReductPalette*>(c.palette.data());
    const request::Outcome out = request::Run(dib::DibBytes(c.picture, c.layout),
                                              [&](HGLOBAL s, HGLOBAL* r) { return call(s, r, palette); });
    EXPECT_EQ(out.status, c.status);
  }
  const ReductPalette* record = reinterpret_cast<const ReductPalette*>(two.data());
  // Starts non-null so that the check below proves the refused call cleared it.
  HGLOBAL result = reinterpret_cast<HGLOBAL>(1);
  EXPECT_EQ(call(nullptr, &result, record), RDE_BAD_DIB);
  EXPECT_EQ(result, nullptr);
  // A valid source leaves the null result pointer as the only fault; the handle is still freed
  // here after the refusal.
  HGLOBAL source = dib::MakeDib(picture);
  EXPECT_EQ(call(source, nullptr, record), RDE_BAD_METHOD);
  GlobalFree(source);
}

}  // namespace diffusion_test
