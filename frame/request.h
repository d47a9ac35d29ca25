// One request as a method routine sees it, and the frame that runs it.
//
// Every reducing export checks its own arguments, then hands the frame its
// source, its result variable and the routine that does the work.  The
// frame locks and checks the source, sizes, allocates and locks the result,
// writes its header, fills the geometry, runs the routine, zeroes the spare
// row and unlocks or frees what it holds on every way out.  The routines
// touch only what the request record gives them.
//
// A request may make no result DIB at all (a routine that only reads the
// picture and answers through `answer`): the frame then allocates nothing
// and the routine gets no colour table and no result rows.
#ifndef FRAME_REQUEST_H
#define FRAME_REQUEST_H

#include <stdint.h>

#include "frame/geometry.h"
#include "include/zadir32e.h"

// A request with no variable for its result is a bad argument of the
// caller's; the library has always answered it with the code an unknown
// method gets.
constexpr StatusCode kNoResultVariable = RDE_BAD_METHOD;

struct ReductRequest {
  // Filled by the export.
  MethodCode method;              // the engine-backed routines pick their palette by it
  uint32_t bits_per_pixel;        // the result's: 8, 4 or 1 (the geometry's destination depth)
  uint32_t color_count;           // the result's colour-table entries (biClrUsed)
  const ReductCallback* hook;     // the caller's, or null; see frame/progress.h
  const ReductPalette* palette;   // a free-palette request's palette, else null
  WORD precision;                 // a free-palette request's precision word
  ReductPalette* answer;          // where a request without a result DIB answers, else null
  int threads;                    // the most threads the routine may use (0 or 1: none of its
                                  // own); only the buffer entry points set more, when asked
  WORD dither_strength;           // a selective-diffusion request's strength, 0 to 100
  // Set by the buffer entry point of selective diffusion when asked
  // (RDB_BANDS): the diffusion runs in bands of rows, on its threads.
  bool dither_bands = false;
  // Set by the buffer entry points: rows wider than the engine's limit are
  // mapped in pieces (the DIB entry points keep the limit they always had).
  bool wide_rows = false;
  // Set by the buffer entry points from RDB_PERCEPTUAL: a chosen palette is
  // chosen for the eye (palette::ChooseOptions::perceptual).
  bool perceptual = false;

  // Filled by the frame.
  ReductGeometry geometry;
  const BYTE* source_pixels;      // the first stored source row
  RGBQUAD* color_table;           // the result's, color_count entries; null without a result
  BYTE* result_pixels;            // the first stored result row; null without a result
};

// A method routine: writes the colour table and every result row with its
// padding (as 0), reporting progress through the hook.  RDE_OK, RDE_CANCELED
// when the progress procedure answered 1, or the routine's own failure; the
// frame discards the result of any status but RDE_OK.
typedef StatusCode (*ReductRoutine)(const ReductRequest& request);

namespace frame {

struct RequestFrame {
  HGLOBAL source;
  // The caller's result variable, already set to null by the export; null
  // for a request that makes no result DIB.
  HGLOBAL* result;
  DWORD colors_important;  // the result header's biClrImportant
  // Null stands for a method the library does not serve: RDE_BAD_METHOD,
  // answered once the result is open, as the library always has.
  ReductRoutine routine;
};

// Runs `request` in `frame`.  A null source or one that cannot be locked:
// RDE_BAD_DIB; then the source checks of ReadSource; no result block:
// RDE_NO_MEMORY; then the routine's status.  Nothing stays locked; on any
// status but RDE_OK nothing stays allocated and *frame.result is null.
StatusCode RunRequest(const RequestFrame& frame, ReductRequest request);

}  // namespace frame

#endif  // FRAME_REQUEST_H
