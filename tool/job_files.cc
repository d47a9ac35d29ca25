/*
 * Settles which picture format a job writes and carries the output through to its final place.
 * JobOutputFormat weighs the path's extension against an explicit format name, and JobOutput keeps
 * the chosen format for Write. Output goes through file_, whose temporary file Size measures, so
 * writing has to come before Commit.
 */
#include "tool/job_files.h"

#include <filesystem>

#include "tool/errors.h"

namespace tool {

namespace {

// "x.NAME" names the format NAME; the readers' own rules tell which exist.
formats::PictureFormat FormatOfExtension(const std::string& extension) {
  return formats::OutputFormatOf("x." + extension);
}

bool KnownExtension(const std::string& path, formats::PictureFormat* format) {
  const std::string extension = formats::LowerExtension(path);
  if (extension.empty()) return false;
  try {
    *format = FormatOfExtension(extension);
    return true;
  } catch (const formats::ToolError&) {
    return false;
  }
}

}  // namespace

formats::PictureFormat JobOutputFormat(const std::string& output, const std::string& format_name) {
  formats::PictureFormat by_name = formats::PictureFormat::kBmp;
  // An unknown extension is no error while --format is given; `named` is then false and by_name is
  // ignored.
  const bool named = KnownExtension(output, &by_name);
  if (format_name.empty()) {
    if (output == "-") throw formats::UsageError("standard output (-) needs --format to say what to write");
    return formats::OutputFormatOf(output);
  }
  const formats::PictureFormat asked = FormatOfExtension(format_name);
  // Formats are compared, not spellings, so two extensions for one format would agree.
  if (output != "-" && named && by_name != asked)
    throw formats::UsageError(output + ": its extension names another format than --format " + format_name);
  return asked;
}

JobOutput::JobOutput(const std::string& path, formats::PictureFormat format, bool replace)
    : format_(format), replace_(replace), file_(path) {}

void JobOutput::Write(const formats::IndexedPicture& picture, const formats::WriteOptions& options) {
  formats::WriteIndexed(&file_, picture, format_, options);
}

void JobOutput::WriteBytes(const std::vector<uint8_t>& bytes) { file_.Write(bytes); }

// Gives 0 both when there is no temporary file and when its size can't be read; the error_code
// form keeps the latter from throwing.
uint64_t JobOutput::Size() const {
  if (file_.temporary().empty()) return 0;
  std::error_code ec;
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
