// What the tool's unit tests share: an argv made from strings, and the
// tests' temporary folder.
#ifndef TESTS_TOOL_CLI_SUPPORT_H
#define TESTS_TOOL_CLI_SUPPORT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace cli_test {

// An argv of "duviza", "COMMAND" and `args`, kept alive with the object.
class Argv {
 public:
  explicit Argv(const std::vector<std::string>& args);
  int argc() const { return static_cast<int>(pointers_.size()) - 1; }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// Lines joined back into paragraphs: a line break and the blanks around it
// become one blank.
std::string Unwrapped(const std::string& text);

// The tests' temporary folder.
using test_support::TempDir;

}  // namespace cli_test

#endif  // TESTS_TOOL_CLI_SUPPORT_H
