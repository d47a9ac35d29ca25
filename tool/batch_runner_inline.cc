// The batch's jobs one after another in the tool's own process, for the
// Windows build, which has no fork.  The same display and the same
// outcomes as workers give: each job's failure is caught and recorded, and
// the others still run.

#include <new>

#include "tool/batch_runner.h"
#include "tool/errors.h"
#include "formats/interrupt.h"

namespace tool {

namespace {

// Passes a job's reports to the display, as a worker's lines would.
class DisplayListener : public JobProgress {
 public:
  DisplayListener(BatchDisplay* display, size_t job) : display_(display), job_(job) {}
  void Phase(JobPhase phase) override {
    WorkerEvent event;
    event.kind = WorkerEvent::kPhase;
    event.phase = phase;
    display_->Event(job_, event);
  }
  void Percent(unsigned percent) override {
    WorkerEvent event;
    event.kind = WorkerEvent::kPercent;
    event.percent = percent;
    display_->Event(job_, event);
  }
  void Finish(bool) override {}

 private:
  BatchDisplay* display_;
  size_t job_;
};

}  // namespace

size_t MaxBatchWorkers() { return 1; }

std::vector<JobOutcome> RunBatch(const std::vector<ReduceJob>& jobs, const std::vector<std::string>&,
                                 const ReduceSettings& settings, size_t, BatchDisplay* display) {
  std::vector<JobOutcome> outcomes(jobs.size());
  for (size_t i = 0; i < jobs.size() && !formats::Interrupted(); ++i) {
    JobOutcome& outcome = outcomes[i];
    outcome.ran = true;
    display->Started(i);
    DisplayListener listener(display, i);
    try {
      outcome.stats = RunReduceJob(jobs[i], settings, &listener, true);
    } catch (const formats::ToolError& e) {
      outcome.exit_code = e.exit_code();
      outcome.messages = std::string("duviza: ") + e.what() + "\n";
    } catch (const std::bad_alloc&) {
      outcome.exit_code = formats::kExitResources;
      outcome.messages = "duviza: " + jobs[i].input + ": out of memory\n";
    }
    display->Finished(i, outcome);
  }
  return outcomes;
}

}  // namespace tool
