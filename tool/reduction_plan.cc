#include "tool/reduction_plan.h"

#include <cstdlib>

#include "resources/resource_ids.h"
#include "tool/methods.h"
#include "formats/palette_files.h"

namespace tool {

namespace {

// --floyd[=F], pngquant's dither level: F from 0 to 1 (1 when left out), as
// the selective diffusion's strength in percent.
uint16_t FloydStrength(const std::string& text) {
  if (text.empty()) return 100;
  char* end = nullptr;
  const double level = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !(level >= 0 && level <= 1))
    throw formats::UsageError("--floyd takes a dither level from 0 to 1 (e.g. --floyd=0.5), not \"" + text + "\"");
  return static_cast<uint16_t>(level * 100 + 0.5);
}

// --dither fs|fs-plain|none into `reduction`, or `fallback` when it is not
// given: fs is the library's limited, selective diffusion, fs-plain the
// plain Floyd-Steinberg of earlier versions.
bool Dither(const ParsedOptions& options, bool fallback, Reduction* reduction) {
  reduction->plain_diffusion = false;
  if (options.Has("floyd")) {
    if (options.Has("dither"))
      throw formats::UsageError("--floyd and --dither (or --nofs) both say how to dither: give one of them");
    reduction->dither_strength = FloydStrength(options.Value("floyd"));
    return reduction->dither_strength > 0;
  }
  if (!options.Has("dither")) return fallback;
  const std::string value = options.Value("dither");
  if (value == "fs") return true;
  if (value == "fs-plain") {
    reduction->plain_diffusion = true;
    return true;
  }
  if (value == "none") return false;
  throw formats::UsageError("--dither takes fs (selective Floyd-Steinberg), fs-plain (plain "
                   "Floyd-Steinberg) or none, not \"" + value + "\"");
}

// --bits for a free-palette result of at most `count` colours: the depth
// asked (which must hold them), or 0 when none was.
uint16_t Bits(const ParsedOptions& options, size_t count, const std::string& what) {
  if (!options.Has("bits")) return 0;
  const long bits = ParseNumber("bits", options.Value("bits"), 1, 8);
  if (bits != 1 && bits != 4 && bits != 8) throw formats::UsageError("--bits takes 1, 4 or 8");
  const size_t room = size_t{1} << bits;
  if (count > room)
    throw formats::UsageError(what + std::to_string(count) + " colours do not fit --bits " +
                     std::to_string(bits) + " (at most " + std::to_string(room) + ")");
  return static_cast<uint16_t>(bits);
}

// --colors N: a palette chosen for the picture, diffused by default as
// pngquant, ImageMagick's -colors and Pillow's quantize() do.
Reduction PlanChosenPalette(const ParsedOptions& options) {
  const char* what = options.Has("colors") ? "--colors" : "--quality";
  if (options.Has("method") || options.Has("palette"))
    throw formats::UsageError(std::string(what) + " chooses a palette for the picture: it goes with neither --method nor "
                     "--palette");
  if (options.Has("precision")) throw formats::UsageError("--precision belongs to a free palette (--palette)");
  Reduction reduction;
  reduction.kind = Reduction::kChosenPalette;
  // With --quality, --colors is the most colours tried (256 without it).
  reduction.colours = static_cast<uint16_t>(ParseNumber("colors", options.Value("colors", "256"), 2, 256));
  reduction.bits = Bits(options, reduction.colours, "--colors " + options.Value("colors", "256") + ": ");
  reduction.dither = Dither(options, true, &reduction);
  reduction.perceptual = PerceptualChoice(options);
  return reduction;
}

}  // namespace

Reduction PlanReduction(const ParsedOptions& options) {
  // No reduction named is 256 colours chosen for the picture, as pngquant.
  if (options.Has("colors") || options.Has("quality") || (!options.Has("method") && !options.Has("palette")))
    return PlanChosenPalette(options);
  Reduction reduction;
  const bool has_method = options.Has("method");
  const bool has_palette = options.Has("palette");
  ToolMethod method;
  if (has_method && !FindMethodByText(options.Value("method"), &method))
    throw formats::UsageError("unknown method \"" + options.Value("method") +
                     "\" (duviza --list-methods lists them)");
  if (options.Has("palette-choice"))
    throw formats::UsageError("--palette-choice belongs to --colors (a palette chosen for the picture)");
  if (has_method && (options.Has("dither") || options.Has("floyd")))
    throw formats::UsageError(std::string(options.Has("dither") ? "--dither" : "--floyd") +
                              " belongs to --colors and to a free palette (--palette without --method)");
  if (has_method && !method.caller_palette) {
    if (has_palette)
      throw formats::UsageError("--palette goes with --method " + CallerPaletteMethodName() +
                       " or alone (a free palette), not with --method " + method.tool_name);
    if (options.Has("bits") || options.Has("precision"))
      throw formats::UsageError("--bits and --precision belong to a free palette (--palette without --method)");
    reduction.kind = Reduction::kMethod;
    reduction.method = method.code;
    return reduction;
  }
  if (!has_palette)
    throw formats::UsageError(std::string("--method ") + method.tool_name + " needs the caller's palette: --palette FILE");
  const std::string path = options.Value("palette");
  reduction.palette = formats::ReadPaletteFile(path, nullptr, &reduction.palette_alpha);
  const size_t count = reduction.palette.size();
  if (has_method) {
    if (options.Has("bits") || options.Has("precision"))
      throw formats::UsageError("--bits and --precision belong to a free palette (--palette without --method)");
    if (count > 256)
      throw formats::UsageError(path + ": " + std::to_string(count) + " colours; --method " + method.tool_name +
                       " takes at most 256");
    reduction.kind = Reduction::kCaller256;
    reduction.method = method.code;
    return reduction;
  }
  reduction.kind = Reduction::kFreePalette;
  reduction.precision = static_cast<uint16_t>(ParseNumber("precision", options.Value("precision", "256"), 0, 65535));
  // A palette of the caller's maps each pixel to its nearest colour unless
  // diffusion is asked for: what --palette has always done, and what
  // netpbm's pnmremap does by default.
  reduction.dither = Dither(options, false, &reduction);
  if (reduction.dither && count == 0)
    throw formats::UsageError(path + ": no colours; --dither needs at least one");
  if (options.Has("bits")) {
    reduction.bits = Bits(options, count, path + ": ");
  } else {
    if (count > 256)
      throw formats::UsageError(path + ": " + std::to_string(count) +
                       " colours; a free palette can use at most 256");
    reduction.bits = count <= 2 ? 1 : count <= 16 ? 4 : 8;
  }
  return reduction;
}

// --palette-choice perceptual|mse: the palette chosen for the eye (the
// default) or the one of least squared error of earlier versions.
bool PerceptualChoice(const ParsedOptions& options) {
  const std::string value = options.Value("palette-choice", "perceptual");
  if (value == "perceptual") return true;
  if (value == "mse") return false;
  throw formats::UsageError("--palette-choice takes perceptual (chosen for the eye) or mse (least "
                            "squared error), not \"" + value + "\"");
}

formats::ToolError CancelledError() {
  return formats::ToolError(formats::kExitCancelled, "cancelled: " + StatusText(IDS_CANCELED_TEXT));
}

}  // namespace tool
