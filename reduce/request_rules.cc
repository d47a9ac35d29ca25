/*
 * Turns an entry point's arguments into a PreparedRequest for the frame, which runs it later;
 * nothing is allocated or locked here. Every preparer refuses bad arguments before it touches the
 * record, so a refusal leaves *out as it was. On success it clears the record first, and fields it
 * does not set stay zero or null.
 */
#include "reduce/request_rules.h"

#include "engine/methods.h"
#include "frame/palette_stack.h"
#include "reduce/method_table.h"

namespace reduce {

StatusCode PrepareMethodRequest(MethodCode method, const ReductCallback* hook,
                                PreparedRequest* out) {
  // The stack is only asked whether it has a palette; request.palette stays null on this path.
  if (method == RDM_CALLER_PALETTE && PaletteStackTop() == nullptr) return RDE_BAD_METHOD;
  const MethodInfo* info = FindMethod(method);
  *out = PreparedRequest{};
  out->request.method = method;
  out->request.bits_per_pixel = info != nullptr ? info->bits_per_pixel : 8;
  out->request.color_count = info != nullptr ? info->colors_used : 256;
  out->request.hook = hook;
  out->colors_important = info != nullptr ? info->colors_important : 0u;
  out->routine = info != nullptr ? info->routine : nullptr;
  return RDE_OK;
}

StatusCode PrepareCallerPaletteRequest(const ReductPalette* palette, const ReductCallback* hook,
                                       PreparedRequest* out) {
  if (palette == nullptr) return RDE_BAD_METHOD;
  // The entry is read without a null test, so the method table must keep one for
  // RDM_CALLER_PALETTE.
  const MethodInfo* info = FindMethod(RDM_CALLER_PALETTE);
  *out = PreparedRequest{};
  out->request.method = RDM_CALLER_PALETTE;
  out->request.bits_per_pixel = info->bits_per_pixel;
  out->request.color_count = info->colors_used;
  out->request.hook = hook;
  out->request.palette = palette;
  out->colors_important = info->colors_important;
  out->routine = info->routine;
  return RDE_OK;
}

// `bits` can raise the depth but not lower it below what the count needs: 1 with 16 colours gives
// 4, 4 with 17 gives 8, 0 with 2 gives 1.
uint32_t FreePaletteBits(WORD bits, uint32_t count) {
  if (bits == 8 || count >= 17) return 8;
  if (bits == 4 || count >= 3) return 4;
  return 1;
}

StatusCode PrepareFreePaletteRequest(WORD precision, const ReductPalette* palette, WORD bits,
                                     const ReductCallback* hook, PaletteCounts counts,
                                     ReductRoutine routine, PreparedRequest* out) {
  // The count is the caller's argument: a null palette, or a count the
  // request cannot serve, is refused before anything is allocated.
  if (palette == nullptr || palette->count < counts.fewest || palette->count > counts.most)
    return RDE_BAD_METHOD;
  // The range check has ruled out negative counts, so the cast keeps the value.
  const uint32_t count = static_cast<uint32_t>(palette->count);
  *out = PreparedRequest{};
  out->request.bits_per_pixel = FreePaletteBits(bits, count);
  out->request.color_count = count;
  out->request.hook = hook;
  out->request.palette = palette;
  out->request.precision = precision;
  out->colors_important = count;
  out->routine = routine;
  return RDE_OK;
}

StatusCode PrepareChosenPaletteRequest(WORD colours, ReductPalette* palette,
                                       const ReductCallback* hook, PreparedRequest* out) {
  if (palette == nullptr || colours < 1 || colours > 256) return RDE_BAD_METHOD;
  *out = PreparedRequest{};
  // Depth and routine geometry have no result to describe, so bits_per_pixel stays 0.
  out->request.color_count = colours;
  out->request.hook = hook;
  out->request.answer = palette;
  out->routine = ReductChosenPalette;
  return RDE_OK;
}

}  // namespace reduce
