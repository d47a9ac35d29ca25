// The result block of a request: sized, allocated and locked once the source
// has passed its checks, its header written, handed over unlocked on
// success, freed otherwise.
#ifndef FRAME_RESULT_BLOCK_H
#define FRAME_RESULT_BLOCK_H

#include <stddef.h>
#include <stdint.h>

#include "frame/dib_layout.h"
#include "include/zadir32e.h"

namespace frame {

// The result's size: stride × (rows + 1) + 4 × entries + 40, or 0 when it
// would not fit a 32-bit process (the caller answers RDE_NO_MEMORY).  The
// row after the picture is a spare the result has always carried.
size_t ResultBytes(uint64_t dest_stride, uint32_t rows, uint32_t entries);

// Allocates a movable block of `bytes` bytes (0: none can be had), stores its
// handle in *result at once, so that a progress procedure sees it, and locks
// it into *header.  RDE_NO_MEMORY, with *result null again, when no block is
// to be had or it cannot be locked.
StatusCode OpenResult(size_t bytes, HGLOBAL* result, BYTE** header);

// Ends a request that got as far as OpenResult: unlocks the source and the
// result and, on any status but RDE_OK, frees the result and sets *result
// to null.  Answers `status`.
StatusCode CloseRequest(StatusCode status, HGLOBAL source, HGLOBAL* result);

// Writes the result's 40-byte BITMAPINFOHEADER: the source's first 40 bytes
// (a core header is widened to an info header), biSize 40, and the four
// fields of the reduction.  biSizeImage is rows × stride.
void WriteResultHeader(const SourceLayout& source, BYTE* result, WORD bits,
                       DWORD colors_used, DWORD colors_important,
                       DWORD size_image);

}  // namespace frame

#endif  // FRAME_RESULT_BLOCK_H
