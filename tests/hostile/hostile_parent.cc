// Windows only: runs hostile_child.exe once per input, each in a process of
// its own, and prints the child's lines, or a CRASH line with the exit code
// when the child did not end normally (an access violation shows as
// 0xC0000005).  The inputs come from a list file, one "KIND ARGUMENT" a line.
//
// Usage: hostile_parent LIST_FILE

#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <string>

namespace {

std::string ChildPath() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string own(path, length);
  const size_t cut = own.find_last_of("\\/");
  return (cut == std::string::npos ? std::string() : own.substr(0, cut + 1)) + "hostile_child.exe";
}

// Runs the child with `arguments`; its output goes to `output`.  The exit
// code, or a value of our own when it could not start.
DWORD RunChild(const std::string& child, const std::string& arguments, std::string* output) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return 0xFFFFFFF0u;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process;
  std::string command = "\"" + child + "\" " + arguments;
  const BOOL started = CreateProcessA(child.c_str(), &command[0], nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process);
  CloseHandle(write_end);
  if (!started) {
    CloseHandle(read_end);
    return 0xFFFFFFF1u;
  }
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got != 0)
    output->append(buffer, got);
  CloseHandle(read_end);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0xFFFFFFF2u;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s LIST_FILE\n", argv[0]);
    return 2;
  }
  FILE* list = fopen(argv[1], "r");
  if (list == nullptr) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  // The children inherit this: a crash ends the child at once with its
  // exception code, without a dialog or a debugger waiting for someone.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  const std::string child = ChildPath();
  char line[4096];
  int failures = 0;
  while (fgets(line, sizeof line, list) != nullptr) {
    std::string arguments(line);
    while (!arguments.empty() && (arguments.back() == '\n' || arguments.back() == '\r'))
      arguments.pop_back();
    if (arguments.empty()) continue;
    const size_t blank = arguments.find(' ');
    const std::string quoted = blank == std::string::npos ? arguments
                                                          : arguments.substr(0, blank) + " \"" +
                                                                arguments.substr(blank + 1) + "\"";
    std::string output;
    const DWORD code = RunChild(child, quoted, &output);
    std::string cleaned;
    for (char c : output)
      if (c != '\r') cleaned += c;
    fputs(cleaned.c_str(), stdout);
    if (code != 0) {
      printf("CRASH %s exit 0x%08lx\n", arguments.c_str(), static_cast<unsigned long>(code));
      ++failures;
    }
  }
  fclose(list);
  fflush(stdout);
  return failures == 0 ? 0 : 1;
}
