// From the options of `reduce` and `sheet` to a request: which entry point,
// which method or palette, and the checks a palette must pass first.
#ifndef TOOL_REDUCTION_PLAN_H
#define TOOL_REDUCTION_PLAN_H

#include "tool/errors.h"
#include "tool/library.h"
#include "tool/options.h"

namespace tool {

// The request that --method, --palette, --colors, --dither, --bits and
// --precision ask for.  --colors N (2 to 256) chooses a palette for the
// picture and diffuses to it unless --dither none; --dither fs with a free
// palette diffuses to it (plain nearest mapping otherwise).
// Usage errors for combinations that make no request, and for a palette
// that the request cannot use as it is:
//   caller-256: at most 256 colours (fewer are padded, see library.h);
//   a free palette: at most 2, 16 or 256 colours for --bits 1, 4 or 8, and
//   at most 256 in any case (the engine indexes 256 colours; the library
//   would accept more and silently map to the first 256 only).
// The palette file is read here, so its errors are input errors.
Reduction PlanReduction(const ParsedOptions& options);

// --palette-choice perceptual|mse (perceptual when not given): true for the
// palette chosen for the eye.  A UsageError for any other value.
bool PerceptualChoice(const ParsedOptions& options);

// The error of a cancelled run, with the library's cancel notice.
formats::ToolError CancelledError();

}  // namespace tool

#endif  // TOOL_REDUCTION_PLAN_H
