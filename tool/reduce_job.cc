#include "tool/reduce_job.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "include/zadir32e.h"
#include "tool/errors.h"
#include "tool/processors.h"
#include "formats/gif_io.h"
#include "formats/orientation.h"
#if !defined(_WIN32)
#include "formats/gif_animation.h"
#include "tool/animation_job.h"
#endif
#include "formats/interrupt.h"
#include "tool/job_files.h"
#include "tool/methods.h"
#include "tool/reduction_plan.h"
#include "tool/stats.h"
#include "formats/indexed_rows.h"

namespace tool {

std::string CheckFormatName(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  bool plain = !lower.empty();
  for (char c : lower) plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
  if (!plain) throw UsageError("--format takes a format's name (" + WrittenFormatNames() + "), not \"" + name + "\"");
  try {
    OutputFormatOf("x." + lower);
  } catch (const ToolError& e) {
    // The readers' message speaks of an extension; here it was a name.
    std::string why = e.what();
    const std::string prefix = "x." + lower + ": ";
    if (why.compare(0, prefix.size(), prefix) == 0) why.erase(0, prefix.size());
    throw UsageError("--format " + name + ": " + why);
  }
  return lower;
}

int ProcessorThreads() {
  const unsigned cores = tool::UsableProcessors();
  return cores == 0 ? 1 : cores > kMaxThreadsOption ? kMaxThreadsOption : static_cast<int>(cores);
}

int ThreadsOption(const ParsedOptions& options) {
  if (!options.Has("threads")) return ProcessorThreads();
  const long asked = ParseNumber("threads", options.Value("threads"), 0, kMaxThreadsOption);
  return asked == 0 ? ProcessorThreads() : static_cast<int>(asked);
}

ReduceSettings ParseReduceSettings(const ParsedOptions& options) {
  ReduceSettings settings;
  if (options.Has("format")) settings.format = CheckFormatName(options.Value("format"));
  if (options.Has("png-level"))
    settings.png_level = static_cast<int>(ParseNumber("png-level", options.Value("png-level"), 0, 9));
  if (options.Has("max-pixels"))
    settings.max_pixels = ParseCount("max-pixels", options.Value("max-pixels"), 1, kMaxPixelsOption);
  settings.stats = options.Has("stats");
  settings.skip_if_larger = options.Has("skip-if-larger");
  if (options.Has("quality")) settings.quality = ParseQualityRange(options.Value("quality"));
  if (options.Has("frame")) settings.frame = static_cast<int>(ParseNumber("frame", options.Value("frame"), 0, 1 << 20));
  settings.frame_palettes = options.Has("frame-palettes");
  settings.no_orient = options.Has("no-orient");
  settings.force = options.Has("force");
  if (options.Has("lossy")) settings.lossy = static_cast<int>(ParseNumber("lossy", options.Value("lossy"), 0, 442));
  if (settings.frame_palettes && settings.frame >= 0)
    throw UsageError("--frame-palettes belongs to a whole animation, not to one frame (--frame)");
  settings.reduction = PlanReduction(options);
  settings.reduction.threads = ThreadsOption(options);
  settings.background = ParseColor("background", options.Value("background", "white"));
  settings.keep_alpha = !options.Has("background");
  return settings;
}

namespace {

// Whether `reduction` can keep a picture's alpha: a palette chosen for it
// can; the methods' palettes and the caller's (opaque) cannot.
bool KeepsAlpha(const Reduction& reduction) {
  return reduction.kind == Reduction::kChosenPalette ||
         (reduction.kind == Reduction::kFreePalette && !reduction.palette_alpha.empty());
}

// What a user can do about a limit of the engine: the built-in methods count
// their rows and columns in 32 bits and serve any picture the tool reads.
std::string LimitHint(uint16_t status) {
  // Wider rows go to the library's buffer entry points, which map them in
  // pieces; only the caller-256 request, which has no buffer form the tool
  // uses, keeps the width limit.
  if (status == RDE_WIDTH_LIMIT)
    return " --method " + CallerPaletteMethodName() + " maps at most 16384 pixels a row; the same palette "
           "alone (--palette FILE, a free palette) has no such limit.";
  if (status != RDE_HEIGHT_LIMIT) return "";
  std::vector<std::string> names;
  for (const ToolMethod& method : AllMethods())
    if (method.code < RDM_ENGINE_256) names.push_back(method.tool_name);
  if (names.empty()) return "";
  std::string list;
  for (size_t i = 0; i < names.size(); ++i)
    list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return " The engine-backed methods (standard, preset and palette ones) map at most 65534 rows; the "
         "built-in methods " + list + " have no such limit (--method " + names.back() + ").";
}

// caller-256 with fewer than 256 colours: the request reads a whole
// 256-entry record, so the result's table holds the caller's colours and
// black padding.  A BMP keeps the library's DIB as it is; a PNG or GIF gets
// the caller's colours only (and so may be written at 4 or 1 bits), as long
// as no pixel indexes the padding.
IndexedPicture CallerColoursOnly(IndexedPicture result, size_t count) {
  if (count == 0 || count >= result.palette().size()) return result;
  for (uint32_t y = 0; y < result.height(); ++y)
    for (uint32_t x = 0; x < result.width(); ++x)
      if (result.Index(x, y) >= count) return result;
  const size_t old_table = 4 * result.palette().size(), table = 4 * count;
  const size_t rows = result.dib_size() - 40 - old_table;
  ByteBuffer dib(40 + table + rows);
  std::memcpy(dib.data(), result.dib_data(), 40 + table);
  std::memcpy(dib.data() + 40 + table, result.dib_data() + 40 + old_table, rows);
  for (int i = 0; i < 4; ++i) {
    dib[32 + static_cast<size_t>(i)] = static_cast<uint8_t>(count >> (8 * i));  // biClrUsed
    dib[36 + static_cast<size_t>(i)] = static_cast<uint8_t>(count >> (8 * i));  // biClrImportant
  }
  return IndexedPicture(std::move(dib), "the library's result");
}

void StartPhase(JobProgress* progress, JobPhase phase, uint32_t rows) {
  if (progress == nullptr) return;
  progress->Phase(phase);
  progress->SetRows(rows);
}

// The reduction's phases: a palette chosen for the picture is a phase of
// its own, then the mapping (a percentage of the rows); the search of
// --quality is one phase over all its requests.
// `alphas` gets the alpha of each result entry for a picture that keeps its
// alpha (see Reduce).
uint16_t ReducePicture(const TruePicture& picture, const ReduceSettings& settings, JobProgress* progress,
                       ProgressState* state, const std::string& name, ByteBuffer* result,
                       std::vector<uint8_t>* alphas) {
  const Reduction& reduction = settings.reduction;
  if (picture.has_alpha()) {
    // A palette chosen with alpha, and the picture mapped to it, in one
    // request of the library's (Reduce).
    StartPhase(progress, JobPhase::kReducing, picture.height());
    return Reduce(picture, reduction, ReportProgress, state, result, alphas);
  }
  if (settings.quality.min >= 0) {
    StartPhase(progress, JobPhase::kReducing, 0);
    return ReduceToQuality(picture, reduction, settings.quality, state, name, result);
  }
  if (reduction.kind != Reduction::kChosenPalette) {
    StartPhase(progress, JobPhase::kReducing, picture.height());
    return Reduce(picture, reduction, ReportProgress, state, result);
  }
  // The choice's percentage is of its own passes (the colours counted, the
  // palette refined), not of rows: no rows are shown for it.
  StartPhase(progress, JobPhase::kChoosing, 0);
  Reduction mapping;
  const uint16_t status =
      ChoosePalette(picture, reduction.colours, ReportProgress, state, &mapping.palette, nullptr,
                    reduction.threads);
  if (status != 0) return status;
  // The chosen colours as a free palette: what the request of a chosen
  // palette makes of them, at full precision and the smallest depth that
  // holds them unless --bits says otherwise.
  mapping.kind = Reduction::kFreePalette;
  mapping.precision = 256;
  mapping.dither = reduction.dither;
  mapping.plain_diffusion = reduction.plain_diffusion;
  mapping.threads = reduction.threads;
  const size_t count = mapping.palette.size();
  mapping.bits = reduction.bits != 0 ? reduction.bits : count <= 2 ? 1 : count <= 16 ? 4 : 8;
  StartPhase(progress, JobPhase::kReducing, picture.height());
  return Reduce(picture, mapping, ReportProgress, state, result);
}

// The end of a job whose output is written: --skip-if-larger looked at,
// the output put in place, the bar ended; answers `stats`.
std::string Finish(const ReduceJob& job, const ReduceSettings& settings, uint64_t input_bytes, JobOutput* output,
                   JobProgress* progress, const std::string& stats) {
  if (Interrupted()) throw CancelledError();
  if (settings.skip_if_larger && output->Size() > input_bytes)
    throw ToolError(kExitLarger, job.output + ": not written: the result would be " +
                                     std::to_string(output->Size()) + " bytes, larger than the input's " +
                                     std::to_string(input_bytes) + " (--skip-if-larger)");
  output->Commit();
  if (progress != nullptr) progress->Finish(true);
  return stats;
}

#if !defined(_WIN32)
// An animation is kept whole or not at all: an output that holds one
// picture is refused, as is a request that is not a palette (the engine's
// methods map each frame to a table of their own).
void CheckAnimationRequest(const std::string& name, size_t frames, const std::string& output, PictureFormat format,
                           const ReduceSettings& settings) {
  const std::string what = name + ": an animation of " + std::to_string(frames) + " frames";
  if (format != PictureFormat::kGif)
    throw UsageError(what + ", and " + (output == "-" ? std::string("the output") : output) +
                     " can hold one picture only: write a .gif to keep every frame, or take one with "
                     "--frame K (0 to " + std::to_string(frames - 1) + ")");
  if (settings.reduction.kind != Reduction::kChosenPalette || settings.quality.min >= 0)
    throw UsageError(what + ": reduce it with --colors N (one palette for every frame, or one each with "
                     "--frame-palettes), or take one frame with --frame K");
}

#endif

// A build whose reader sees only the first frame of an animation refuses
// it rather than drop the others without a word.
void RefuseLostFrames(const std::string& name, const DecodedPicture& decoded, const ReduceSettings& settings) {
  if (decoded.format.rfind("GIF", 0) != 0) return;
  for (const std::string& note : decoded.notes) {
    if (note.find("frames") == std::string::npos) continue;
    if (settings.frame > 0)
      throw UsageError(name + ": this build reads the first frame of an animation only (--frame 0)");
    if (settings.frame < 0)
      throw UsageError(name + ": " + note + ", and this build reduces one frame of an animation: take the "
                       "first with --frame 0");
  }
}

std::string RunPhases(const ReduceJob& job, const ReduceSettings& settings, JobProgress* progress,
                      bool bar_drawn) {
  // Everything that can be refused without reading a pixel is refused first.
  const PictureFormat format = JobOutputFormat(job.output, settings.format);
  ProgressState state = MakeProgressState(progress, bar_drawn);
  if (progress != nullptr) progress->Phase(JobPhase::kReading);
  PhaseRows reading(&state, JobPhase::kReading);
  ReadOptions read;
  read.background = settings.background;
  read.max_pixels = settings.max_pixels;
  read.progress = RowProgressOf(&reading);
  // The input's size as it was before anything is written (it may be
  // replaced in place).
  uint64_t input_bytes = 0;
  if (settings.skip_if_larger) {
    if (job.input == "-" || job.output == "-")
      throw UsageError("--skip-if-larger compares files: it takes no standard input or output (-)");
    std::error_code ec;
    input_bytes = std::filesystem::file_size(std::filesystem::path(job.input), ec);
    if (ec) throw InputError(job.input, "cannot be read: " + ec.message());
  }
  const std::string input_name = job.input == "-" ? "standard input" : job.input;
  if (settings.frame >= 0) read.page = static_cast<uint32_t>(settings.frame);
  ByteBuffer file = ReadWholeFile(job.input, PictureInputLimits(read));
  TruePicture picture;
#if !defined(_WIN32)
  if (LooksLikeGif(file)) {
    const GifAnimationInfo animation = ScanGifAnimation(file, input_name, read);
    if (settings.frame >= 0) {
      picture = ReadGifFrame(file, input_name, read, static_cast<uint32_t>(settings.frame));
    } else if (animation.frames.size() > 1) {
      CheckAnimationRequest(input_name, animation.frames.size(), job.output, format, settings);
      JobOutput output(job.output, format, settings.force);
      const std::string stats = ReduceAnimation(file, animation, input_name, settings, read,
                                                settings.frame_palettes, progress, &state, &output);
      return Finish(job, settings, input_bytes, &output, progress, stats);
    }
  }
#endif
  if (picture.empty()) {
    const int file_orientation = FileOrientation(file.data(), file.size());
    // Alpha is kept here, where the one picture is read; an animation keeps
    // its transparency its own way.
    ReadOptions one = read;
    one.keep_alpha = settings.keep_alpha;
    DecodedPicture decoded = DecodePicture(std::move(file), input_name, one);
    RefuseLostFrames(input_name, decoded, settings);
    if (settings.frame > 0 && decoded.format.rfind("TIFF", 0) != 0 && decoded.format.rfind("GIF", 0) != 0)
      throw InputError(input_name, "holds one picture; there is no frame " + std::to_string(settings.frame) +
                                       " (--frame)");
    // Pages skipped, a frame taken: said, never silent.
    for (const std::string& note : decoded.notes)
      std::fprintf(stderr, "duviza: %s: note: %s\n", input_name.c_str(), note.c_str());
    // A photograph comes out as it is meant to be seen: none of the
    // outputs can carry the tag that would turn it.
    const int orientation = decoded.orientation != 1 ? decoded.orientation : file_orientation;
    if (orientation != 1 && settings.no_orient)
      std::fprintf(stderr, "duviza: %s: note: its EXIF orientation says it is to be shown %s; kept as stored "
                   "(--no-orient)\n", input_name.c_str(), OrientationName(orientation));
    picture = orientation != 1 && !settings.no_orient ? Oriented(decoded.picture, orientation)
                                                      : std::move(decoded.picture);
  }
  if (Interrupted()) throw CancelledError();
  const std::string output_name = job.output == "-" ? "standard output" : job.output;
  if (picture.has_alpha() && (!KeepsAlpha(settings.reduction) || settings.quality.min >= 0)) {
    picture.Flatten(settings.background);
    const char* why = settings.quality.min >= 0 ? "--quality does not keep alpha"
                      : settings.reduction.kind == Reduction::kFreePalette ? "the palette has no alpha"
                                                                           : "the method's palette has no alpha";
    std::fprintf(stderr, "duviza: %s: transparency flattened on white: %s (--colors keeps it)\n",
                 input_name.c_str(), why);
  } else if (!settings.reduction.palette_alpha.empty() && !picture.has_alpha()) {
    // The palette's alpha has nothing to map: its entries are taken as
    // opaque colours, and the user told.
    std::fprintf(stderr, "duviza: %s: note: the palette's alpha is not used: the picture as read has none\n",
                 input_name.c_str());
  }
  JobOutput output(job.output, format, settings.force);

  ByteBuffer result_bytes;
  std::vector<uint8_t> alphas;
  const uint16_t status =
      ReducePicture(picture, settings, progress, &state, input_name, &result_bytes, &alphas);
  if (status == RDE_CANCELED || Interrupted()) throw CancelledError();
  if (status != 0)
    throw ToolError(ExitCodeOfStatus(status), input_name + ": " + StatusMessage(status) + LimitHint(status));

  if (progress != nullptr) progress->Phase(JobPhase::kWriting);
  IndexedPicture result(std::move(result_bytes), "the library's result");
  result.SetAlphas(std::move(alphas));
  if (result.has_alpha() && format == PictureFormat::kBmp)
    std::fprintf(stderr, "duviza: %s: a BMP holds no alpha; transparency flattened on white\n",
                 output_name.c_str());
  if (format == PictureFormat::kGif && GifRoundsAlpha(result))
    std::fprintf(stderr,
                 "duviza: %s: GIF has no partial alpha; colours below half opacity made transparent, "
                 "the rest opaque\n",
                 output_name.c_str());
  if (settings.reduction.kind == Reduction::kCaller256 && format != PictureFormat::kBmp)
    result = CallerColoursOnly(std::move(result), settings.reduction.palette.size());
  PhaseRows writing(&state, JobPhase::kWriting);
  WriteOptions write;
  write.png.png_level = settings.png_level;
  write.progress = RowProgressOf(&writing);
  output.Write(result, write);
  return Finish(job, settings, input_bytes, &output, progress,
                settings.stats ? FormatStats(CompareResult(picture, result)) : "");
}

}  // namespace

std::string RunReduceJob(const ReduceJob& job, const ReduceSettings& settings, JobProgress* progress,
                         bool bar_drawn) {
  try {
    return RunPhases(job, settings, progress, bar_drawn);
  } catch (const ToolError& e) {
    // A cancel in any phase shows on the bar; the output is already gone.
    if (e.exit_code() == kExitCancelled && progress != nullptr) progress->Finish(false);
    throw;
  }
}

}  // namespace tool
