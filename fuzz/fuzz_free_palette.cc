// Fuzz target: ZeDadavaFreePalette_CB over every precision and bits word,
// palette counts from the whole 32-bit range, and arbitrary source blocks.
//
// The caller's record is exactly 4 + 4 × count bytes for the counts the
// library serves (0 to 65535) and only its count field for the others, so
// that a read of one entry more than the caller's record holds is caught;
// the source block is exactly the input's DIB.  The answer is held to the
// published rules: the status, the depth chosen from the bits word and the
// count, the result's header and colour table (the caller's entries, byte
// for byte), every pixel the nearest of the first min(count, 256) entries at
// the requested precision, the bits for no pixel 0, and nothing left behind.
// See fuzz/request_input.h for how an input names a request.

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "fuzz/oracle.h"
#include "fuzz/request_input.h"
#include "include/zadir32e.h"
#include "platform/testing.h"

namespace {

constexpr size_t kLargestBlock = size_t{64} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = fuzz::PrepareHeap(kLargestBlock);
  (void)ready;
  fuzz::FreeRequest request;
  if (!fuzz::DecodeFreeRequest(data, size, &request)) return 0;
  const fuzz::SourceFacts facts = fuzz::ReadSourceFacts(request.dib, request.dib_size);
  const bool served = !request.null_palette && request.count >= 0 && request.count <= 65535;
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
  const StatusCode status = ZeDadavaFreePalette_CB(source, &result, request.precision, palette,
                                                   request.bits, probe.hook());

  char what[80];
  snprintf(what, sizeof what, "count %ld, bits word %u, precision %u",
           static_cast<long>(request.count), request.bits, request.precision);
  fuzz::CheckOutcome(probe, status, want, facts, what);

  if (status == RDE_OK) {
    const fuzz::ResultBlock block(result, blocks_before + 2);
    const uint8_t* bytes = block.bytes();
    if (probe.hook() != nullptr && probe.hook()->proc != nullptr) {
      fuzz::CheckLastReport(probe, fuzz::LastRowReport(facts.rows));
    }
    fuzz::CheckResultFrame(facts, request.dib, bytes, block.size(), bits, count, count);
    FUZZ_REQUIRE(memcmp(bytes + 40, request.record.get() + 4, 4 * static_cast<size_t>(count)) == 0,
                 "the colour table is not the caller's %u entries", count);
    const int usable = count < 256 ? static_cast<int>(count) : 256;
    fuzz::CheckNearestPixels(facts, request.dib, bytes, bits, count, usable,
                             request.precision >= 256 ? 8 : 7);
  } else {
    fuzz::CheckNoResult(status, result);
  }
  fuzz::CheckSourceKeptAndFree(source, request.dib, request.dib_size, blocks_before);
  return 0;
}
