// Reading whole files, and writing outputs so that a failed or cancelled
// run leaves nothing behind: the bytes go to a temporary file beside the
// target, which is renamed into place only once everything is written.
//
// Reading is bounded: a regular file larger than the limit is refused from
// its size, and a pipe, a device or standard input is read only up to the
// limit (and, where the caller can tell from the first bytes that it is not
// what it should be, refused after them), so /dev/zero ends at once.
//
// Replacing an output keeps what the user set up: the replaced file's mode
// (and owner and group where the system permits), a symbolic link (the
// file it points to is replaced, atomically, and the link stays), and
// refuses to replace anything but a regular file.  "-" is standard output.
#ifndef FORMATS_FILE_IO_H
#define FORMATS_FILE_IO_H

#include <stdint.h>

#include <string>
#include <vector>

#include "formats/byte_buffer.h"

namespace formats {

struct InputLimits {
  // The most bytes read.
  uint64_t max_bytes = uint64_t{1} << 30;
  // Shown the first bytes of an input that is not a regular file (4 KiB, or
  // all of a shorter one); false refuses it with `refusal` before more is
  // read.  Null: every input is read up to max_bytes.
  bool (*plausible)(const ByteBuffer& first_bytes) = nullptr;
  const char* refusal = "";
  // What the limit is, for the message ("a picture of at most N pixels").
  std::string limit_name = "";
};

// The file's bytes ("-": standard input); an input error naming it when it
// cannot be read or passes a limit.
ByteBuffer ReadWholeFile(const std::string& path, const InputLimits& limits = InputLimits());

// The bytes of an open descriptor, read to its end under the limits; errors
// name `name`.
ByteBuffer ReadDescriptor(int descriptor, const std::string& name, const InputLimits& limits);

// The extension of `path` in lower case, without the dot ("" when none).
std::string LowerExtension(const std::string& path);

class OutputFile {
 public:
  // Creates the temporary file beside `target` (beside the file a symbolic
  // link leads to), or takes standard output for "-".  An output error when
  // that cannot be done: no such folder, no permission, a folder or a
  // non-regular file in the way.
  explicit OutputFile(const std::string& target);
  // Removes the temporary file unless Commit succeeded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const uint8_t* bytes, size_t size);
  void Write(const std::vector<uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }
  // Flushes and closes the temporary file, gives it the replaced file's mode
  // and owner, and renames it to the target.
  void Commit();
  // The same, but only while nothing is at the target: when a file has
  // appeared there since the output was begun (another program, another
  // run), it is left as it is, the temporary file removed, and an output
  // error thrown.  For a run without --force, whose check that the output
  // was free came before the reading.
  void CommitNew();

  // The name the user gave, for messages ("standard output" for "-").
  const std::string& target() const { return target_; }
  // The temporary file's path ("" for standard output), for tests.
  const std::string& temporary() const { return temporary_; }

 private:
  void Discard();
  // The first step of either commit: closes the temporary file (an output
  // error, the file removed, when its last bytes cannot be written).  False
  // for standard output, which has nothing more to do.
  bool CloseTemporary();
  std::string target_;       // as given
  std::string destination_;  // the file really replaced: the target, or where its links lead
  std::string temporary_;
  int descriptor_ = -1;
  bool standard_output_ = false;
  bool committed_ = false;
};

// Writes `bytes` to `target` through an OutputFile.
void WriteFileAtomically(const std::string& target, const std::vector<uint8_t>& bytes);

// The hidden temporary name beside `leaf` for attempt `attempt` of process
// `pid`, cut (at a character boundary) to at most `name_max` bytes.
std::string TemporaryLeaf(const std::string& leaf, long pid, int attempt, size_t name_max);

}  // namespace formats

#endif  // FORMATS_FILE_IO_H
