// A batch: `duviza reduce IN... -o DIR` or `--suffix S`.  Each input gets
// its own output, named after it; the plan is made and checked whole before
// any file is read, so that a batch never starts what it cannot finish
// cleanly (two inputs writing the same output, an output replacing an input
// another worker reads).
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
};

// The output of `input`: in `naming.folder` (or the input's own folder) the
// input's name without its extension, the suffix, and the extension: the
// --format name if given, else the input's own if the tool writes that
// format, else png (bmp in a build without PNG).
std::string BatchOutputName(const std::string& input, const BatchNaming& naming);

// One job per input, in the order given.  Usage errors: no input; "-"
// among them (standard input has no name to put an output beside, and
// cannot be read twice); a folder that is not one; two inputs with the same
// output; an output that is another job's input.  (An output that is its
// own input is allowed: the input is read whole before anything is written.)
std::vector<ReduceJob> PlanBatch(const std::vector<std::string>& inputs, const BatchNaming& naming);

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
