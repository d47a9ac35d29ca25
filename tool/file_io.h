// Reading whole files, and writing outputs so that a failed or cancelled
// run leaves nothing behind: the bytes go to a temporary file beside the
// target, which is renamed into place only once everything is written.
#ifndef TOOL_FILE_IO_H
#define TOOL_FILE_IO_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tool/byte_buffer.h"

namespace tool {

// The file's bytes; an input error naming it when it cannot be read.
ByteBuffer ReadWholeFile(const std::string& path);

// The extension of `path` in lower case, without the dot ("" when none).
std::string LowerExtension(const std::string& path);

class OutputFile {
 public:
  // Creates the temporary file beside `target`; an output error when that
  // cannot be done (no such folder, no permission).
  explicit OutputFile(const std::string& target);
  // Removes the temporary file unless Commit succeeded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const uint8_t* bytes, size_t size);
  void Write(const std::vector<uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }
  // Flushes and closes the temporary file and renames it to the target.
  void Commit();

 private:
  void Discard();
  std::string target_, temporary_;
  int descriptor_ = -1;
  bool committed_ = false;
};

// Writes `bytes` to `target` through an OutputFile.
void WriteFileAtomically(const std::string& target, const std::vector<uint8_t>& bytes);

}  // namespace tool

#endif  // TOOL_FILE_IO_H
