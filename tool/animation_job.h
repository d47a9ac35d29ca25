// Reducing an animated GIF: every frame, to one palette chosen over all of
// them (no flicker between frames) or, with --frame-palettes, to one palette
// per frame; each frame keeps its rectangle, delay, disposal and
// transparency, the animation its loop count.
//
// Two passes over the frames on workers (tool/frame_workers.h), a frame
// to a worker at a time: the first decodes each frame on its own and
// gathers the colours the palette is chosen from, the second maps each
// frame and writes it, what depends on the frames before done in frame
// order, so the bytes are the same for any number of workers.  A frame is
// decoded once: its indices are kept between the passes while the
// animation is within kSampleBudget pixels (a byte each).  The colours gathered are every opaque pixel of
// every frame up to kSampleBudget pixels; beyond it, every k-th row of each
// frame, k the smallest that keeps within it, so that a long animation
// costs a bounded sample, not its whole length.  (Rejected: one palette
// per frame by default, which gifsicle's and our own --frame-palettes show
// flickers where a region keeps its colour between frames; decoding every
// frame at once into its colours, which costs the whole animation's memory
// at three bytes a pixel; a library request on many threads per frame,
// whose threads and engine job cost more than a small frame's mapping.)
//
// Transparency: when any frame has transparent pixels, the palette keeps
// its last entry for them (so N colours mean N - 1 chosen ones); the
// frame's own transparent pixels stay transparent, mapped to that entry.
// Their colour for the mapping is the colour beneath them on the screen,
// so that diffusion carries on across them as the viewer sees the frame.
#ifndef TOOL_ANIMATION_JOB_H
#define TOOL_ANIMATION_JOB_H

#include <string>

#include "formats/byte_buffer.h"
#include "formats/gif_animation.h"
#include "formats/read_limits.h"
#include "tool/job_files.h"
#include "tool/progress_bar.h"
#include "tool/reduce_job.h"

namespace tool {

// The most pixels gathered to choose an animation's palette from.
constexpr uint64_t kSampleBudget = uint64_t{1} << 24;

// Reduces the animation `file` (described by `info`) by settings.reduction,
// which must be a chosen palette (--colors); writes it to `output` (not
// committed), telling `progress` the frames chosen from and mapped.
// Answers the --stats line over all frames ("" without --stats).  A
// library status is thrown as a ToolError naming `name`.
std::string ReduceAnimation(const formats::ByteBuffer& file, const formats::GifAnimationInfo& info, const std::string& name,
                            const ReduceSettings& settings, const formats::ReadOptions& read, bool frame_palettes,
                            JobProgress* progress, ProgressState* state, JobOutput* output);

}  // namespace tool

#endif  // TOOL_ANIMATION_JOB_H
