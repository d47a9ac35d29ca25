// Where a reduce job's picture comes from and where its result goes: a
// file, or "-" for standard input and standard output.
//
// Reading and writing are the readers' and writers' work (picture_files.h);
// this file only adds the standard streams and the job's limits on top, so
// that the commands never deal with either.
#ifndef TOOL_JOB_FILES_H
#define TOOL_JOB_FILES_H

#include <stdint.h>

#include <memory>
#include <string>

#include "tool/file_io.h"
#include "tool/picture.h"
#include "tool/picture_files.h"

namespace tool {

// The picture in `path` ("-": standard input, named so in messages) as 24
// bits, alpha composited on `background`.  A picture of more than
// `max_pixels` pixels is an input error naming the file and the limit.
TruePicture ReadJobPicture(const std::string& path, Rgb background, uint64_t max_pixels);

// The most bytes read from standard input for a limit of `max_pixels`: the
// largest uncompressed picture of that size (4 bytes a pixel) and its headers.
uint64_t MaxStandardInputBytes(uint64_t max_pixels);

// The format `output` is written in: `format_name` (from --format) when
// given, else the one its extension names.  Standard output needs
// --format; a name whose extension names another format than --format is a
// usage error, rather than a .bmp file that holds a PNG.
PictureFormat JobOutputFormat(const std::string& output, const std::string& format_name);

// An output being written: a temporary file renamed into place at Commit,
// or standard output.
class JobOutput {
 public:
  JobOutput(const std::string& path, PictureFormat format, int png_level);
  void Write(const IndexedPicture& picture);
  void Commit();
  bool standard_output() const { return file_ == nullptr; }

 private:
  std::string path_;
  PictureFormat format_;
  int png_level_;
  std::unique_ptr<OutputFile> file_;  // null for standard output
};

}  // namespace tool

#endif  // TOOL_JOB_FILES_H
