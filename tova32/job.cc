// The job and its lookup cache.  See job.h for the layout.
//
// Why a cell's candidate list holds every possible answer.  Take a box B of
// colours and any entry p (the pivot).  If an entry e is the answer for some
// colour x in B, e is at least as near to x as p is.  So an entry e for
// which every point of B is strictly nearer to p than to e is the answer
// nowhere in B, not even on a tie, and may be dropped; every other entry is
// kept, in index order.  Searching the list with a strict "nearer than" test
// then finds the nearest entry with the lowest index, as a search of the
// whole palette would.  The same holds for a sub-box of B searched from B's
// list, which is how each level of regions starts from the list of the
// region it lies in, and a cell from its region's list, instead of the
// whole palette; and for an entry repeating an earlier entry's colour,
// which is dropped at the start.  A list of one entry is the answer for
// every colour of its box, and of every box inside it.
//
// The pivot is the entry whose farthest point of B is nearest: it is the
// answer for much of B, so most entries fail the test.  Where the widening
// leaves a channel only some values, B only spans those, which sharpens the
// test further.
#include "tova32/job.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <new>

namespace tova32 {
namespace {

// The loop that jobs opened from now on take.
MapPath g_map_path = MapPath::kAuto;

void* ZeroedByCalloc(size_t bytes) { return calloc(1, bytes); }
void FreeByFree(void* block) { free(block); }
ZeroedAllocator g_zeroed = ZeroedByCalloc;
ZeroedRelease g_zeroed_release = FreeByFree;

// The top `precision` bits of `c`, repeated from the top until all eight
// bits are filled: 7 bits abcdefg give abcdefga, 3 bits abc give abcabcab.
uint8_t Widen(int c, int precision) {
  const int top = c >> (8 - precision);
  int out = 0;
  for (int shift = 8 - precision; shift > -precision; shift -= precision) {
    out |= shift >= 0 ? top << shift : top >> -shift;
  }
  return static_cast<uint8_t>(out);
}

// The slots of a block whose red, green or blue offset in the cell is `d`
// (a block's slot is red << 4 | green << 2 | blue).
constexpr uint64_t kRedSlots = 0xFFFF;
constexpr uint64_t kGreenSlots = 0x000F000F000F000F;
constexpr uint64_t kBlueSlots = 0x1111111111111111;

// 64-byte alignment puts every answer block in one cache line.
uint8_t* AlignBlock(uint8_t* raw) {
  const uintptr_t p = reinterpret_cast<uintptr_t>(raw);
  return raw + ((64 - (p & 63)) & 63);
}

int LowestSlot(uint64_t slots) {
  int slot = 0;
  while ((slots >> slot & 1) == 0) ++slot;
  return slot;
}

}  // namespace

Job* Job::Create(int precision, const EngineRgbQuad* entries, int count) {
  Job* job = new (std::nothrow) Job;
  if (job == nullptr) return nullptr;
  if (!job->Init(precision, entries, count)) {
    delete job;
    return nullptr;
  }
  return job;
}

Job::~Job() {
  if (lookup_ != nullptr) zeroed_release_(lookup_);
  delete[] shared_raw_;
  for (int i = 0; i < chunk_count_; ++i) delete[] chunk_raw_[i];
  delete[] directory_[0];
  delete[] top_lists_;
  delete[] list_pool_;
}

uint8_t* Job::AllocBytes(size_t size) {
  uint8_t* p = new (std::nothrow) uint8_t[size];
  if (p != nullptr) bytes_ += size;
  return p;
}

bool Job::AddChunk() {
  uint8_t* raw = AllocBytes(kChunkBlocks * kBlockBytes + 63);
  if (raw == nullptr) return false;
  chunk_raw_[chunk_count_] = raw;
  chunk_[chunk_count_] = AlignBlock(raw);
  ++chunk_count_;
  return true;
}

bool Job::Init(int precision, const EngineRgbQuad* entries, int count) {
  bytes_ = sizeof(Job);
  KeepEntries(entries, count);
  // With one entry or none every answer is 0: no cache at all.
  if (count <= 1) return true;
  FindDistinctEntries();

  uint8_t widened[256];
  for (int c = 0; c < 256; ++c) widened[c] = Widen(c, precision);
  if (!AllocateCells()) return false;
  FillColourIndex(widened);
  FillReach(widened);
  if (!AllocateLists()) return false;

  // The first chunk is taken now, so that once a job is open mapping never
  // runs short of memory: the pool can always be recycled.
  return AddChunk();
}

void Job::KeepEntries(const EngineRgbQuad* entries, int count) {
  count_ = count;
  for (int i = 0; i < count; ++i) {
    red_[i] = entries[i].red;
    green_[i] = entries[i].green;
    blue_[i] = entries[i].blue;
  }
}

void Job::FindDistinctEntries() {
  // An entry repeating the colour of an earlier one can never be the
  // answer: the earlier one is as near and has the lower index.
  for (int i = 0; i < count_; ++i) {
    bool repeat = false;
    for (int j = 0; j < i && !repeat; ++j) {
      repeat = red_[j] == red_[i] && green_[j] == green_[i] && blue_[j] == blue_[i];
    }
    if (!repeat) distinct_[distinct_count_++] = static_cast<uint8_t>(i);
  }
}

bool Job::AllocateCells() {
  // Zeroed: every cell starts unfilled.  Through calloc rather than a
  // cleared new: the allocator hands out fresh pages, which are zeros
  // already and cost memory only once a cell on them is filled (a request
  // on fifteen threads holds fifteen of these blocks, of which a picture
  // fills a part), or reuses memory it has, clearing only that.
  zeroed_release_ = g_zeroed_release;
  void* block = g_zeroed(sizeof(Lookup));
  if (block == nullptr) return false;
  lookup_ = new (block) Lookup;
  bytes_ += sizeof(Lookup);
  shared_raw_ = AllocBytes(static_cast<size_t>(count_) * kBlockBytes + 63);
  if (shared_raw_ == nullptr) return false;
  shared_ = AlignBlock(shared_raw_);
  for (int i = 0; i < count_; ++i) memset(shared_ + i * kBlockBytes, i, kBlockBytes);
  return true;
}

void Job::FillColourIndex(const uint8_t* widened) {
  // The index of a widened colour is (cell << 6) | slot, where the cell is
  // the top six bits of red, green, blue and the slot their low two bits.
  uint32_t* const index = lookup_->index;
  uint32_t part_blue[256], part_green[256];
  for (int c = 0; c < 256; ++c) {
    const uint32_t w = widened[c];
    index[kRedIndex + c] = (w >> 2) << 18 | (w & 3) << 4;
    part_green[c] = (w >> 2) << 12 | (w & 3) << 2;
    part_blue[c] = (w >> 2) << 6 | (w & 3);
  }
  for (uint32_t i = 0; i < 65536; ++i) {
    // The pair is read from memory as blue then green, in this machine's
    // byte order.
    const uint16_t pair = static_cast<uint16_t>(i);
    uint8_t bytes[2];
    memcpy(bytes, &pair, sizeof pair);
    index[i] = part_blue[bytes[0]] + part_green[bytes[1]];
  }
  const MapPath path = g_map_path;
  vector_ = path != MapPath::kScalar && map_avx2::Available() &&
            map_avx2::MakeWidening(widened, &widening_);
}

void Job::FillReach(const uint8_t* widened) {
  // The values a channel can take after widening are the fixed points of the
  // widening; a box only needs to cover those.  A cell or region with no such
  // value is never visited; any span does for it.
  for (int level = 0; level <= kLevels; ++level) {
    const int bits = kTopLevelBits + level;
    const int width = 256 >> bits;
    for (int q = 0; q < (1 << bits); ++q) {
      int lo = -1, hi = -1;
      for (int v = q * width; v < (q + 1) * width; ++v) {
        if (widened[v] != v) continue;
        if (lo < 0) lo = v;
        hi = v;
      }
      if (lo < 0) {
        lo = q * width;
        hi = lo + width - 1;
      }
      span_[level][q] = Span{static_cast<uint8_t>(lo), static_cast<uint8_t>(hi)};
    }
  }
  for (int q = 0; q < (1 << kCellBits); ++q) {
    for (int d = 0; d < 4; ++d) {
      if (widened[4 * q + d] != 4 * q + d) continue;
      reach_red_[q] |= kRedSlots << (16 * d);
      reach_green_[q] |= kGreenSlots << (4 * d);
      reach_blue_[q] |= kBlueSlots << d;
    }
  }
}

bool Job::AllocateLists() {
  // The directories of all levels in one array, every list unknown.
  int regions = 0;
  for (int level = 0; level < kLevels; ++level) regions += 1 << (3 * (kTopLevelBits + level));
  uint32_t* directory = new (std::nothrow) uint32_t[regions];
  if (directory == nullptr) return false;
  bytes_ += sizeof(uint32_t) * regions;
  for (int i = 0; i < regions; ++i) directory[i] = kUnknownList;
  for (int level = 0; level < kLevels; ++level) {
    directory_[level] = directory;
    directory += 1 << (3 * (kTopLevelBits + level));
  }
  top_lists_ = AllocBytes(static_cast<size_t>(ENGINE_MAX_ENTRIES) << (3 * kTopLevelBits));
  if (top_lists_ == nullptr) return false;
  list_pool_ = AllocBytes(kListPoolBytes);
  return list_pool_ != nullptr;
}

void Job::SetPathForTesting(MapPath path) { g_map_path = path; }

void Job::SetZeroedAllocatorForTesting(ZeroedAllocator allocate, ZeroedRelease release) {
  g_zeroed = allocate != nullptr ? allocate : ZeroedByCalloc;
  g_zeroed_release = allocate != nullptr ? release : FreeByFree;
}

void Job::MapRow(uint8_t* dst, const uint8_t* src, int width) {
  if (count_ <= 1) {
    memset(dst, 0, static_cast<size_t>(width));
    return;
  }
  if (vector_) {
    MapRowVector(dst, src, width);
  } else {
    MapRowScalar(dst, src, width);
  }
}

// Two table loads turn a pixel into its cell number times 64 plus its slot
// in the cell's block, widening included: one entry for the blue and green
// bytes read together, one for the red byte.  This is markedly faster than
// computing the index with shifts and masks.  The loop keeps few values
// live, so that a 32-bit build holds them all in registers: the tables and
// the cells through one base, and the source and result as pointers that
// run to one end.
void Job::MapRowScalar(uint8_t* dst, const uint8_t* src, int width) {
  const Lookup* const lookup = lookup_;
  const uint8_t* const end = dst + width;
  for (; dst != end; ++dst, src += 3) {
    uint16_t pair;
    memcpy(&pair, src, sizeof pair);
    const uint32_t at = lookup->index[pair] + lookup->index[kRedIndex + src[2]];
    const uint8_t* block = lookup->cells[at >> 6];
    if (block == nullptr) block = FillCell(at >> 6);
    *dst = block[at & 63];
  }
}

// The indices of a stretch of pixels come from the vector loop, then each
// is looked up as in the scalar loop; a short end of the row goes to the
// scalar loop.  (Gathering the cells' blocks with vector loads too was
// tried: it is slower on the processors measured, natively and in 32 bits.)
void Job::MapRowVector(uint8_t* dst, const uint8_t* src, int width) {
  constexpr int kStretch = 256;
  uint32_t indices[kStretch];
  const Lookup* const lookup = lookup_;
  int done = 0;
  while (width - done >= map_avx2::kGroup) {
    int count = width - done < kStretch ? width - done : kStretch;
    count -= count % map_avx2::kGroup;
    map_avx2::CacheIndices(widening_, src + 3 * done, count, indices);
    uint8_t* out = dst + done;
    for (int i = 0; i < count; ++i) {
      const uint32_t at = indices[i];
      const uint8_t* block = lookup->cells[at >> 6];
      if (block == nullptr) block = FillCell(at >> 6);
      out[i] = block[at & 63];
    }
    done += count;
  }
  if (done < width) MapRowScalar(dst + done, src + 3 * done, width - done);
}

namespace {

// Squared distance along one axis from `x` to the farthest point of the
// span lo..hi.
inline int Far(int x, int lo, int hi) {
  const int d = x - lo > hi - x ? x - lo : hi - x;
  return d * d;
}

// The most, over the points x of the span lo..hi, by which x's squared
// distance to `p` exceeds its squared distance to `e`: that difference is
// (e - p)(2x - p - e), linear in x, so the most is at the end of the span
// on e's side of p.  The axes add up independently, so the sum over the
// three is the most over the box.
inline int Gain(int p, int e, int lo, int hi) {
  const int x = e > p ? hi : lo;
  return (e - p) * (2 * x - p - e);
}

}  // namespace

int Job::Candidates(const uint8_t* from, int from_count, const Box& box,
                    uint8_t* out) const {
  // The pivot: the entry whose farthest point of the box is nearest.  It is
  // the nearest entry to much of the box, which makes the test below sharp.
  // Which entry that is varies unpredictably, so the choice is written as
  // selects rather than a branch.
  int pivot = from[0];
  int pivot_far = INT_MAX;
  for (int i = 0; i < from_count; ++i) {
    const int e = from[i];
    const int far = Far(red_[e], box.r.lo, box.r.hi) + Far(green_[e], box.g.lo, box.g.hi) +
                    Far(blue_[e], box.b.lo, box.b.hi);
    const bool nearer = far < pivot_far;
    pivot_far = nearer ? far : pivot_far;
    pivot = nearer ? e : pivot;
  }
  // Keep the entries to which some point of the box is at least as near as
  // to the pivot (see the top of this file).
  const int pr = red_[pivot], pg = green_[pivot], pb = blue_[pivot];
  int count = 0;
  for (int i = 0; i < from_count; ++i) {
    const int e = from[i];
    const int gain = Gain(pr, red_[e], box.r.lo, box.r.hi) +
                     Gain(pg, green_[e], box.g.lo, box.g.hi) +
                     Gain(pb, blue_[e], box.b.lo, box.b.hi);
    out[count] = static_cast<uint8_t>(e);
    count += gain >= 0;
  }
  return count;
}

const uint8_t* Job::RegionList(int level, uint32_t qr, uint32_t qg, uint32_t qb, int* count) {
  const int bits = kTopLevelBits + level;
  uint32_t& known = directory_[level][(qr << bits | qg) << bits | qb];
  uint8_t* const base = level == 0 ? top_lists_ : list_pool_;
  if (known == kUnknownList) {
    const uint8_t* from = distinct_;
    int from_count = distinct_count_;
    if (level > 0) from = RegionList(level - 1, qr >> 1, qg >> 1, qb >> 1, &from_count);
    // Read after the parent's list is made: it may have taken pool space.
    const uint32_t offset = level == 0 ? ((qr << bits | qg) << bits | qb) * ENGINE_MAX_ENTRIES
                                       : static_cast<uint32_t>(list_pool_used_);
    int made = 1;
    if (from_count == 1) {
      base[offset] = from[0];
    } else {
      const Box box{span_[level][qr], span_[level][qg], span_[level][qb]};
      made = Candidates(from, from_count, box, base + offset);
    }
    if (level > 0) list_pool_used_ += made;
    known = offset << 9 | static_cast<uint32_t>(made);
  }
  *count = static_cast<int>(known & 511);
  return base + (known >> 9);
}

void Job::DropLowerLists() {
  for (int level = 1; level < kLevels; ++level) {
    const int regions = 1 << (3 * (kTopLevelBits + level));
    for (int i = 0; i < regions; ++i) directory_[level][i] = kUnknownList;
  }
  list_pool_used_ = 0;
}

uint8_t* Job::NewBlock() {
  if (blocks_used_ == chunk_count_ * kChunkBlocks) {
    // Grow while the budget allows; past it, or if the system says no,
    // start the pool again.  There is always at least one chunk.
    if (chunk_count_ == kMaxChunks || !AddChunk()) DropPrivateBlocks();
  }
  uint8_t* block = chunk_[blocks_used_ / kChunkBlocks] +
                   (blocks_used_ % kChunkBlocks) * kBlockBytes;
  ++blocks_used_;
  return block;
}

void Job::DropPrivateBlocks() {
  // Cells resolved to a single entry use the shared blocks and cost nothing
  // to keep; only cells with private blocks go back to unfilled.
  const uint8_t** const cells = lookup_->cells;
  const uintptr_t shared_lo = reinterpret_cast<uintptr_t>(shared_);
  const uintptr_t shared_hi = shared_lo + static_cast<uintptr_t>(count_) * kBlockBytes;
  for (int i = 0; i < kCellCount; ++i) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(cells[i]);
    if (p != 0 && (p < shared_lo || p >= shared_hi)) cells[i] = nullptr;
  }
  blocks_used_ = 0;
}

