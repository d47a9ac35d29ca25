// What a picture carries beside its pixels: read by each reader from files
// made here (chunks spliced by hand, segments by libjpeg, comments by the
// GIF writer checked by a separate reader), written back as PNG chunks that
// libpng itself reads back, converted into sRGB as Little CMS's own
// transform converts the same pixels, and kept within its budget however a
// hostile file inflates.

#include <png.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "formats/bmp_io.h"
#include "formats/gif_animation.h"
#include "formats/gif_io.h"
#include "formats/indexed_rows.h"
#include "formats/jpeg_io.h"
#include "formats/metadata_budget.h"
#include "formats/orientation.h"
#include "formats/png_chunks.h"
#include "formats/png_io.h"
#include "formats/srgb_conversion.h"
#include "formats/tiff_io.h"
#include "tests/formats/format_fixtures.h"
#include "tests/formats/metadata_fixtures.h"
#include "tests/formats/test_files.h"

namespace format_test {
namespace {

// Copies by the string's length, so zero bytes inside it survive.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Most significant byte first, as PNG stores its integers: 100000 becomes 0x00, 0x01, 0x86, 0xA0.
Bytes Big32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// A small picture of many different colours.
dib::Picture Colours(uint32_t w = 24, uint32_t h = 16) {
  // Both sides must be at least 2, since the red and green ramps divide by w - 1 and h - 1.
  dib::Picture p(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      p.at(x, y) = dib::Rgb{uint8_t(x * 255 / (w - 1)), uint8_t(y * 255 / (h - 1)), uint8_t((x * 7 + y * 13) % 256)};
  return p;
}

Bytes PlainPng() { return tool_test::PngFile(Colours(), tool_test::PngLayout()); }

formats::DecodedPng Read(const Bytes& png) {
  return formats::ReadPng(Buffer(png), "test.png", formats::ReadOptions());
}

// All of a row's fields are compared in each case, so a chunk that disturbs a field it has nothing
// to do with fails too. A field nothing has set reads as -1 for the sRGB intent, 0 for gamma, and
// empty for the rest.
TEST(Metadata, PngReaderTakesWhatTheChunksSay) {
  const Bytes adobe = AdobeRgbProfile();
  const Bytes exif = ExifBlock(6, false);
  const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
  struct Case {
    const char* name;
    std::vector<RawChunk> chunks;
    bool bad_crc;
    Bytes icc;
    int srgb;
    uint32_t gamma;
    bool chromaticities;
    Bytes exif;
    std::string xmp;
    std::vector<std::string> keywords, texts;
  };
  // The zeros follow the chunks' layouts. After an iCCP or zTXt keyword come its terminator and
  // compression method 0. In iTXt the terminator is followed by the compression flag and method,
  // then the language and the translated keyword, each ended by a zero; the XMP chunk leaves both
  // empty, hence five zeros in a row. gAMA and cHRM hold their values times 100000. An sRGB intent
  // runs from 0 to 3, so 9 is none.
  const Case kCases[] = {
      {"iCCP", {{"iCCP", Cat({Text("Test"), {0, 0}, Zlib(adobe)})}}, false, adobe, -1, 0, false, {}, "", {}, {}},
      {"sRGB alone: no made-up gAMA", {{"sRGB", {1}}}, false, {}, 1, 0, false, {}, "", {}, {}},
      {"gAMA 1.0", {{"gAMA", Big32(100000)}}, false, {}, -1, 100000, false, {}, "", {}, {}},
      {"cHRM", {{"cHRM", Cat({Big32(31270), Big32(32900), Big32(64000), Big32(33000), Big32(21000), Big32(71000),
                             Big32(15000), Big32(6000)})}},
       false, {}, -1, 0, true, {}, "", {}, {}},
      {"a gAMA whose CRC is wrong is passed over", {{"gAMA", Big32(100000)}}, true, {}, -1, 0, false, {}, "", {}, {}},
      {"sRGB of no intent, gAMA of 3 bytes", {{"sRGB", {9}}, {"gAMA", {0, 1, 2}}}, false, {}, -1, 0, false, {}, "", {}, {}},
      {"eXIf", {{"eXIf", exif}}, false, {}, -1, 0, false, exif, "", {}, {}},
      {"texts in order, XMP apart",
       {{"tEXt", Cat({Text("Title"), {0}, Text("a cat")})},
        {"zTXt", Cat({Text("Licence"), {0, 0}, Zlib(Text("CC BY 4.0, all of it"))})},
        {"iTXt", Cat({Text("XML:com.adobe.xmp"), {0, 0, 0, 0, 0}, Text(xmp)})},
        {"iTXt", Cat({Text("Author"), {0, 0, 0}, Text("fr"), {0}, Text("Auteur"), {0}, Text("Zo\xc3\xab")})}},
       false, {}, -1, 0, false, {}, xmp, {"Title", "Licence", "Author"}, {"a cat", "CC BY 4.0, all of it", "Zo\xc3\xab"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const formats::DecodedPng png = Read(WithChunks(PlainPng(), c.chunks, c.bad_crc));
    const formats::PictureMetadata& m = png.metadata;
    EXPECT_EQ(m.icc_profile, c.icc);
    EXPECT_EQ(m.srgb_intent, c.srgb);
    EXPECT_EQ(m.gamma, c.gamma);
    EXPECT_EQ(m.has_chromaticities, c.chromaticities);
    if (c.chromaticities) {
      // The values keep the chunk's order: white x and y, red x and y, then green x at index 4,
      // here 0.21 times 100000.
      EXPECT_EQ(m.chromaticities[4], 21000u);
    }
    EXPECT_EQ(m.exif, c.exif);
    EXPECT_EQ(m.xmp, c.xmp);
    // Fatal on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(m.texts.size(), c.keywords.size());
    for (size_t i = 0; i < m.texts.size(); ++i) {
      EXPECT_EQ(m.texts[i].keyword, c.keywords[i]);
      EXPECT_EQ(m.texts[i].text, c.texts[i]);
    }
    // The pixels are read as before, whatever stands beside them.
    EXPECT_EQ(png.picture.width(), 24u);
    EXPECT_EQ(png.picture.At(5, 3).red, Colours().at(5, 3).red);
  }
}

// The chunks written for metadata, read back by libpng's own getters.
struct LibpngView {
  Bytes icc;
  // Stays -1 when libpng finds no sRGB chunk.
  int srgb = -1;
  std::vector<std::pair<std::string, std::string>> texts;
  // Runs parallel to texts: entry i is libpng's compression code for text i.
  std::vector<int> compression;
  Bytes exif;
};

// The io pointer leads to a pair of the file's bytes and the offset read so far. The offset never
// passes the size, so the subtraction cannot wrap. png_error does not return: it jumps to the
// setjmp in ViewOf.
void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
  auto* source = static_cast<std::pair<const Bytes*, size_t>*>(png_get_io_ptr(png));
  if (count > source->first->size() - source->second) png_error(png, "short");
  std::memcpy(out, source->first->data() + source->second, count);
  source->second += count;
}

LibpngView ViewOf(const Bytes& file) {
  LibpngView view;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::pair<const Bytes*, size_t> source{&file, 0};
  // An error while libpng reads lands here, before anything has been copied into the view. It
  // counts as a test failure, and the caller then compares against an empty view.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    ADD_FAILURE() << "libpng refused the file";
    return view;
  }
  png_set_read_fn(png, &source, ReadFromMemory);
  // Reads to the end of the file, so chunks that stand after the image data are in info as well.
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_charp name = nullptr;
  int method = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  if (png_get_iCCP(png, info, &name, &method, &profile, &length)) view.icc.assign(profile, profile + length);
  int intent = 0;
  if (png_get_valid(png, info, PNG_INFO_sRGB) && png_get_sRGB(png, info, &intent)) view.srgb = intent;
  png_textp texts = nullptr;
  int count = 0;
  png_get_text(png, info, &texts, &count);
  for (int i = 0; i < count; ++i) {
    // libpng keeps the length of an iTXt text in itxt_length and that of tEXt and zTXt in
    // text_length. Its codes from PNG_ITXT_COMPRESSION_NONE upwards are the iTXt ones.
    const size_t n = texts[i].compression >= PNG_ITXT_COMPRESSION_NONE ? texts[i].itxt_length : texts[i].text_length;
    view.texts.emplace_back(texts[i].key, std::string(texts[i].text, n));
    view.compression.push_back(texts[i].compression);
  }
  png_bytep exif = nullptr;
  png_uint_32 exif_length = 0;
  if (png_get_eXIf_1(png, info, &exif_length, &exif)) view.exif.assign(exif, exif + exif_length);
  // The profile, text and EXIF pointers belong to info and die here, which is why the view holds
  // copies.
  png_destroy_read_struct(&png, &info, nullptr);
  return view;
}

// Walks the chunks from behind the 8-byte signature. At each stop the length is at +0 and the type
// at +4, and the next chunk is 12 bytes plus the length further on: IHDR at 8 holds 13 bytes, so
// the next one starts at 33. The loop's bound keeps the type within the file even when a length
// runs past the end.
bool HasChunk(const Bytes& png, const char* type) {
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = uint32_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    if (std::memcmp(&png[at + 4], type, 4) == 0) return true;
    at += 12 + size_t{length};
  }
  return false;
}

formats::IndexedPicture SixColours() {
  std::vector<formats::Rgb> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {90, 90, 90}, {255, 255, 255}};
  std::vector<uint8_t> indices(20 * 10);
  // The 200 pixels cycle through indices 0 to 5, so each palette entry is used.
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i % 6);
  return formats::IndexedPicture(formats::IndexedDib(20, 10, palette, indices), "test");
}

