// What the routines over the palette subsystem share: its outcomes as the
// library's status codes, and a request's progress hook in the form the
// subsystem reports through.
#ifndef ENGINE_PALETTE_BRIDGE_H
#define ENGINE_PALETTE_BRIDGE_H

#include "frame/progress.h"
#include "include/zadir32e.h"
#include "palette/palette.h"

namespace engine {

// kOk 0, kCancelled RDE_CANCELED, kBadArgument RDE_BAD_METHOD (the
// caller's argument), kNoMemory RDE_NO_MEMORY, kEngine the engine's code
// through StatusFromEngine.
StatusCode StatusFromPalette(const palette::Result& result);

// The subsystem's progress, handed to `reporter`: the same rule (a
// percentage only when it has grown, a reply of 1 cancels), and no progress
// at all when the request has no procedure.  `reporter` must outlive every
// call made with the answer.
palette::Progress ProgressThrough(ProgressReporter* reporter);

}  // namespace engine

#endif  // ENGINE_PALETTE_BRIDGE_H
