// What a batch and a single job show: the batch's running lines, its
// summary, and the progress bar's line in each phase.

#include <gtest/gtest.h>

#include "tool/batch_display.h"
#include "tool/errors.h"

namespace cli_test {
namespace {

using tool::JobPhase;

// Lines is handed plain counts and a list, so the display is checked without running a batch. The
// 5 running in the header is the length of the list, as the counts set here hold just total, done
// and failed.
TEST(BatchDisplay, RunningLines) {
  tool::BatchCounts counts;
  counts.total = 64;
  counts.done = 12;
  counts.failed = 1;
  // One name is longer than the rest, so the others must be padded to its 15 characters for the
  // phases to line up. The bar has 20 cells and drops fractions: 42 percent is 8.4 cells, drawn as
  // 8, and 75 percent is 15.
  const std::vector<tool::RunningFile> running = {
      {"a.png", JobPhase::kReading, 0},
      {"longer-name.png", JobPhase::kReducing, 42},
      {"b.png", JobPhase::kWriting, 100},
      {"c.png", JobPhase::kReducing, 100},
      {"d.png", JobPhase::kReading, 75},
  };
  const std::vector<std::string> expected = {
      "duviza: 12 of 64 done, 1 failed, 5 running  3.4 s",
      "  a.png            reading  [--------------------]   0%",
      "  longer-name.png  reducing [########------------]  42%",
      "  b.png            writing  [####################] 100%",
      "  c.png            reducing [####################] 100%",
      "  d.png            reading  [###############-----]  75%",
  };
  EXPECT_EQ(tool::BatchDisplay::Lines(counts, running, 3.41), expected);
  // With nothing running the header stands alone, keeps its counts, and prints a zero time with
  // one decimal.
  EXPECT_EQ(tool::BatchDisplay::Lines(counts, {}, 0),
            std::vector<std::string>{"duviza: 12 of 64 done, 1 failed, 0 running  0.0 s"});
}

// A file's outcome: whether it ran, its exit code, no messages, no stats.
using Outcome = tool::JobOutcome;

// outcomes[i] belongs to the i-th job, whose input path is the name the summary prints in
// brackets.
struct SummaryCase {
  const char* name;
  std::vector<tool::JobOutcome> outcomes;
  bool interrupted;
  const char* summary;
};

// The exit code decides the group: kExitLarger and kExitQualityTooLow count as not written as
// asked, kExitInput and kExitEngine as failed, kExitCancelled as stopped. A false first field
// means the file was not started, whatever its code. Failed files are named; stopped and unstarted
// ones are just counted.
const SummaryCase kSummaries[] = {
    {"one file", {Outcome{true, 0, "", ""}}, false, "duviza: 1 of 1 file reduced"},
    {"all of three", {Outcome{true, 0, "", ""}, Outcome{true, 0, "", ""}, Outcome{true, 0, "", ""}}, false,
     "duviza: 3 of 3 files reduced"},
    {"two failed",
     {Outcome{true, formats::kExitInput, "", ""}, Outcome{true, 0, "", ""}, Outcome{true, formats::kExitEngine, "", ""}}, false,
     "duviza: 1 of 3 files reduced, 2 failed (in/a.bmp, in/c.bmp)"},
    {"not written as --skip-if-larger and --quality asked",
     {Outcome{true, formats::kExitLarger, "", ""}, Outcome{true, 0, "", ""}, Outcome{true, formats::kExitQualityTooLow, "", ""}},
     false, "duviza: 1 of 3 files reduced, 2 not written as asked (in/a.bmp, in/c.bmp)"},
    {"not written and failed",
     {Outcome{true, formats::kExitLarger, "", ""}, Outcome{true, formats::kExitInput, "", ""}}, false,
     "duviza: 0 of 2 files reduced, 1 not written as asked (in/a.bmp), 1 failed (in/b.bmp)"},
    {"cancelled",
     {Outcome{true, 0, "", ""}, Outcome{true, formats::kExitCancelled, "", ""}, Outcome{false, 0, "", ""}}, true,
     "duviza: cancelled: 1 of 3 files reduced, 1 stopped, 1 not started"},
    {"cancelled after a failure",
     {Outcome{true, formats::kExitInput, "", ""}, Outcome{true, formats::kExitCancelled, "", ""}, Outcome{false, 0, "", ""}}, true,
     "duviza: cancelled: 0 of 3 files reduced, 1 failed (in/a.bmp), 1 stopped, 1 not started"},
};

TEST(BatchDisplay, Summary) {
  const std::vector<tool::ReduceJob> jobs = {{"in/a.bmp", "out/a.bmp"}, {"in/b.bmp", "out/b.bmp"},
                                             {"in/c.bmp", "out/c.bmp"}};
  for (const SummaryCase& c : kSummaries) {
    SCOPED_TRACE(c.name);
    // The jobs are cut to the row's number of outcomes so that both lists pair up and the total is
    // right. A row may therefore have at most three outcomes unless more jobs are added above.
    const std::vector<tool::ReduceJob> these(jobs.begin(), jobs.begin() + static_cast<long>(c.outcomes.size()));
    EXPECT_EQ(tool::BatchDisplay::Summary(these, c.outcomes, c.interrupted), c.summary);
  }
}

struct BarCase {
  const char* name;
  JobPhase phase;
  unsigned percent;
  uint32_t rows;  // what the percentage stands for; 0 while unknown
  // Appended to the line as it stands, so it brings its own two leading spaces.
  const char* note;
  const char* line;
};

// This bar has 30 cells and rounds down too: 33 percent is 9.9 cells, drawn as 9, and 7 percent is
// 2.1, drawn as 2. The row count is worked out from the percentage, 33 percent of 300 giving
// 99/300, and is left out when rows is 0.
const BarCase kBars[] = {
    {"reading, no rows known yet", JobPhase::kReading, 0, 0, "",
     "p.png reading  [------------------------------]   0%  1.5 s"},
    {"reading, two fifths", JobPhase::kReading, 40, 300, "",
     "p.png reading  [############------------------]  40%  rows 120/300  1.5 s"},
    {"choosing the palette: no rows", JobPhase::kChoosing, 50, 0, "",
     "p.png choosing [###############---------------]  50%  1.5 s"},
    {"reducing, a third", JobPhase::kReducing, 33, 300, "",
     "p.png reducing [#########---------------------]  33%  rows 99/300  1.5 s"},
    {"writing, a tenth", JobPhase::kWriting, 10, 300, "",
     "p.png writing  [###---------------------------]  10%  rows 30/300  1.5 s"},
    {"done", JobPhase::kWriting, 100, 300, "  done",
     "p.png writing  [##############################] 100%  rows 300/300  1.5 s  done"},
    {"cancelled", JobPhase::kReducing, 7, 300, "  cancelled",
     "p.png reducing [##----------------------------]   7%  rows 21/300  1.5 s  cancelled"},
};

TEST(ProgressBar, LineOfEachPhase) {
  for (const BarCase& c : kBars) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tool::ProgressBar::Line("p.png", c.phase, c.percent, c.rows, 1.52, c.note), c.line);
  }
}

}  // namespace
}  // namespace cli_test
