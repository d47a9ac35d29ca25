// Running a batch's jobs.  The library is single-threaded by design (one
// request at a time per process, process-wide state), so a batch runs in
// parallel as separate processes: each job is duviza itself, run as a
// worker on one file (`duviza reduce --worker OPTIONS -- IN OUT`), at most
// `workers` at a time, reporting over its stderr (worker_protocol.h).  A
// worker that fails, or crashes, costs only its own file.
//
// Ctrl-C: the batch starts no more workers, passes the signal on to those
// running (a terminal sends it to them too), and waits for them: each
// cancels its request and removes its temporary file.
//
// The Windows build runs the jobs one after another in its own process.
#ifndef TOOL_BATCH_RUNNER_H
#define TOOL_BATCH_RUNNER_H

#include <stddef.h>

#include <string>
#include <vector>

#include "tool/batch_display.h"
#include "tool/batch_plan.h"
#include "tool/reduce_job.h"

namespace tool {

// Runs `jobs`; `worker_options` are the options every worker takes (the
// request, background, format, levels, limits, --stats), `settings` the
// same parsed, for a build that runs jobs in its own process.  Answers one
// outcome per job, in the jobs' order.
std::vector<JobOutcome> RunBatch(const std::vector<ReduceJob>& jobs,
                                 const std::vector<std::string>& worker_options,
                                 const ReduceSettings& settings, size_t workers, BatchDisplay* display);

// The largest number of workers a batch runs at once here (1 where jobs run
// in the tool's own process).
size_t MaxBatchWorkers();

}  // namespace tool

#endif  // TOOL_BATCH_RUNNER_H