// The answers of a cell's 64 colours, one candidate at a time over all of
// them, keeping the first candidate (the lowest index) at the smallest
// distance.  This form has no branches in its inner loop, and the compiler
// turns it into vector code where the target has vectors.
void Job::AnswerCell(const uint8_t* candidates, int count, int r0, int g0, int b0,
                     uint8_t* answers) const {
  int best[kBlockBytes];
  for (int slot = 0; slot < kBlockBytes; ++slot) {
    best[slot] = INT_MAX;
    answers[slot] = 0;
  }
  for (int i = 0; i < count; ++i) {
    const int e = candidates[i];
    int dr[4], dg[4], db[4];
    for (int d = 0; d < 4; ++d) {
      dr[d] = (red_[e] - r0 - d) * (red_[e] - r0 - d);
      dg[d] = (green_[e] - g0 - d) * (green_[e] - g0 - d);
      db[d] = (blue_[e] - b0 - d) * (blue_[e] - b0 - d);
    }
    for (int slot = 0; slot < kBlockBytes; ++slot) {
      const int distance = dr[slot >> 4] + dg[(slot >> 2) & 3] + db[slot & 3];
      const bool closer = distance < best[slot];
      best[slot] = closer ? distance : best[slot];
      answers[slot] = closer ? static_cast<uint8_t>(e) : answers[slot];
    }
  }
}

