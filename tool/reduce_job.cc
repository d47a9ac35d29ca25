#include "tool/reduce_job.h"

#include <cstdio>
#include <vector>

#include "include/zadir32e.h"
#include "tool/errors.h"
#include "formats/interrupt.h"
#include "tool/job_files.h"
#include "tool/methods.h"
#include "tool/reduction_plan.h"
#include "tool/stats.h"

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

namespace {

// What a user can do about a limit of the engine: the built-in methods count
// their rows and columns in 32 bits and serve any picture the tool reads.
std::string LimitHint(uint16_t status) {
  if (status != RDE_WIDTH_LIMIT && status != RDE_HEIGHT_LIMIT) return "";
  std::vector<std::string> names;
  for (const ToolMethod& method : AllMethods())
    if (method.code < RDM_ENGINE_256) names.push_back(method.tool_name);
  if (names.empty()) return "";
  std::string list;
  for (size_t i = 0; i < names.size(); ++i)
    list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return std::string(" The engine-backed methods (standard, preset and palette ones) map at most ") +
         (status == RDE_WIDTH_LIMIT ? "16384 pixels a row" : "65534 rows") + "; the built-in methods " + list +
         " have no such limit (--method " + names.back() + ").";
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
  const TruePicture picture = std::move(ReadPictureFile(job.input, read).picture);
  if (Interrupted()) throw CancelledError();
  JobOutput output(job.output, format);

  if (progress != nullptr) {
    progress->SetRows(picture.height());
    progress->Phase(JobPhase::kReducing);
  }
  ByteBuffer result_bytes;
  const uint16_t status = Reduce(picture, settings.reduction, ReportProgress, &state, &result_bytes);
  if (status == RDE_CANCELED || Interrupted()) throw CancelledError();
  const std::string input_name = job.input == "-" ? "standard input" : job.input;
  if (status != 0)
    throw ToolError(ExitCodeOfStatus(status), input_name + ": " + StatusMessage(status) + LimitHint(status));

  if (progress != nullptr) progress->Phase(JobPhase::kWriting);
  const IndexedPicture result(std::move(result_bytes), "the library's result");
  PhaseRows writing(&state, JobPhase::kWriting);
  WriteOptions write;
  write.png.png_level = settings.png_level;
  write.progress = RowProgressOf(&writing);
  output.Write(result, write);
  if (Interrupted()) throw CancelledError();
  output.Commit();
  if (progress != nullptr) progress->Finish(true);
  return settings.stats ? FormatStats(CompareResult(picture, result)) : "";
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
