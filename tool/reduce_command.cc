// duviza reduce IN OUT: one request of the library on one picture.

#include <cstdio>

#include "tool/commands.h"
#include "tool/errors.h"
#include "tool/file_io.h"
#include "tool/interrupt.h"
#include "tool/library.h"
#include "tool/methods.h"
#include "tool/options.h"
#include "tool/palette_files.h"
#include "tool/picture_files.h"
#include "tool/progress_bar.h"
#include "tool/reduction_plan.h"
#include "tool/stats.h"

namespace tool {

int RunReduce(int argc, char** argv, int first) {
  const ParsedOptions options(argc, argv, first,
                              {{"method", 'm', true},
                               {"palette", 'p', true},
                               {"bits", 0, true},
                               {"precision", 0, true},
                               {"background", 0, true},
                               {"stats", 0, false},
                               {"quiet", 'q', false},
                               {"list-methods", 0, false},
                               {"help", 'h', false}});
  if (options.Has("help")) return PrintHelp("reduce") ? kExitOk : kExitUsage;
  if (options.Has("list-methods")) {
    PrintMethods();
    return kExitOk;
  }
  if (options.operands().size() != 2)
    throw UsageError("reduce takes an input and an output file: duviza reduce IN OUT --method NAME");
  const std::string input = options.operands()[0];
  const std::string output = options.operands()[1];

  // Everything that can be refused without reading a pixel is refused first.
  const PictureFormat format = OutputFormatOf(output);
  const Reduction reduction = PlanReduction(options);
  const Rgb background = ParseColor("background", options.Value("background", "white"));

  const TruePicture picture = ReadPicture(input, background);
  OutputFile file(output);

  ProgressBar bar(ProgressBarWanted(options.Has("quiet")), "reducing " + BaseName(input),
                  picture.height());
  ProgressState progress = MakeProgressState(&bar);
  ByteBuffer result_bytes;
  const uint16_t status = Reduce(picture, reduction, ReportProgress, &progress, &result_bytes);
  const bool cancelled = status == 1 || Interrupted();
  bar.Finish(status == 0 && !cancelled);
  if (cancelled) throw CancelledError();
  if (status != 0) throw ToolError(ExitCodeOfStatus(status), input + ": " + StatusMessage(status));

  const IndexedPicture result(std::move(result_bytes), "the library's result");
  WriteIndexed(&file, result, format);
  if (Interrupted()) throw CancelledError();
  file.Commit();
  if (options.Has("stats")) std::printf("%s\n", FormatStats(CompareResult(picture, result)).c_str());
  return kExitOk;
}

}  // namespace tool
