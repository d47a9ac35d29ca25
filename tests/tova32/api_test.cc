// The engine's four operations at their boundary: argument codes, handles,
// the limit on open jobs.
#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "tests/tova32/test_support.h"
#include "tova32/testing.h"
#include "tova32/tova32.h"

namespace {

using tova32_test::MakePalette;
using tova32_test::NearestByBruteForce;
using tova32_test::Rgb;
using tova32_test::Spec;

// Every test leaves no job open.
class EngineApi : public ::testing::Test {
 protected:
  // The count covers the whole engine, not one test, so a job left open here would also use up one
  // of the three places the next test relies on.
  void TearDown() override { EXPECT_EQ(tova32::OpenJobCount(), 0); }
};

// A value that is not a handle the engine gave out; checks that it is
// replaced on failure.
EngineHandle Junk() { return reinterpret_cast<EngineHandle>(uintptr_t{0x5a5a5a5a}); }

// Black is index 0 and white index 1, so a correct result byte is 0 or 1 and cannot be confused
// with the 0xEE the buffers are filled with.
const std::vector<Rgb> kTwoColours = {{0, 0, 0}, {255, 255, 255}};

// The enum picks the one argument passed as null. Each refused row differs from "plain" in a
// single value, so a wrong code points at that value. Together the rows fix the limits: a spec
// size of exactly 20, 1 to 8 bits for source and cache, and any count from 0 up, even above 256.
TEST_F(EngineApi, OpenChecksItsArguments) {
  enum Null { kNone, kSource, kCache, kPalette, kHandle };
  struct Case {
    const char* name;
    Null null;
    int source_size, source_bits, cache_size, cache_bits;
    int32_t count;
    int32_t expected;
  };
  const Case kCases[] = {
      {"plain", kNone, 20, 8, 20, 6, 2, ENGINE_OK},
      {"source precision 1", kNone, 20, 1, 20, 6, 2, ENGINE_OK},
      {"cache bits 1", kNone, 20, 8, 20, 1, 2, ENGINE_OK},
      {"cache bits 8", kNone, 20, 8, 20, 8, 2, ENGINE_OK},
      {"count 0", kNone, 20, 8, 20, 6, 0, ENGINE_OK},
      {"count 256", kNone, 20, 8, 20, 6, 256, ENGINE_OK},
      {"count 257", kNone, 20, 8, 20, 6, 257, ENGINE_OK},
      {"count INT32_MAX", kNone, 20, 8, 20, 6, INT32_MAX, ENGINE_OK},
      {"null source spec", kSource, 20, 8, 20, 6, 2, ENGINE_E_ARGUMENT},
      {"null cache spec", kCache, 20, 8, 20, 6, 2, ENGINE_E_ARGUMENT},
      {"null palette", kPalette, 20, 8, 20, 6, 2, ENGINE_E_ARGUMENT},
      {"null handle", kHandle, 20, 8, 20, 6, 2, ENGINE_E_ARGUMENT},
      {"source size 19", kNone, 19, 8, 20, 6, 2, ENGINE_E_ARGUMENT},
      {"source size 21", kNone, 21, 8, 20, 6, 2, ENGINE_E_ARGUMENT},
      {"source size 0", kNone, 0, 8, 20, 6, 2, ENGINE_E_ARGUMENT},
      {"source size -20", kNone, -20, 8, 20, 6, 2, ENGINE_E_ARGUMENT},
      {"cache size 40", kNone, 20, 8, 40, 6, 2, ENGINE_E_ARGUMENT},
      {"source bits 0", kNone, 20, 0, 20, 6, 2, ENGINE_E_ARGUMENT},
      {"source bits 9", kNone, 20, 9, 20, 6, 2, ENGINE_E_ARGUMENT},
      {"source bits -1", kNone, 20, -1, 20, 6, 2, ENGINE_E_ARGUMENT},
      {"cache bits 0", kNone, 20, 8, 20, 0, 2, ENGINE_E_ARGUMENT},
      {"cache bits 9", kNone, 20, 8, 20, 9, 2, ENGINE_E_ARGUMENT},
      {"cache bits 24", kNone, 20, 8, 20, 24, 2, ENGINE_E_ARGUMENT},
      {"count -1", kNone, 20, 8, 20, 6, -1, ENGINE_E_ARGUMENT},
      {"count INT32_MIN", kNone, 20, 8, 20, 6, INT32_MIN, ENGINE_E_ARGUMENT},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const EngineColorSpec source = Spec(c.source_bits, c.source_size);
    const EngineColorSpec cache = Spec(c.cache_bits, c.cache_size);
    // A whole record, so counts above 256 still have 256 entries to read.
    const std::vector<Rgb> colours = tova32_test::RandomColours(256, 7);
    EnginePalette palette = MakePalette(colours);
    // Only the count is changed, so the record still holds 256 colours when the count says 2. The
    // job must then ignore the other 254.
    palette.count = c.count;
    EngineHandle handle = Junk();
    const int32_t code =
        EngineOpen(c.null == kSource ? nullptr : &source,
                   c.null == kCache ? nullptr : &cache,
                   c.null == kPalette ? nullptr : &palette,
                   c.null == kHandle ? nullptr : &handle);
    EXPECT_EQ(code, c.expected);
    if (c.expected != ENGINE_OK) {
      // In the null-handle row the engine never received the variable, so it still holds the junk
      // value and says nothing.
      if (c.null != kHandle) {
        EXPECT_EQ(handle, nullptr);
      }
      // A refused open must not take one of the places for open jobs.
      EXPECT_EQ(tova32::OpenJobCount(), 0);
      continue;
    }
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(tova32::OpenJobCount(), 1);
    // The job works, on the entries the count names.
    const size_t used = c.count < 256 ? static_cast<size_t>(c.count) : 256;
    // The entries the job may choose from: count 2 gives the first two, 257 and INT32_MAX give all
    // 256, and 0 gives an empty list.
    const std::vector<Rgb> entries(colours.begin(), colours.begin() + used);
    const uint8_t pixel[3] = {40, 90, 200};  // blue, green, red
    uint8_t index = 0xEE;
    EXPECT_EQ(EngineMapRow(handle, &index, pixel, 1), ENGINE_OK);
    const int p = c.source_bits;
    // NearestByBruteForce takes red first while the pixel bytes start with blue, hence 200, 90,
    // 40. The expected index depends on the source precision but not on cache_bits: a cache of 1
    // bit must give the same answer as one of 8.
    EXPECT_EQ(index, NearestByBruteForce(entries, tova32_test::WidenedByBits(200, p),
                                         tova32_test::WidenedByBits(90, p),
                                         tova32_test::WidenedByBits(40, p)));
    // Closed inside the loop because eight rows open a job and the engine allows three at once.
    EXPECT_EQ(EngineClose(handle), ENGINE_OK);
  }
}

// The rows also fix the order of the checks: first the handle, then the width, then the buffers. A
// foreign pointer with width -1 answers ENGINE_E_HANDLE, and a null dst with width 16385 answers
// ENGINE_E_WIDTH. Width 0 accepts null buffers but still needs an open handle.
TEST_F(EngineApi, MapRowChecksItsArguments) {
  enum Kind { kOpen, kNull, kClosed, kForeign };
  struct Case {
    const char* name;
    Kind handle;
    bool null_dst, null_src;
    int32_t width;
    int32_t expected;
  };
  const Case kCases[] = {
      {"width 1", kOpen, false, false, 1, ENGINE_OK},
      {"width 1000", kOpen, false, false, 1000, ENGINE_OK},
      {"width 16384", kOpen, false, false, 16384, ENGINE_OK},
      {"width 0", kOpen, false, false, 0, ENGINE_OK},
      {"width 0, null buffers", kOpen, true, true, 0, ENGINE_OK},
      {"width 16385", kOpen, false, false, 16385, ENGINE_E_WIDTH},
      {"width INT32_MAX", kOpen, false, false, INT32_MAX, ENGINE_E_WIDTH},
      {"width -1", kOpen, false, false, -1, ENGINE_E_WIDTH},
      {"width INT32_MIN", kOpen, false, false, INT32_MIN, ENGINE_E_WIDTH},
      {"null dst", kOpen, true, false, 1, ENGINE_E_ARGUMENT},
      {"null src", kOpen, false, true, 16384, ENGINE_E_ARGUMENT},
      {"null dst, width 16385", kOpen, true, false, 16385, ENGINE_E_WIDTH},
      {"null handle", kNull, false, false, 1, ENGINE_E_HANDLE},
      {"null handle, width 0", kNull, false, false, 0, ENGINE_E_HANDLE},
      {"closed handle", kClosed, false, false, 1, ENGINE_E_HANDLE},
      {"closed handle, width 0", kClosed, false, false, 0, ENGINE_E_HANDLE},
      {"foreign pointer", kForeign, false, false, 1, ENGINE_E_HANDLE},
      {"foreign pointer, bad width", kForeign, false, false, -1, ENGINE_E_HANDLE},
  };
  const EngineColorSpec source = Spec(8);
  const EngineColorSpec cache = Spec(6);
  const EnginePalette palette = MakePalette(kTwoColours);
  // Spare bytes behind the widest row, so that a write past its end lands inside the vector and is
  // noticed.
  const int kGuard = 64;
  // Random pixels, one full row and some to spare.
  const std::vector<Rgb> pixels = tova32_test::RandomColours(ENGINE_MAX_WIDTH + kGuard, 3);
  const std::vector<uint8_t> src = tova32_test::PixelBytes(pixels);
  // The address of a live object, so the pointer itself is valid and the refusal has to come from
  // the engine knowing which handles it gave out.
  int foreign_object = 0;

  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EngineHandle job = nullptr;
    // A job is opened in every row, even where another handle is passed, so null and foreign
    // handles are refused while a valid job exists.
    ASSERT_EQ(EngineOpen(&source, &cache, &palette, &job), ENGINE_OK);
    EngineHandle handle = job;
    if (c.handle == kNull) handle = nullptr;
    if (c.handle == kForeign) handle = reinterpret_cast<EngineHandle>(&foreign_object);
    if (c.handle == kClosed) {
      ASSERT_EQ(EngineClose(job), ENGINE_OK);
      // Lets the shared EngineClose at the end of the loop succeed, since closing a null handle
      // answers ENGINE_OK; the old value would answer ENGINE_E_HANDLE.
      job = nullptr;
    }
    std::vector<uint8_t> dst(ENGINE_MAX_WIDTH + kGuard, 0xEE);
    EXPECT_EQ(EngineMapRow(handle, c.null_dst ? nullptr : dst.data(),
                           c.null_src ? nullptr : src.data(), c.width),
              c.expected);
    // Exactly `width` bytes on success, none on failure.
    const size_t written = c.expected == ENGINE_OK ? static_cast<size_t>(c.width) : 0;
    // The whole buffer is scanned in every row. For width 1, byte 0 must be the nearest entry and
    // all bytes after it must still be 0xEE; for a refused call that holds from byte 0.
    for (size_t i = 0; i < dst.size(); ++i) {
      if (i < written) {
        const int want = NearestByBruteForce(kTwoColours, pixels[i].red,
                                             pixels[i].green, pixels[i].blue);
        ASSERT_EQ(dst[i], want) << "pixel " << i;
      } else {
        ASSERT_EQ(dst[i], 0xEE) << "byte " << i << " was written";
      }
    }
    EXPECT_EQ(EngineClose(job), ENGINE_OK);
  }
}

