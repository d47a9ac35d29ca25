// The buffer entry points: the requests of the DIB entry points over a
// caller's pixel buffer and index rows (include/duviza_buffer.h).
//
// Each makes its request by the same rules as its DIB counterpart
// (reduce/request_rules.h) and runs it in the buffer frame
// (frame/picture_request.h), which feeds the same routines the same record;
// nothing here touches a pixel.

#include "engine/methods.h"
#include "parallel/pieces.h"
#include "frame/picture_request.h"
#include "include/duviza_buffer.h"
#include "include/zadir32e.h"
#include "reduce/request_rules.h"

namespace {

constexpr DWORD kKnownFlags =
    RDB_RGB | RDB_TOP_DOWN | RDB_ALPHA | RDB_THREADS | RDB_PERCEPTUAL | RDB_BANDS | RDB_ROWS_IN_PLACE;
constexpr DWORD kThreadCountBits = RDB_THREAD_COUNT(0xFF);

// Each routine that can keep alpha and its counterpart over 32-bit rows;
// the methods' fixed palettes have none (the frame then refuses a picture
// with alpha rather than drop it).
struct AlphaCounterpart {
  ReductRoutine routine;
  ReductRoutine with_alpha;
};
const AlphaCounterpart kAlphaCounterparts[] = {
    {ReductFreePaletteRows, ReductFreePaletteRowsAlpha},
    {ReductFreePaletteDiffuseRows, ReductFreePaletteDiffuseRowsAlpha},
    {ReductFreePaletteDitherRows, ReductFreePaletteDitherRowsAlpha},
    {ReductChosenPalette, ReductChosenPaletteAlpha},
};

ReductRoutine WithAlpha(ReductRoutine routine) {
  for (const AlphaCounterpart& c : kAlphaCounterparts) {
    if (c.routine == routine) return c.with_alpha;
  }
  return nullptr;
}

StatusCode Run(const frame::PictureSource& source, const frame::PictureResult* room,
               const reduce::PreparedRequest& prepared) {
  return frame::RunPictureRequest(source, room, prepared.routine, prepared.request,
                                  WithAlpha(prepared.routine));
}

// The flags' thread count: 1 without RDB_THREADS, else the count asked
// (0: one per processor).
int ThreadsOf(DWORD flags) {
  if ((flags & RDB_THREADS) == 0) return 1;
  const int asked = static_cast<int>(RDB_THREAD_COUNT_OF(flags));
  return asked == 0 ? parallel::ProcessorCount() : parallel::ClampThreads(asked);
}

// The frame's view of the caller's record: RDE_BAD_DIB for a null record,
// flags the library does not know, or a thread count without RDB_THREADS.
// The frame checks the rest.
StatusCode ReadBuffer(const ReductBuffer* buffer, frame::PictureSource* source) {
  if (buffer == nullptr) return RDE_BAD_DIB;
  const DWORD flags = buffer->flags;
  const DWORD count = flags & kThreadCountBits;
  if ((flags & ~(kKnownFlags | kThreadCountBits)) != 0) return RDE_BAD_DIB;
  if (count != 0 && (flags & RDB_THREADS) == 0) return RDE_BAD_DIB;
  source->pixels = static_cast<const BYTE*>(buffer->pixels);
  source->width = buffer->width;
  source->height = buffer->height;
  source->stride = buffer->stride;
  source->rgb = (buffer->flags & RDB_RGB) != 0;
  source->top_down = (buffer->flags & RDB_TOP_DOWN) != 0;
  source->alpha = (buffer->flags & RDB_ALPHA) != 0;
  source->rows_in_place = (buffer->flags & RDB_ROWS_IN_PLACE) != 0;
  return RDE_OK;
}

// The request may use as many threads as the source's flags allow, and
// chooses its palette for the eye when they say so.
void AllowThreads(const ReductBuffer* buffer, reduce::PreparedRequest* prepared) {
  prepared->request.threads = ThreadsOf(buffer->flags);
  prepared->request.perceptual = (buffer->flags & RDB_PERCEPTUAL) != 0;
}

// RDB_BANDS asks for the banded selective diffusion, which only
// ZeDadavaBufferFreePaletteDither_CB has: the other entry points refuse it
// as a flag they do not know rather than give bytes the caller did not ask
// for.
StatusCode RefuseBands(const ReductBuffer* buffer) {
  return buffer != nullptr && (buffer->flags & RDB_BANDS) != 0 ? RDE_BAD_DIB : RDE_OK;
}

frame::PictureResult ResultOf(const ReductIndexBuffer& result) {
  return frame::PictureResult{static_cast<BYTE*>(result.indices), result.stride, result.colors,
                              result.colors_capacity};
}

// Runs `prepared` and, on RDE_OK, tells the caller what the rows are.
StatusCode RunIntoBuffer(const frame::PictureSource& source, ReductIndexBuffer* result,
                         const reduce::PreparedRequest& prepared) {
  const frame::PictureResult room = ResultOf(*result);
  // Nothing in mapping needs the engine's row limit: a buffer's rows of any
  // width are mapped in pieces, pixel for pixel as one row would be.
  ReductRequest request = prepared.request;
  request.wide_rows = true;
  const StatusCode status = frame::RunPictureRequest(source, &room, prepared.routine, request,
                                                            WithAlpha(prepared.routine));
  if (status != RDE_OK) return status;
  result->bits_per_pixel = prepared.request.bits_per_pixel;
  result->colors_used = prepared.request.color_count;
  result->colors_important = prepared.colors_important;
  return RDE_OK;
}

// The free-palette requests: the same but for the counts they serve, the
// routine and, for selective diffusion, its strength.
StatusCode FreePaletteIntoBuffer(const ReductBuffer* buffer, ReductIndexBuffer* result,
                                 WORD precision, const ReductPalette* palette, WORD bits,
                                 ReductCallback* hook, reduce::PaletteCounts counts,
                                 ReductRoutine routine, WORD strength = 0,
                                 bool bands_served = false) {
  if (result == nullptr) return kNoResultVariable;
  frame::PictureSource source;
  StatusCode status = ReadBuffer(buffer, &source);
  if (status != RDE_OK) return status;
  if (!bands_served && (status = RefuseBands(buffer)) != RDE_OK) return status;
  if (strength > reduce::kMostDitherStrength) return RDE_BAD_METHOD;
  reduce::PreparedRequest prepared;
  status = reduce::PrepareFreePaletteRequest(precision, palette, bits, hook, counts, routine,
                                             &prepared);
  if (status != RDE_OK) return status;
  AllowThreads(buffer, &prepared);
  prepared.request.dither_strength = strength;
  prepared.request.dither_bands = (buffer->flags & RDB_BANDS) != 0;
  return RunIntoBuffer(source, result, prepared);
}

}  // namespace