TEST(Metadata, PngChunksReadBackByLibpng) {
  // The last two flags, international and compressed, appear in all four combinations: tEXt for
  // title, zTXt for licence, iTXt for author and a compressed iTXt for packed.
  formats::PictureText title{"Title", "a cat", "", "", false, false};
  formats::PictureText licence{"Licence", std::string(3000, 'x'), "", "", false, true};
  formats::PictureText author{"Author", "Zo\xc3\xab", "fr", "Auteur", true, false};
  formats::PictureText packed{"Notes", "long notes, long notes", "en", "", true, true};
  struct Case {
    const char* name;
    formats::PictureMetadata metadata;
    int compression_of_first;  // libpng's code for the first text, or -2 for none
  };
  formats::PictureMetadata profile;
  profile.icc_profile = RommRgbProfile();
  profile.icc_name = "ROMM";
  profile.gamma = 55555;  // a profile stands alone: no gAMA beside it
  formats::PictureMetadata encoding;
  encoding.srgb_intent = 2;
  formats::PictureMetadata texts;
  texts.texts = {title, licence, author, packed};
  texts.xmp = "<x/>";
  texts.exif = ExifBlock(1, true);
  formats::PictureMetadata comments;
  comments.comments = {"from a GIF"};
  // The texts case expects an iTXt code although title is a tEXt, because the XMP packet is
  // written ahead of the texts and so comes first in libpng's list.
  const Case kCases[] = {{"profile", profile, -2},
                         {"sRGB", encoding, -2},
                         {"texts, XMP, EXIF", texts, PNG_ITXT_COMPRESSION_NONE},
                         {"comments as Comment", comments, PNG_TEXT_COMPRESSION_NONE}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    formats::PngWriteOptions options;
    options.chunks = formats::PngChunksOf(c.metadata);
    const Bytes file = formats::IndexedPng(SixColours(), options);
    const LibpngView view = ViewOf(file);
    EXPECT_EQ(view.icc, c.metadata.icc_profile);
    // A profile also rules out an sRGB chunk, so the intent is then expected to be missing.
    EXPECT_EQ(view.srgb, c.metadata.icc_profile.empty() ? c.metadata.srgb_intent : -1);
    // libpng makes up a gAMA for sRGB and iCCP: the file's own chunks tell.
    EXPECT_EQ(HasChunk(file, "gAMA"), c.metadata.icc_profile.empty() && c.metadata.gamma != 0);
    EXPECT_EQ(view.exif, c.metadata.exif);
    // The order is part of the check: XMP, then the texts, then the comments under the keyword
    // Comment.
    std::vector<std::pair<std::string, std::string>> want;
    if (!c.metadata.xmp.empty()) want.emplace_back("XML:com.adobe.xmp", c.metadata.xmp);
    for (const formats::PictureText& t : c.metadata.texts) want.emplace_back(t.keyword, t.text);
    for (const std::string& comment : c.metadata.comments) want.emplace_back("Comment", comment);
    EXPECT_EQ(view.texts, want);
    if (c.compression_of_first != -2 && !view.compression.empty()) {
      EXPECT_EQ(view.compression[0], c.compression_of_first);
    }
    // And the tool's own reader gives back what went in.
    const formats::PictureMetadata back = Read(file).metadata;
    EXPECT_EQ(back.icc_profile, c.metadata.icc_profile);
    // Comments return as ordinary texts, so they add to the count. XMP does not, as the reader
    // keeps it in a field of its own.
    ASSERT_EQ(back.texts.size(), c.metadata.texts.size() + c.metadata.comments.size());
    for (size_t i = 0; i < c.metadata.texts.size(); ++i) {
      EXPECT_EQ(back.texts[i].keyword, c.metadata.texts[i].keyword);
      EXPECT_EQ(back.texts[i].text, c.metadata.texts[i].text);
      EXPECT_EQ(back.texts[i].language, c.metadata.texts[i].language);
      EXPECT_EQ(back.texts[i].translated_keyword, c.metadata.texts[i].translated_keyword);
      EXPECT_EQ(back.texts[i].international, c.metadata.texts[i].international);
      EXPECT_EQ(back.texts[i].compressed, c.metadata.texts[i].compressed);
    }
  }
}

