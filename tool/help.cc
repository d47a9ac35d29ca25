// The help texts and the method listing.

#include <cstdio>
#include <cstring>

#include "tool/commands.h"
#include "tool/library_palettes.h"
#include "tool/methods.h"
#include "tool/png_io.h"

namespace tool {

namespace {

const char kOverview[] =
    "duviza: reduce the colours of a picture with the ZaDIR32E colour-reduction library\n"
    "\n"
    "usage:\n"
    "  duviza reduce IN OUT --method NAME          reduce by one of the library's methods\n"
    "  duviza reduce IN OUT --palette FILE [--bits 1|4|8] [--precision N]\n"
    "                                              reduce to a palette of yours (free palette)\n"
    "  duviza reduce IN OUT --palette FILE --method caller-256\n"
    "                                              reduce to your 256 colours (method 255)\n"
    "  duviza palette NAME -o FILE                 write one of the library's palettes\n"
    "  duviza info FILE...                         describe pictures and palette files\n"
    "  duviza sheet IN... -o OUT [--palette FILE]  contact sheet: every method beside the original\n"
    "  duviza --list-methods                       the methods, their codes and results\n"
    "  duviza help COMMAND                         the options of one command\n"
    "  duviza --version\n"
    "\n"
    "Pictures in: BMP (1, 2, 4, 8, 16, 24 or 32 bits per pixel; BI_RGB, BI_RLE8, BI_RLE4,\n"
    "BI_BITFIELDS; core, info, V4 and V5 headers; bottom-up or top-down) and PNG (every colour\n"
    "type and depth; alpha composited on --background).  The format is taken from the file's\n"
    "first bytes.  Pictures out: .bmp (the library's DIB behind a BMP file header) or .png (an\n"
    "indexed PNG of 1, 2, 4 or 8 bits, the smallest that holds the colour table).\n"
    "%s"
    "\n"
    "Palette files, by extension: .gpl (GIMP), .pal (JASC-PAL), .txt or .hex (one colour a\n"
    "line as RRGGBB, #RRGGBB or AARRGGBB; ';' starts a comment), .rec or .bin (the library's\n"
    "palette record: a little-endian int32 count, then blue, green, red, 0 per colour), and\n"
    ".bmp or .png (the colour table of an indexed picture).\n"
    "\n"
    "A progress bar is drawn on stderr when it is a terminal (not with --quiet).  Ctrl-C\n"
    "cancels the request; no output file is left behind.  Outputs are written to a temporary\n"
    "file beside the target and renamed into place only when complete.\n"
    "\n"
    "Exit codes:\n"
    "  0  done\n"
    "  1  usage: bad arguments, or a request that cannot be made (unknown method, a palette\n"
    "     too large for --bits, an output extension duviza cannot write)\n"
    "  2  an input file (picture or palette) cannot be read or is malformed\n"
    "  3  cancelled (Ctrl-C, or library status 0001)\n"
    "  4  library status 0010-001F: a bad DIB or an unknown method\n"
    "  5  library status 0020-002F: out of memory, no dialog; or the tool ran out of memory\n"
    "  6  library status 0030-003F: busy, or data that is not 24-bit\n"
    "  7  library status 0040-004F: the engine (TOVA32) failed or refused (e.g. 0043, wider than\n"
    "     16384 pixels); or the library cannot be loaded\n"
    "  8  the output file cannot be written\n"
    "  9  the library answered a status or result the tool does not know\n"
    "A library status is printed as \"error 0043: \" and the library's text for it.\n";

const char kReduce[] =
    "usage: duviza reduce IN OUT (--method NAME | --palette FILE [--method caller-256]) [options]\n"
    "\n"
    "  -m, --method NAME    a method by name or code (duviza --list-methods)\n"
    "  -p, --palette FILE   a palette file.  Alone: the free-palette request, 1 to 256 colours.\n"
    "                       With --method caller-256: method 255, at most 256 colours; a shorter\n"
    "                       palette is padded with black entries to the 256 the request reads,\n"
    "                       its count kept, so pixels map to your colours only (the result's\n"
    "                       colour table still has 256 entries)\n"
    "      --bits 1|4|8     bits per pixel of a free-palette result; the palette must fit (2,\n"
    "                       16 or 256 colours).  Default: the smallest that holds the palette\n"
    "      --precision N    free palette: 256 or more maps at full precision (the default), less\n"
    "                       maps 7 bits a channel\n"
    "      --background C   the colour alpha is composited on, #rrggbb, white (the default) or\n"
    "                       black; also the colour of pixels an RLE BMP skips\n"
    "      --stats          print the mean and largest colour error (Euclidean RGB distance)\n"
    "                       against the input, and how many palette entries the result uses\n"
    "  -q, --quiet          no progress bar\n"
    "      --list-methods   list the methods\n"
    "\n"
    "OUT is .bmp or .png.  The input is read whole before anything is written, so OUT may name\n"
    "IN; otherwise the input is never touched.\n";

const char kPalette[] =
    "usage: duviza palette NAME -o FILE\n"
    "       duviza palette --list\n"
    "\n"
    "Writes one of the library's palettes, or converts a palette file, in the format FILE's\n"
    "extension names (.gpl .pal .txt .hex .rec .bin .bmp .png).  NAME is a palette name from\n"
    "--list, or a method (by name or code) whose palette it is, or a palette file.\n";

const char kInfo[] =
    "usage: duviza info FILE...\n"
    "\n"
    "For a picture: format and header kind, compression, size, bits per pixel, and the\n"
    "number of distinct colours, or for an indexed picture the colour-table entries and how\n"
    "many of them the pixels use.  For a palette file: its format and colour count.\n";

const char kSheet[] =
    "usage: duviza sheet IN... -o OUT [--palette FILE] [--background C] [--quiet]\n"
    "\n"
    "Reduces each input by every method of the library and lays the results out at their own\n"
    "size beside the original, one row per input, each labelled with the method and its mean\n"
    "colour error.  With --palette, caller-256 with that palette is shown too.  OUT is .png\n"
    "or .bmp (24 bits).\n";

}  // namespace

bool PrintHelp(const char* command) {
  if (command == nullptr || *command == '\0') {
    std::printf(kOverview, PngSupported() ? ""
                                          : "This build has no libpng: it reads and writes BMP only.\n");
    return true;
  }
  const char* text = nullptr;
  if (std::strcmp(command, "reduce") == 0) text = kReduce;
  else if (std::strcmp(command, "palette") == 0) text = kPalette;
  else if (std::strcmp(command, "info") == 0) text = kInfo;
  else if (std::strcmp(command, "sheet") == 0) text = kSheet;
  if (text == nullptr) {
    std::fprintf(stderr, "duviza: no command \"%s\" (reduce, palette, info, sheet)\n", command);
    return false;
  }
  std::fputs(text, stdout);
  if (text == kReduce) {
    std::printf("\nMethods:\n");
    PrintMethods();
    std::printf("\nLibrary palettes (duviza palette):");
    for (const std::string& name : LibraryPaletteNames()) std::printf(" %s", name.c_str());
    std::printf("\n");
  }
  return true;
}

void PrintMethods() {
  for (const ToolMethod& m : AllMethods())
    std::printf("  %3u  %-17s %u bits, %3u colours  %s\n", m.code, m.tool_name.c_str(), m.bits,
                m.colors, m.description.c_str());
}

}  // namespace tool
