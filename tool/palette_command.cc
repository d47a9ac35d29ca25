// duviza palette NAME -o FILE: the library's palettes as files, and palette
// files converted from one format to another.

#include <cstdio>

#include "tool/commands.h"
#include "tool/errors.h"
#include "tool/file_io.h"
#include "tool/library_palettes.h"
#include "tool/options.h"
#include "tool/palette_files.h"

namespace tool {

int RunPalette(int argc, char** argv, int first) {
  const ParsedOptions options(argc, argv, first,
                              {{"output", 'o', true}, {"list", 0, false}, {"help", 'h', false}});
  if (options.Has("help")) return PrintHelp("palette") ? kExitOk : kExitUsage;
  if (options.Has("list")) {
    for (const std::string& name : LibraryPaletteNames()) std::printf("%s\n", name.c_str());
    return kExitOk;
  }
  if (options.operands().size() != 1 || !options.Has("output"))
    throw UsageError("palette takes a palette name and an output: duviza palette NAME -o FILE");
  const std::string name = options.operands()[0];
  const std::string output = options.Value("output");
  PaletteFormat format;
  if (!PaletteFormatOf(output, &format))
    throw UsageError(output + ": cannot tell the palette format from the extension (use .gpl, "
                              ".pal, .txt, .hex, .rec, .bin, .bmp or .png)");

  std::vector<Rgb> colors;
  std::string title;
  if (!LibraryPalette(name, &colors, &title)) {
    // Not one of the library's: a palette file to convert.
    std::FILE* probe = std::fopen(name.c_str(), "rb");
    if (probe == nullptr)
      throw UsageError("\"" + name + "\" is neither a palette of the library (duviza palette --list) "
                                     "nor a palette file");
    std::fclose(probe);
    colors = ReadPaletteFile(name);
    title = name;
  }
  WriteFileAtomically(output, EncodePalette(colors, format, title));
  return kExitOk;
}

}  // namespace tool
