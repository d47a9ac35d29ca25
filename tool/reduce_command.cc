// duviza reduce: one picture (IN OUT or IN -o OUT, either of them "-" for a
// standard stream; "-" alone for standard input to standard output), or a
// batch (IN... -o DIR, --suffix S or --ext EXT, -j N workers at once, one
// per core by default).  pngquant's shapes too: a bare count before the
// inputs, and one input or three and more with no output named, each
// written beside itself as IN-fs8.png (two operands stay IN OUT).
//
// No file is replaced without --force: every output is looked at before
// anything is read, so that a glob that happens to expand to two pictures
// (`duviza reduce *.png`) can never overwrite the second with the first.

#include <cstdio>
#include <cstdlib>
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
#include "formats/png_io.h"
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
                                      "no-orient",  "threads", "speed", "floyd", "posterize",
                                      "strip",      "no-strip", "palette-choice"};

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
    {"lossy", 0, true},     {"no-orient", 0, false},   {"threads", 0, true},
    // pngquant's own spellings and knobs, so that its command lines run.
    {"speed", 's', true},   {"floyd", 0, true, nullptr, nullptr, true}, {"posterize", 0, true},
    {"verbose", 'v', false, "stats"},
    {"strip", 0, false},    {"no-strip", 0, false},
    {"palette-choice", 0, true}};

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
  return formats::LowerExtension(output).empty() && !std::filesystem::exists(std::filesystem::path(output), ec);
}

int RunOne(const ParsedOptions& options, const ReduceJob& job) {
  // Before anything is read, the palette file included.
  CheckOutputsFree({job}, options.Has("force"));
  const ReduceSettings settings = ParseReduceSettings(options);
  if (options.Has("worker")) {
    WorkerReport report;
    const std::string stats = RunReduceJob(job, settings, &report, true);
    if (!stats.empty()) report.Stats(stats);
    return formats::kExitOk;
  }
  ProgressBar bar(ProgressBarWanted(options.Has("quiet")), job.input == "-" ? "-" : formats::BaseName(job.input));
  const std::string stats = RunReduceJob(job, settings, &bar, bar.visible());
  // A picture on standard output leaves no room there for the stats.
  if (!stats.empty()) std::fprintf(job.output == "-" ? stderr : stdout, "%s\n", stats.c_str());
  return formats::kExitOk;
}

// `ending`: pngquant's --ext for a batch with no output named, else "".
int RunMany(const ParsedOptions& options, const std::string& ending) {
  if (options.Has("worker")) throw formats::UsageError("--worker takes one input and one output");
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
  const BatchNaming naming{options.Value("output"), options.Value("suffix"), format,
                           ending.empty() ? options.Value("ext") : ending};
  if (options.Has("ext") && naming.ext == ".")
    throw formats::UsageError("--ext takes what replaces each input's extension, e.g. -fs8.png or .png");
  const std::vector<ReduceJob> jobs = PlanBatch(options.operands(), naming);
  // Before anything is read, the palette file included.
  CheckOutputsFree(jobs, options.Has("force"), naming.folder);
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
    if (ec) throw formats::OutputError(naming.folder, "the output folder cannot be created: " + ec.message());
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
  const bool interrupted = formats::Interrupted();
  display.End(outcomes, interrupted);
  return BatchExitCode(outcomes, interrupted);
}

// pngquant's bare count before the inputs (`duviza reduce 64 photo.png`):
// a whole number that is no file there.
bool IsBareCount(const std::string& operand) {
  if (operand.empty() || operand.size() > 3) return false;
  for (char ch : operand)
    if (ch < '0' || ch > '9') return false;
  std::error_code ec;
  return !std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::path(operand), ec));
}

// pngquant's names for outputs it is not told: IN-fs8.png beside IN for a
// diffused result, IN-or8.png otherwise (the extension --format's when
// given).
std::string PngquantEnding(const ParsedOptions& options) {
  bool diffused = !options.Has("method");
  if (options.Has("dither")) diffused = diffused && options.Value("dither") != "none";
  else if (options.Has("palette")) diffused = diffused && options.Has("floyd");
  // --floyd=0 is no diffusion (a value that is no number is refused later).
  if (options.Has("floyd") && !options.Value("floyd").empty())
    diffused = diffused && std::strtod(options.Value("floyd").c_str(), nullptr) > 0;
  const std::string extension = options.Has("format") ? CheckFormatName(options.Value("format"))
                                : formats::PngSupported() ? "png" : "bmp";
  return std::string(diffused ? "-fs8." : "-or8.") + extension;
}

}  // namespace

int RunReduce(int argc, char** argv, int first) {
  ParsedOptions options(argc, argv, first, kReduceRules);
  if (options.Has("help")) return PrintHelp("reduce") ? formats::kExitOk : formats::kExitUsage;
  if (options.Has("list-methods")) {
    PrintMethods();
    return formats::kExitOk;
  }
  if (options.Has("output") && (options.Has("ext") || options.Has("suffix")))
    throw formats::UsageError(std::string("-o names the output, and --") + (options.Has("ext") ? "ext" : "suffix") +
                              " names outputs beside the inputs: give one of them (as pngquant)");
  if (options.operands().size() >= 2 && IsBareCount(options.operands()[0])) options.OperandAsOption(0, "colors");
  const std::vector<std::string>& operands = options.operands();
  const bool one_output_file = options.Has("output") && operands.size() == 1 && !NamesFolder(options.Value("output"));
  if (one_output_file) return RunOne(options, ReduceJob{operands[0], options.Value("output")});
  if (options.Has("output") || options.Has("suffix") || options.Has("ext")) return RunMany(options, "");
  // No output named: standard input to standard output; one input, or three
  // and more, beside themselves under pngquant's names.  Two stay IN OUT, so
  // that a glob of two never writes beside both.
  if (operands.size() == 1 && operands[0] == "-") return RunOne(options, ReduceJob{"-", "-"});
  if (operands.size() == 1 || operands.size() >= 3) {
    const std::string ending = PngquantEnding(options);
    if (operands.size() == 1)
      return RunOne(options, ReduceJob{operands[0], BatchOutputName(operands[0], BatchNaming{"", "", "", ending})});
    return RunMany(options, ending);
  }
  if (operands.size() != 2)
    throw formats::UsageError("reduce takes a picture: duviza reduce IN [OUT], or IN... -o DIR, --ext EXT or "
                              "--suffix S; nothing was given, and nothing was written");
  return RunOne(options, ReduceJob{operands[0], operands[1]});
}

}  // namespace tool
