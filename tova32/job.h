// One mapping job: a copy of the palette, the source precision and the
// job's lookup cache.  Nothing here is shared between jobs.
//
// The cache.  Colours (after precision widening) are grouped into cells of
// 4x4x4 colours: the top six bits of each channel pick one of 64^3 cells.
// Each cell holds a pointer to a 64-byte block of answers, indexed by the
// low two bits of each channel, null until filled.  Entry e's shared block
// holds e in all 64 bytes; the others are private to one cell each.  A warm
// lookup is two loads from small tables for the index (widening folded
// in), one pointer load and one byte load, with no branch on the kind of
// cell.  On processors with AVX2 the index is computed instead, eight
// pixels at a time (map_avx2.h), which leaves the pointer and the byte.
// (16-bit block numbers in place of the pointers were tried: the table is a
// quarter of the size natively, but the extra address arithmetic makes the
// warm loop some 15% slower.)
//
// A cell is filled the first time a pixel lands in it.  The entries that can
// be the answer somewhere in the cell are found by a test over the cell's
// box (job.cc says why it is exact), starting from the list already found
// for the region of 2x2x2 cells around it, itself found from its region of
// 4x4x4 cells, and that from the region of 8x8x8 cells, which starts from
// the whole palette.  Each level keeps its lists, so the work for a cell is
// a test over a few entries.  When only one entry can win in a region of
// 2x2x2 cells, all eight cells get that entry's shared block at once; when
// only one can win in the cell, or when the exact answers of the cell's
// colours all agree, the cell gets the shared block; only cells that really
// straddle a boundary between entries get a block of their own.  Private
// blocks come from a pool with a budget of 8 MB; when it is spent, the
// private blocks are dropped and refilled on demand, and the regions' lists are
// dropped likewise when their pool is spent, so memory stays bounded on any
// picture and any palette while every answer stays exact.
//
// The resolution is fixed whatever the cache spec asks (it changes no
// result either way).  At 7 or 8 bits the cell table alone would take 8 or
// 64 MB on 32 bits, too much for three jobs in a 32-bit process, and the
// blocks would hold fewer answers each for the same work of finding their
// candidates.  Below 6 bits the blocks grow eightfold per bit and are
// filled whole for one pixel, which costs more memory and more time on a
// cold cache, for no gain.
//
// At 6 bits a job holds at most about 10.8 MB natively and 9.8 MB on 32
// bits: the pool (8 MB), the cell table (2 or 1 MB), the index tables
// (257 KB), the regions' lists and their directories (532 KB) and the
// shared blocks (16 KB).  The pool grows 64 KB at a time as private blocks
// are needed.  Its budget is twice what all the cells need for 256 random
// colours (about 4 MB), so that a picture of noise maps without recycling:
// a pool that is recycled while a picture is mapped refills the same cells
// over and over.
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
  // Where the lookup block of the jobs opened from now on comes from.
  static void SetZeroedAllocatorForTesting(ZeroedAllocator allocate, ZeroedRelease release);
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
  static constexpr int kChunkBlocks = 1024;              // 64 KB per chunk
  static constexpr int kMaxChunks = kMaxBlocks / kChunkBlocks;

  // The regions whose candidate lists are kept: 8x8x8, 4x4x4 and 2x2x2
  // cells, that is 3, 4 and 5 bits per channel.
  static constexpr int kLevels = 3;
  static constexpr int kTopLevelBits = kCellBits - kLevels;
  // The lists of the top level take 256 bytes each, all of them fitting;
  // those of the lower levels share a pool that is emptied when full.
  static constexpr int kListPoolBytes = 256 * 1024;

  // The inclusive range of the colours a pixel can take (after widening)
  // along one channel of a cell or of a region.
  struct Span {
    uint8_t lo, hi;
  };
  struct Box {
    Span r, g, b;
  };

  Job() = default;
  // Builds the job in this order; false when memory ran out (the caller
  // deletes the half-built job, whose destructor frees what was taken).
  bool Init(int precision, const EngineRgbQuad* entries, int count);
  // The palette's colours and count, kept as the search reads them.
  void KeepEntries(const EngineRgbQuad* entries, int count);
  // distinct_: the entries whose colour no earlier entry has.
  void FindDistinctEntries();
  // The lookup block and one uniform cell block per entry.
  bool AllocateCells();
  // The pixel-to-cache index through `widened` (each channel value after
  // the source precision), and whether the vector loop serves the job.
  void FillColourIndex(const uint8_t* widened);
  // The spans of cells and regions and the slots a pixel can reach, from
  // the values `widened` can take.
  void FillReach(const uint8_t* widened);
  // The region directories, every list unknown, the top lists and the pool.
  bool AllocateLists();
  uint8_t* AllocBytes(size_t size);
  bool AddChunk();
  const uint8_t* FillCell(uint32_t cell);
  const uint8_t* RegionList(int level, uint32_t qr, uint32_t qg, uint32_t qb, int* count);
  int Candidates(const uint8_t* from, int from_count, const Box& box,
                 uint8_t* out) const;
  void AnswerCell(const uint8_t* candidates, int count, int r0, int g0, int b0,
                  uint8_t* answers) const;
  uint8_t* NewBlock();
  void MapRowScalar(uint8_t* dst, const uint8_t* src, int width);
  void MapRowVector(uint8_t* dst, const uint8_t* src, int width);
  void DropPrivateBlocks();
  void DropLowerLists();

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
  ZeroedRelease zeroed_release_ = nullptr;  // how lookup_ goes back
  // The widening as the vector loop does it (map_avx2.h).
  map_avx2::Widening widening_ = {};
  bool vector_ = false;                    // whether MapRow takes the vector loop
  // The slots of a cell's block that a pixel can reach, as a bit per slot,
  // is the and of three masks, one per channel, indexed by the cell's top
  // six bits of that channel.
  uint64_t reach_red_[1 << kCellBits] = {};
  uint64_t reach_green_[1 << kCellBits] = {};
  uint64_t reach_blue_[1 << kCellBits] = {};
  // The spans of the cells (level kLevels) and of the regions (levels 0 to
  // kLevels - 1), by their top bits of a channel.
  Span span_[kLevels + 1][1 << kCellBits] = {};

  uint8_t* shared_raw_ = nullptr;          // one uniform block per entry
  uint8_t* shared_ = nullptr;              // 64-byte aligned
  uint8_t* chunk_raw_[kMaxChunks] = {};
  uint8_t* chunk_[kMaxChunks] = {};        // 64-byte aligned
  int chunk_count_ = 0;
  int blocks_used_ = 0;
  // Per region of each level, where its list is: (offset << 9) | count,
  // offsets into top_lists_ for level 0 and into list_pool_ below it.
  static constexpr uint32_t kUnknownList = 0xFFFFFFFF;
  uint32_t* directory_[kLevels] = {};
  uint8_t* top_lists_ = nullptr;           // 256 bytes per top region
  uint8_t* list_pool_ = nullptr;
  int list_pool_used_ = 0;
  size_t bytes_ = 0;
};

}  // namespace tova32

#endif  // TOVA32_JOB_H
