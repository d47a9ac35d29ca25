// A batch: `duviza reduce IN... -o DIR`, `--suffix S` or `--ext EXT`.  Each
// input gets its own output, named after it; the plan is made and checked
// whole before any file is read, so that a batch never starts what it
// cannot finish cleanly (two inputs writing the same output, an output
// replacing an input another worker reads, a file replaced without
// --force).
#ifndef TOOL_BATCH_PLAN_H
#define TOOL_BATCH_PLAN_H

#include <string>
#include <vector>

#include "tool/reduce_job.h"

namespace tool {

struct BatchNaming {
  std::string folder;     // -o DIR; "" for beside each input
  std::string suffix;     // --suffix, put between the name and its extension
  std::string extension;  // --format's name; "" for the input's own
  // --ext, as pngquant's: what replaces the input's extension, dot and all
  // ("-fs8.png", ".png"; "png" is taken as ".png"); "" for none.
  std::string ext = "";
};

// The output of `input`: in `naming.folder` (or the input's own folder) the
// input's name without its extension, the suffix, and the extension: --ext
// if given, else the --format name if given, else the input's own if the
// tool writes that format, else png (bmp in a build without PNG).
std::string BatchOutputName(const std::string& input, const BatchNaming& naming);

// One job per input, in the order given.  Usage errors: no input; "-"
// among them (standard input has no name to put an output beside, and
// cannot be read twice); a folder that exists and is not one (a missing
// one is fine: the batch creates it once every check has passed); two
// inputs with the same output; an output that is another job's input (every
// such clash named in the one error).
// (An output that is its own input is planned: CheckOutputsFree asks for
// --force.)
std::vector<ReduceJob> PlanBatch(const std::vector<std::string>& inputs, const BatchNaming& naming);

// True when `a` and `b` name one file: the same path once made absolute,
// normal and with its links resolved, or (both existing) the same file.
bool SameFile(const std::string& a, const std::string& b);

// The check made before anything is read, for one job or a batch: unless
// `force`, an output error (kExitOutput) naming the outputs that exist
// already (a file, a link, anything in the way) or that are their own
// input.  Standard output is never in the way.
//
// And, --force or not, an output error for an output whose folder does not
// exist (other than `made_folder`, a batch's -o DIR that is made once the
// checks have passed), so that it is found before the input is read.  Every
// output in the way is named in the one error, the first as its subject.
void CheckOutputsFree(const std::vector<ReduceJob>& jobs, bool force, const std::string& made_folder = "");

// The same for one output of a command that reads no picture it could be
// (palette, sheet): an output error unless `force` or nothing is there.
void CheckOutputFree(const std::string& output, bool force);

// How a batch ended, file by file.
struct JobOutcome {
  bool ran = false;       // false: never started (a cancel came first)
  int exit_code = 0;      // the worker's, kExitOk on success
  std::string messages;   // what the worker said besides its reports
  std::string stats;      // its --stats line
};

// The exit code of a batch: cancelled when interrupted; else that of the
// first job, in input order, that failed; else success.  Input order, not
// the order of finishing, so that the code does not depend on -j.
int BatchExitCode(const std::vector<JobOutcome>& outcomes, bool interrupted);

}  // namespace tool

#endif  // TOOL_BATCH_PLAN_H
