// One mapping job: a copy of the palette, the source precision and the
// job's lookup cache.  Nothing here is shared between jobs.
//
// The cache.  Colours (after precision widening) are grouped into cells of
// 4x4x4 colours: the top six bits of each channel pick one of 64^3 cells.
// Each cell holds a pointer to a 64-byte block of answers, indexed by the low
// two bits of each channel.  A warm lookup is two loads from small tables
// for the index (widening folded in), one pointer load and one byte load,
// with no branch on the kind of cell.  On processors with AVX2 the index
// is computed instead, eight pixels at a time (map_avx2.h), which leaves
// the pointer and the byte load.
//
// A cell is filled the first time a pixel lands in it.  The entries that can
// be the answer somewhere in the cell are found by a test over the cell's
// box (job.cc says why it is exact), starting from the list already found
// for the cell's coarse region (32x32x32 colours).  When only one entry can
// win, or when the exact answers of the cell's colours all agree, the cell
// points at a block shared by all such cells, holding that entry's index in
// all 64 bytes; only cells that really straddle a boundary between entries
// get a block of their own.  Private blocks come from a pool with a budget
// of 8 MB; when it is spent, the private blocks are dropped and refilled on
// demand, so memory stays bounded on any picture and any palette while
// every answer stays exact.
//
// The resolution is fixed whatever the cache spec asks (it changes no
// result either way).  At 7 or 8 bits the cell table alone would take 16 or
// 128 MB of pointers (8 or 64 MB on 32 bits), too much for three jobs in a
// 32-bit process.  Below 6 bits the blocks grow eightfold per bit and are
// filled whole for one pixel, which costs more memory and more time on a
// cold cache, for no gain.  At 6 bits a job holds at most about 10.4 MB
// natively and 9.4 MB on 32 bits: the cell table (2 or 1 MB), the index
// tables (257 KB), the coarse lists (129 KB), the shared blocks (16 KB) and
// the pool.
#ifndef TOVA32_JOB_H
#define TOVA32_JOB_H

#include <stddef.h>
#include <stdint.h>

#include "tova32/map_avx2.h"
#include "tova32/testing.h"
#include "tova32/tova32.h"

namespace tova32 {

class Job {
 public:
  // Makes a job on the first `count` entries (0 to 256) at the source
  // precision `precision` (1 to 8).  Null when memory runs out.
  static Job* Create(int precision, const EngineRgbQuad* entries, int count);
  ~Job();

  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // Maps `width` pixels (blue, green, red) to `width` indices.  The caller
  // has checked the arguments; this cannot fail.
  void MapRow(uint8_t* dst, const uint8_t* src, int width);

  // Which loop the jobs opened from now on take (tova32/testing.h).
  static void SetPathForTesting(MapPath path);
  MapPath path() const { return vector_ ? MapPath::kAvx2 : MapPath::kScalar; }

  // Bytes the job holds.  The cache only grows until the job closes, so this
  // is also the peak.
  size_t MemoryBytes() const { return bytes_; }

 private:
  static constexpr int kCellBits = 6;                    // per channel
  static constexpr int kCellCount = 1 << (3 * kCellBits);
  static constexpr int kBlockBytes = 64;                 // 4 x 4 x 4 answers
  // Private blocks the pool may hold before it is recycled: 8 MB.
  static constexpr int kMaxBlocks = 128 * 1024;
  static constexpr int kCoarseBits = 3;                  // per channel
  static constexpr int kCoarseCount = 1 << (3 * kCoarseBits);
  static constexpr int kChunkBlocks = 1024;              // 64 KB per chunk
  static constexpr int kMaxChunks = kMaxBlocks / kChunkBlocks;

  // The inclusive range of the colours a pixel can take (after widening)
  // along one channel of a cell or of a coarse region.
  struct Span {
    uint8_t lo, hi;
  };
  struct Box {
    Span r, g, b;
  };

  Job() = default;
  bool Init(int precision, const EngineRgbQuad* entries, int count);
  bool AddChunk();
  uint8_t* AllocBytes(size_t size);
  const uint8_t* FillCell(uint32_t cell);
  const uint8_t* CoarseCandidates(uint32_t region, int* count);
  int Candidates(const uint8_t* from, int from_count, const Box& box,
                 uint8_t* out) const;
  uint8_t* NewBlock();
  void MapRowScalar(uint8_t* dst, const uint8_t* src, int width);
  void MapRowVector(uint8_t* dst, const uint8_t* src, int width);
  void DropPrivateBlocks();

  int count_ = 0;
  int red_[ENGINE_MAX_ENTRIES] = {};
  int green_[ENGINE_MAX_ENTRIES] = {};
  int blue_[ENGINE_MAX_ENTRIES] = {};
  // The entries that are not repeats of an earlier entry's colour.
  uint8_t distinct_[ENGINE_MAX_ENTRIES] = {};
  int distinct_count_ = 0;
  // What the mapping loop reads for every pixel, in one block so that it
  // reaches all of it through one register.  A pixel's cache index,
  // (cell << 6) | slot, is the sum of two entries of `index`: one for the
  // blue and green values read as a 16-bit word (the first 65536 entries),
  // one for the red value (the 256 after them).  `cells` holds each cell's
  // block, null until filled.
  static constexpr int kRedIndex = 65536;
  struct Lookup {
    uint32_t index[kRedIndex + 256];
    const uint8_t* cells[kCellCount];
  };
  Lookup* lookup_ = nullptr;
  // The widening as the vector loop does it (map_avx2.h).
  map_avx2::Widening widening_ = {};
  bool vector_ = false;                    // whether MapRow takes the vector loop
  // Which of the four values of a cell's channel a pixel can take, as a bit
  // mask, and their range; indexed by the cell's top six bits of a channel.
  uint8_t cell_mask_[1 << kCellBits] = {};
  Span cell_span_[1 << kCellBits] = {};
  Span coarse_span_[1 << kCoarseBits] = {};

  const uint8_t** cells_ = nullptr;        // lookup_->cells
  uint8_t* shared_raw_ = nullptr;          // one uniform block per entry
  uint8_t* shared_ = nullptr;              // 64-byte aligned
  uint16_t* coarse_count_ = nullptr;       // per region, kUnknown until known
  uint8_t* coarse_lists_ = nullptr;        // per region, up to 256 indices
  uint8_t* chunk_raw_[kMaxChunks] = {};
  uint8_t* chunk_[kMaxChunks] = {};        // 64-byte aligned
  int chunk_count_ = 0;
  int blocks_used_ = 0;
  size_t bytes_ = 0;
};

}  // namespace tova32

#endif  // TOVA32_JOB_H
