// One reduce job: a picture read, reduced by the request the options ask
// for, and written; and the settings every job of a command shares.
#ifndef TOOL_REDUCE_JOB_H
#define TOOL_REDUCE_JOB_H

#include <stdint.h>

#include <string>

#include "tool/library.h"
#include "tool/options.h"
#include "formats/picture.h"
#include "formats/picture_formats.h"
#include "formats/png_io.h"
#include "formats/read_limits.h"
#include "tool/machine_memory.h"
#include "tool/progress_bar.h"
#include "tool/quality_search.h"

namespace tool {

// The level of PNG output when --png-level is not given: the writer's own
// default, zlib's 9 on every core (--threads).
constexpr int kDefaultPngLevelOption = formats::kDefaultPngLevel;
// --png-level max: zopfli, the smallest files, at about a hundred times the
// cost of the default.
constexpr int kSmallestPngLevelOption = formats::kSmallestPngLevel;

// --lossy for an animation mapped without diffusion when it is not given,
// and then also never beyond three times the pixel's own nearest error (a
// colour the palette holds exactly stays exact).  Measured side by side
// with gifsicle --colors 64 (bench/gif_peers.sh): a panned photograph
// 0.97x gifsicle's bytes at 36.4 dB against its 27.7 (nearest alone: 1.10x,
// 37.0 dB), python3-imageio's newtonscradle.gif 0.61x at 59.8 dB against
// its 59.1.
constexpr int kDefaultAnimationLossy = 12;

// The largest picture read when --max-pixels is not given: what this
// machine can hold, so that no real picture meets a limit, at about
// kBytesPerPixel of memory a pixel for the whole reduction (rows read, the
// library's copy, the result), within the physical memory and, in a 32-bit
// build, within half the address space; never below the readers' own
// default.  A decompression bomb is not held off by this limit but by the
// readers, which allocate only as the data they decode fills rows.
// (tool/machine_memory.h.)

// The largest --max-pixels taken: any count the machine can hold (the
// readers still refuse a picture beyond kMaxPixels, with their own message).
constexpr uint64_t kMaxPixelsOption = SIZE_MAX;

// The most threads one request uses (the library's own limit).
constexpr int kMaxThreadsOption = 64;

// The format written to standard output when no --format names one: the
// input's own (told by its first bytes) when duviza writes it, else PNG (BMP
// in a build without PNG).
formats::PictureFormat StandardOutputFormat(const formats::ByteBuffer& file);

// One thread per processor, at most kMaxThreadsOption.
int ProcessorThreads();

// --threads N (1 to 64; 0, or no --threads, one per processor): the most
// threads a request of --colors or --palette uses; 1 starts none.
int ThreadsOption(const ParsedOptions& options);

struct ReduceSettings {
  Reduction reduction;
  formats::Rgb background = formats::Rgb{255, 255, 255};
  bool keep_alpha = true;  // no --background: alpha kept wherever the output holds it
  uint64_t max_pixels = MachineMaxPixels();
  std::string format;  // --format, lower case; "" when not given
  int png_level = kDefaultPngLevelOption;
  bool stats = false;
  int posterize = 0;  // --posterize: bits a channel taken off the result's colours
  // --skip-if-larger: no output when the result would be larger than the
  // input file (kExitLarger).
  bool skip_if_larger = false;
  // --quality MIN-MAX (quality_search.h); quality.min < 0 when not given.
  QualityRange quality;
  // --frame K: the frame of an animation, or page of a TIFF, to reduce
  // alone; -1 for all (an animated GIF to a GIF) or the first.
  int frame = -1;
  // --frame-palettes: a palette per frame of an animation, not one for all.
  bool frame_palettes = false;
  // --dither (or --nofs) was given.  An animation diffuses only when asked:
  // diffusion draws fresh noise into every frame, which a GIF's LZW cannot
  // compress (a frame's unchanged pixels stop being unchanged), so by
  // default its pixels take their nearest colours, the same in every frame
  // where the picture stands still.
  bool dither_given = false;
  // --lossy N: an animation's pixel may take the colour of the pixel before
  // it when that lies within N (RGB distance), as gifsicle's --lossy trades
  // closeness for size; 0: never; -1: not given (kDefaultAnimationLossy,
  // bounded by the pixel's own error, for an animation not diffused, else 0).
  int lossy = -1;
  // --no-orient: the picture as stored, its EXIF orientation not applied.
  bool no_orient = false;
  // --strip: no text, EXIF, XMP or comments in the output, and its colours
  // in sRGB (tool/metadata_plan.h); --no-strip, the default, keeps them.
  bool strip = false;
  // --force: the output may replace a file; without it one that appears
  // while the job runs is left alone.
  bool force = false;
};

// The settings --method, --palette, --bits, --precision, --background,
// --format, --png-level, --max-pixels, --stats, --skip-if-larger and
// --quality ask for; usage errors (and the palette file's input errors) as
// PlanReduction gives them.
ReduceSettings ParseReduceSettings(const ParsedOptions& options);

// The output format `name` names ("bmp", "png", in any case), as its
// extension would; a usage error naming --format otherwise.  Answers the
// name in lower case.
std::string CheckFormatName(const std::string& name);

struct ReduceJob {
  std::string input;   // "-": standard input
  std::string output;  // "-": standard output
};

// Reads, reduces and writes one picture, telling `progress` (may be null)
// each phase and its percentage (the rows decoded, reduced, encoded); Ctrl-C
// is looked at in every phase, every few rows.  A limit of the engine (a
// picture too wide or too high for it) names the methods that serve it.  Answers the --stats line ("" without
// --stats).  Failures throw ToolError naming the file at fault; a cancel
// throws CancelledError(), and no output is left in either case.
std::string RunReduceJob(const ReduceJob& job, const ReduceSettings& settings, JobProgress* progress,
                         bool bar_drawn);

}  // namespace tool

#endif  // TOOL_REDUCE_JOB_H
