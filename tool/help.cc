// The help texts and the method listing.

#include <cstdio>
#include <cstring>
#include <string>

#include "tool/commands.h"
#include "tool/library_palettes.h"
#include "tool/errors.h"
#include "tool/method_probe.h"
#include "tool/methods.h"
#include "formats/picture_formats.h"

namespace tool {

namespace {

// A printf pattern: HelpText fills its two %s through Format, first with the picture formats and
// then with the exit codes, so a literal percent sign would have to be written %%. Both inserted
// blocks end in a newline, which lets the text after each begin on a line of its own. The lines
// here are broken by hand, and Wrap is used for the inserted blocks alone.
const char kOverview[] =
    "duviza: reduce the colours of a picture with the ZaDIR32E colour-reduction library\n"
    "\n"
    "usage:\n"
    "  duviza reduce IN OUT --method NAME          reduce by one of the library's methods\n"
    "  duviza reduce IN OUT --palette FILE [--bits 1|4|8] [--precision N]\n"
    "                                              reduce to a palette of yours (free palette)\n"
    "  duviza reduce IN OUT --palette FILE --method caller-256\n"
    "                                              reduce to your 256 colours (method 255)\n"
    "  duviza reduce IN OUT --colors N [--dither fs|fs-plain|none]\n"
    "                                              reduce to N colours chosen for the picture\n"
    "  duviza reduce [N] IN                        pngquant's way: N colours (256 without a\n"
    "                                              reduction named) into IN-fs8.png beside IN\n"
    "  duviza reduce - < IN > OUT                  standard input to standard output\n"
    "  duviza reduce IN -o OUT ...                 the same, pngquant's way\n"
    "  duviza reduce IN... -o DIR [-j N] ...       a batch: each input to DIR, N at a time\n"
    "  duviza reduce IN... --ext EXT [-j N] ...    a batch: each output beside its input, its\n"
    "                                              extension replaced by EXT (--suffix S: S added)\n"
    "  duviza palette NAME -o FILE                 write one of the library's palettes\n"
    "  duviza palette --from IN --colors N -o FILE write the N colours chosen for a picture\n"
    "  duviza info FILE...                         describe pictures and palette files\n"
    "  duviza sheet IN... -o OUT [--palette FILE]  contact sheet: every method beside the original\n"
    "  duviza --list-methods                       the methods, their codes and results\n"
    "  duviza help COMMAND                         the options of one command\n"
    "  duviza --version\n"
    "\n"
    "%s"
    "\n"
    "Palette files, by extension: .gpl (GIMP), .pal (JASC-PAL), .txt or .hex (one colour a\n"
    "line as RRGGBB, #RRGGBB, AARRGGBB or #RRGGBBAA; ';' starts a comment), .rec or .bin (the\n"
    "library's palette record: a little-endian int32 count, then blue, green, red, 0 per\n"
    "colour), and .bmp or .png (the colour table of an indexed picture; a PNG's tRNS gives\n"
    "alpha).\n"
    "\n"
    "A progress bar is drawn on stderr when it is a terminal (not with --quiet).  Ctrl-C\n"
    "cancels the request; no output file is left behind.  Outputs are written to a temporary\n"
    "file beside the target and renamed into place only when complete.  An existing file is\n"
    "never replaced without --force (-f), and nothing is read before that is checked.\n"
    "\n"
    "Exit codes:\n"
    "%s"
    "A library status is printed as \"error 0043: \" and the library's text for it.\n";

// Also a printf pattern. HelpText puts the format names in at --format and the extension names in
// at "OUT is", in that order, and the 100%% near the end comes out as 100%. The exit codes named
// here (3, 8, 98, 99) are typed by hand, while the overview takes its codes from
// kExitCodeMeanings, so a code that changes there must be changed here as well. The same goes for
// the defaults and limits quoted for the options: nothing ties them to the code that applies them.
const char kReduce[] =
    "usage: duviza reduce [N] IN [OUT] [--method NAME | --palette FILE [--method caller-256] |\n"
    "                             --colors N | --quality MIN-MAX] [options]\n"
    "       duviza reduce IN -o OUT ...\n"
    "       duviza reduce [N] IN1 IN2 IN3... (each to IN-fs8.png beside it, as pngquant)\n"
    "       duviza reduce IN... (-o DIR | --ext EXT | --suffix S) [-j N] (--method NAME |\n"
    "                             --palette FILE | --colors N | --quality MIN-MAX) ...\n"
    "\n"
    "  -m, --method NAME    a method by name or code (duviza --list-methods)\n"
    "  -p, --palette FILE   a palette file.  Alone: the free-palette request, 1 to 256 colours.\n"
    "                       With --method caller-256: method 255, at most 256 colours; a shorter\n"
    "                       palette is padded with black entries to the 256 the request reads,\n"
    "                       its count kept, so pixels map to your colours only (the result's\n"
    "                       colour table still has 256 entries)\n"
    "      --colors N       (or --colours N) 2 to 256 colours chosen for the picture by the\n"
    "                       library (for the eye unless --palette-choice mse), then the picture\n"
    "                       mapped to them; a picture with at most N colours keeps its own\n"
    "                       colours exactly\n"
    "      --palette-choice perceptual|mse\n"
    "                       perceptual (the default): the palette chosen for the eye, each\n"
    "                       pixel counted by how much its error shows (smooth areas most,\n"
    "                       noise and texture least) and the colours served worst counted\n"
    "                       more, so that diffusion has colours to mix from; mse: the least\n"
    "                       squared RGB error, the palette of 1.1 and earlier\n"
    "      --dither fs|fs-plain|none\n"
    "                       error diffusion: fs, Floyd-Steinberg held back at edges and in\n"
    "                       texture and limited so that flat areas get no far specks, in\n"
    "                       bands of rows that every thread shares (the same bytes for any\n"
    "                       --threads);\n"
    "                       fs-plain, plain Floyd-Steinberg at full strength everywhere (the\n"
    "                       default up to 1.1); none, nearest colours.\n"
    "                       Default: fs with --colors (as pngquant, ImageMagick -colors and\n"
    "                       Pillow's quantize), none with --palette (the nearest of your\n"
    "                       colours, as duviza always did and as pnmremap does) and for an\n"
    "                       animated GIF (diffusion makes every frame fresh noise, which GIF\n"
    "                       compresses badly: --dither fs asks for it)\n"
    "      --nofs           the same as --dither none (pngquant's spelling)\n"
    "      --floyd[=F]      pngquant's dither level: fs at strength F, 0 to 1 (1 when left out;\n"
    "                       0 is none)\n"
    "      --posterize N    each colour of the result to 8-N bits a channel (0 to 4), as for a\n"
    "                       display of 16 bits a pixel; the pixels keep their entries\n"
    "  -s, --speed N        1 to 11, taken for pngquant's command lines; the palette search has\n"
    "                       one effort in this build, so every speed gives the same result\n"
    "      --quality MIN-MAX  the fewest colours (at most --colors, else 256) whose result\n"
    "                       reaches quality MAX; if even the most colours stay below MIN,\n"
    "                       nothing is written and duviza exits 99.  Quality is 0 to 100 on\n"
    "                       pngquant's scale, calibrated against pngquant (bench/quality_scale.sh\n"
    "                       in the source): on a photograph the same range gives about the\n"
    "                       colour count pngquant chooses.\n"
    "                       MAX alone: 0-MAX\n"
    "      --bits 1|4|8     bits per pixel of a free-palette or --colors result; the palette must\n"
    "                       fit (2, 16 or 256 colours).  Default: the smallest that holds it\n"
    "      --precision N    free palette: 256 or more maps at full precision (the default), less\n"
    "                       maps 7 bits a channel\n"
    "      --background C   composite alpha on C (#rrggbb, white or black) instead of keeping\n"
    "                       it.  Without it alpha is kept where the output holds it (PNG's\n"
    "                       tRNS, GIF's transparent index) and flattened on white, with a\n"
    "                       line on stderr, where it does not (BMP, a method's palette)\n"
    "      --format NAME    the output format (%s), whatever OUT's name says; for\n"
    "                       standard output, and names a batch's outputs' extension\n"
    "      --png-level N    PNG compression, 0 (fastest) to 9, or max; default 9: zlib's level 9\n"
    "                       on every thread (--threads), the same bytes for any count.  max:\n"
    "                       zopfli, the smallest files (often a tenth smaller than 9), at about\n"
    "                       3 s of one processor per megapixel\n"
    "      --max-pixels N   refuse an input of more than N pixels (default: what this machine's\n"
    "                       memory holds at 8 bytes a pixel, at least 268435456); any\n"
    "                       count may be given, a picture beyond what this build can hand the\n"
    "                       library (1073741824 pixels, 268435456 in a 32-bit build) is refused\n"
    "      --stats          (or pngquant's -v, --verbose) print the mean and largest colour\n"
    "                       error (Euclidean RGB distance) against the input, how many palette\n"
    "                       entries the result uses, and the PSNR (10 log10(255^2 / mean\n"
    "                       squared channel error), in dB)\n"
    "      --frame K        frame K (from 0) of an animated GIF as shown, or page K of a TIFF.\n"
    "                       Without it an animated GIF to a .gif keeps every frame, delay,\n"
    "                       disposal, transparency and the loop count, one palette chosen over\n"
    "                       all frames, each pixel its nearest colour (no --dither unless\n"
    "                       asked), unchanged pixels left clear; an output that holds one\n"
    "                       picture is refused\n"
    "      --frame-palettes an animation: a palette per frame instead of one for all\n"
    "      --lossy N        an animation: a pixel may take the colour before it in its row\n"
    "                       within RGB distance N (smaller files, as gifsicle's --lossy).\n"
    "                       Default for an animation without --dither: 12, and never beyond\n"
    "                       three times the pixel's own error (exact colours stay exact);\n"
    "                       with --dither: 0\n"
    "      --no-orient      keep a photograph as stored; by default the EXIF orientation\n"
    "                       (JPEG, WebP, TIFF) is applied\n"
    "      --strip          leave out text, EXIF, XMP and comments; colours in a profile or\n"
    "                       gamma other than sRGB's are converted to sRGB (an sRGB chunk said)\n"
    "      --no-strip       keep them (the default): a PNG keeps the profile or gamma, text,\n"
    "                       EXIF (orientation 1 once turned) and XMP; a GIF its comments. A GIF\n"
    "                       or BMP gets its colours converted to sRGB, said on stderr\n"
    "  -f, --force          replace an output that exists, or reduce a picture in place (OUT\n"
    "                       naming IN); without it such a run is refused before anything is\n"
    "                       read, naming the file, with exit code 8\n"
    "      --skip-if-larger write nothing when the result would be larger than the input, and\n"
    "                       exit 98 (as pngquant); a file that exists stays as it was\n"
    "  -o, --output OUT|DIR one input: its output file OUT (a folder when it exists, ends in /\n"
    "                       or has no extension).  A batch: every output into the folder DIR,\n"
    "                       created when missing\n"
    "      --ext EXT        a batch: every output beside its input, EXT in place of its\n"
    "                       extension (as pngquant: --ext -fs8.png; --ext .png with --force\n"
    "                       reduces in place)\n"
    "      --suffix S       a batch: every output beside its input, S before its extension\n"
    "  -j, --jobs N         a batch: N files at once, each in a worker process of its own\n"
    "                       (0 or default: one per processor it may run on)\n"
    "      --threads N      --colors, --palette: at most N threads for one picture (1 to 64;\n"
    "                       0, the default, one per processor it may run on (its CPU\n"
    "                       affinity); in a batch of J files at once,\n"
    "                       processors / J); an animation's palette and frames on up to N;\n"
    "                       the same bytes for every N\n"
    "  -q, --quiet          no progress bar (nor a batch's summary, unless a file failed)\n"
    "      --list-methods   list the methods\n"
    "      --worker         (used by duviza itself: one file of a batch, reported to its parent)\n"
    "\n"
    "No reduction named is --colors 256.  A bare number before the inputs is --colors\n"
    "(duviza reduce 64 photo.png), when no file has that name.  With no output named, one\n"
    "input, or three or more, is each written beside itself as IN-fs8.png (IN-or8.png\n"
    "without diffusion: --nofs, --dither none, a method, a palette not dithered), as pngquant\n"
    "does; two stay IN OUT.  -o with --ext or --suffix is refused.\n"
    "\n"
    "OUT is %s, or - for standard output (in the input's format, or PNG for\n"
    "one duviza does not write, unless --format says); IN may be - for standard input.\n"
    "duviza reduce - alone reads standard input and writes standard output.  IN is any picture\n"
    "duviza reads (duviza --help lists them).  The input is read whole before anything is\n"
    "written, so OUT may name IN (with --force); otherwise the input is never touched.  The\n"
    "progress bar shows reading, choosing (a palette for --colors),\n"
    "reducing and writing, each with its own rows, and says done at 100%% once the output is in\n"
    "place.\n"
    "\n"
    "A batch names each output after its input (photo.png -o out: out/photo.png; --suffix -256:\n"
    "photo-256.png; --ext -q.png: photo-q.png), in the input's format if duviza writes it, else\n"
    "PNG, or in --format's.  It is refused before any file is read if two inputs would write\n"
    "one output, an output would replace another input, or (without --force) an output exists.\n"
    "A file that fails is reported and the others are still done; on a terminal one line per\n"
    "running file shows its phase.  The batch ends with a summary and\n"
    "exits 0 when every file was reduced, else with the exit code of the first file (in the\n"
    "order given) that failed; Ctrl-C stops every worker, leaves no output half-written and\n"
    "exits 3.\n";

// HelpText copies this text as it stands, without Format, so a percent sign would be written
// singly here. The palette file extensions are listed by hand both here and in the palette
// paragraph of kOverview; a new one belongs in both.
const char kPalette[] =
    "usage: duviza palette NAME -o FILE\n"
    "       duviza palette --from PICTURE --colors N [--background C]\n"
    "                      [--palette-choice perceptual|mse] -o FILE\n"
    "       duviza palette --list\n"
    "\n"
    "Writes one of the library's palettes, or converts a palette file, in the format FILE's\n"
    "extension names (.gpl .pal .txt .hex .rec .bin .bmp .png).  NAME is a palette name from\n"
    "--list, or a method (by name or code) whose palette it is, or a palette file.  With\n"
    "--from, the 1 to N colours (N from 1 to 256) the library chooses for PICTURE, the ones\n"
    "duviza reduce --colors N maps it to (chosen for the eye unless --palette-choice mse);\n"
    "fewer when the picture has fewer.\n";

// Copied without Format, like kPalette. A further command's text needs three things beside the
// constant: a branch in HelpText, the name in PrintHelp's message, and a usage line in kOverview.
const char kInfo[] =
    "usage: duviza info FILE...\n"
    "\n"
    "For a picture: format and header kind, compression, size, bits per pixel, and the\n"
    "number of distinct colours, or for an indexed picture the colour-table entries and how\n"
    "many of them the pixels use.  For a palette file: its format and colour count.\n";

// Copied without Format too. The two output extensions are spelled out, where kReduce has its own
// filled in from WrittenExtensionNames, so they do not follow a change to the formats that can be
// written.
const char kSheet[] =
    "usage: duviza sheet IN... -o OUT [--palette FILE] [--background C] [--quiet]\n"
    "\n"
    "Reduces each input by every method of the library and lays the results out at their own\n"
    "size beside the original, one row per input, each labelled with the method and its mean\n"
    "colour error, then reduced to 256 and to 16 colours chosen for it (--colors 256 and\n"
    "--colors 16 of duviza reduce, with diffusion).  With --palette, caller-256 with that\n"
    "palette is shown too.  OUT is .png or .bmp (24 bits).\n";

// `text` broken into lines of at most `width` characters, each line after
// the first indented by `indent` blanks.
std::string Wrap(const std::string& text, size_t width, size_t indent) {
  // `line` is the row being filled and `out` the rows already finished, each with its newline and
  // the indent of the row after it. The first row gets no indent, because the callers put their
  // own heading in front of it.
  std::string out, line;
  size_t at = 0;
  while (at < text.size()) {
    size_t next = text.find(' ', at);
    // The last word has no blank after it, so it runs to the end of the text. `at` then becomes
    // one more than the size, which ends the loop.
    if (next == std::string::npos) next = text.size();
    // Two blanks in a row make an empty word here. Within a row it adds one blank, so a double
    // space after a full stop is kept; at the start of a row it adds nothing, so no row begins
    // with a stray blank of the text.
    const std::string word = text.substr(at, next - at);
    at = next + 1;
    // The 1 is the blank before the word. With width 5 and indent 2, "aa bb cc" fills the first
    // row exactly (2 + 1 + 2 = 5), then "cc" would make 8, so the result is "aa bb", a newline,
    // two blanks and "cc". A word longer than the width is not split: the test for an empty line
    // gives it a row of its own, which is then too long, without an empty row before it.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n" + std::string(indent, ' ');
      line.clear();
    }
    line += line.empty() ? word : " " + word;
  }
  // The last row is still in `line`. It gets no newline, so the callers add one; an empty text
  // gives an empty string.
  return out + line;
}

// Fills a pattern that has at most two %s, `a` for the first and `b` for the second, in a string
// of just the right size. The pattern is interpreted by printf's rules but the inserted texts are
// not, so a percent sign inside `a` or `b` needs no doubling.
std::string Format(const char* pattern, const std::string& a, const std::string& b) {
  // With no buffer and size 0, snprintf writes nothing and answers the length the full text would
  // have, without its terminating null.
  const int size = std::snprintf(nullptr, 0, pattern, a.c_str(), b.c_str());
  // One byte more than the text, since the second snprintf also writes the terminating null and
  // would otherwise cut off the last character to make room for it.
  std::string text(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(&text[0], text.size(), pattern, a.c_str(), b.c_str());
  // Takes the terminating null off again, so that it does not become part of the string when this
  // is joined to others or compared.
  text.resize(static_cast<size_t>(size));
  return text;
}

}  // namespace

// Makes both lists from the one table, PictureFormats(), so a format added there shows up in the
// help without a change here. The first list has a row for each entry, headed by the format's
// name; the second has rows headed by extensions, for the entries that have some.
std::string PictureFormatHelp() {
  // Two columns, 90 in all as the rest of the overview: the name, then what
  // is read or written, wrapping under itself.
  auto row = [](const std::string& head, std::string what, bool available) {
    // A format this build lacks keeps its row with a remark rather than disappearing. `what` is
    // taken by value so that the remark can be added to it.
    if (!available) what += " Not in this build.";
    // Heads of up to 10 characters are filled up so that the text starts after column 14: a head
    // of 3 gives 2 + 3 + 9 = 14. A longer head gets two blanks and pushes its own text to the
    // right, so a head of 12 gives 16.
    const std::string padded = "  " + head + std::string(head.size() < 10 ? 12 - head.size() : 2, ' ');
    // The width handed to Wrap is what the head leaves of the 90 columns, 76 after a head of 14,
    // and the indent is the head's full length, so later rows line up under the first. The
    // subtraction is unsigned, so the padded head must not be longer than 90.
    return padded + Wrap(what, 90 - padded.size(), padded.size()) + "\n";
  };
  std::string text = "Pictures in, each told by the file's first bytes, never by its name:\n";
  for (const formats::PictureFormatEntry& f : formats::PictureFormats())
    text += row(f.name, formats::ReadCapabilities(f), f.readable());
  text += "Pictures out, by OUT's extension or --format:\n";
  for (const formats::PictureFormatEntry& f : formats::PictureFormats()) {
    // The rows of this list are headed by extensions, so an entry without any has nothing to be
    // listed under.
    if (f.extensions.empty()) continue;
    std::string names;
    // Adds the dot, which the table's extensions do not carry, and a blank between names: "jpg"
    // and "jpeg" would become ".jpg .jpeg", 10 characters, which still fits the aligned column.
    for (const char* e : f.extensions) names += std::string(names.empty() ? "." : " .") + e;
    text += row(names, f.writes, f.writable());
  }
  return text;
}

// Follows the order of kExitCodeMeanings, without sorting. Each meaning is one string in the table
// and is broken here, so the table itself needs no line breaks.
std::string ExitCodeHelp() {
  std::string text;
  for (const ExitCodeMeaning& e : kExitCodeMeanings) {
    const std::string code = std::to_string(e.code);
    // Codes of one and two digits both end in column 5: 2 + 1 + 2 for "8", 2 + 2 + 1 for "98",
    // which leaves 85 columns for the meaning. A code of three digits would still get one blank,
    // and its text would start one column further right.
    const std::string head = "  " + code + std::string(code.size() < 3 ? 3 - code.size() : 1, ' ');
    // 90 columns in all, as the rest of the overview: the meaning wraps under itself.
    text += head + Wrap(e.meaning, 90 - head.size(), head.size()) + "\n";
  }
  return text;
}

// Gives the text without printing it. For a command it does not know it leaves *text untouched, so
// a caller must look at the answer before using the string. Names are compared exactly, capitals
// included.
bool HelpText(const std::string& command, std::string* text) {
  if (command.empty()) {
    *text = Format(kOverview, PictureFormatHelp(), ExitCodeHelp());
    return true;
  }
  // The order of the two arguments is the order of the %s in kReduce: format names, then extension
  // names. The other three texts have nothing to fill in and are copied directly.
  if (command == "reduce") *text = Format(kReduce, formats::WrittenFormatNames(), formats::WrittenExtensionNames());
  else if (command == "palette") *text = kPalette;
  else if (command == "info") *text = kInfo;
  else if (command == "sheet") *text = kSheet;
  else return false;
  return true;
}

// The text goes to stdout, so that it can be piped or saved, and the complaint about an unknown
// command to stderr, with nothing on stdout in that case.
bool PrintHelp(const char* command) {
  // A std::string must not be made from a null pointer, so null is turned into the empty name
  // here, which HelpText takes as the overview.
  const std::string name = command != nullptr ? command : "";
  std::string text;
  if (!HelpText(name, &text)) {
    std::fprintf(stderr, "duviza: no command \"%s\" (reduce, palette, info, sheet)\n", name.c_str());
    return false;
  }
  // fputs, not printf: Format has already worked through the pattern, and the "100%" now in the
  // reduce help would be read as the start of another conversion.
  std::fputs(text.c_str(), stdout);
  // These lists are added here and not in HelpText, so a caller of HelpText gets the text of
  // reduce without them. They are printed after the options, once the main text is out.
  if (name == "reduce") {
    std::printf("\nMethods:\n");
    PrintMethods();
    std::printf("\nLibrary palettes (duviza palette):");
    // Each name brings its own blank in front, so the list runs on from the colon in a single
    // line, which is not wrapped.
    for (const std::string& palette : LibraryPaletteNames()) std::printf(" %s", palette.c_str());
    std::printf("\n");
  }
  return true;
}

// One row per entry of AllMethods(), in its order. Code, name and description come from the table,
// but bits and colour count from ProbeMethod, called once for each row, so those two columns do
// not rely on numbers written down beside the name.
std::string MethodListing() {
  std::string text;
  for (const ToolMethod& m : AllMethods()) {
    const MethodResultShape shape = ProbeMethod(m.code);
    // Holds 199 characters and the terminating null. snprintf cuts a longer row to that, and its
    // newline with it, so a description has to stay well short of this.
    char line[200];
    // The code is set right in 3 columns and the name left in 17, so the name starts in column 8
    // and the bits in column 26. "caller-256", with 10 characters, is followed by 8 blanks: 7 to
    // fill the column and the one in the pattern. A name of more than 17 characters is printed
    // whole and shifts the rest of its row.
    std::snprintf(line, sizeof line, "  %3u  %-17s %u bits, %3u colours  %s\n", m.code, m.tool_name,
                  shape.bits, static_cast<unsigned>(shape.palette.size()), m.description);
    text += line;
  }
  return text;
}

// The whole listing is made before the first byte is written, so if ProbeMethod throws, no part of
// the table has been printed. fputs writes it as it is, so a percent sign in a description does no
// harm.
void PrintMethods() { std::fputs(MethodListing().c_str(), stdout); }

}  // namespace tool
