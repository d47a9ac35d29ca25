// The worker's lines: every report read back as it was sent, and anything
// else, including lines that look like reports but are not, kept as a
// message for the user.

#include <gtest/gtest.h>

#include "tool/worker_protocol.h"

namespace cli_test {
namespace {

using tool::JobPhase;
using tool::WorkerEvent;

// One line and what ParseWorkerLine must make of it. The phase is compared only for kPhase and the
// percentage only for kPercent; in other rows those two fields carry no expectation.
struct Case {
  const char* name;
  std::string line;
  WorkerEvent::Kind kind;
  JobPhase phase;
  unsigned percent;
  const char* text;
};

// The first seven rows build their line with the tool's own writers, so they test both directions
// at once. The rest are written out, and each must come back as a message whose text is the whole
// line, prefix included. The form counts as well as the value: "0050" and "+5" would be numbers
// within 0 to 100, yet neither is a percentage report.
const Case kCases[] = {
    {"reading", tool::PhaseLine(JobPhase::kReading), WorkerEvent::kPhase, JobPhase::kReading, 0, ""},
    {"reducing", tool::PhaseLine(JobPhase::kReducing), WorkerEvent::kPhase, JobPhase::kReducing, 0, ""},
    {"writing", tool::PhaseLine(JobPhase::kWriting), WorkerEvent::kPhase, JobPhase::kWriting, 0, ""},
    {"0 %", tool::PercentLine(0), WorkerEvent::kPercent, JobPhase::kReading, 0, ""},
    {"57 %", tool::PercentLine(57), WorkerEvent::kPercent, JobPhase::kReading, 57, ""},
    {"100 %", tool::PercentLine(100), WorkerEvent::kPercent, JobPhase::kReading, 100, ""},
    {"stats", tool::StatsLine("mean error 1.000, largest error 2.000, 3 of 4 palette entries used"),
     WorkerEvent::kStats, JobPhase::kReading, 0,
     "mean error 1.000, largest error 2.000, 3 of 4 palette entries used"},
    {"a message", "duviza: a.bmp: truncated", WorkerEvent::kMessage, JobPhase::kReading, 0,
     "duviza: a.bmp: truncated"},
    {"an empty line", "", WorkerEvent::kMessage, JobPhase::kReading, 0, ""},
    {"101 %", "@percent 101", WorkerEvent::kMessage, JobPhase::kReading, 0, "@percent 101"},
    {"a negative percentage", "@percent -1", WorkerEvent::kMessage, JobPhase::kReading, 0, "@percent -1"},
    {"a percentage with a sign", "@percent +5", WorkerEvent::kMessage, JobPhase::kReading, 0, "@percent +5"},
    {"a long percentage", "@percent 0050", WorkerEvent::kMessage, JobPhase::kReading, 0, "@percent 0050"},
    {"no percentage", "@percent ", WorkerEvent::kMessage, JobPhase::kReading, 0, "@percent "},
    {"an unknown phase", "@phase thinking", WorkerEvent::kMessage, JobPhase::kReading, 0, "@phase thinking"},
    {"a phase in capitals", "@phase READING", WorkerEvent::kMessage, JobPhase::kReading, 0, "@phase READING"},
    {"an unknown report", "@colour red", WorkerEvent::kMessage, JobPhase::kReading, 0, "@colour red"},
    {"no blank after the word", "@percent50", WorkerEvent::kMessage, JobPhase::kReading, 0, "@percent50"},
};

TEST(WorkerProtocol, ReadsEachLine) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const WorkerEvent event = tool::ParseWorkerLine(c.line);
    EXPECT_EQ(event.kind, c.kind);
    if (c.kind == WorkerEvent::kPhase) {
      EXPECT_EQ(event.phase, c.phase);
    }
    if (c.kind == WorkerEvent::kPercent) {
      EXPECT_EQ(event.percent, c.percent);
    }
    // Compared for every kind: a phase or percentage must leave the text empty, and a stats report
    // must lose its prefix.
    EXPECT_EQ(event.text, c.text);
  }
}

// A line feed inside a report would split it in two for a reader that goes line by line, and the
// leading '@' is what the reports share. One line from each of the three writers is checked.
TEST(WorkerProtocol, ReportLinesHoldNoLineFeed) {
  for (const std::string& line :
       {tool::PhaseLine(JobPhase::kWriting), tool::PercentLine(9), tool::StatsLine("x")}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line[0], '@');
  }
}

}  // namespace
}  // namespace cli_test
