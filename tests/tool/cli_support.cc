#include "tests/tool/cli_support.h"

namespace cli_test {

Argv::Argv(const std::vector<std::string>& args) : strings_{"duviza", "command"} {
  strings_.insert(strings_.end(), args.begin(), args.end());
  for (std::string& s : strings_) pointers_.push_back(&s[0]);
  pointers_.push_back(nullptr);
}

}  // namespace cli_test