// Closing null is accepted and does nothing, while closing a handle twice, or one the engine never
// gave out, is an error.
TEST_F(EngineApi, CloseAnswersForEachKindOfHandle) {
  enum Kind { kOpen, kNull, kClosed, kForeign };
  struct Case {
    const char* name;
    Kind handle;
    int32_t expected;
  };
  const Case kCases[] = {
      {"open", kOpen, ENGINE_OK},
      {"null", kNull, ENGINE_OK},
      {"closed", kClosed, ENGINE_E_HANDLE},
      {"foreign pointer", kForeign, ENGINE_E_HANDLE},
  };
  const EngineColorSpec source = Spec(8);
  const EngineColorSpec cache = Spec(6);
  const EnginePalette palette = MakePalette(kTwoColours);
  int foreign_object = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EngineHandle job = nullptr;
    ASSERT_EQ(EngineOpen(&source, &cache, &palette, &job), ENGINE_OK);
    EngineHandle handle = job;
    if (c.handle == kNull) handle = nullptr;
    if (c.handle == kForeign) handle = reinterpret_cast<EngineHandle>(&foreign_object);
    if (c.handle == kClosed) {
      ASSERT_EQ(EngineClose(job), ENGINE_OK);
    }
    EXPECT_EQ(EngineClose(handle), c.expected);
    // The open and closed rows have closed the job by now, so none is left. The null and foreign
    // rows must not have touched it, so one remains.
    EXPECT_EQ(tova32::OpenJobCount(), c.handle == kOpen || c.handle == kClosed ? 0 : 1);
    // Only these rows still have the job open; in the others a further close would answer
    // ENGINE_E_HANDLE.
    if (c.handle != kOpen && c.handle != kClosed) {
      EXPECT_EQ(EngineClose(job), ENGINE_OK);
    }
  }
}

