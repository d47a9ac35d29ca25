/*
 * Builds a null-terminated argv whose pointers lead into strings the object owns, taken only once
 * that list has stopped growing, and collapses runs of spaces and newlines into single blanks.
 */
#include "tests/tool/cli_support.h"

namespace cli_test {

Argv::Argv(const std::vector<std::string>& args) : strings_{"duviza", "command"} {
  strings_.insert(strings_.end(), args.begin(), args.end());
  for (std::string& s : strings_) pointers_.push_back(&s[0]);
  pointers_.push_back(nullptr);
}

std::string Unwrapped(const std::string& text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\n') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

}  // namespace cli_test