// A PNG keyword has 1 to 79 bytes, so the empty one and the one of 80 both fall outside. They must
// be reported in the dropped list, not vanish silently, and must not take the good text with them.
TEST(Metadata, PngLeavesOutKeywordsItCannotHold) {
  formats::PictureMetadata m;
  m.texts = {{"", "no keyword", "", "", false, false},
             {std::string(80, 'k'), "too long a keyword", "", "", false, false},
             {"Fine", "kept", "", "", false, false}};
  std::vector<std::string> dropped;
  const std::vector<formats::PngChunk> chunks = formats::PngChunksOf(m, &dropped);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].type, "tEXt");
  EXPECT_EQ(dropped.size(), 2u);
}

formats::PictureMetadata ReadGifBack(const Bytes& gif) {
  return formats::ReadGif(Buffer(gif), "test.gif", formats::ReadOptions()).metadata;
}

TEST(Metadata, GifCommentsWrittenAndReadBack) {
  struct Case {
    const char* name;
    std::vector<std::string> comments;
  };
  // A GIF sub-block holds at most 255 bytes. The long comment has 300 + 1 + 300 = 601, so it is
  // split into 255, 255 and 91. Its zero byte, at offset 300, falls inside the second block, where
  // it must be taken as data and not as the empty block that ends a comment.
  const Case kCases[] = {{"none", {}},
                         {"one", {"made by a test"}},
                         {"three blocks, a zero byte among them", {std::string(300, 'a') + std::string(1, '\0') + std::string(300, 'b')}},
                         {"two", {"first", "second"}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadGifBack(formats::IndexedGif(SixColours(), formats::RowProgress(), c.comments)).comments, c.comments);
    // The animation writer and its scan the same way.
    formats::GifAnimationWriter writer(4, 2, 0, {{0, 0, 0}, {255, 255, 255}});
    writer.AddComments(c.comments);
    formats::GifFrameInfo frame;
    frame.width = 4;
    frame.height = 2;
    // One index for each of the 4 x 2 pixels: a white frame, then a black one, so that the two
    // differ.
    writer.AddFrame(frame, std::vector<uint8_t>(8, 1), {});
    writer.AddFrame(frame, std::vector<uint8_t>(8, 0), {});
    const Bytes animation = writer.Finish();
    // The scan and the still reader are given the same bytes and must agree on the comments.
    EXPECT_EQ(formats::ScanGifAnimation(Buffer(animation), "a.gif", formats::ReadOptions()).comments, c.comments);
    EXPECT_EQ(ReadGifBack(animation).comments, c.comments);
  }
}

