#include "tool/reduce_job.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "include/zadir32e.h"
#include "tool/errors.h"
#include "tool/processors.h"
#include "formats/gif_io.h"
#include "formats/picture_formats.h"
#include "formats/png_io.h"
#include "formats/orientation.h"
#if !defined(_WIN32)
#include "formats/png_chunks.h"
#endif
#if !defined(_WIN32)
#include "formats/gif_animation.h"
#include "tool/animation_job.h"
#endif
#include "formats/interrupt.h"
#include "tool/job_files.h"
#include "tool/metadata_plan.h"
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
  if (!plain) throw formats::UsageError("--format takes a format's name (" + formats::WrittenFormatNames() + "), not \"" + name + "\"");
  try {
    formats::OutputFormatOf("x." + lower);
  } catch (const formats::ToolError& e) {
    // The readers' message speaks of an extension; here it was a name.
    std::string why = e.what();
    const std::string prefix = "x." + lower + ": ";
    if (why.compare(0, prefix.size(), prefix) == 0) why.erase(0, prefix.size());
    throw formats::UsageError("--format " + name + ": " + why);
  }
  return lower;
}

namespace {

// What the formats list says a decoded picture's format makes of frames and
// pages (its description starts with the format's name).
formats::FramesOnRead FramesOfDecoded(const formats::DecodedPicture& decoded) {
  for (const formats::PictureFormatEntry& entry : formats::PictureFormats())
    if (decoded.format.rfind(entry.name, 0) == 0) return entry.frames;
  return formats::FramesOnRead::kOne;
}

}  // namespace

