// One list of picture formats (formats/picture_formats.h): the help and the
// man page's FORMATS section say exactly what it holds, --format takes the
// formats it writes and no other, and the man page's version is the
// project's.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "formats/picture_formats.h"
#include "tests/tool/cli_support.h"
#include "tool/commands.h"
#include "tool/errors.h"
#include "tool/reduce_job.h"

namespace cli_test {
namespace {

// What the list says of reading and of writing: (name, sentence) in its
// order, the written ones named by their extensions as ".bmp .dib".  With
// `built`, a format this build cannot read or write says so (the help does,
// the man page speaks of every build).
std::vector<std::pair<std::string, std::string>> ListedRows(bool written, bool built) {
  const std::string absent = built ? " Not in this build." : "";
  std::vector<std::pair<std::string, std::string>> rows;
  for (const formats::PictureFormatEntry& f : formats::PictureFormats()) {
    if (!written) {
      rows.emplace_back(f.name, formats::ReadCapabilities(f) + (f.readable() ? "" : absent));
      continue;
    }
    if (f.extensions.empty()) continue;
    std::string names;
    for (const char* e : f.extensions) names += std::string(names.empty() ? "." : " .") + e;
    rows.emplace_back(names, f.writes + (f.writable() ? "" : absent));
  }
  return rows;
}

TEST(FormatList, HelpListsEveryFormatReadAndWritten) {
  std::string overview;
  ASSERT_TRUE(tool::HelpText("", &overview));
  struct Case {
    const char* name;
    const char* heading;
    bool written;
  };
  const Case kCases[] = {
      {"read", "Pictures in, each told by the file's first bytes, never by its name:\n", false},
      {"written", "Pictures out, by OUT's extension or --format:\n", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    size_t at = overview.find(c.heading);
    ASSERT_NE(at, std::string::npos) << overview;
    at += std::string(c.heading).size();
    // Rows two blanks in, wrapped lines deeper, up to the next heading or
    // blank line.
    std::vector<std::pair<std::string, std::string>> rows;
    std::istringstream lines(overview.substr(at));
    std::string line;
    while (std::getline(lines, line) && line.size() > 2 && line[0] == ' ') {
      EXPECT_LE(line.size(), 90u) << line;
      if (line[2] != ' ') {
        const size_t gap = line.find("  ", 2);
        ASSERT_NE(gap, std::string::npos) << line;
        rows.emplace_back(line.substr(2, gap - 2), line.substr(gap));
      } else {
        ASSERT_FALSE(rows.empty()) << line;
        rows.back().second += "\n" + line;
      }
    }
    for (auto& row : rows) row.second = Unwrapped(row.second);
    EXPECT_EQ(rows, ListedRows(c.written, true));
  }
}

#if !defined(_WIN32)
std::string ManPage() {
  std::ifstream in(std::string(DUVIZA_SOURCE_DIR) + "/docs/duviza.1");
  EXPECT_TRUE(in) << "docs/duviza.1 is missing";
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The FORMATS section's rows, read ones before the .PP that starts the
// written ones: ".TP", ".B NAME", then the paragraph, roff's \- read as a
// dash and a request line's words as words.
std::vector<std::vector<std::pair<std::string, std::string>>> ManPageFormatRows() {
  std::istringstream lines(ManPage());
  std::vector<std::vector<std::pair<std::string, std::string>>> lists(1);
  std::string line;
  bool inside = false, named = false;
  while (std::getline(lines, line)) {
    if (line.rfind(".SH", 0) == 0) {
      inside = line == ".SH FORMATS";
      continue;
    }
    if (!inside) continue;
    if (line == ".PP") {
      if (!lists.back().empty()) lists.emplace_back();
      continue;
    }
    if (line == ".TP") {
      named = true;
      continue;
    }
    if (named) {
      EXPECT_EQ(line.rfind(".B ", 0), 0u) << "a row without its name: " << line;
      lists.back().emplace_back(line.substr(3), "");
      named = false;
      continue;
    }
    if (lists.back().empty()) continue;  // the text before the first row
    std::string text;
    const size_t from = line[0] == '.' ? line.find(' ') + 1 : 0;
    for (size_t i = from; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') continue;
      text += line[i];
    }
    std::string& row = lists.back().back().second;
    row += (row.empty() ? "" : " ") + text;
  }
  if (lists.back().empty()) lists.pop_back();
  return lists;
}

TEST(FormatList, ManPageFormatsSectionHoldsTheSameRows) {
  const auto lists = ManPageFormatRows();
  ASSERT_GE(lists.size(), 2u) << "the FORMATS section needs the formats read, then those written";
  struct Case {
    const char* name;
    size_t list;
    bool written;
  };
  const Case kCases[] = {{"read", 0, false}, {"written", 1, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto& rows = lists[c.list];
    const auto listed = ListedRows(c.written, false);
    ASSERT_EQ(rows.size(), listed.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(listed[i].first);
      EXPECT_EQ(rows[i].first, listed[i].first);
      // The list's sentence first; the page may say more after it.
      EXPECT_EQ(rows[i].second.substr(0, std::string(listed[i].second).size()), listed[i].second)
          << rows[i].second;
    }
  }
}

TEST(FormatList, ManPageVersionIsTheProjects) {
  std::istringstream lines(ManPage());
  std::string first;
  std::getline(lines, first);
  EXPECT_EQ(first.rfind(".TH DUVIZA 1 ", 0), 0u) << first;
  EXPECT_NE(first.find("\"duviza " DUVIZA_VERSION "\""), std::string::npos) << first;
}
#endif

TEST(FormatList, FormatTakesTheFormatsWrittenAndNoOther) {
  struct Case {
    std::string name;
    bool taken;
  };
  std::vector<Case> cases;
  for (const formats::PictureFormatEntry& f : formats::PictureFormats()) {
    std::string lower = f.name;
    for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    const bool written = !f.extensions.empty() && f.writable();
    cases.push_back({written ? f.extensions[0] : lower, written});
  }
  cases.push_back({"tga", false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      tool::CheckFormatName(c.name);
      EXPECT_TRUE(c.taken);
    } catch (const formats::ToolError& e) {
      EXPECT_FALSE(c.taken) << e.what();
      EXPECT_EQ(e.exit_code(), formats::kExitUsage);
    }
  }
}

}  // namespace
}  // namespace cli_test
