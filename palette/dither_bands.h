// The limited, selective diffusion on threads: the dither map in bands of
// rows computed apart, and the banded diffusion.
//
// The map.  Its first sweep (each pixel's nearest entry) is one engine
// call per row and needs nothing from other rows; its strength reads the
// nearest entries only a few rows beyond a band (dither_map.h).  So the
// nearest entries are mapped in pieces of rows on every thread, and then
// the strength in the same pieces: the bytes are those of the one pass
// over the picture, whatever the thread count (the map is the same with
// bands or without).
//
// The banded diffusion.  Error diffusion is a chain: each pixel takes the
// error of the one before it, so a picture cannot be cut into pieces that
// give the bytes of one pass.  What can be had is bytes that depend on the
// picture alone: the rows are cut into bands whose size follows from the
// picture's width (about DitherTuning::band_pixels pixels, never the thread
// count), and each band is diffused from no error at all, except that it
// first diffuses up to DitherTuning::warm_rows rows above itself (throwing
// their indices away) so that its first row takes errors like those the
// rows above would have passed on: no seam shows where the bands meet, and
// one thread or sixty-four give the same bytes.  The serpentine direction
// of a row is its own row number's, in a band as in the whole picture.
// Each band computes its own piece of the map just before it diffuses:
// the nearest entries of its rows, its warming rows and the rows its
// strength reads beyond both ends (the map's bytes whatever the bands), so
// that no plane of the whole picture is held.  Rows of 8 bits go where
// they belong from the thread that diffused them (DitherSpread::rows), each
// worker a run of neighbouring bands, and a row keeps its strength until
// its indices replace it; other rows go to the sink in order from the
// calling thread, each band as soon as it and every band above it are
// done, so that writing the result overlaps the diffusion of the bands
// below.
//
// Rejected: a wavefront over the rows (each row a few pixels behind the
// one above; the bytes of one pass, but a handoff between threads every few
// pixels costs more than the pixels); bands split by the thread count (the
// bytes would follow the machine); bands without warming (a visible seam
// of undithered-looking rows at every band's top).
#ifndef PALETTE_DITHER_BANDS_H
#define PALETTE_DITHER_BANDS_H

#include <stdint.h>

#include "palette/dither_map.h"
#include "palette/dither_row.h"
#include "palette/palette.h"
#include "palette/progress_meter.h"
#include "palette/selective_diffusion.h"
#include "palette/work_memory.h"

namespace palette {

// Fills `map` for `picture` on up to `threads` threads, each mapping
// through an engine job of its own on `palette` at `source_bits` (the
// calling thread through `job`, already open on it): the same bytes as
// ComputeDitherMap.  kOk, kNoMemory (a worker's rows), kEngine.
Result ComputeDitherMapOnThreads(const Picture& picture, const engine_link::Job& job,
                                 const EnginePalette& palette,
                                 int source_bits, const DitherMap& map,
                                 const DitherMapTuning& tuning, int threads, WorkMemory* memory);

// Diffuses `context`'s picture in bands (see above) on up to
// `spread.threads` threads and sends every row to `sink` in order from the
// calling thread, or writes it where `spread.rows` says from the thread
// that diffused it.
// `job` is the calling thread's, open on the palette; the other workers
// open their own.  Progress from kDitherMapPercent on, by the rows of every
// band done (the calling thread reports after each row of its own and
// whenever the others have finished a band), never 100.
// kOk, kNoMemory, kEngine, kCancelled (the rows sent stay sent).
Result DitherInBands(const DitherContext& context, const engine_link::Job& job,
                     const EnginePalette& palette, int source_bits, const DitherTuning& tuning,
                     const DitherSpread& spread, WorkMemory* memory, RowSink sink, void* sink_user,
                     ProgressMeter* meter);

}  // namespace palette

#endif  // PALETTE_DITHER_BANDS_H
