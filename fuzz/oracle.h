// What a request must answer, worked out from the library's published rules
// without its code: the checks on the source, the size of the result, the
// engine's limits, and the exact nearest palette entry of every pixel.
//
// The fuzz targets hold every answer of the library to these, and stop the
// run (abort) with a message at the first difference, so that libFuzzer keeps
// the input.  Native only: the targets also read the platform layer's and
// the engine's counters.
#ifndef FUZZ_ORACLE_H
#define FUZZ_ORACLE_H

#include <stddef.h>
#include <stdint.h>

#include "fuzz/request_input.h"
#include "include/zadir32e.h"

namespace fuzz {

// Prints where and what, then aborts.
[[noreturn]] void Fail(const char* file, int line, const char* condition, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;

#define FUZZ_REQUIRE(condition, ...)                                             \
  do {                                                                           \
    if (!(condition)) ::fuzz::Fail(__FILE__, __LINE__, #condition, __VA_ARGS__); \
  } while (0)

// A source block as the library must read it.
struct SourceFacts {
  StatusCode status = RDE_BAD_DIB;  // 0 when the source passes every check
  bool core = false;
  uint32_t header_size = 0;
  uint32_t width = 0;   // as unsigned
  uint32_t height = 0;  // the header's field as unsigned (bcHeight widened)
  uint32_t rows = 0;    // stored rows
  uint64_t stride = 0;  // bytes per stored source row
  uint64_t pixel_offset = 0;
};

SourceFacts ReadSourceFacts(const uint8_t* block, size_t size);

// The row stride at `bits` bits per pixel, in 64 bits.
inline uint64_t Stride(uint64_t width, uint32_t bits) { return (bits * width + 31) / 32 * 4; }

// The result block's size, or 0 when it cannot be allocated in a 32-bit
// process or above `largest` bytes (0: no such limit).
uint64_t ResultSize(uint64_t width, uint32_t rows, uint32_t bits, uint32_t entries,
                    uint64_t largest);

// The depth a free-palette request (nearest or diffused) gives its result
// for the caller's bits word and colour count.
uint32_t FreePaletteDepth(WORD bits, uint32_t count);

// The status a free-palette request must answer: 17 for a palette it does
// not serve (`served` false), then the source's own status, then 32 for a
// result above `largest` bytes, then the engine's width and height limits.
StatusCode FreePaletteStatus(const SourceFacts& facts, bool served, uint32_t count, WORD bits,
                             uint64_t largest);

// Channel `c` at `precision` bits: its top bits repeated from the top.
uint8_t Widen(uint8_t c, int precision);

// The index of the entry (RGBQUAD bytes: blue, green, red, 0) nearest to the
// colour by squared distance after widening, the lowest on a tie; 0 when
// `count` is 0.
int Nearest(const uint8_t* entries, int count, uint8_t blue, uint8_t green, uint8_t red,
            int precision);

// Index x of a row stored at `bits` bits per pixel, the first pixel in the
// most significant bits.
uint32_t IndexAt(const uint8_t* row, uint32_t x, uint32_t bits);

// Checks the parts of a successful result every request shares: the header
// (biSize 40, width, height, planes kept or 1, the bit count, biSizeImage,
// colours used and important), every bit that stands for no pixel is 0 (the
// unused low bits of a row's last byte, the row padding, the spare row), and
// its size.  `result` holds `result_size` bytes.
void CheckResultFrame(const SourceFacts& source, const uint8_t* source_block, const uint8_t* result,
                      size_t result_size, uint32_t bits, uint32_t entries,
                      uint32_t colors_important);

// Checks that every pixel of a successful result is the nearest of the first
// `usable` colour-table entries to the source pixel, at `precision`.
void CheckNearestPixels(const SourceFacts& source, const uint8_t* source_block,
                        const uint8_t* result, uint32_t bits, uint32_t entries, int usable,
                        int precision);

// The checks after every request, the same in every target: the progress
// procedure was called as the rules allow; a cancel turns an expected
// success into RDE_CANCELED and nothing else does; the status is that; a
// refusal made no report first.  `what` names the request in the message,
// `source` is what the source block held.
void CheckOutcome(const ProgressProbe& probe, StatusCode status, StatusCode want,
                  const SourceFacts& source, const char* what);

// After a success with a progress procedure: the last report was `last`.
void CheckLastReport(const ProgressProbe& probe, ULONG last);

// The last report of a routine that reports after row y with
// ⌊100 y ÷ rows⌋ (the engine-backed ones and the palette requests).
inline ULONG LastRowReport(uint32_t rows) { return rows < 2 ? 0 : 100 * (rows - 1) / rows; }

// The last report of the selective diffusion, which reports 20 after its
// first pass and 20 + ⌊80 y ÷ rows⌋ after row y.
inline ULONG LastDitherReport(uint32_t rows) { return rows == 0 ? 0 : 20 + 80 * (rows - 1) / rows; }

// Once per fuzz process: blocks that move at every lock, and no block
// larger than `largest` bytes (a huge result then meets the library's
// answer to no memory without holding gigabytes).
bool PrepareHeap(size_t largest);

// After a request: live blocks as given, no lock held, no engine job open.
void CheckNothingLeft(long live_blocks, const char* what);

// A successful request's result: a block, the only one the request left
// beside the source (`live_blocks` counts both), locked for reading while
// this object lives and then freed.
class ResultBlock {
 public:
  ResultBlock(HGLOBAL result, long live_blocks);
  ~ResultBlock();
  ResultBlock(const ResultBlock&) = delete;
  ResultBlock& operator=(const ResultBlock&) = delete;

  // The block's bytes and its size.
  const uint8_t* bytes() const { return bytes_; }
  size_t size() const { return size_; }

 private:
  HGLOBAL result_ = nullptr;
  const uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
};

// A failed request: no result handle at all.
void CheckNoResult(StatusCode status, HGLOBAL result);

// The end of every request target: nothing but the source is left (with
// `live_blocks` before it), the source still holds the `size` bytes it was
// given, is freed, and `live_blocks` blocks remain.
void CheckSourceKeptAndFree(HGLOBAL source, const uint8_t* bytes, size_t size, long live_blocks);

}  // namespace fuzz

#endif  // FUZZ_ORACLE_H
