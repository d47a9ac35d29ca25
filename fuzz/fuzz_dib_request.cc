// Fuzz target: ZeDadavaDIB_CB (and ZeDadava256_CB) on arbitrary source
// blocks, every method code, with and without progress and cancel.
//
// The source block is exactly as large as the input's DIB, and the platform
// layer's blocks have no slack and move at every first lock, so a read past
// the source, a write past the result or a pointer kept across an unlock is
// caught by AddressSanitizer.  Every answer is held to the published rules
// (fuzz/oracle.h): the status, the result's size and header, the bits that
// stand for no pixel, the nearest entry of every pixel of an engine-backed
// method, the progress reports; and after every request nothing but the
// source is left allocated, nothing is locked and no engine job is open.
// See fuzz/request_input.h for how an input names a request.

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <memory>

#include "fuzz/oracle.h"
#include "fuzz/request_input.h"
#include "include/zadir32e.h"
#include "platform/testing.h"
#include "frame/palette_stack.h"

namespace {

// A fuzzing process holds no block above this: bigger results answer
// RDE_NO_MEMORY, as they would in a process that has less memory to give.
constexpr size_t kLargestBlock = size_t{64} << 20;

// Zero-width pictures may have any number of rows; the built-in methods then
// walk up to 2^31 empty rows, which costs seconds and finds nothing new.
constexpr uint32_t kMostEmptyRows = 1u << 20;

struct Shape {
  bool known;
  bool engine;
  uint32_t bits;
  uint32_t entries;
  uint32_t important;
};

Shape ShapeOf(MethodCode method) {
  switch (method) {
    case RDM_CUBE_PATTERN:
    case RDM_CUBE_DIFFUSE:
      return {true, false, 8, 256, 216};
    case RDM_488_DIFFUSE:
      return {true, false, 8, 256, 256};
    case RDM_ENGINE_256:
    case RDM_PRESET_A:
    case RDM_PRESET_B:
    case RDM_PRESET_C:
    case RDM_CALLER_PALETTE:
      return {true, true, 8, 256, 256};
    case RDM_ENGINE_16:
      return {true, true, 8, 16, 16};
    case RDM_ENGINE_16_4BIT:
      return {true, true, 4, 16, 16};
    default:
      return {false, false, 8, 256, 256};  // allocated as 256 entries at 8 bits
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = fuzz::PrepareHeap(kLargestBlock);
  (void)ready;
  fuzz::DibRequest request;
  if (!fuzz::DecodeDibRequest(data, size, &request)) return 0;
  const Shape shape = ShapeOf(request.method);
  const fuzz::SourceFacts facts = fuzz::ReadSourceFacts(request.dib, request.dib_size);
  if (facts.status == RDE_OK && facts.stride == 0 && facts.rows > kMostEmptyRows && !shape.engine) {
    return 0;
  }

  // What the request must answer, by the order of the checks.
  const bool stack_empty = PaletteStackTop() == nullptr;
  StatusCode want;
  if (!request.via_256 && request.method == RDM_CALLER_PALETTE && stack_empty) {
    want = RDE_BAD_METHOD;
  } else if (facts.status != RDE_OK) {
    want = facts.status;
  } else if (fuzz::ResultSize(facts.width, facts.rows, shape.bits, shape.entries, kLargestBlock) ==
             0) {
    want = RDE_NO_MEMORY;
  } else if (!shape.known) {
    want = RDE_BAD_METHOD;
  } else if (shape.engine && facts.width > 16384) {
    want = RDE_WIDTH_LIMIT;
  } else if (shape.engine && facts.height > 65534) {
    want = RDE_HEIGHT_LIMIT;  // a top-down picture's height is huge as unsigned
  } else if (request.via_256 && request.palette_count < 0) {
    want = RDE_ENGINE_ERROR;  // the engine refuses a negative count
  } else {
    want = RDE_OK;
  }

  const long blocks_before = platform::LiveBlockCount();
  HGLOBAL source = fuzz::SourceBlock(request.dib, request.dib_size);
  FUZZ_REQUIRE(source != nullptr, "no source block of %zu bytes", request.dib_size);
  const std::vector<uint8_t> palette_bytes = fuzz::CallerPalette256(request.palette_count);
  std::unique_ptr<uint8_t[]> palette(new uint8_t[palette_bytes.size()]);
  memcpy(palette.get(), palette_bytes.data(), palette_bytes.size());

  fuzz::ProgressProbe probe(request.hook);
  HGLOBAL result = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(0x5A5A5A5A));
  const StatusCode status =
      request.via_256
          ? ZeDadava256_CB(source, &result, reinterpret_cast<const ReductPalette*>(palette.get()),
                           probe.hook())
          : ZeDadavaDIB_CB(source, &result, request.method, probe.hook());

  char what[64];
  snprintf(what, sizeof what, "method %u%s", request.method,
           request.via_256 ? " through ZeDadava256_CB" : "");
  fuzz::CheckOutcome(probe, status, want, facts, what);
  FUZZ_REQUIRE(PaletteStackDepth() == 0, "the palette stack was left %d deep", PaletteStackDepth());

  if (status == RDE_OK) {
    const fuzz::ResultBlock block(result, blocks_before + 2);
    const uint8_t* bytes = block.bytes();
    if (probe.hook() != nullptr && probe.hook()->proc != nullptr) {
      // Built-in methods report after each row (or row pair) up to 100; the
      // engine-backed ones after row y with 100 y / rows, never 100.
      fuzz::CheckLastReport(probe, shape.engine ? fuzz::LastRowReport(facts.rows)
                                                : (facts.rows == 0 ? 0 : 100));
    }
    fuzz::CheckResultFrame(facts, request.dib, bytes, block.size(), shape.bits, shape.entries,
                           shape.important);
    if (shape.engine) {
      int usable = static_cast<int>(shape.entries);
      if (request.via_256) usable = request.palette_count < 256 ? request.palette_count : 256;
      fuzz::CheckNearestPixels(facts, request.dib, bytes, shape.bits, shape.entries, usable, 8);
      if (request.via_256) {
        FUZZ_REQUIRE(memcmp(bytes + 40, palette.get() + 4, 1024) == 0,
                     "the colour table is not the caller's 256 entries");
      }
    } else if (request.method != RDM_488_DIFFUSE) {
      const uint8_t* pixels = bytes + 40 + 1024;
      const uint64_t stride = fuzz::Stride(facts.width, 8);
      for (uint64_t y = 0; y < facts.rows; ++y)
        for (uint32_t x = 0; x < facts.width; ++x)
          FUZZ_REQUIRE(pixels[y * stride + x] < 216, "a cube index above 215");
    }
  } else {
    fuzz::CheckNoResult(status, result);
  }
  fuzz::CheckSourceKeptAndFree(source, request.dib, request.dib_size, blocks_before);
  return 0;
}