const uint8_t* Job::FillCell(uint32_t cell) {
  // Room for the two lists this fill may add below the top level.
  if (list_pool_used_ > kListPoolBytes - 2 * ENGINE_MAX_ENTRIES) DropLowerLists();

  constexpr uint32_t kAxis = 1u << kCellBits;
  const uint32_t qr = cell / (kAxis * kAxis);
  const uint32_t qg = (cell / kAxis) % kAxis;
  const uint32_t qb = cell % kAxis;
  const uint8_t** const cells = lookup_->cells;

  int from_count = 0;
  const uint8_t* from = RegionList(kLevels - 1, qr >> 1, qg >> 1, qb >> 1, &from_count);
  if (from_count == 1) {
    // One entry wins everywhere in the 2x2x2 cells: fill them all.
    const uint8_t* shared = shared_ + from[0] * kBlockBytes;
    const uint32_t corner = cell & ~(kAxis * kAxis + kAxis + 1);
    for (uint32_t r = 0; r < 2; ++r) {
      for (uint32_t g = 0; g < 2; ++g) {
        const uint8_t** row = cells + corner + r * kAxis * kAxis + g * kAxis;
        row[0] = shared;
        row[1] = shared;
      }
    }
    return shared;
  }

  const Box box{span_[kLevels][qr], span_[kLevels][qg], span_[kLevels][qb]};
  uint8_t candidates[ENGINE_MAX_ENTRIES];
  const int count = Candidates(from, from_count, box, candidates);
  if (count == 1) {
    cells[cell] = shared_ + candidates[0] * kBlockBytes;
    return cells[cell];
  }

  // Several entries may win somewhere in the cell: answer each colour.
  uint8_t answers[kBlockBytes];
  const int r0 = static_cast<int>(qr) * 4, g0 = static_cast<int>(qg) * 4,
            b0 = static_cast<int>(qb) * 4;
  if (vector_) {
    map_avx2::AnswerCell(red_, green_, blue_, candidates, count, r0, g0, b0, answers);
  } else {
    AnswerCell(candidates, count, r0, g0, b0, answers);
  }

  // If every colour a pixel can have here gets the same entry, the bounds
  // were loose: share that entry's block.  Colours the widening never
  // produces do not count; their slots are never read.
  const uint64_t reach = reach_red_[qr] & reach_green_[qg] & reach_blue_[qb];
  const uint8_t first = answers[LowestSlot(reach)];
  bool uniform = true;
  if (reach == ~uint64_t{0}) {
    // Every slot counts: eight at a time.
    const uint64_t all_first = first * uint64_t{0x0101010101010101};
    for (int at = 0; at < kBlockBytes && uniform; at += 8) {
      uint64_t eight;
      memcpy(&eight, answers + at, sizeof eight);
      uniform = eight == all_first;
    }
  } else {
    for (int slot = 0; slot < kBlockBytes && uniform; ++slot) {
      uniform = answers[slot] == first || (reach >> slot & 1) == 0;
    }
  }
  if (uniform) {
    cells[cell] = shared_ + first * kBlockBytes;
  } else {
    uint8_t* block = NewBlock();
    memcpy(block, answers, kBlockBytes);
    cells[cell] = block;
  }
  return cells[cell];
}

}  // namespace tova32
