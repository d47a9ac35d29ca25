// Replays fuzz inputs through a target's entry function without libFuzzer,
// so that the kept crashing inputs and the starting corpus run as ordinary
// tests under any compiler: natively, and under the sanitizers in the asan
// preset.  A failing input aborts the program, which fails the test.
//
// Usage: replay_<target> FILE_OR_DIRECTORY...

#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::string> Inputs(const char* argument) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  const fs::path path(argument);
  if (fs::is_directory(path)) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path))
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
  } else {
    files.push_back(path.string());
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  size_t count = 0;
  for (int arg = 1; arg < argc; ++arg) {
    if (!std::filesystem::exists(argv[arg])) {
      fprintf(stderr, "%s: no such file or directory\n", argv[arg]);
      return 2;
    }
    for (const std::string& file : Inputs(argv[arg])) {
      std::ifstream in(file, std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
      fprintf(stderr, "%s\n", file.c_str());
      // A copy of exactly the input's size, as libFuzzer hands it over.
      std::vector<uint8_t> exact(bytes);
      LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
      ++count;
    }
  }
  printf("%zu inputs replayed\n", count);
  return 0;
}