TEST(Metadata, JpegSegmentsKept) {
  // A profile over 64 KiB goes in several APP2 pieces.
  Bytes big = AdobeRgbProfile();
  // An APP2 segment carries at most 65533 bytes, 14 of them the ICC marker with its piece number
  // and count. That leaves 65519 for the profile: two pieces reach 131038, so 150000 bytes need a
  // third. The padding is zeros behind a real profile.
  big.resize(150000, 0);
  // An ICC profile's first four bytes give its size.
  big[0] = 0;
  // 150000 is 0x0249F0, so the size field becomes 0x00, 0x02, 0x49, 0xF0 and agrees with the
  // padded length.
  big[1] = uint8_t(150000 >> 16);
  big[2] = uint8_t(150000 >> 8 & 0xFF);
  big[3] = uint8_t(150000 & 0xFF);
  struct Case {
    const char* name;
    Bytes icc;
    std::string comment;
    int orientation;
  };
  // An orientation of 0 asks for a file without EXIF, as the last check of the loop confirms.
  const Case kCases[] = {{"nothing", {}, "", 0},
                         {"profile in one piece, comment", AdobeRgbProfile(), "shot in the rain", 0},
                         {"profile in three pieces, EXIF", big, "", 6}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    JpegLayout layout;
    layout.icc_profile = c.icc;
    layout.comment = c.comment;
    layout.orientation = c.orientation;
    const formats::DecodedPicture jpeg =
        formats::ReadJpeg(Buffer(JpegFile(Colours(), layout)), "t.jpg", formats::ReadOptions());
    EXPECT_EQ(jpeg.metadata.icc_profile, c.icc);
    EXPECT_EQ(jpeg.metadata.comments, c.comment.empty() ? std::vector<std::string>() : std::vector<std::string>{c.comment});
    // ExifOrientation answers 1 for an empty block, so this check cannot tell missing EXIF from an
    // upright picture; the one on exif.empty() does.
    EXPECT_EQ(formats::ExifOrientation(jpeg.metadata.exif.data(), jpeg.metadata.exif.size()),
              c.orientation == 0 ? 1 : c.orientation);
    EXPECT_EQ(jpeg.metadata.exif.empty(), c.orientation == 0);
  }
}