extern "C" StatusCode WINAPI ZeDadavaBuffer_CB(const ReductBuffer* buffer,
                                               ReductIndexBuffer* result, MethodCode method,
                                               ReductCallback* hook) {
  if (result == nullptr) return kNoResultVariable;
  reduce::PreparedRequest prepared;
  StatusCode status = reduce::PrepareMethodRequest(method, hook, &prepared);
  if (status != RDE_OK) return status;
  frame::PictureSource source;
  status = ReadBuffer(buffer, &source);
  if (status != RDE_OK) return status;
  if ((status = RefuseBands(buffer)) != RDE_OK) return status;
  AllowThreads(buffer, &prepared);
  return RunIntoBuffer(source, result, prepared);
}

extern "C" StatusCode WINAPI ZeDadavaBuffer256_CB(const ReductBuffer* buffer,
                                                  ReductIndexBuffer* result,
                                                  const ReductPalette* palette,
                                                  ReductCallback* hook) {
  if (result == nullptr) return kNoResultVariable;
  reduce::PreparedRequest prepared;
  StatusCode status = reduce::PrepareCallerPaletteRequest(palette, hook, &prepared);
  if (status != RDE_OK) return status;
  frame::PictureSource source;
  status = ReadBuffer(buffer, &source);
  if (status != RDE_OK) return status;
  AllowThreads(buffer, &prepared);
  return RunIntoBuffer(source, result, prepared);
}

extern "C" StatusCode WINAPI ZeDadavaBufferFreePalette_CB(const ReductBuffer* buffer,
                                                          ReductIndexBuffer* result,
                                                          WORD precision,
                                                          const ReductPalette* palette,
                                                          WORD bits, ReductCallback* hook) {
  return FreePaletteIntoBuffer(buffer, result, precision, palette, bits, hook,
                               reduce::kNearestCounts, ReductFreePaletteRows);
}

extern "C" StatusCode WINAPI ZeDadavaBufferOptimalPalette_CB(const ReductBuffer* buffer,
                                                             WORD colours, ReductPalette* palette,
                                                             ReductCallback* hook) {
  frame::PictureSource source;
  StatusCode status = ReadBuffer(buffer, &source);
  if (status != RDE_OK) return status;
  if ((status = RefuseBands(buffer)) != RDE_OK) return status;
  reduce::PreparedRequest prepared;
  status = reduce::PrepareChosenPaletteRequest(colours, palette, hook, &prepared);
  if (status != RDE_OK) return status;
  AllowThreads(buffer, &prepared);
  return Run(source, nullptr, prepared);
}

extern "C" StatusCode WINAPI ZeDadavaBufferFreePaletteDiffuse_CB(const ReductBuffer* buffer,
                                                                 ReductIndexBuffer* result,
                                                                 WORD precision,
                                                                 const ReductPalette* palette,
                                                                 WORD bits, ReductCallback* hook) {
  return FreePaletteIntoBuffer(buffer, result, precision, palette, bits, hook,
                               reduce::kDiffusedCounts, ReductFreePaletteDiffuseRows);
}

extern "C" StatusCode WINAPI ZeDadavaBufferFreePaletteDither_CB(const ReductBuffer* buffer,
                                                                ReductIndexBuffer* result,
                                                                WORD precision,
                                                                const ReductPalette* palette,
                                                                WORD bits, WORD strength,
                                                                ReductCallback* hook) {
  return FreePaletteIntoBuffer(buffer, result, precision, palette, bits, hook,
                               reduce::kDiffusedCounts, ReductFreePaletteDitherRows, strength,
                               true);
}