TEST_F(EngineApi, AtMostThreeJobsAreOpenAtOnce) {
  const EngineColorSpec source = Spec(8);
  const EngineColorSpec cache = Spec(6);
  const EnginePalette palette = MakePalette(kTwoColours);
  EngineHandle jobs[3] = {};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(EngineOpen(&source, &cache, &palette, &jobs[i]), ENGINE_OK);
    EXPECT_EQ(tova32::OpenJobCount(), i + 1);
  }
  EXPECT_NE(jobs[0], jobs[1]);
  EXPECT_NE(jobs[1], jobs[2]);
  EXPECT_NE(jobs[0], jobs[2]);

  // The arguments are the ones that just worked three times, so only the limit can cause the
  // refusal. Like other failures it must set the handle to null and leave the count alone.
  EngineHandle fourth = Junk();
  EXPECT_EQ(EngineOpen(&source, &cache, &palette, &fourth), ENGINE_E_BUSY);
  EXPECT_EQ(fourth, nullptr);
  EXPECT_EQ(tova32::OpenJobCount(), 3);

  // Closing one makes room for one.
  EXPECT_EQ(EngineClose(jobs[1]), ENGINE_OK);
  EXPECT_EQ(tova32::OpenJobCount(), 2);
  EngineHandle again = nullptr;
  EXPECT_EQ(EngineOpen(&source, &cache, &palette, &again), ENGINE_OK);
  EXPECT_EQ(tova32::OpenJobCount(), 3);
  // Refused again, which shows that the one close freed exactly one place.
  EXPECT_EQ(EngineOpen(&source, &cache, &palette, &fourth), ENGINE_E_BUSY);

  // The closed handle stays unknown although a new job took its place.
  EXPECT_NE(again, jobs[1]);
  uint8_t index = 0;
  const uint8_t pixel[3] = {0, 0, 0};
  // A caller still holding the old handle must not reach the new job through it, neither to map
  // nor to close.
  EXPECT_EQ(EngineMapRow(jobs[1], &index, pixel, 1), ENGINE_E_HANDLE);
  EXPECT_EQ(EngineClose(jobs[1]), ENGINE_E_HANDLE);
  // Shows that the refused close above did not end the new job.
  EXPECT_EQ(EngineMapRow(again, &index, pixel, 1), ENGINE_OK);

  // jobs[1] is left out because it was closed earlier; the three open jobs are jobs[0], jobs[2]
  // and again.
  EXPECT_EQ(EngineClose(jobs[0]), ENGINE_OK);
  EXPECT_EQ(EngineClose(jobs[2]), ENGINE_OK);
  EXPECT_EQ(EngineClose(again), ENGINE_OK);
  EXPECT_EQ(tova32::OpenJobCount(), 0);
}

