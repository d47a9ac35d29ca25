// duviza reduce: one picture (IN OUT or IN -o OUT, either of them "-" for a
// standard stream), or a batch (IN... -o DIR, --suffix S or --ext EXT, -j N
// workers at once, one per core by default).
//
// No file is replaced without --force: every output is looked at before
// anything is read, so that a glob that happens to expand to two pictures
// (`duviza reduce *.png`) can never overwrite the second with the first.

#include <cstdio>
#include <filesystem>
#include <thread>

#include "tool/processors.h"
#include "tool/batch_display.h"
#include "tool/batch_plan.h"
#include "tool/batch_runner.h"
#include "tool/commands.h"
#include "tool/errors.h"
#include "formats/interrupt.h"
#include "tool/options.h"
#include "formats/picture_files.h"
#include "tool/progress_bar.h"
#include "tool/reduce_job.h"
#include "tool/worker_protocol.h"

namespace tool {

namespace {

// The options a batch hands every worker as it was given them.
const char* const kWorkerOptions[] = {"method",     "palette",    "colors",         "dither",
                                      "bits",       "precision",  "background",     "format",
                                      "png-level",  "max-pixels", "stats",          "force",
                                      "quality",    "skip-if-larger", "frame",          "frame-palettes", "lossy",
                                      "no-orient",  "threads"};

const std::vector<OptionRule> kReduceRules = {
    {"method", 'm', true},  {"palette", 'p', true},    {"bits", 0, true},
    {"precision", 0, true}, {"background", 0, true},   {"stats", 0, false},
    {"quiet", 'q', false},  {"list-methods", 0, false}, {"help", 'h', false},
    {"output", 'o', true},  {"suffix", 0, true},       {"jobs", 'j', true},
    {"format", 0, true},    {"png-level", 0, true},    {"max-pixels", 0, true},
    {"worker", 0, false},   {"colors", 0, true},       {"dither", 0, true},
    {"force", 'f', false},  {"ext", 0, true},          {"skip-if-larger", 0, false},
    {"quality", 0, true},   {"colours", 0, true, "colors"},
    {"nofs", 0, false, "dither", "none"}, {"frame", 0, true}, {"frame-palettes", 0, false},
    {"lossy", 0, true},     {"no-orient", 0, false},   {"threads", 0, true}};

bool TakesValue(const std::string& name) {
  for (const OptionRule& rule : kReduceRules)
    if (name == rule.name) return rule.takes_value;
  return false;
}

// True when -o names a folder: one that exists, a name ending in a
// separator, or a name with no extension that does not exist yet (a
// picture's name would have one); such a folder is created when missing.
bool NamesFolder(const std::string& output) {
  if (output == "-") return false;
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::path(output), ec)) return true;
  const char last = output.empty() ? '\0' : output.back();
  if (last == '/' || last == '\\') return true;
  return LowerExtension(output).empty() && !std::filesystem::exists(std::filesystem::path(output), ec);
}

int RunOne(const ParsedOptions& options, const ReduceJob& job) {
  // Before anything is read, the palette file included.
  CheckOutputsFree({job}, options.Has("force"));
  const ReduceSettings settings = ParseReduceSettings(options);
  if (options.Has("worker")) {
    WorkerReport report;
    const std::string stats = RunReduceJob(job, settings, &report, true);
    if (!stats.empty()) report.Stats(stats);
    return kExitOk;
  }
  ProgressBar bar(ProgressBarWanted(options.Has("quiet")), job.input == "-" ? "-" : BaseName(job.input));
  const std::string stats = RunReduceJob(job, settings, &bar, bar.visible());
  // A picture on standard output leaves no room there for the stats.
  if (!stats.empty()) std::fprintf(job.output == "-" ? stderr : stdout, "%s\n", stats.c_str());
  return kExitOk;
}