// Flat 8 x 8 blocks, so that JPEG's loss stays small beside the difference
// between a profile and the formula.
dib::Picture Blocks() {
  dib::Picture p(64, 32);
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      // Numbers the blocks row by row from 0 to 31: the first block of the second row is 8 and
      // gets the colour 40, 56, 136. The multipliers are odd, so no two blocks share a red, a
      // green or a blue.
      const uint32_t b = (y / 8) * 8 + x / 8;
      p.at(x, y) = dib::Rgb{uint8_t(b * 37 % 256), uint8_t(b * 71 % 256), uint8_t(b * 113 % 256)};
    }
  return p;
}

// The same picture is stored twice, with and without the profile. The first reading must come
// close to Little CMS's answer for the same samples, and the second must lie far from it, or the
// test could not tell whether the profile was used.
TEST(Metadata, CmykJpegReadThroughItsProfile) {
  const Bytes cmyk_profile = CmykProfile();
  JpegLayout layout;
  layout.cmyk = true;
  layout.icc_profile = cmyk_profile;
  const dib::Picture picture = Blocks();
  const formats::DecodedPicture read =
      formats::ReadJpeg(Buffer(JpegFile(picture, layout)), "cmyk.jpg", formats::ReadOptions());
  layout.icc_profile.clear();
  const formats::DecodedPicture plain =
      formats::ReadJpeg(Buffer(JpegFile(picture, layout)), "cmyk.jpg", formats::ReadOptions());
  // The samples as written (libjpeg's Adobe marker: stored inverted), at
  // the centre of each block, through Little CMS.
  Bytes samples;
  std::vector<std::pair<uint32_t, uint32_t>> centres;
  for (uint32_t y = 4; y < 32; y += 8)
    for (uint32_t x = 4; x < 64; x += 8) {
      const dib::Rgb& c = picture.at(x, y);
      // These four bytes must equal what JpegFile stores for the pixel, or the reference would
      // describe another picture. The key is the mean of red and blue: 40 and 136 give 88.
      samples.insert(samples.end(), {c.red, c.green, c.blue, uint8_t((c.red + c.blue) / 2)});
      centres.emplace_back(x, y);
    }
  const Bytes expected = LcmsToSrgb(cmyk_profile, samples, true);
  int worst = 0, apart = 0;
  for (size_t i = 0; i < centres.size(); ++i) {
    const formats::Rgb got = read.picture.At(centres[i].first, centres[i].second);
    const formats::Rgb formula = plain.picture.At(centres[i].first, centres[i].second);
    // LcmsToSrgb returns blue, green, red, so red is at offset 2.
    const int want[3] = {expected[3 * i + 2], expected[3 * i + 1], expected[3 * i]};
    const int have[3] = {got.red, got.green, got.blue};
    const int by_formula[3] = {formula.red, formula.green, formula.blue};
    for (int k = 0; k < 3; ++k) {
      // Both are maxima over all blocks and channels: worst measures the reader against Little
      // CMS, apart the plain formula against Little CMS.
      worst = std::max(worst, std::abs(want[k] - have[k]));
      apart = std::max(apart, std::abs(want[k] - by_formula[k]));
    }
  }
  // The margin of 6 leaves room for JPEG's loss, which the samples given to Little CMS did not go
  // through.
  EXPECT_LE(worst, 6);
  EXPECT_GT(apart, 30);  // the profile really made a difference
  EXPECT_EQ(read.metadata.srgb_intent, 0);  // its pixels are sRGB's now
  // The CMYK profile must not outlive the conversion: beside RGB pixels it would describe the
  // wrong colour space.
  EXPECT_TRUE(read.metadata.icc_profile.empty());
}