formats::PictureFormat StandardOutputFormat(const formats::ByteBuffer& file) {
  for (const formats::PictureFormatEntry& entry : formats::PictureFormats())
    if (entry.looks_like(file) && !entry.extensions.empty() && entry.writable()) return entry.output;
  return formats::PngSupported() ? formats::PictureFormat::kPng : formats::PictureFormat::kBmp;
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
  if (options.Has("png-level")) {
    const std::string level = options.Value("png-level");
    const bool digit = level.size() == 1 && level[0] >= '0' && level[0] <= '9';
    if (level != "max" && !digit)
      throw formats::UsageError("--png-level takes a whole number from 0 to 9, or max, not \"" + level + "\"");
    settings.png_level = digit ? level[0] - '0' : kSmallestPngLevelOption;
  }
  if (options.Has("max-pixels"))
    settings.max_pixels = ParseCount("max-pixels", options.Value("max-pixels"), 1, kMaxPixelsOption);
  settings.stats = options.Has("stats");
  // --speed: pngquant's scripts give it; the palette search has one effort.
  if (options.Has("speed")) ParseNumber("speed", options.Value("speed"), 1, 11);
  if (options.Has("posterize"))
    settings.posterize = static_cast<int>(ParseNumber("posterize", options.Value("posterize"), 0, 4));
  settings.skip_if_larger = options.Has("skip-if-larger");
  if (options.Has("quality")) settings.quality = ParseQualityRange(options.Value("quality"));
  if (options.Has("frame")) settings.frame = static_cast<int>(ParseNumber("frame", options.Value("frame"), 0, 1 << 20));
  settings.frame_palettes = options.Has("frame-palettes");
  settings.dither_given = options.Has("dither");
  settings.no_orient = options.Has("no-orient");
  if (options.Has("strip") && options.Has("no-strip"))
    throw formats::UsageError("--strip and --no-strip say opposite things: give one");
  settings.strip = options.Has("strip");
  settings.force = options.Has("force");
  if (options.Has("lossy")) settings.lossy = static_cast<int>(ParseNumber("lossy", options.Value("lossy"), 0, 442));
  if (settings.frame_palettes && settings.frame >= 0)
    throw formats::UsageError("--frame-palettes belongs to a whole animation, not to one frame (--frame)");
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
formats::IndexedPicture CallerColoursOnly(formats::IndexedPicture result, size_t count) {
  if (count == 0 || count >= result.palette().size()) return result;
  for (uint32_t y = 0; y < result.height(); ++y)
    for (uint32_t x = 0; x < result.width(); ++x)
      if (result.Index(x, y) >= count) return result;
  const size_t old_table = 4 * result.palette().size(), table = 4 * count;
  const size_t rows = result.dib_size() - 40 - old_table;
  formats::ByteBuffer dib(40 + table + rows);
  std::memcpy(dib.data(), result.dib_data(), 40 + table);
  std::memcpy(dib.data() + 40 + table, result.dib_data() + 40 + old_table, rows);
  for (int i = 0; i < 4; ++i) {
    dib[32 + static_cast<size_t>(i)] = static_cast<uint8_t>(count >> (8 * i));  // biClrUsed
    dib[36 + static_cast<size_t>(i)] = static_cast<uint8_t>(count >> (8 * i));  // biClrImportant
  }
  return formats::IndexedPicture(std::move(dib), "the library's result");
}

// --posterize N: each colour-table entry of the result DIB `dib` to 8 - N
// bits a channel (the nearest such level, its top bits repeated below so
// that 255 stays 255), as for a 16-bit display.  The pixels keep their
// entries; two entries may become one colour.
void PosterizeColourTable(formats::ByteBuffer* dib, int bits) {
  if (dib->size() < 40) return;
  const uint8_t* header = dib->data();
  uint32_t entries = static_cast<uint32_t>(header[32]) | static_cast<uint32_t>(header[33]) << 8 |
                     static_cast<uint32_t>(header[34]) << 16 | static_cast<uint32_t>(header[35]) << 24;
  const uint16_t depth = static_cast<uint16_t>(header[14] | header[15] << 8);
  if (entries == 0 && depth <= 8) entries = 1u << depth;
  const size_t end = std::min(dib->size(), 40 + size_t{4} * entries);
  for (size_t at = 40; at + 4 <= end; at += 4)
    for (size_t channel = 0; channel < 3; ++channel) {
      uint8_t* value = dib->data() + at + channel;
      // The levels are q << bits with q's top bits below; the nearest is
      // one of the three around value >> bits.
      const int top = (1 << (8 - bits)) - 1;
      int best = 0, best_distance = 256;
      for (int q = (*value >> bits) - 1; q <= (*value >> bits) + 1; ++q) {
        if (q < 0 || q > top) continue;
        const int level = q << bits | q >> (8 - 2 * bits);
        const int distance = level > *value ? level - *value : *value - level;
        if (distance < best_distance) {
          best = level;
          best_distance = distance;
        }
      }
      *value = static_cast<uint8_t>(best);
    }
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
uint16_t ReducePicture(const formats::TruePicture& picture, const ReduceSettings& settings, JobProgress* progress,
                       ProgressState* state, const std::string& name, formats::ByteBuffer* result,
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
                    reduction.threads, reduction.perceptual);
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
  if (formats::Interrupted()) throw CancelledError();
  if (settings.skip_if_larger && output->Size() > input_bytes)
    throw formats::ToolError(formats::kExitLarger, job.output + ": not written: the result would be " +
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
void CheckAnimationRequest(const std::string& name, size_t frames, const std::string& output, formats::PictureFormat format,
                           const ReduceSettings& settings) {
  const std::string what = name + ": an animation of " + std::to_string(frames) + " frames";
  if (format != formats::PictureFormat::kGif)
    throw formats::UsageError(what + ", and " + (output == "-" ? std::string("the output") : output) +
                     " can hold one picture only: write a .gif to keep every frame, or take one with "
                     "--frame K (0 to " + std::to_string(frames - 1) + ")");
  if (settings.reduction.kind != Reduction::kChosenPalette || settings.quality.min >= 0)
    throw formats::UsageError(what + ": reduce it with --colors N (one palette for every frame, or one each with "
                     "--frame-palettes), or take one frame with --frame K");
}

#endif

// A build whose reader sees only the first frame of an animation refuses
// it rather than drop the others without a word.
void RefuseLostFrames(const std::string& name, const formats::DecodedPicture& decoded, const ReduceSettings& settings) {
  if (decoded.format.rfind("GIF", 0) != 0) return;
  for (const std::string& note : decoded.notes) {
    if (note.find("frames") == std::string::npos) continue;
    if (settings.frame > 0)
      throw formats::UsageError(name + ": this build reads the first frame of an animation only (--frame 0)");
    if (settings.frame < 0)
      throw formats::UsageError(name + ": " + note + ", and this build reduces one frame of an animation: take the "
                       "first with --frame 0");
  }
}

std::string RunPhases(const ReduceJob& job, const ReduceSettings& settings, JobProgress* progress,
                      bool bar_drawn) {
  // Everything that can be refused without reading a pixel is refused first.
  // Standard output with no --format is written in the input's format,
  // known once its first bytes are read.
  const bool format_of_input = job.output == "-" && settings.format.empty();
  formats::PictureFormat format = format_of_input ? formats::PictureFormat::kPng
                                                  : JobOutputFormat(job.output, settings.format);
  ProgressState state = MakeProgressState(progress, bar_drawn);
  if (progress != nullptr) progress->Phase(JobPhase::kReading);
  PhaseRows reading(&state, JobPhase::kReading);
  formats::ReadOptions read;
  read.background = settings.background;
  read.max_pixels = settings.max_pixels;
  read.progress = RowProgressOf(&reading);
  // The input's size as it was before anything is written (it may be
  // replaced in place).
  uint64_t input_bytes = 0;
  if (settings.skip_if_larger) {
    if (job.input == "-" || job.output == "-")
      throw formats::UsageError("--skip-if-larger compares files: it takes no standard input or output (-)");
    std::error_code ec;
    input_bytes = std::filesystem::file_size(std::filesystem::path(job.input), ec);
    if (ec) throw formats::InputError(job.input, "cannot be read: " + ec.message());
  }
  const std::string input_name = job.input == "-" ? "standard input" : job.input;
  if (settings.frame >= 0) read.page = static_cast<uint32_t>(settings.frame);
  formats::ByteBuffer file = formats::ReadWholeFile(job.input, formats::PictureInputLimits(read));
  if (format_of_input) format = StandardOutputFormat(file);
  formats::TruePicture picture;
  formats::PictureMetadata metadata;
  bool turned = false;
#if !defined(_WIN32)
  if (formats::LooksLikeGif(file)) {
    const formats::GifAnimationInfo animation = formats::ScanGifAnimation(file, input_name, read);
    if (settings.frame >= 0) {
      picture = formats::ReadGifFrame(file, input_name, read, static_cast<uint32_t>(settings.frame));
      // The animation's comments go with the frame taken from it.
      metadata.comments = animation.comments;
    } else if (animation.frames.size() > 1) {
      CheckAnimationRequest(input_name, animation.frames.size(), job.output, format, settings);
      if (settings.posterize > 0)
        throw formats::UsageError(input_name + ": --posterize takes one picture, not an animation (--frame K takes one)");
      JobOutput output(job.output, format, settings.force);
      const std::string stats = ReduceAnimation(file, animation, input_name, settings, read,
                                                settings.frame_palettes, progress, &state, &output);
      return Finish(job, settings, input_bytes, &output, progress, stats);
    }
  }
#endif
  if (picture.empty()) {
    const int file_orientation = formats::FileOrientation(file.data(), file.size());
    // Alpha is kept here, where the one picture is read; an animation keeps
    // its transparency its own way.
    formats::ReadOptions one = read;
    one.keep_alpha = settings.keep_alpha;
    formats::DecodedPicture decoded = formats::DecodePicture(std::move(file), input_name, one);
    RefuseLostFrames(input_name, decoded, settings);
    if (settings.frame > 0 && FramesOfDecoded(decoded) == formats::FramesOnRead::kOne)
      throw formats::InputError(input_name, "holds one picture; there is no frame " + std::to_string(settings.frame) +
                                       " (--frame)");
    // Pages skipped, a frame taken: said, never silent.
    for (const std::string& note : decoded.notes)
      std::fprintf(stderr, "duviza: %s: note: %s\n", input_name.c_str(), note.c_str());
    // A photograph comes out as it is meant to be seen: none of the
    // outputs can carry the tag that would turn it.
    const int orientation = decoded.orientation != 1 ? decoded.orientation : file_orientation;
    if (orientation != 1 && settings.no_orient)
      std::fprintf(stderr, "duviza: %s: note: its EXIF orientation says it is to be shown %s; kept as stored "
                   "(--no-orient)\n", input_name.c_str(), formats::OrientationName(orientation));
    turned = orientation != 1 && !settings.no_orient;
    picture = turned ? formats::Oriented(decoded.picture, orientation) : std::move(decoded.picture);
    metadata = std::move(decoded.metadata);
  }
  if (formats::Interrupted()) throw CancelledError();
  const std::string output_name = job.output == "-" ? "standard output" : job.output;
  // Before the palette is chosen: a conversion into sRGB changes the colours
  // it is chosen among.
  MetadataRequest kept_request;
  kept_request.format = format;
  kept_request.strip = settings.strip;
  kept_request.turned = turned;
  kept_request.input_name = input_name;
  kept_request.output_name = output_name;
  const KeptMetadata kept = PlanMetadata(&picture, std::move(metadata), kept_request);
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

  formats::ByteBuffer result_bytes;
  std::vector<uint8_t> alphas;
  const uint16_t status =
      ReducePicture(picture, settings, progress, &state, input_name, &result_bytes, &alphas);
  if (status == RDE_CANCELED || formats::Interrupted()) throw CancelledError();
  if (status != 0)
    throw formats::ToolError(ExitCodeOfStatus(status), input_name + ": " + StatusMessage(status) + LimitHint(status));

  if (progress != nullptr) progress->Phase(JobPhase::kWriting);
  if (settings.posterize > 0) PosterizeColourTable(&result_bytes, settings.posterize);
  formats::IndexedPicture result(std::move(result_bytes), "the library's result");
  result.SetAlphas(std::move(alphas));
  if (result.has_alpha() && format == formats::PictureFormat::kBmp)
    std::fprintf(stderr, "duviza: %s: a BMP holds no alpha; transparency flattened on white\n",
                 output_name.c_str());
  if (format == formats::PictureFormat::kGif && formats::GifRoundsAlpha(result))
    std::fprintf(stderr,
                 "duviza: %s: GIF has no partial alpha; colours below half opacity made transparent, "
                 "the rest opaque\n",
                 output_name.c_str());
  if (settings.reduction.kind == Reduction::kCaller256 && format != formats::PictureFormat::kBmp)
    result = CallerColoursOnly(std::move(result), settings.reduction.palette.size());
  // Measured where the palette was chosen, among the colours as seen.
  const std::string stats = settings.stats ? FormatStats(CompareResult(picture, result)) : "";
  // The true-colour picture is done with: it goes before the encoder takes
  // its own memory, so that the two are never held at once.
  picture = formats::TruePicture();
  result = PaletteIntoEncoding(std::move(result), kept);
  PhaseRows writing(&state, JobPhase::kWriting);
  formats::WriteOptions write;
  write.png.png_level = settings.png_level;
#if !defined(_WIN32)
  std::vector<std::string> unwritable;
  write.png.chunks = formats::PngChunksOf(kept.metadata, &unwritable);
  for (const std::string& keyword : unwritable)
    std::fprintf(stderr, "duviza: %s: the text \"%s\" not kept: PNG takes keywords of 1 to 79 bytes\n",
                 output_name.c_str(), keyword.c_str());
#endif
  write.gif_comments = kept.gif_comments;
  write.png.threads = settings.reduction.threads;
  write.progress = RowProgressOf(&writing);
  output.Write(result, write);
  return Finish(job, settings, input_bytes, &output, progress, stats);
}

}  // namespace

std::string RunReduceJob(const ReduceJob& job, const ReduceSettings& settings, JobProgress* progress,
                         bool bar_drawn) {
  try {
    return RunPhases(job, settings, progress, bar_drawn);
  } catch (const formats::ToolError& e) {
    // A cancel in any phase shows on the bar; the output is already gone.
    if (e.exit_code() == formats::kExitCancelled && progress != nullptr) progress->Finish(false);
    throw;
  }
}

}  // namespace tool
