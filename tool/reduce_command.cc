// duviza reduce: one picture (IN OUT, either of them "-" for a standard
// stream), or a batch (IN... -o DIR or --suffix S, -j N workers at once).

#include <cstdio>
#include <thread>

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
const char* const kWorkerOptions[] = {"method",     "palette",    "colors",     "dither",
                                      "bits",       "precision",  "background", "format",
                                      "png-level",  "max-pixels", "stats"};

const std::vector<OptionRule> kReduceRules = {
    {"method", 'm', true},  {"palette", 'p', true},    {"bits", 0, true},
    {"precision", 0, true}, {"background", 0, true},   {"stats", 0, false},
    {"quiet", 'q', false},  {"list-methods", 0, false}, {"help", 'h', false},
    {"output", 'o', true},  {"suffix", 0, true},       {"jobs", 'j', true},
    {"format", 0, true},    {"png-level", 0, true},    {"max-pixels", 0, true},
    {"worker", 0, false},   {"colors", 0, true},       {"dither", 0, true}};

bool TakesValue(const std::string& name) {
  for (const OptionRule& rule : kReduceRules)
    if (name == rule.name) return rule.takes_value;
  return false;
}

int RunOne(const ParsedOptions& options) {
  if (options.operands().size() != 2)
    throw UsageError("reduce takes an input and an output file (duviza reduce IN OUT --method NAME), "
                     "or inputs and -o DIR or --suffix S");
  const ReduceSettings settings = ParseReduceSettings(options);
  const ReduceJob job{options.operands()[0], options.operands()[1]};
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
  size_t workers = 1;
  if (options.Has("jobs")) {
    const long asked = ParseNumber("jobs", options.Value("jobs"), 0, 256);
    workers = asked > 0 ? static_cast<size_t>(asked) : std::max(1u, std::thread::hardware_concurrency());
  }
  const size_t most = MaxBatchWorkers();
  if (workers > most) {
    std::fprintf(stderr, "duviza: -j %zu: this build runs %zu file at a time\n", workers, most);
    workers = most;
  }
  const ReduceSettings settings = ParseReduceSettings(options);
  const BatchNaming naming{options.Value("output"), options.Value("suffix"), settings.format};
  const std::vector<ReduceJob> jobs = PlanBatch(options.operands(), naming);

  std::vector<std::string> worker_options;
  for (const char* name : kWorkerOptions) {
    if (!options.Has(name)) continue;
    worker_options.push_back(std::string("--") + name);
    if (TakesValue(name)) worker_options.back() += "=" + options.Value(name);
  }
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
  if (options.Has("output") || options.Has("suffix")) return RunMany(options);
  if (options.Has("jobs") && options.operands().size() != 2)
    throw UsageError("-j runs the files of a batch: give -o DIR or --suffix S");
  return RunOne(options);
}

}  // namespace tool
