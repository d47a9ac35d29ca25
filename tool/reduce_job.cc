#include "tool/reduce_job.h"

#include <cstdio>

#include "tool/errors.h"
#include "tool/interrupt.h"
#include "tool/job_files.h"
#include "tool/reduction_plan.h"
#include "tool/stats.h"

namespace tool {

std::string CheckFormatName(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  bool plain = !lower.empty();
  for (char c : lower) plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
  if (!plain) throw UsageError("--format takes a format's name (bmp, png), not \"" + name + "\"");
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

ReduceSettings ParseReduceSettings(const ParsedOptions& options) {
  ReduceSettings settings;
  if (options.Has("format")) settings.format = CheckFormatName(options.Value("format"));
  if (options.Has("png-level"))
    settings.png_level = static_cast<int>(ParseNumber("png-level", options.Value("png-level"), 0, 9));
  if (options.Has("max-pixels"))
    settings.max_pixels = ParseCount("max-pixels", options.Value("max-pixels"), 1, kMaxPixels);
  settings.stats = options.Has("stats");
  settings.reduction = PlanReduction(options);
  settings.background = ParseColor("background", options.Value("background", "white"));
  return settings;
}

std::string RunReduceJob(const ReduceJob& job, const ReduceSettings& settings, JobProgress* progress,
                         bool bar_drawn) {
  // Everything that can be refused without reading a pixel is refused first.
  const PictureFormat format = JobOutputFormat(job.output, settings.format);
  if (progress != nullptr) progress->Phase(JobPhase::kReading);
  const TruePicture picture = ReadJobPicture(job.input, settings.background, settings.max_pixels);
  if (Interrupted()) throw CancelledError();
  JobOutput output(job.output, format, settings.png_level);

  if (progress != nullptr) {
    progress->SetRows(picture.height());
    progress->Phase(JobPhase::kReducing);
  }
  ProgressState state = MakeProgressState(progress, bar_drawn);
  ByteBuffer result_bytes;
  const uint16_t status = Reduce(picture, settings.reduction, ReportProgress, &state, &result_bytes);
  const bool cancelled = status == 1 || Interrupted();
  if (cancelled) {
    if (progress != nullptr) progress->Finish(false);
    throw CancelledError();
  }
  const std::string input_name = job.input == "-" ? "standard input" : job.input;
  if (status != 0) throw ToolError(ExitCodeOfStatus(status), input_name + ": " + StatusMessage(status));

  if (progress != nullptr) progress->Phase(JobPhase::kWriting);
  const IndexedPicture result(std::move(result_bytes), "the library's result");
  output.Write(result);
  if (Interrupted()) {
    if (progress != nullptr) progress->Finish(false);
    throw CancelledError();
  }
  output.Commit();
  if (progress != nullptr) progress->Finish(true);
  return settings.stats ? FormatStats(CompareResult(picture, result)) : "";
}

}  // namespace tool
