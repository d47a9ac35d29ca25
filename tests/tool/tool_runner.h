// Running the built duviza as a user would: a separate process, real files
// in a fresh temporary folder, its exit code and what it printed.
#ifndef TESTS_TOOL_TOOL_RUNNER_H
#define TESTS_TOOL_TOOL_RUNNER_H

#include <sys/types.h>

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tool_test {

struct RunResult {
  int exit_code = -1;  // -1 when the process did not exit normally
  std::string out, err;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// The tests' temporary folder.
using test_support::TempDir;

// Runs duviza with `args` and waits for it; its standard input is the file
// `stdin_path`.
RunResult RunTool(const std::vector<std::string>& args, const Environment& env = {},
                  const std::string& stdin_path = "/dev/null");

// Starts duviza with `args`, its stdout and stderr going to the given files,
// and answers its process id.
pid_t StartTool(const std::vector<std::string>& args, const Environment& env,
                const std::string& out_path, const std::string& err_path,
                const std::string& stdin_path = "/dev/null");
// Waits for a process StartTool started; its exit code, or -1.
int WaitTool(pid_t pid);

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteText(const std::string& path, const std::string& text);
std::vector<uint8_t> ReadFile(const std::string& path);
std::string ReadText(const std::string& path);
bool FileExists(const std::string& path);

// The samples folder of the repository.
std::string SamplePath(const std::string& name);

}  // namespace tool_test

#endif  // TESTS_TOOL_TOOL_RUNNER_H
