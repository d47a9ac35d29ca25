// The result block of a request: allocated and locked once the source has
// passed its checks, handed over unlocked on success, freed otherwise.
#ifndef REDUCE_RESULT_BLOCK_H
#define REDUCE_RESULT_BLOCK_H

#include <stddef.h>

#include "include/zadir32e.h"

namespace reduce {

// Allocates a movable block of `bytes` bytes (0: none can be had), stores its
// handle in *result at once, so that a progress procedure sees it, and locks
// it into *header.  RDE_NO_MEMORY, with *result null again, when no block is
// to be had or it cannot be locked.
StatusCode OpenResult(size_t bytes, HGLOBAL* result, BYTE** header);

// Ends a request that got as far as OpenResult: unlocks the source and the
// result and, on any status but RDE_OK, frees the result and sets *result
// to null.  Answers `status`.
StatusCode CloseRequest(StatusCode status, HGLOBAL source, HGLOBAL* result);

}  // namespace reduce

#endif  // REDUCE_RESULT_BLOCK_H
