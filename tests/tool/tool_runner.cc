/*
 * Runs the program at DUVIZA_TOOL as a child process and hands back its exit code and what it
 * printed, with whole-file helpers beside it. RunTool chains the steps: StartTool forks with the
 * output going to files, WaitTool reaps the child, and only then does ReadText fetch the files.
 * Files rather than pipes mean that a child printing a lot cannot block on a full pipe. A pid from
 * StartTool needs one WaitTool call.
 */
#include "tests/tool/tool_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tool_test {

pid_t StartTool(const std::vector<std::string>& args, const Environment& env,
                const std::string& out_path, const std::string& err_path, const std::string& stdin_path) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) env_strings.push_back(*e);
  for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  // Pointers are taken only once env_strings is full: a later push_back could move the strings and
  // leave them dangling. The argument list below keeps the same order.
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings = {DUVIZA_TOOL};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open(stdin_path.c_str(), O_RDONLY);
    // _exit, unlike exit, runs none of the parent's exit handlers in the child and flushes no
    // copied stdio buffers.
    if (out < 0 || err < 0 || in < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve failed; the caller sees exit code 127.
    _exit(127);
  }
  return pid;
}

int WaitTool(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by a signal has no exit status, so a crash gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

RunResult RunTool(const std::vector<std::string>& args, const Environment& env,
                  const std::string& stdin_path) {
  // The captured output lives in a folder of its own, so that the test's
  // folder holds only what the tool wrote.
  TempDir capture;
  RunResult result;
  result.exit_code =
      WaitTool(StartTool(args, env, capture.Path("out"), capture.Path("err"), stdin_path));
  result.out = ReadText(capture.Path("out"));
  result.err = ReadText(capture.Path("err"));
  return result;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open makes the write do nothing, so this one check covers both.
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteText(const std::string& path, const std::string& text) {
  WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string SamplePath(const std::string& name) { return std::string(DUVIZA_SAMPLES) + "/" + name; }

}  // namespace tool_test
