// What the tool's unit tests share: an argv made from strings, and a
// scratch folder that works natively and under Wine alike.
#ifndef TESTS_TOOL_CLI_SUPPORT_H
#define TESTS_TOOL_CLI_SUPPORT_H

#include <stdint.h>

#include <filesystem>
#include <string>
#include <vector>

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

// A fresh folder under the system's temporary folder, removed with what it
// holds at the end of the test.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  // Writes `text` to the file `name` in the folder and answers its path.
  std::string Write(const std::string& name, const std::string& text) const;

 private:
  std::filesystem::path path_;
};

}  // namespace cli_test

#endif  // TESTS_TOOL_CLI_SUPPORT_H