TEST_F(EngineApi, OpenCopiesThePalette) {
  const EngineColorSpec source = Spec(8);
  const EngineColorSpec cache = Spec(6);
  // On the heap, so that the record can be freed while the job is still open.
  EnginePalette* palette = new EnginePalette(MakePalette({{0, 0, 0}, {250, 250, 250}}));
  EngineHandle job = nullptr;
  ASSERT_EQ(EngineOpen(&source, &cache, palette, &job), ENGINE_OK);
  // Swap the entries, then free the record: the job must not notice.
  palette->entries[0] = palette->entries[1];
  memset(&palette->entries[1], 0, sizeof palette->entries[1]);
  delete palette;
  // Against the palette as opened, 10 is nearest to entry 0 (black) and 240 to entry 1 (250). A
  // job that read the changed record would find 250 first and black second, and answer 1, 0
  // instead of 0, 1.
  const uint8_t pixels[6] = {10, 10, 10, 240, 240, 240};
  uint8_t indices[2] = {0xEE, 0xEE};
  EXPECT_EQ(EngineMapRow(job, indices, pixels, 2), ENGINE_OK);
  EXPECT_EQ(indices[0], 0);
  EXPECT_EQ(indices[1], 1);
  EXPECT_EQ(EngineClose(job), ENGINE_OK);
}

TEST_F(EngineApi, JobMemoryIsReportedForOpenJobsOnly) {
  const EngineColorSpec source = Spec(8);
  const EngineColorSpec cache = Spec(6);
  const EnginePalette palette = MakePalette(tova32_test::RandomColours(256, 11));
  EngineHandle job = nullptr;
  ASSERT_EQ(EngineOpen(&source, &cache, &palette, &job), ENGINE_OK);
  const size_t at_open = tova32::JobMemoryBytes(job);
  EXPECT_GT(at_open, 0u);

  // Starts as an error, so ENGINE_OK afterwards proves that MapAll stored a code.
  int32_t code = ENGINE_E_INTERNAL;
  // Mapping 65536 random colours gives the job every reason to grow. Its memory may not fall below
  // the size at opening and must stay under 16 MiB, that is 16777216 bytes.
  tova32_test::MapAll(job, tova32_test::RandomColours(1 << 16, 12), &code);
  EXPECT_EQ(code, ENGINE_OK);
  const size_t after = tova32::JobMemoryBytes(job);
  EXPECT_GE(after, at_open);
  EXPECT_LT(after, size_t{16} << 20);

  // Null, foreign and closed handles answer 0 bytes rather than an error code, so 0 means that no
  // open job has this handle.
  EXPECT_EQ(tova32::JobMemoryBytes(nullptr), 0u);
  int foreign_object = 0;
  EXPECT_EQ(tova32::JobMemoryBytes(reinterpret_cast<EngineHandle>(&foreign_object)), 0u);
  EXPECT_EQ(EngineClose(job), ENGINE_OK);
  EXPECT_EQ(tova32::JobMemoryBytes(job), 0u);
}

}  // namespace
