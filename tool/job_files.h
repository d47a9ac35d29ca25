// Where a reduce job's picture comes from and where its result goes: a
// file, or "-" for standard input and standard output.
//
// Reading and writing, the standard streams included, are the readers' and
// writers' work (picture_files.h, file_io.h); this file only picks the
// output format and holds the output while the job runs, so that the
// commands never deal with either.
#ifndef TOOL_JOB_FILES_H
#define TOOL_JOB_FILES_H

#include <memory>
#include <string>

#include "formats/file_io.h"
#include "formats/picture.h"
#include "formats/picture_files.h"

namespace tool {

// The format `output` is written in: `format_name` (from --format) when
// given, else the one its extension names.  Standard output needs
// --format; a name whose extension names another format than --format is a
// usage error, rather than a .bmp file that holds a PNG.
formats::PictureFormat JobOutputFormat(const std::string& output, const std::string& format_name);

// An output being written: a temporary file renamed into place at Commit,
// or standard output ("-").
class JobOutput {
 public:
  // `replace`: Commit may replace a file at `path` (--force); else it puts
  // the output in place only while nothing is there (OutputFile::CommitNew).
  JobOutput(const std::string& path, formats::PictureFormat format, bool replace = true);
  // Encodes and writes the picture under `options` (the PNG level, the
  // progress hook); an encoder's error names the output.
  void Write(const formats::IndexedPicture& picture, const formats::WriteOptions& options);
  // Writes a file's bytes as they are (an animation the tool encoded).
  void WriteBytes(const std::vector<uint8_t>& bytes);
  // The bytes written so far to a file (0 for standard output).
  uint64_t Size() const;
  void Commit();

 private:
  formats::PictureFormat format_;
  bool replace_;
  formats::OutputFile file_;
};

}  // namespace tool

#endif  // TOOL_JOB_FILES_H
