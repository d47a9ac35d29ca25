// The request frame over a caller's own pixel buffer instead of a packed DIB
// in a movable block.
//
// The same routines run here as under RunRequest, on the same request
// record: the frame only changes where the rows come from and where they go.
// A picture is reduced exactly as the library reduces the bottom-up 24-bit
// DIB of the same picture, whatever way up and in whatever channel order the
// caller keeps it, so the buffer entry points and the DIB entry points give
// the same indices and colour table for the same picture:
//
//  - Alpha.  A source of 32-bit pixels (the fourth byte alpha) whose every
//    alpha is 255, reduced to a palette with no translucent entry, is
//    copied as 24-bit DIB rows and reduced exactly as its colours would be;
//    the colour table's and the answer's fourth bytes then say 255.  Any
//    other is copied as 32-bit DIB rows (blue, green, red, alpha, bottom
//    row first, 4 × width bytes apart) for the request's alpha routine,
//    and a request that has none (the methods' fixed palettes hold no
//    alpha) answers RDE_NOT_24BIT rather than drop the alpha.
//  - Source.  When the buffer already holds the rows as a DIB does (blue,
//    green, red; bottom row first) the routine reads it in place, at the
//    caller's stride; the routines read only the pixels of a row, never
//    what lies between rows.  Any other layout is copied once into a work
//    block in DIB order first.
//  - Result.  The routine writes a work block laid out as a DIB's colour
//    table and rows; only on RDE_OK are the table and each row's index
//    bytes copied to the caller, so a failed or cancelled request leaves the
//    caller's buffers as they were, and the bytes between the caller's rows
//    are never written.
//
// Work blocks are movable global memory, like every other buffer of a
// request, and are freed on every way out.
#ifndef FRAME_PICTURE_REQUEST_H
#define FRAME_PICTURE_REQUEST_H

#include <stddef.h>
#include <stdint.h>

#include "frame/request.h"
#include "include/zadir32e.h"

namespace frame {

// A picture of 24-bit (or, with `alpha`, 32-bit) pixels in a caller's
// buffer.
struct PictureSource {
  const BYTE* pixels;  // the first row in memory; may be null only when there is no pixel
  uint32_t width;
  uint32_t height;
  size_t stride;       // bytes from one row in memory to the next
  bool rgb;            // red, green, blue; otherwise blue, green, red
  bool top_down;       // the first row in memory is the picture's top row
  bool alpha;          // four bytes a pixel, the fourth alpha (0 clear, 255 opaque)
  // The caller lets the rows be written into its result as they are made
  // (see RunPictureRequest); otherwise they are written there only once the
  // request has succeeded.
  bool rows_in_place = false;
};

// Where a request with a result puts it.
struct PictureResult {
  BYTE* indices;       // the first row in memory, rows in the source's order
  size_t stride;       // bytes from one row in memory to the next
  RGBQUAD* colors;     // the colour table, `colors_capacity` entries of room
  uint32_t colors_capacity;
};

// The largest picture served: its height must read as a positive DIB height.
constexpr uint32_t kMaxPictureHeight = 0x7FFFFFFFu;

// RDE_OK when `source` describes a picture the frame can read: a height of
// at most kMaxPictureHeight, a stride of at least 3 × width bytes (4 × width
// with alpha) that fits
// 32 bits (rows are walked by the geometry's stride), pixels when there are
// any, and a buffer size that fits the address space.  Otherwise
// RDE_BAD_DIB.
StatusCode CheckPictureSource(const PictureSource& source);

// The bytes of one result row at `bits` bits per pixel.
inline uint64_t PictureRowBytes(uint32_t width, uint32_t bits) {
  return (static_cast<uint64_t>(bits) * width + 7) / 8;
}

// Runs `request` over `source` with `routine` (null: a method the library
// does not serve, RDE_BAD_METHOD once the source and the result have been
// checked).  `result` null makes a request with no result (the routine
// answers through request.answer).  In this order: CheckPictureSource; a
// result without index rows where there are index bytes to write, a stride
// below one row's bytes at request.bits_per_pixel or beyond 32 bits, a
// buffer size beyond the address space, or a colour table without room for request.color_count
// entries: RDE_BAD_METHOD (the caller's argument, as a missing result
// variable is); RDE_NO_MEMORY when a work block cannot be had; then the
// routine's status.  On RDE_OK the colour table's request.color_count
// entries and every row's index bytes are in `*result`; on any other status
// nothing of the caller's was written, except rows of a request whose
// source allows `rows_in_place`: when its rows are in the DIB's order (not
// top down) and its result's stride is the DIB's stride at the request's
// depth, the routine writes its rows (their padding included) straight
// into the result, with no work block of the result's size, and they hold
// whatever had been written when the request fails.  Nothing stays
// allocated or locked.
// A source with alpha is served as the opening says: by `routine` when it
// is opaque and the request's palette (if any) too, else by
// `alpha_routine` over 32-bit rows (null: RDE_NOT_24BIT, once the result's
// room has been checked).
StatusCode RunPictureRequest(const PictureSource& source, const PictureResult* result,
                             ReductRoutine routine, ReductRequest request,
                             ReductRoutine alpha_routine = nullptr);

}  // namespace frame

#endif  // FRAME_PICTURE_REQUEST_H
