// A zlib stream compressed on every core, the same bytes for any thread
// count.
//
// What: the data is cut into pieces of kDeflatePieceBytes, or the caller's
// piece size (fixed by the data's size, never by the threads).  Each piece is compressed on its own
// as raw deflate, primed with the 32 KiB before it as a dictionary, so that
// matches reach back across the cut as they would in one stream; every
// piece but the last ends on a byte boundary with an empty stored block (a
// sync flush), the last with the final block.  The pieces joined in order,
// behind a zlib header and before the Adler-32 of the whole (the pieces'
// checksums combined), are one valid zlib stream.  A piece's bytes depend
// only on its data and its dictionary, so they are the same whichever
// thread made them and however many there were.
//
// Why: zlib's level 9 finds about a quarter more than level 2 in a reduced
// picture's rows but costs ten times as long on one core; cut into pieces
// of 256 KiB it loses a few hundred bytes a megabyte (the flush marker and
// the Huffman tables of each piece's first block) and runs on every core.
// Zopfli (kZopfliLevel) makes the smallest deflate there is, at about a
// hundred times zlib's level 9's cost: it compresses the same pieces, each
// searching back into the piece before it, for the tool's smallest level.
//
// Rejected: libdeflate, whose ratio at equal time is better than zlib's, but
// whose whole-buffer API neither takes a dictionary nor ends a stream
// without its final block, so its pieces would neither reach back nor join;
// cutting by thread count (the bytes would follow the machine).
#ifndef FORMATS_PARALLEL_DEFLATE_H
#define FORMATS_PARALLEL_DEFLATE_H

#include <stdint.h>

#include <functional>
#include <vector>

namespace formats {

// The level that compresses with zopfli rather than zlib.
constexpr int kZopfliLevel = 10;

// The bytes of data a piece holds (the last holds the rest).
constexpr uint64_t kDeflatePieceBytes = 256 * 1024;

// Writes bytes [begin, end) of the data to compress into `out`.  Called on
// any worker thread, for ranges of different pieces at once; may throw
// std::bad_alloc (the compression then ends as kNoMemory), nothing else.
using DeflateFill = std::function<void(uint64_t begin, uint64_t end, uint8_t* out)>;

// Told the bytes of data compressed so far, on the calling thread; true
// stops the compression.
using DeflateTick = std::function<bool(uint64_t done)>;

struct DeflateSettings {
  int level = 9;    // zlib's 0 (stored) to 9, or kZopfliLevel
  int threads = 1;  // 0 or 1: the calling thread alone
  // The bytes of data a piece holds: part of what the stream's bytes are
  // made of, so a caller that wants the same bytes keeps it.
  uint64_t piece_bytes = kDeflatePieceBytes;
  // zlib's allocator for the pieces' streams (null: zlib's own), so that a
  // failing one can be tried.
  void* (*zalloc)(void* opaque, unsigned items, unsigned size) = nullptr;
  void (*zfree)(void* opaque, void* address) = nullptr;
  void* opaque = nullptr;
};

enum class DeflateOutcome {
  kDone,      // `out` holds the whole stream
  kNoMemory,  // a piece could not get its memory; `out` is left empty
  kStopped,   // the tick asked to stop; `out` is left empty
};

// Compresses `size` bytes, given piece by piece by `fill`, into the zlib
// stream `out` (replacing what it held).  Never throws.
DeflateOutcome ParallelDeflate(uint64_t size, const DeflateFill& fill, const DeflateSettings& settings,
                               const DeflateTick& tick, std::vector<uint8_t>* out);

}  // namespace formats

#endif  // FORMATS_PARALLEL_DEFLATE_H