TEST(SrgbConversion, AsLittleCmsConvertsTheSamePixels) {
  struct Case {
    const char* name;
    Bytes profile;
    uint32_t gamma;
    int srgb;
    bool needs;
  };
  // Gamma is stored times 100000, so 45455 is 1/2.2, which counts as near enough to sRGB to be
  // left alone. An sRGB intent outranks the gamma beside it. An sRGB profile has to be recognised
  // as such, since having a profile does not by itself call for a conversion.
  const Case kCases[] = {{"Adobe RGB", AdobeRgbProfile(), 0, -1, true},
                         {"ROMM RGB", RommRgbProfile(), 0, -1, true},
                         {"sRGB profile", SrgbProfile(), 0, -1, false},
                         {"gAMA 1/2.2", {}, 45455, -1, false},
                         {"sRGB chunk over gAMA 1.0", {}, 100000, 0, false},
                         {"gAMA 1.0", {}, 100000, -1, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    formats::PictureMetadata m;
    m.icc_profile = c.profile;
    m.gamma = c.gamma;
    m.srgb_intent = c.srgb;
    EXPECT_EQ(formats::NeedsSrgbConversion(m), c.needs);
    if (!c.needs) continue;
    const dib::Picture source = Colours();
    formats::TruePicture picture(source.width(), source.height());
    // Serves twice: as input for LcmsToSrgb, which wants this byte order, and as the record of the
    // original pixels, since ConvertToSrgb changes the picture in place.
    Bytes bgr;
    for (uint32_t y = 0; y < source.height(); ++y)
      for (uint32_t x = 0; x < source.width(); ++x) {
        const dib::Rgb& p = source.at(x, y);
        picture.Set(x, y, formats::Rgb{p.red, p.green, p.blue});
        bgr.insert(bgr.end(), {p.blue, p.green, p.red});
      }
    std::string why;
    ASSERT_TRUE(formats::ConvertToSrgb(&picture, m, &why)) << why;
    // Without a profile there is nothing for Little CMS to open, so the gAMA case computes its
    // expected values in the loop below.
    const Bytes by_lcms = c.profile.empty() ? Bytes() : LcmsToSrgb(c.profile, bgr);
    int worst = 0, moved = 0;
    for (uint32_t y = 0; y < source.height(); ++y)
      for (uint32_t x = 0; x < source.width(); ++x) {
        const formats::Rgb got = picture.At(x, y);
        // Three bytes a pixel, row after row without padding: x = 2, y = 1 at width 24 is at 3 *
        // 26 = 78.
        const size_t at = 3 * (static_cast<size_t>(y) * source.width() + x);
        int want[3];
        if (!c.profile.empty()) {
          want[0] = by_lcms[at + 2], want[1] = by_lcms[at + 1], want[2] = by_lcms[at];
        } else {
          // Linear samples (gamma 1.0) into sRGB's curve.
          const uint8_t in[3] = {bgr[at + 2], bgr[at + 1], bgr[at]};
          for (int k = 0; k < 3; ++k) {
            const double v = in[k] / 255.0;
            // The sRGB encoding curve. A linear 128 is v = 0.502, which gives e = 0.737 and the
            // byte 188. Among 8-bit samples only 0 takes the straight part, as 1 / 255 is already
            // 0.0039.
            const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            want[k] = static_cast<int>(std::lround(e * 255));
          }
        }
        const int have[3] = {got.red, got.green, got.blue};
        const int before[3] = {bgr[at + 2], bgr[at + 1], bgr[at]};
        for (int k = 0; k < 3; ++k) {
          worst = std::max(worst, std::abs(want[k] - have[k]));
          moved = std::max(moved, std::abs(before[k] - have[k]));
        }
      }
    // With a profile the result must equal Little CMS's byte for byte. The gamma case is held
    // against the formula above, where 2 steps are allowed.
    EXPECT_LE(worst, c.profile.empty() ? 2 : 0);
    // Guards the comparison itself: were the expected pixels almost the source pixels, a
    // conversion that did nothing could pass.
    EXPECT_GT(moved, 10);
    // The metadata must change along with the pixels. With the old profile or gamma still there, a
    // later reader would convert them a second time.
    const formats::PictureMetadata after = formats::AfterSrgbConversion(m);
    EXPECT_TRUE(after.icc_profile.empty());
    EXPECT_EQ(after.gamma, 0u);
    EXPECT_EQ(after.srgb_intent, 0);
  }
}

TEST(SrgbConversion, RefusesWhatDoesNotFitThePixels) {
  struct Case {
    const char* name;
    Bytes profile;
  };
  const Case kCases[] = {{"a CMYK profile for RGB pixels", CmykProfile()}, {"no profile at all", Text("not an ICC profile")}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    formats::PictureMetadata m;
    m.icc_profile = c.profile;
    formats::TruePicture picture(3, 2, formats::Rgb{10, 20, 30});
    std::string why;
    // A refusal has to give a reason and leave the picture alone, so the fill colour is checked
    // afterwards.
    EXPECT_FALSE(formats::ConvertToSrgb(&picture, m, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(picture.At(1, 1).green, 20);
  }
}

TEST(Metadata, ExifOrientationSetInPlace) {
  struct Case {
    const char* name;
    Bytes block;
    bool set;
    int after;
  };
  Bytes cut = ExifBlock(6, false);
  // The 8-byte header and the 2-byte entry count leave only 6 bytes of the 12-byte entry, so the
  // orientation value is cut off.
  cut.resize(16);
  Bytes no_tag = ExifBlock(6, true);
  // In Motorola order the tag's low byte comes second: the entry starts at 10, so that byte is at
  // 11.
  no_tag[11] = 0x13;  // the entry's tag is 0x0113 now, not the orientation
  // The Exif prefix is built with an explicit length of 6, because its two zero bytes would
  // otherwise end the string after four letters.
  const Case kCases[] = {{"Intel order", ExifBlock(6, false), true, 1},
                         {"Motorola order", ExifBlock(8, true), true, 1},
                         {"behind Exif\\0\\0", Cat({Text(std::string("Exif\0\0", 6)), ExifBlock(3, false)}), true, 1},
                         {"cut short", cut, false, 1},
                         {"no orientation tag", no_tag, false, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes block = c.block;
    EXPECT_EQ(formats::SetExifOrientation(block.data(), block.size(), 1), c.set);
    EXPECT_EQ(formats::ExifOrientation(block.data(), block.size()), c.after);
    // In the refused cases the orientation reads as 1, the very value that was to be set, so only
    // comparing the bytes shows that nothing was written.
    if (!c.set) {
      EXPECT_EQ(block, c.block);
    } else {
      EXPECT_EQ(block.size(), c.block.size());
    }
  }
}

TEST(Metadata, KeptWithinItsBudget) {
  // zTXt chunks of 1 MiB each that take 1 KiB in the file: a hostile file
  // that would cost 1000 times its size.
  const Bytes text = Zlib(Bytes(1u << 20, 'z'));
  struct Case {
    const char* name;
    size_t chunks;
    size_t kept;
    bool noted;
  };
  // Beyond the budget, none of them is inflated to be kept (libpng would
  // hold every one whole before the reader saw it), and a note says so.
  const size_t fit = formats::kMaxMetadataBytes / ((1u << 20) + 4);
  // The budget is all or nothing here: with too many texts none is kept, not the first few that
  // would have fitted.
  const Case kCases[] = {{"within", 3, 3, false}, {"all but at the budget", fit - 1, fit - 1, false},
                         {"beyond", fit + 4, 0, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<RawChunk> chunks(c.chunks, RawChunk{"zTXt", Cat({Text("Big"), {0, 0}, text})});
    const formats::DecodedPng png = Read(WithChunks(PlainPng(), chunks));
    EXPECT_EQ(png.metadata.texts.size(), c.kept);
    bool noted = false;
    // Finds the note by the word "dropped", so a new wording of the note has to keep it or change
    // this test.
    for (const std::string& note : png.notes) noted = noted || note.find("dropped") != std::string::npos;
    EXPECT_EQ(noted, c.noted);
    EXPECT_EQ(png.picture.width(), 24u);
  }
}

TEST(Metadata, BrokenMetadataLeavesThePictureRead) {
  struct Case {
    const char* name;
    std::vector<RawChunk> chunks;
  };
  Bytes lying_profile = AdobeRgbProfile();
  // The size is stored with its high byte first, so 0x7F in the third byte makes it at least
  // 32512.
  lying_profile[2] = 0x7F;  // its header claims far more bytes than it has
  // The two short chunks just miss their least size: an EXIF block opens with 4 bytes of byte
  // order and the number 42, and cHRM is eight values of 4 bytes, 32 in all.
  const Case kCases[] = {
      {"iCCP of no profile", {{"iCCP", Cat({Text("bad"), {0, 0}, Zlib(Text("not a profile at all, not at all"))})}}},
      {"iCCP whose profile lies about its size", {{"iCCP", Cat({Text("bad"), {0, 0}, Zlib(lying_profile)})}}},
      {"iCCP of broken zlib", {{"iCCP", Cat({Text("bad"), {0, 0}, Text("xxxxxxxx")})}}},
      {"zTXt inflating past libpng's per-chunk limit", {{"zTXt", Cat({Text("Huge"), {0, 0}, Zlib(Bytes(9u << 20, 'a'))})}}},
      {"eXIf of 3 bytes", {{"eXIf", {'M', 'M', 0}}}},
      {"cHRM of 31 bytes", {{"cHRM", Bytes(31, 1)}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const formats::DecodedPng png = Read(WithChunks(PlainPng(), c.chunks));
    // The same checks run for each case, so no broken chunk may leave a half-read value behind in
    // another field either.
    EXPECT_TRUE(png.metadata.icc_profile.empty());
    EXPECT_TRUE(png.metadata.exif.empty());
    EXPECT_FALSE(png.metadata.has_chromaticities);
    EXPECT_TRUE(png.metadata.texts.empty());
    EXPECT_EQ(png.picture.At(7, 2).blue, Colours().at(7, 2).blue);
  }
}

// A one-pixel grey TIFF laid out by hand (Intel order), with an EXIF
// directory when `exif`: IFD0 at 8, the pixel after it, the EXIF
// directory (one entry, ExifVersion "0230") after that.
Bytes GreyTiff(bool exif) {
  auto u16 = [](uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8)}; };
  auto u32 = [](uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
  auto entry = [&](uint32_t tag, uint32_t type, uint32_t value) {
    // A value of type 3 (SHORT) fills the first two bytes of the 4-byte field and the rest is
    // zero; type 4 (LONG) takes all four. The count is fixed at 1.
    return Cat({u16(tag), u16(type), u32(1), type == 3 ? Cat({u16(value), u16(0)}) : u32(value)});
  };
  const uint32_t entries = exif ? 10 : 9;
  // Header 8, entry count 2, 12 for each entry and 4 for the offset of the next directory: 122
  // with 9 entries, 134 with 10.
  const uint32_t pixel = 8 + 2 + 12 * entries + 4;
  // The pixel takes one byte and a padding byte follows, so the EXIF directory starts at an even
  // offset, as TIFF asks: 136.
  const uint32_t exif_at = pixel + 2;
  // Tags must stand in ascending order. They describe one pixel of 8 bits, uncompressed, zero
  // being black, in a single strip of one byte at the offset computed above.
  Bytes file = Cat({Text("II"), u16(42), u32(8), u16(entries), entry(256, 3, 1), entry(257, 3, 1), entry(258, 3, 8),
                    entry(259, 3, 1), entry(262, 3, 1), entry(273, 4, pixel), entry(277, 3, 1), entry(278, 3, 1),
                    entry(279, 4, 1)});
  // The EXIF pointer has the highest tag number of all, so it can simply be appended.
  if (exif) file = Cat({file, entry(34665, 4, exif_at)});
  // The zero offset says that no further directory follows; then come the pixel, 200, and its
  // padding byte.
  file = Cat({file, u32(0), {200, 0}});
  // ExifVersion is of type 7 (UNDEFINED) with a count of 4. Its four bytes fit the value field, so
  // they stand there directly and not behind an offset.
  if (exif) file = Cat({file, u16(1), u16(36864), u16(7), u32(4), Text("0230"), u32(0)});
  return file;
}

TEST(Metadata, TiffSaysItsExifIsNotKept) {
  struct Case {
    const char* name;
    bool exif;
  };
  const Case kCases[] = {{"without EXIF", false}, {"with an EXIF directory", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const formats::DecodedPicture tiff = formats::ReadTiff(Buffer(GreyTiff(c.exif)), "t.tif", formats::ReadOptions());
    EXPECT_EQ(tiff.picture.At(0, 0).red, 200);
    bool noted = false;
    // Tied to the wording of the reader's note. The case without EXIF makes sure that the note is
    // not given for an ordinary TIFF.
    for (const std::string& note : tiff.notes) noted = noted || note.find("EXIF directory is not kept") != std::string::npos;
    EXPECT_EQ(noted, c.exif);
  }
}

}  // namespace
}  // namespace format_test
