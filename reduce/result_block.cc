/*
 * Brackets a request's result block: OpenResult allocates and locks it, and CloseRequest must
 * follow each successful open to unlock both blocks.
 */
#include "reduce/result_block.h"

namespace reduce {

StatusCode OpenResult(size_t bytes, HGLOBAL* result, BYTE** header) {
  HGLOBAL block = bytes == 0 ? nullptr : GlobalAlloc(GMEM_MOVEABLE, bytes);
  *result = block;
  if (block == nullptr) return RDE_NO_MEMORY;
  *header = static_cast<BYTE*>(GlobalLock(block));
  if (*header == nullptr) {
    GlobalFree(block);
    *result = nullptr;
    return RDE_NO_MEMORY;
  }
  return RDE_OK;
}

StatusCode CloseRequest(StatusCode status, HGLOBAL source, HGLOBAL* result) {
  GlobalUnlock(source);
  GlobalUnlock(*result);
  // Both unlocks come first, so the block is not freed while locked.
  if (status != RDE_OK) {
    GlobalFree(*result);
    *result = nullptr;
  }
  return status;
}

}  // namespace reduce
