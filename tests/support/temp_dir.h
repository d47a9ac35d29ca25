// The tests' one temporary folder: made fresh under the system's temporary
// folder (TMPDIR natively, Wine's under Wine), removed with all it holds
// when the test ends.
#ifndef TESTS_SUPPORT_TEMP_DIR_H
#define TESTS_SUPPORT_TEMP_DIR_H

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

class TempDir {
 public:
  // Throws std::runtime_error when no folder can be made.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The path of `name` in the folder.
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  // Writes `text` to the file `name` in the folder and answers its path;
  // throws std::runtime_error when it cannot.
  std::string Write(const std::string& name, const std::string& text) const;
  // The names of the files in the folder, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::filesystem::path path_;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_TEMP_DIR_H
