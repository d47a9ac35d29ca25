// The engine job of one request, as every engine-backed routine opens it.
//
// The routines differ only in where their palette comes from; the rest is
// this one sequence: the width and height limits, the palette's entries
// into the result's colour table, one job opened on the palette, every row
// mapped, the job closed exactly once on every way out (with a null handle
// when none was opened), the status from the engine's code.
#ifndef ENGINE_ENGINE_JOB_H
#define ENGINE_ENGINE_JOB_H

#include <stdint.h>

#include "frame/request.h"
#include "include/zadir32e.h"
#include "tova32/tova32.h"

constexpr uint32_t kEngineMaxWidth = 16384;
constexpr uint32_t kEngineMaxHeight = 65534;

namespace engine {

// RDE_WIDTH_LIMIT, RDE_HEIGHT_LIMIT, or RDE_OK for a picture the engine can
// map.  Checked before the palette is made, so a refused request makes no
// engine call at all.
StatusCode CheckEngineLimits(const ReductGeometry& geometry);

// Maps the request's rows with one job on `palette`, which `palette_code`
// (an engine code) says was made: a failure there closes the null handle
// and answers its status.  The first request.color_count entries go into
// the colour table; `source_bits` (8 or 7) is the job's source precision.
StatusCode MapWithEngineJob(const ReductRequest& request, int32_t palette_code,
                            const EnginePalette* palette, int16_t source_bits);

}  // namespace engine

#endif  // ENGINE_ENGINE_JOB_H
