/*
 * Settles which format a job's result is written in, then carries that result to its destination.
 * JobOutputFormat weighs the output name against --format and throws a usage error when they
 * cannot be reconciled. JobOutput passes the encoded picture or ready bytes to its OutputFile, and
 * Commit comes last, once everything is written.
 */
#include "tool/job_files.h"

#include <filesystem>

#include "tool/errors.h"

namespace tool {

namespace {

// "x.NAME" names the format NAME; the readers' own rules tell which exist.
PictureFormat FormatOfExtension(const std::string& extension) {
  return OutputFormatOf("x." + extension);
}

bool KnownExtension(const std::string& path, PictureFormat* format) {
  const std::string extension = LowerExtension(path);
  if (extension.empty()) return false;
  // An unknown extension shows up as a ToolError, turned here into a plain false with `*format`
  // left alone.
  try {
    *format = FormatOfExtension(extension);
    return true;
  } catch (const ToolError&) {
    return false;
  }
}

}  // namespace

PictureFormat JobOutputFormat(const std::string& output, const std::string& format_name) {
  PictureFormat by_name = PictureFormat::kBmp;
  const bool named = KnownExtension(output, &by_name);
  if (format_name.empty()) {
    if (output == "-") throw UsageError("standard output (-) needs --format to say what to write");
    return OutputFormatOf(output);
  }
  const PictureFormat asked = FormatOfExtension(format_name);
  // out.png with --format bmp is refused, while an extension that names no format passes and
  // --format decides.
  if (output != "-" && named && by_name != asked)
    throw UsageError(output + ": its extension names another format than --format " + format_name);
  return asked;
}

JobOutput::JobOutput(const std::string& path, PictureFormat format, bool replace)
    : format_(format), replace_(replace), file_(path) {}

void JobOutput::Write(const IndexedPicture& picture, const WriteOptions& options) {
  WriteIndexed(&file_, picture, format_, options);
}

void JobOutput::WriteBytes(const std::vector<uint8_t>& bytes) { file_.Write(bytes); }

uint64_t JobOutput::Size() const {
  if (file_.temporary().empty()) return 0;
  std::error_code ec;
  // The error_code overload reports failure without throwing, so an unreadable size becomes 0.
  const uintmax_t size = std::filesystem::file_size(std::filesystem::path(file_.temporary()), ec);
  return ec ? 0 : static_cast<uint64_t>(size);
}

void JobOutput::Commit() {
  if (replace_) {
    file_.Commit();
  } else {
    file_.CommitNew();
  }
}

}  // namespace tool
