// duviza sheet IN... -o OUT: every method on every input, side by side with
// the original, labelled.

#include <cstdio>

#include "tool/batch_plan.h"
#include "tool/commands.h"
#include "tool/contact_sheet.h"
#include "tool/errors.h"
#include "formats/file_io.h"
#include "formats/interrupt.h"
#include "tool/library.h"
#include "tool/methods.h"
#include "tool/options.h"
#include "formats/palette_files.h"
#include "formats/picture_files.h"
#include "tool/progress_bar.h"
#include "tool/reduction_plan.h"
#include "tool/stats.h"

namespace tool {

namespace {

// One cell: the picture reduced by `reduction`, or the status if the
// library refused (a sheet of many methods is still worth having when one
// of them cannot serve a picture).
SheetCell ReducedCell(const formats::TruePicture& picture, const std::string& input, const Reduction& reduction,
                      const std::string& label, bool quiet) {
  ProgressBar bar(ProgressBarWanted(quiet), formats::BaseName(input) + " " + label, picture.height());
  bar.Phase(JobPhase::kReducing);
  ProgressState progress = MakeProgressState(&bar, bar.visible());
  formats::ByteBuffer bytes;
  std::vector<uint8_t> alphas;
  const uint16_t status = Reduce(picture, reduction, ReportProgress, &progress, &bytes, &alphas);
  const bool cancelled = status == 1 || formats::Interrupted();
  bar.Finish(status == 0 && !cancelled);
  if (cancelled) throw CancelledError();
  SheetCell cell;
  cell.label.push_back(label);
  if (status != 0) {
    char code[16];
    std::snprintf(code, sizeof code, "error %04X", status);
    cell.label.push_back(code);
    return cell;
  }
  formats::IndexedPicture result(std::move(bytes), "the library's result");
  result.SetAlphas(std::move(alphas));
  char error[48];
  std::snprintf(error, sizeof error, "mean error %.1f", CompareResult(picture, result).mean_error);
  cell.label.push_back(error);
  cell.picture = ToTrue(result);
  OverCheckerboard(&cell.picture);
  return cell;
}

}  // namespace

int RunSheet(int argc, char** argv, int first) {
  const ParsedOptions options(argc, argv, first,
                              {{"output", 'o', true},
                               {"palette", 'p', true},
                               {"background", 0, true},
                               {"quiet", 'q', false},
                               {"force", 'f', false},
                               {"help", 'h', false}});
  if (options.Has("help")) return PrintHelp("sheet") ? formats::kExitOk : formats::kExitUsage;
  if (options.operands().empty() || !options.Has("output"))
    throw formats::UsageError("sheet takes pictures and an output: duviza sheet IN... -o OUT");
  const std::string output = options.Value("output");
  CheckOutputFree(output, options.Has("force"));
  const formats::PictureFormat format = formats::OutputFormatOf(output);
  if (format == formats::PictureFormat::kGif)
    throw formats::UsageError(output + ": a contact sheet is true colour, and a GIF holds at most 256 colours; "
                              "name a .bmp or .png output");
  const formats::Rgb background = ParseColor("background", options.Value("background", "white"));
  const bool quiet = options.Has("quiet");
  Reduction caller;
  std::string palette_name;
  if (options.Has("palette")) {
    caller.kind = Reduction::kCaller256;
    caller.palette = formats::ReadPaletteFile(options.Value("palette"));
    palette_name = formats::BaseName(options.Value("palette"));
    if (caller.palette.size() > 256)
      throw formats::UsageError(options.Value("palette") + ": " + std::to_string(caller.palette.size()) +
                       " colours; " + CallerPaletteMethodName() + " takes at most 256");
  }

  std::vector<SheetRow> rows;
  for (const std::string& input : options.operands()) {
    // Without --background a picture keeps its alpha, and its row shows it
    // reduced to palettes chosen with alpha, over a checkerboard.
    formats::ReadOptions read;
    read.background = background;
    read.keep_alpha = !options.Has("background");
    formats::TruePicture picture = std::move(formats::ReadPictureFile(input, read).picture);
    SheetRow row;
    SheetCell original;
    original.label = {"original",
                      formats::BaseName(input) + " " + std::to_string(picture.width()) + "x" +
                          std::to_string(picture.height())};
    for (const ToolMethod& method : AllMethods()) {
      if (picture.has_alpha()) break;  // the methods' palettes hold no alpha
      Reduction reduction;
      std::string label = method.tool_name;
      if (method.caller_palette) {
        if (!options.Has("palette")) continue;
        reduction = caller;
        label += " " + palette_name;
      }
      reduction.method = method.code;
      row.push_back(ReducedCell(picture, input, reduction, label, quiet));
    }
    // Palettes chosen for the picture, beside the library's fixed ones.
    const std::vector<uint16_t> counts =
        picture.has_alpha() ? std::vector<uint16_t>{64, 16} : std::vector<uint16_t>{256, 16};
    for (uint16_t colours : counts) {
      Reduction chosen;
      chosen.kind = Reduction::kChosenPalette;
      chosen.colours = colours;
      chosen.bits = 0;
      chosen.dither = true;
      row.push_back(ReducedCell(picture, input, chosen, "--colors " + std::to_string(colours), quiet));
    }
    OverCheckerboard(&picture);
    original.picture = std::move(picture);
    row.insert(row.begin(), std::move(original));
    rows.push_back(std::move(row));
  }
  // A sheet that no reader would take back (or that a BMP cannot hold) is
  // refused before it is laid out: a 1048576 x 1 picture would otherwise
  // make a sheet of gigabytes.
  uint64_t width = 0, height = 0;
  SheetSize(rows, &width, &height);
  formats::CheckOutputSize(output, width, height, formats::ReadOptions());
  const formats::TruePicture sheet = LayOutSheet(rows);
  if (formats::Interrupted()) throw CancelledError();
  formats::OutputFile file(output);
  formats::WriteTrue(&file, sheet, format);
  file.Commit();
  return formats::kExitOk;
}

}  // namespace tool
