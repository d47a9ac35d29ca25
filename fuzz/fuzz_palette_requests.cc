// Fuzz target: the requests over the palette subsystem on any source block.
//
// ZeDadavaOptimalPalette_CB with every colours word, a null record or one of
// exactly 1028 bytes, and any hook: the status by the source checks and the
// arguments; on success a well-formed record (at most the colours asked,
// distinct entries ascending by red, green, blue, zeros past the count,
// every entry inside the bounds of the picture's colours, exactly the
// picture's colours when it has few enough of them); on any other status
// the record as it was.
//
// ZeDadavaFreePaletteDiffuse_CB, and ZeDadavaFreePaletteDither_CB at
// strengths from 0 to 126, on free-palette inputs: the status by the source
// checks, the counts diffusion serves (1 to 256), the strengths served (0 to
// 100) and the engine's limits; on success the result's frame and colour
// table as for plain mapping and every index within the palette, and at
// strength 0 every pixel the nearest entry, as plain mapping gives it.
//
// Both: progress by the rules, nothing left allocated, locked or open, the
// source unchanged.  See fuzz/request_input.h for how an input names a
// request.

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <set>
#include <tuple>

#include "fuzz/oracle.h"
#include "fuzz/request_input.h"
#include "include/zadir32e.h"
#include "platform/testing.h"

namespace {

constexpr size_t kLargestBlock = size_t{64} << 20;
constexpr size_t kRecordBytes = 4 + 4 * 256;
constexpr uint8_t kUntouched = 0xA5;


void CheckChosen(const fuzz::SourceFacts& facts, const uint8_t* dib, WORD colours,
                 const uint8_t* record) {
  // The picture's colours and their bounds.
  std::set<uint32_t> distinct;
  int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
  for (uint32_t y = 0; y < facts.rows; ++y) {
    const uint8_t* row = dib + facts.pixel_offset + y * facts.stride;
    for (uint32_t x = 0; x < facts.width; ++x) {
      const uint8_t* p = row + 3 * static_cast<size_t>(x);
      distinct.insert(uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
      for (int c = 0; c < 3; ++c) {
        if (p[c] < low[c]) low[c] = p[c];
        if (p[c] > high[c]) high[c] = p[c];
      }
    }
  }
  int32_t count;
  memcpy(&count, record, 4);
  const uint32_t pixels = static_cast<uint32_t>(distinct.size());
  if (pixels <= colours) {
    FUZZ_REQUIRE(count == static_cast<int32_t>(pixels), "%ld entries for %u colours",
                 static_cast<long>(count), pixels);
  } else {
    FUZZ_REQUIRE(count >= 1 && count <= colours, "%ld entries, %u asked",
                 static_cast<long>(count), colours);
  }
  uint32_t previous = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* e = record + 4 + 4 * static_cast<size_t>(i);
    const uint32_t key = uint32_t{e[2]} << 16 | uint32_t{e[1]} << 8 | e[0];
    FUZZ_REQUIRE(e[3] == 0, "entry %ld: reserved byte %u", static_cast<long>(i), e[3]);
    FUZZ_REQUIRE(i == 0 || key > previous, "entry %ld out of order", static_cast<long>(i));
    previous = key;
    if (pixels <= colours) {
      FUZZ_REQUIRE(distinct.count(key) == 1, "entry %ld %06X is no colour of the picture",
                   static_cast<long>(i), key);
    }
    for (int c = 0; c < 3; ++c)
      FUZZ_REQUIRE(e[c] >= low[c] && e[c] <= high[c],
                   "entry %ld channel %d is %u, outside %d..%d", static_cast<long>(i), c, e[c],
                   low[c], high[c]);
  }
  for (size_t b = 4 + 4 * static_cast<size_t>(count); b < kRecordBytes; ++b)
    FUZZ_REQUIRE(record[b] == 0, "byte %zu past the count is %u", b, record[b]);
}

void RunChosen(const fuzz::PaletteRequest& request) {
  const fuzz::SourceFacts facts = fuzz::ReadSourceFacts(request.dib, request.dib_size);
  StatusCode want;
  if (request.null_record || request.colours < 1 || request.colours > 256) {
    want = RDE_BAD_METHOD;
  } else {
    want = facts.status;
  }
  const long blocks_before = platform::LiveBlockCount();
  HGLOBAL source = fuzz::SourceBlock(request.dib, request.dib_size);
  FUZZ_REQUIRE(source != nullptr, "no source block of %zu bytes", request.dib_size);
  uint8_t record[kRecordBytes];
  memset(record, kUntouched, sizeof record);
  fuzz::ProgressProbe probe(request.hook);
  const StatusCode status = ZeDadavaOptimalPalette_CB(
      source, request.colours,
      request.null_record ? nullptr : reinterpret_cast<ReductPalette*>(record), probe.hook());
  char what[32];
  snprintf(what, sizeof what, "%u colours", request.colours);
  fuzz::CheckOutcome(probe, status, want, facts, what);
  if (status == RDE_OK) {
    CheckChosen(facts, request.dib, request.colours, record);
  } else {
    for (size_t b = 0; b < sizeof record; ++b)
      FUZZ_REQUIRE(record[b] == kUntouched, "status %u wrote byte %zu of the record", status, b);
  }
  fuzz::CheckSourceKeptAndFree(source, request.dib, request.dib_size, blocks_before);
}

// `dither`: ZeDadavaFreePaletteDither_CB at `strength`, else
// ZeDadavaFreePaletteDiffuse_CB.
void RunDiffused(const fuzz::FreeRequest& request, bool dither, WORD strength) {
  const fuzz::SourceFacts facts = fuzz::ReadSourceFacts(request.dib, request.dib_size);
  // A strength out of range is refused like a palette count out of range.
  const bool served = !request.null_palette && request.count >= 1 && request.count <= 256 &&
                      (!dither || strength <= 100);
  const uint32_t count = served ? static_cast<uint32_t>(request.count) : 0;
  const uint32_t bits = fuzz::FreePaletteDepth(request.bits, count);
  StatusCode want = fuzz::FreePaletteStatus(facts, served, count, request.bits, kLargestBlock);

  const long blocks_before = platform::LiveBlockCount();
  HGLOBAL source = fuzz::SourceBlock(request.dib, request.dib_size);
  FUZZ_REQUIRE(source != nullptr, "no source block of %zu bytes", request.dib_size);
  const ReductPalette* palette =
      request.null_palette ? nullptr : reinterpret_cast<const ReductPalette*>(request.record.get());
  fuzz::ProgressProbe probe(request.hook);
  HGLOBAL result = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(0x5A5A5A5A));
  const StatusCode status =
      dither ? ZeDadavaFreePaletteDither_CB(source, &result, request.precision, palette,
                                            request.bits, strength, probe.hook())
             : ZeDadavaFreePaletteDiffuse_CB(source, &result, request.precision, palette,
                                             request.bits, probe.hook());
  char what[80];
  snprintf(what, sizeof what, "%s, count %ld, bits word %u, strength %u",
           dither ? "dithered" : "diffused", static_cast<long>(request.count), request.bits,
           dither ? strength : 0u);
  fuzz::CheckOutcome(probe, status, want, facts, what);

