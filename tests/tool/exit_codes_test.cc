// One table of exit codes: the library's status classes map onto it, the
// help text prints every row of it, and the man page's EXIT STATUS section
// holds exactly its rows, word for word.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "include/zadir32e.h"
#include "tests/tool/cli_support.h"
#include "tool/commands.h"
#include "tool/errors.h"
#include "tool/library.h"

namespace cli_test {
namespace {

struct StatusCase {
  uint16_t status;
  int exit_code;
};

const StatusCase kStatusCases[] = {
    {RDE_OK, formats::kExitOk},
    {RDE_CANCELED, formats::kExitCancelled},
    {RDE_BAD_DIB, formats::kExitLibraryArgument},
    {RDE_BAD_METHOD, formats::kExitLibraryArgument},
    {0x001F, formats::kExitLibraryArgument},
    {RDE_NO_MEMORY, formats::kExitResources},
    {RDE_NO_DIALOG, formats::kExitResources},
    {RDE_BUSY, formats::kExitLibraryState},
    {RDE_NOT_24BIT, formats::kExitLibraryState},
    {RDE_ENGINE_LOAD, formats::kExitEngine},
    {RDE_WIDTH_LIMIT, formats::kExitEngine},
    {RDE_ENGINE_INTERNAL, formats::kExitEngine},
    {0x004F, formats::kExitEngine},
    {0x0002, formats::kExitUnexpected},
    {0x000F, formats::kExitUnexpected},
    {0x0050, formats::kExitUnexpected},
    {0x1010, formats::kExitUnexpected},  // not status 0x10 in disguise
    {0x4001, formats::kExitUnexpected},
    {0xFFFF, formats::kExitUnexpected},
};

TEST(ExitCodes, EachStatusClassHasItsCode) {
  for (const StatusCase& c : kStatusCases) {
    SCOPED_TRACE("status " + std::to_string(c.status));
    EXPECT_EQ(tool::ExitCodeOfStatus(c.status), c.exit_code);
  }
}

TEST(ExitCodes, TableHasOneRowPerCodeInOrder) {
  // The failures count up from 0; the two outcomes a script asks for keep
  // pngquant's numbers, far from them.
  const int codes[] = {formats::kExitOk,         formats::kExitUsage,        formats::kExitInput,
                       formats::kExitCancelled,  formats::kExitLibraryArgument, formats::kExitResources,
                       formats::kExitLibraryState, formats::kExitEngine,     formats::kExitOutput,
                       formats::kExitUnexpected, formats::kExitLarger,       formats::kExitQualityTooLow};
  ASSERT_EQ(std::size(tool::kExitCodeMeanings), std::size(codes));
  for (size_t i = 0; i < std::size(codes); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(tool::kExitCodeMeanings[i].code, codes[i]);
    if (i > 0 && i <= 9) {
      EXPECT_EQ(codes[i], codes[i - 1] + 1);
    }
    EXPECT_FALSE(std::string(tool::kExitCodeMeanings[i].meaning).empty());
  }
  EXPECT_EQ(formats::kExitLarger, 98);
  EXPECT_EQ(formats::kExitQualityTooLow, 99);
}

TEST(ExitCodes, HelpListsEveryRow) {
  std::string overview;
  ASSERT_TRUE(tool::HelpText("", &overview));
  const std::string exit_codes = tool::ExitCodeHelp();
  EXPECT_NE(overview.find("Exit codes:\n" + exit_codes), std::string::npos) << overview;
  std::istringstream lines(exit_codes);
  std::string line;
  size_t row = 0;
  std::string paragraph;
  auto finish = [&] {
    if (paragraph.empty()) return;
    ASSERT_LT(row, std::size(tool::kExitCodeMeanings));
    const tool::ExitCodeMeaning& e = tool::kExitCodeMeanings[row++];
    EXPECT_EQ(Unwrapped(paragraph), std::to_string(e.code) + " " + e.meaning);
    paragraph.clear();
  };
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 90u) << line;
    // A row starts with its code two blanks in; its continuations go deeper.
    if (line.size() > 2 && line[2] != ' ') finish();
    paragraph += line + "\n";
  }
  finish();
  EXPECT_EQ(row, std::size(tool::kExitCodeMeanings));
}

#if !defined(_WIN32)
// The man page's rows: ".TP", ".B CODE", then the text up to the next
// request line, roff's \- read as a dash.
std::vector<std::pair<int, std::string>> ManPageExitRows() {
  std::ifstream in(std::string(DUVIZA_SOURCE_DIR) + "/docs/duviza.1");
  EXPECT_TRUE(in) << "docs/duviza.1 is missing";
  std::vector<std::pair<int, std::string>> rows;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind(".SH", 0) == 0) {
      inside = line == ".SH EXIT STATUS";
      continue;
    }
    if (!inside) continue;
    if (line == ".PP") break;
    if (line == ".TP") continue;
    if (line.rfind(".B ", 0) == 0) {
      rows.emplace_back(std::stoi(line.substr(3)), "");
      continue;
    }
    EXPECT_FALSE(line.empty() || line[0] == '.') << "markup inside a row: " << line;
    if (rows.empty()) continue;
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') continue;
      text += line[i];
    }
    std::string& row = rows.back().second;
    row += (row.empty() ? "" : " ") + text;
  }
  return rows;
}

TEST(ExitCodes, ManPageHoldsTheSameRows) {
  const auto rows = ManPageExitRows();
  ASSERT_EQ(rows.size(), std::size(tool::kExitCodeMeanings));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("exit code " + std::to_string(rows[i].first));
    EXPECT_EQ(rows[i].first, tool::kExitCodeMeanings[i].code);
    EXPECT_EQ(rows[i].second, tool::kExitCodeMeanings[i].meaning);
  }
}
#endif

}  // namespace
}  // namespace cli_test
