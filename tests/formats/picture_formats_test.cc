// The list of picture formats is the readers' list: a file of each format,
// made by the format's own encoder, is told by the list under that format's
// name and read, and bytes of no format are refused naming every one.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/errors.h"
#include "formats/picture_files.h"
#include "formats/picture_formats.h"
#include "tests/formats/format_fixtures.h"
#include "tests/formats/test_files.h"

namespace format_test {
namespace {

Picture Small() {
  Picture p(5, 3);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) p.at(x, y) = dib::Rgb{static_cast<uint8_t>(40 * x), 90, static_cast<uint8_t>(70 * y)};
  return p;
}

TEST(PictureFormatList, EachFormatIsToldByItsFirstBytesAndRead) {
  struct Case {
    const char* name;  // the list's name, or nullptr for none
    Bytes file;
  };
  const std::vector<dib::Rgb> two = {{0, 0, 0}, {255, 255, 255}};
  GifFrame frame;
  frame.width = 2, frame.height = 2;
  frame.indices = {0, 1, 1, 0};
  const Case kCases[] = {
      {"BMP", tool_test::BmpFile(Small(), tool_test::BmpLayout{})},
      {"PNG", tool_test::PngFile(Small(), tool_test::PngLayout{})},
      {"JPEG", JpegFile(Small(), JpegLayout{})},
      {"GIF", GifFile(2, 2, two, {frame})},
      {"TIFF", TiffFile(Small(), TiffKind::kRgb)},
      {"WebP", WebpLossless(Small())},
      {"PPM", PpmFile(Small(), true)},
      {nullptr, Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}},
  };
  std::vector<std::string> named;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "no format");
    const formats::ByteBuffer bytes = Buffer(c.file);
    const formats::PictureFormatEntry* found = nullptr;
    for (const formats::PictureFormatEntry& f : formats::PictureFormats())
      if (found == nullptr && f.looks_like(bytes)) found = &f;
    if (c.name == nullptr) {
      EXPECT_EQ(found, nullptr);
      try {
        formats::DecodePicture(Buffer(c.file), "in.file", formats::ReadOptions{});
        ADD_FAILURE() << "read";
      } catch (const formats::ToolError& e) {
        EXPECT_EQ(e.exit_code(), formats::kExitInput);
        for (const formats::PictureFormatEntry& f : formats::PictureFormats())
          EXPECT_NE(std::string(e.what()).find(f.name), std::string::npos) << f.name << " unnamed: " << e.what();
      }
      continue;
    }
    named.push_back(c.name);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name, c.name);
    EXPECT_TRUE(found->readable());
    const formats::DecodedPicture got = formats::DecodePicture(Buffer(c.file), "in.file", formats::ReadOptions{});
    EXPECT_GT(got.picture.width(), 0u);
  }
  // Every format of the list has its row here, in the list's order.
  std::vector<std::string> listed;
  for (const formats::PictureFormatEntry& f : formats::PictureFormats()) listed.push_back(f.name);
  EXPECT_EQ(named, listed);
}

}  // namespace
}  // namespace format_test