  if (status == RDE_OK) {
    const fuzz::ResultBlock block(result, blocks_before + 2);
    const uint8_t* bytes = block.bytes();
    if (probe.hook() != nullptr && probe.hook()->proc != nullptr) {
      fuzz::CheckLastReport(probe, dither ? fuzz::LastDitherReport(facts.rows)
                                          : fuzz::LastRowReport(facts.rows));
    }
    fuzz::CheckResultFrame(facts, request.dib, bytes, block.size(), bits, count, count);
    FUZZ_REQUIRE(memcmp(bytes + 40, request.record.get() + 4, 4 * static_cast<size_t>(count)) == 0,
                 "the colour table is not the caller's %u entries", count);
    const uint8_t* pixels = bytes + 40 + 4 * static_cast<size_t>(count);
    const uint64_t stride = fuzz::Stride(facts.width, bits);
    for (uint32_t y = 0; y < facts.rows; ++y)
      for (uint32_t x = 0; x < facts.width; ++x) {
        const uint32_t index = fuzz::IndexAt(pixels + y * stride, x, bits);
        FUZZ_REQUIRE(index < count, "pixel %u,%u on entry %u of %u", x, y, index, count);
      }
    if (dither && strength == 0) {
      fuzz::CheckNearestPixels(facts, request.dib, bytes, bits, count, static_cast<int>(count),
                               request.precision >= 256 ? 8 : 7);
    }
  } else {
    fuzz::CheckNoResult(status, result);
  }
  fuzz::CheckSourceKeptAndFree(source, request.dib, request.dib_size, blocks_before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = fuzz::PrepareHeap(kLargestBlock);
  (void)ready;
  fuzz::PaletteRequest request;
  if (!fuzz::DecodePaletteRequest(data, size, &request)) return 0;
  if (request.diffuse) {
    RunDiffused(request.free, request.dither, request.strength);
  } else {
    RunChosen(request);
  }
  return 0;
}