int RunMany(const ParsedOptions& options) {
  if (options.Has("worker")) throw UsageError("--worker takes one input and one output");
  // One worker per core unless -j says otherwise: a batch's files are
  // independent, and each worker is a process of its own.
  const size_t cores = tool::UsableProcessors();
  size_t workers = cores;
  if (options.Has("jobs")) {
    const long asked = ParseNumber("jobs", options.Value("jobs"), 0, 256);
    workers = asked > 0 ? static_cast<size_t>(asked) : cores;
  }
  const size_t most = MaxBatchWorkers();
  if (workers > most) {
    // Said only when asked for: the default is as many as the build can run.
    if (options.Has("jobs"))
      std::fprintf(stderr, "duviza: -j %zu: this build runs %zu file at a time\n", workers, most);
    workers = most;
  }
  const std::string format = options.Has("format") ? CheckFormatName(options.Value("format")) : "";
  const BatchNaming naming{options.Value("output"), options.Value("suffix"), format, options.Value("ext")};
  if (options.Has("ext") && naming.ext == ".")
    throw UsageError("--ext takes what replaces each input's extension, e.g. -fs8.png or .png");
  const std::vector<ReduceJob> jobs = PlanBatch(options.operands(), naming);
  // Before anything is read, the palette file included.
  CheckOutputsFree(jobs, options.Has("force"));
  ReduceSettings settings = ParseReduceSettings(options);
  // Files at once share the processors: without --threads each takes its
  // share of them (at least one thread), so files times threads is about
  // the processors; an explicit --threads N gives each file N.
  std::string threads_option;
  if (!options.Has("threads")) {
    const size_t share = static_cast<size_t>(ProcessorThreads()) / workers;
    settings.reduction.threads = share > 1 ? static_cast<int>(share) : 1;
    threads_option = "--threads=" + std::to_string(settings.reduction.threads);
  }
  if (!naming.folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(naming.folder), ec);
    if (ec) throw OutputError(naming.folder, "the output folder cannot be created: " + ec.message());
  }

  std::vector<std::string> worker_options;
  for (const char* name : kWorkerOptions) {
    if (!options.Has(name)) continue;
    worker_options.push_back(std::string("--") + name);
    if (TakesValue(name)) worker_options.back() += "=" + options.Value(name);
  }
  if (!threads_option.empty()) worker_options.push_back(threads_option);
  const bool quiet = options.Has("quiet");
  BatchDisplay display(jobs, ProgressBarWanted(quiet), quiet);
  const std::vector<JobOutcome> outcomes = RunBatch(jobs, worker_options, settings, workers, &display);
  const bool interrupted = Interrupted();
  display.End(outcomes, interrupted);
  return BatchExitCode(outcomes, interrupted);
}

}  // namespace

int RunReduce(int argc, char** argv, int first) {
  const ParsedOptions options(argc, argv, first, kReduceRules);
  if (options.Has("help")) return PrintHelp("reduce") ? kExitOk : kExitUsage;
  if (options.Has("list-methods")) {
    PrintMethods();
    return kExitOk;
  }
  const std::vector<std::string>& operands = options.operands();
  const bool one_output_file = options.Has("output") && !options.Has("suffix") && !options.Has("ext") &&
                               operands.size() == 1 && !NamesFolder(options.Value("output"));
  if (one_output_file) return RunOne(options, ReduceJob{operands[0], options.Value("output")});
  if (options.Has("output") || options.Has("suffix") || options.Has("ext")) return RunMany(options);
  if (operands.size() != 2)
    throw UsageError("reduce takes an input and an output (duviza reduce IN OUT, or IN -o OUT), or "
                     "inputs and where their outputs go (-o DIR, --ext EXT or --suffix S); " +
                     std::to_string(operands.size()) + (operands.size() == 1 ? " file was" : " files were") +
                     " given, and nothing was written");
  return RunOne(options, ReduceJob{operands[0], operands[1]});
}

}  // namespace tool
