// duviza palette NAME -o FILE: the library's palettes as files, and palette
// files converted from one format to another; duviza palette --from PICTURE
// --colors N -o FILE: a palette the library chooses for a picture.

#include <cstdio>

#include "tool/batch_plan.h"
#include "tool/commands.h"
#include "tool/errors.h"
#include "formats/file_io.h"
#include "formats/interrupt.h"
#include "tool/library.h"
#include "tool/library_palettes.h"
#include "tool/options.h"
#include "formats/palette_files.h"
#include "formats/picture_files.h"
#include "tool/reduction_plan.h"

namespace tool {

namespace {

// Polled through ChoosePalette's callback parameter. Both arguments are ignored because
// Interrupted needs no context, which is why the call below passes a null one.
bool CancelOnInterrupt(void*, unsigned) { return formats::Interrupted(); }

// The colours the library chooses for the picture in `path`.
std::vector<formats::Rgb> ChosenColours(const std::string& path, const ParsedOptions& options,
                               std::string* title) {
  // The range 1 to 256 is enforced here, so the later cast to uint16_t loses nothing.
  const long colours = ParseNumber("colors", options.Value("colors"), 1, 256);
  const formats::Rgb background = ParseColor("background", options.Value("background", "white"));
  // A palette file holds opaque colours: a picture with alpha is flattened
  // first, and the user told.
  formats::ReadOptions read;
  read.background = background;
  // With --background the reader is told not to keep alpha. Without it alpha is kept so that the
  // branch below can notice it, and the background is then the default white, which is the colour
  // the message names.
  read.keep_alpha = !options.Has("background");
  formats::TruePicture picture = std::move(formats::ReadPictureFile(path, read).picture);
  if (picture.has_alpha()) {
    picture.Flatten(background);
    std::fprintf(stderr, "duviza: %s: transparency flattened on white: a palette file holds opaque colours\n",
                 path == "-" ? "standard input" : path.c_str());
  }
  std::vector<formats::Rgb> chosen;
  const uint16_t status =
      ChoosePalette(picture, static_cast<uint16_t>(colours), CancelOnInterrupt, nullptr, &chosen,
                    nullptr, 1, PerceptualChoice(options));
  // The interrupt flag is tested beside the status, so an interrupt that arrives as the library
  // finishes still cancels before the caller writes a file.
  if (status == 1 || formats::Interrupted()) throw CancelledError();
  if (status != 0) throw formats::ToolError(ExitCodeOfStatus(status), path + ": " + StatusMessage(status));
  *title = formats::BaseName(path) + ", " + std::to_string(colours) + " colours chosen";
  return chosen;
}

}  // namespace

// Works in one of two modes: with --from it chooses a palette for a picture, otherwise it writes a
// library palette or converts a palette file. --help and --list are answered first, so they need
// neither an operand nor an output. The remaining checks run before any colours are read or
// chosen, so a wrong command line costs no work.
int RunPalette(int argc, char** argv, int first) {
  const ParsedOptions options(argc, argv, first,
                              {{"output", 'o', true},
                               {"list", 0, false},
                               {"help", 'h', false},
                               {"from", 0, true},
                               {"colors", 0, true},
                               {"colours", 0, true, "colors"},
                               {"force", 'f', false},
                               {"background", 0, true},
                               {"palette-choice", 0, true}});
  if (options.Has("help")) return PrintHelp("palette") ? formats::kExitOk : formats::kExitUsage;
  if (options.Has("list")) {
    for (const std::string& name : LibraryPaletteNames()) std::printf("%s\n", name.c_str());
    return formats::kExitOk;
  }
  const bool from = options.Has("from");
  // True when just one of the two was given; both or neither pass.
  if (from != options.Has("colors"))
    throw formats::UsageError("--from PICTURE and --colors N go together: duviza palette --from PICTURE "
                     "--colors N -o FILE");
  if (!from && options.Has("background"))
    throw formats::UsageError("--background belongs to --from PICTURE");
  if (!from && options.Has("palette-choice"))
    throw formats::UsageError("--palette-choice belongs to --from PICTURE");
  // With --from the picture is the option's value, so an operand would be a second input; without
  // it the one operand is the palette's name.
  if (options.operands().size() != (from ? 0u : 1u) || !options.Has("output"))
    throw formats::UsageError(from ? "palette --from takes no other input: duviza palette --from PICTURE "
                            "--colors N -o FILE"
                          : "palette takes a palette name and an output: duviza palette NAME -o FILE");
  const std::string output = options.Value("output");
  // Both checks on the output come ahead of the choice, which can take long on a large picture.
  CheckOutputFree(output, options.Has("force"));
  formats::PaletteFormat format;
  if (!formats::PaletteFormatOf(output, &format))
    throw formats::UsageError(output + ": cannot tell the palette format from the extension (use .gpl, "
                              ".pal, .txt, .hex, .rec, .bin, .bmp or .png)");

  std::vector<formats::Rgb> colors;
  std::vector<uint8_t> alphas;
  std::string title;
  if (from) {
    colors = ChosenColours(options.Value("from"), options, &title);
    // No alphas are passed: ChosenColours has already flattened the picture.
    formats::WriteFileAtomically(output, formats::EncodePalette(colors, format, title));
    return formats::kExitOk;
  }
  const std::string name = options.operands()[0];
  // The library's names are tried first, so a palette file whose name equals one of them is not
  // reached by that bare name.
  if (!LibraryPalette(name, &colors, &title)) {
    // Not one of the library's: a palette file to convert.
    std::FILE* probe = std::fopen(name.c_str(), "rb");
    // Opening the file first separates a mistyped palette name, which gets a usage error pointing
    // to --list, from a file that exists but may not parse.
    if (probe == nullptr)
      throw formats::UsageError("\"" + name + "\" is neither a palette of the library (duviza palette --list) "
                                     "nor a palette file");
    std::fclose(probe);
    // The one place that fills alphas. For a library palette the vector stays empty, so the note
    // below is not printed.
    colors = formats::ReadPaletteFile(name, nullptr, &alphas);
    title = name;
  }
  // A format without alpha gets the colours alone, and the user told.
  if (!alphas.empty() && !formats::PaletteFormatHoldsAlpha(format))
    std::fprintf(stderr, "duviza: %s: a %s holds no alpha; the colours are written opaque (.txt, .hex and "
                 ".png keep it)\n", output.c_str(), formats::PaletteFormatName(format));
  formats::WriteFileAtomically(output, formats::EncodePalette(colors, format, title, alphas));
  return formats::kExitOk;
}

}  // namespace tool
