// The readers' and writers' progress hook: every format tells how far it
// has come, and a hook that asks to stop ends the work at once with a
// cancel error (the same hook that shows the bar honours Ctrl-C there).

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "tests/support/temp_dir.h"
#include "tests/formats/format_fixtures.h"
#include "tests/formats/test_files.h"
#include "formats/bmp_io.h"
#include "formats/errors.h"
#include "formats/file_io.h"
#include "formats/gif_io.h"
#include "formats/picture_files.h"
#include "formats/png_io.h"

namespace format_test {
namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

// What a hook saw, and when it asks to stop.
struct Recorder {
  std::vector<std::pair<uint64_t, uint64_t>> reports;
  size_t stop_at = 0;  // stop at this report (counted from 1); 0: never
};

bool Record(void* context, uint64_t done, uint64_t total) {
  Recorder* r = static_cast<Recorder*>(context);
  r->reports.emplace_back(done, total);
  return r->stop_at != 0 && r->reports.size() >= r->stop_at;
}

formats::RowProgress HookOf(Recorder* recorder) {
  formats::RowProgress progress;
  progress.report = Record;
  progress.context = recorder;
  return progress;
}

// A GIF of the picture's red channel over a grey ramp of 256 entries.
Bytes GreyGif(const Picture& picture, bool interlaced) {
  std::vector<dib::Rgb> ramp;
  for (int i = 0; i < 256; ++i) ramp.push_back(dib::Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
  GifFrame frame;
  frame.width = picture.width();
  frame.height = picture.height();
  frame.interlaced = interlaced;
  for (uint32_t y = 0; y < picture.height(); ++y)
    for (uint32_t x = 0; x < picture.width(); ++x) frame.indices.push_back(picture.at(x, y).red);
  return GifFile(picture.width(), picture.height(), ramp, {frame});
}

struct ReaderCase {
  const char* name;
  std::function<Bytes()> file;
  // The units only grow and their total stays the same (a progressive JPEG
  // learns its number of scans as it goes, so its share may step back).
  bool steady;
};

const Picture& Photo() {
  static const Picture photo = dib::PhotoLike(320, 300);
  return photo;
}

const ReaderCase kReaders[] = {
    // (A plain bottom-up 24-bit BMP becomes the picture with no decoding at
    // all, so it has nothing to report.)
    {"BMP, 24 bits, top-down",
     [] {
       tool_test::BmpLayout layout;
       layout.top_down = true;
       return tool_test::BmpFile(Photo(), layout);
     },
     true},
    {"BMP, 32 bits",
     [] {
       tool_test::BmpLayout layout;
       layout.bits = 32;
       return tool_test::BmpFile(Photo(), layout);
     },
     true},
    {"PNG", [] { return tool_test::PngFile(Photo(), tool_test::PngLayout()); }, true},
    {"PNG, interlaced",
     [] {
       tool_test::PngLayout layout;
       layout.interlaced = true;
       return tool_test::PngFile(Photo(), layout);
     },
     true},
    {"JPEG, baseline", [] { return JpegFile(Photo(), JpegLayout()); }, true},
    {"JPEG, progressive",
     [] {
       JpegLayout layout;
       layout.progressive = true;
       return JpegFile(Photo(), layout);
     },
     false},
    {"GIF", [] { return GreyGif(Photo(), false); }, true},
    {"GIF, interlaced", [] { return GreyGif(Photo(), true); }, true},
    {"TIFF, RGB", [] { return TiffFile(Photo(), TiffKind::kRgb); }, true},
    {"TIFF, tiled", [] { return TiffFile(Photo(), TiffKind::kTiledRgb); }, true},
    {"WebP", [] { return WebpLossless(dib::Noise(400, 400)); }, true},
    {"PPM", [] { return PpmFile(Photo(), true); }, true},
};

TEST(RowProgress, EveryReaderTellsHowFarItHasCome) {
  for (const ReaderCase& c : kReaders) {
    SCOPED_TRACE(c.name);
    const Bytes file = c.file();
    Recorder recorder;
    formats::ReadOptions options;
    options.progress = HookOf(&recorder);
    const formats::DecodedPicture decoded = formats::DecodePicture(Buffer(file), "in", options);
    ASSERT_FALSE(decoded.picture.empty());
    ASSERT_GE(recorder.reports.size(), 2u) << "a picture of hundreds of rows is reported more than once";
    double furthest = 0;
    for (size_t i = 0; i < recorder.reports.size(); ++i) {
      const auto& [done, total] = recorder.reports[i];
      ASSERT_GT(total, 0u);
      ASSERT_LE(done, total);
      // Told in rows, the picture's or those of every pass, as the bar
      // shows them: never in bytes or in any other unit.
      EXPECT_EQ(total % decoded.picture.height(), 0u) << total << " units for " << decoded.picture.height() << " rows";
      furthest = std::max(furthest, static_cast<double>(done) / static_cast<double>(total));
      if (c.steady && i > 0) {
        EXPECT_EQ(total, recorder.reports[i - 1].second);
        EXPECT_GE(done, recorder.reports[i - 1].first);
      }
    }
    // The reports reach the end of the work, not only its start.
    EXPECT_GE(furthest, 0.5);
  }
}

TEST(RowProgress, EveryReaderStopsWhenTheHookAsks) {
  for (const ReaderCase& c : kReaders) {
    SCOPED_TRACE(c.name);
    const Bytes file = c.file();
    Recorder recorder;
    recorder.stop_at = 2;
    formats::ReadOptions options;
    options.progress = HookOf(&recorder);
    try {
      formats::DecodePicture(Buffer(file), "in", options);
      ADD_FAILURE() << "read to its end";
    } catch (const formats::ToolError& e) {
      EXPECT_EQ(e.exit_code(), formats::kExitCancelled) << e.what();
    }
    // Stopped at once: the hook was not asked again.
    EXPECT_EQ(recorder.reports.size(), 2u);
  }
}

// A reduced picture of 256 colours in diagonal runs.
formats::IndexedPicture Reduced(uint32_t width, uint32_t height) {
  std::vector<formats::Rgb> palette;
  for (int i = 0; i < 256; ++i)
    palette.push_back(formats::Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)});
  std::vector<uint8_t> indices(static_cast<size_t>(width) * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) indices[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(x / 3 + y);
  return formats::IndexedPicture(formats::IndexedDib(width, height, palette, indices), "test");
}

struct WriterCase {
  const char* name;
  formats::PictureFormat format;
};

const WriterCase kWriters[] = {
    {"BMP", formats::PictureFormat::kBmp},
    {"PNG", formats::PictureFormat::kPng},
    {"GIF", formats::PictureFormat::kGif},
};

TEST(RowProgress, EveryWriterTellsItsRowsAndStopsWhenAsked) {
  const formats::IndexedPicture picture = Reduced(1200, 900);
  for (const WriterCase& c : kWriters) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir.Path("out");
    {
      Recorder recorder;
      formats::WriteOptions options;
      options.progress = HookOf(&recorder);
      formats::OutputFile file(target);
      formats::WriteIndexed(&file, picture, c.format, options);
      file.Commit();
      ASSERT_GE(recorder.reports.size(), 2u);
      for (size_t i = 1; i < recorder.reports.size(); ++i)
        EXPECT_GE(recorder.reports[i].first, recorder.reports[i - 1].first);
      EXPECT_GE(static_cast<double>(recorder.reports.back().first) / static_cast<double>(recorder.reports.back().second),
                0.5);
    }
    std::remove(target.c_str());
    {
      Recorder recorder;
      recorder.stop_at = 2;
      formats::WriteOptions options;
      options.progress = HookOf(&recorder);
      try {
        formats::OutputFile file(target);
        formats::WriteIndexed(&file, picture, c.format, options);
        ADD_FAILURE() << "written to its end";
      } catch (const formats::ToolError& e) {
        EXPECT_EQ(e.exit_code(), formats::kExitCancelled) << e.what();
      }
      EXPECT_EQ(recorder.reports.size(), 2u);
      // Nothing is left: neither the output nor its temporary file.
      EXPECT_TRUE(dir.Entries().empty());
    }
  }
}

}  // namespace
}  // namespace format_test
