// How a fuzz input becomes a request.
//
// The fuzz targets (natively) and the child program that replays the same
// files through ZaDIR32E.dll under Wine read an input the same way, so that
// one file is one request in both builds and their answers can be compared
// line by line.  Nothing here touches the platform layer's test controls;
// this file builds for Windows too.
//
// A request input:
//   byte 0   the method code, all 256 values (through ZeDadava256_CB: which
//            palette count the caller's record carries)
//   byte 1   bits 0-1 the progress hook (none, a hook whose procedure is
//            null, a procedure that never cancels, one that cancels), bits
//            2-5 its reply or the report it cancels at, bits 6-7 the entry
//            point (ZeDadava256_CB when both are set)
//   rest     the source DIB, in a block exactly that large
//
// A free-palette input:
//   bytes 0-1 precision word, 2-3 bits word, 4 how the count is given,
//   5 the progress hook as above, then the count's own bytes, then one byte
//   for the number of entries given, those entries, then the source DIB.
//   The palette record is exactly as long as its count needs (4 + 4 × count
//   bytes) for counts the library serves, and only the count field for the
//   others, so that a read past the caller's record is caught.
//
// A palette-request input:
//   byte 0   bit 0 clear: ZeDadavaOptimalPalette_CB, then bytes 1-2 the
//            colours asked, byte 3 the progress hook as above, byte 4 bit 0
//            set for a null record, then the source DIB;
//            bit 0 set: ZeDadavaFreePaletteDiffuse_CB, then a free-palette
//            input as above.
#ifndef FUZZ_REQUEST_INPUT_H
#define FUZZ_REQUEST_INPUT_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "include/zadir32e.h"

namespace fuzz {

// Reads little-endian values off the front of an input; past the end every
// value is 0.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte();
  uint16_t Word();
  uint32_t Dword();
  // Up to `count` bytes, fewer when the input ends first.
  const uint8_t* Take(size_t count, size_t* taken);
  const uint8_t* rest() const { return data_; }
  size_t left() const { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

enum class HookMode { kNone, kNullProcedure, kGoOn, kCancel };

struct HookPlan {
  HookMode mode = HookMode::kNone;
  LONG reply = 0;     // kGoOn: the answer to every report (never 1)
  int cancel_at = 0;  // kCancel: the report, from 1, answered with 1
};

HookPlan DecodeHook(uint8_t control);

// The progress procedure of a request: answers by its plan and records what
// it was called with.  One probe is active at a time.
class ProgressProbe {
 public:
  explicit ProgressProbe(const HookPlan& plan);
  ~ProgressProbe();
  ProgressProbe(const ProgressProbe&) = delete;
  ProgressProbe& operator=(const ProgressProbe&) = delete;

  // The hook to hand to the request (null for HookMode::kNone).
  ReductCallback* hook();

  int reports() const { return reports_; }
  ULONG last() const { return last_; }
  bool canceled() const { return canceled_; }
  // Empty while every report had the user word handed in, 1 and 1 in the
  // middle, and a percentage from 1 to 100 above the one before.
  const std::string& fault() const { return fault_; }

 private:
  static LONG WINAPI Report(LONG_PTR user, LONG phase, LONG phases, ULONG percentage);

  HookPlan plan_;
  ReductCallback hook_;
  int reports_ = 0;
  ULONG last_ = 0;
  bool canceled_ = false;
  std::string fault_;
};

struct DibRequest {
  MethodCode method = 0;
  bool via_256 = false;       // ZeDadava256_CB with CallerPalette256()
  int32_t palette_count = 0;  // via_256: the record's count field
  HookPlan hook;
  const uint8_t* dib = nullptr;
  size_t dib_size = 0;
};

// False when the input is too short to name a request.
bool DecodeDibRequest(const uint8_t* data, size_t size, DibRequest* request);

// The 1028-byte record a ZeDadava256_CB caller hands in: `count` in the
// count field and 256 entries, whatever the count says.
std::vector<uint8_t> CallerPalette256(int32_t count);

struct FreeRequest {
  WORD precision = 0;
  WORD bits = 0;
  bool null_palette = false;
  int32_t count = 0;
  size_t record_size = 0;
  std::unique_ptr<uint8_t[]> record;  // record_size bytes, none spare
  HookPlan hook;
  const uint8_t* dib = nullptr;
  size_t dib_size = 0;
};

bool DecodeFreeRequest(const uint8_t* data, size_t size, FreeRequest* request);

struct PaletteRequest {
  bool diffuse = false;  // ZeDadavaFreePaletteDiffuse_CB with `free`
  // With diffuse: ZeDadavaFreePaletteDither_CB at `strength` (0 to 126 in
  // steps of 2, so that both the strengths served and some beyond them come
  // up) instead.
  bool dither = false;
  WORD strength = 0;
  FreeRequest free;
  WORD colours = 0;      // ZeDadavaOptimalPalette_CB: the colours asked,
  bool null_record = false;  // whether the record is null,
  HookPlan hook;             // its hook and its source
  const uint8_t* dib = nullptr;
  size_t dib_size = 0;
};

bool DecodePaletteRequest(const uint8_t* data, size_t size, PaletteRequest* request);

// Copies `size` bytes into a new movable block of exactly that size (0 bytes:
// a block that cannot be locked).  Null when no block was to be had.
HGLOBAL SourceBlock(const uint8_t* data, size_t size);

// FNV-1a over `size` bytes, as 16 hexadecimal digits.
std::string Digest(const uint8_t* data, size_t size);

}  // namespace fuzz

#endif  // FUZZ_REQUEST_INPUT_H
