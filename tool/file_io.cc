/*
 * Reads a file into one buffer and writes outputs by way of a temporary file. An output goes
 * through creation, any number of writes and one commit; a failure on the way, or destruction
 * before the commit has succeeded, removes the temporary file and leaves the target as it was.
 * Failures are thrown as input or output errors that carry the path, with the system's reason
 * where there is one.
 */
#include "tool/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include "tool/errors.h"

#ifndef O_BINARY
// Where the system has no text mode the flag becomes 0 and changes nothing in open.
#define O_BINARY 0
#endif

namespace tool {

ByteBuffer ReadWholeFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw InputError(path, std::string("cannot open: ") + std::strerror(errno));
  struct stat info;
  size_t expected = 0;
  if (fstat(fileno(file), &info) == 0) {
    // On some systems fopen opens a folder for reading, so it is told apart here rather than by a
    // failed read.
    if (S_ISDIR(info.st_mode)) {
      std::fclose(file);
      throw InputError(path, "is a folder, not a file");
    }
    if (info.st_size > 0) expected = static_cast<size_t>(info.st_size);
  }
  // One read of the size the file says it has; whatever else it turns out
  // to hold (a pipe says 0) is gathered behind it.
  ByteBuffer first(expected);
  const size_t have = expected > 0 ? std::fread(first.data(), 1, expected, file) : 0;
  std::vector<uint8_t> more;
  // A short first read means the end or an error came early, so there is nothing further to
  // gather. A file said to hold 100 bytes that has grown to 130 leaves 30 for this loop.
  if (have == expected) {
    uint8_t chunk[1 << 14];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) more.insert(more.end(), chunk, chunk + got);
  }
  const bool failed = std::ferror(file) != 0;
  // Kept before fclose, which may change errno.
  const int error = errno;
  std::fclose(file);
  if (failed) throw InputError(path, std::string("cannot read: ") + std::strerror(error));
  if (more.empty()) {
    first.Shrink(have);
    return first;
  }
  ByteBuffer all(have + more.size());
  if (have > 0) std::memcpy(all.data(), first.data(), have);
  std::memcpy(all.data() + have, more.data(), more.size());
  return all;
}

std::string LowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "a.b/c" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  // Changes ASCII letters alone, whatever the locale.
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

OutputFile::OutputFile(const std::string& target) : target_(target) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(fs::path(target), ec)) throw OutputError(target, "is a folder");
  const fs::path target_path = fs::path(target);
  const fs::path folder = target_path.parent_path();
  // A hidden name in the target's own folder, so that the rename stays on
  // one file system and is atomic.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string leaf = "." + target_path.filename().string() + ".duviza-" +
                             std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
    temporary_ = (folder / leaf).string();
    // O_EXCL refuses a name that exists, so another file is not overwritten; the loop then tries
    // the next number, while any other error ends it.
    descriptor_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
    if (descriptor_ >= 0) return;
    if (errno != EEXIST) break;
  }
  const std::string why = std::strerror(errno);
  temporary_.clear();
  throw OutputError(target, "cannot create a file in its folder: " + why);
}

OutputFile::~OutputFile() {
  if (!committed_) Discard();
}

// May be called again after a failure: the descriptor and the name are reset, so a second call
// does nothing.
void OutputFile::Discard() {
  if (descriptor_ >= 0) close(descriptor_);
  descriptor_ = -1;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
}

void OutputFile::Write(const uint8_t* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    // At most 1 GiB a call, which fits the unsigned count; 2.5 GiB goes out in at least three
    // calls. A short write carries on from where it stopped.
    const size_t chunk = std::min<size_t>(size - done, 1u << 30);
    const auto wrote = write(descriptor_, bytes + done, static_cast<unsigned>(chunk));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const std::string why = wrote < 0 ? std::strerror(errno) : "nothing written";
      Discard();
      throw OutputError(target_, "cannot write: " + why);
    }
    done += static_cast<size_t>(wrote);
  }
}

void OutputFile::Commit() {
  const int descriptor = descriptor_;
  // Given up before close, so that Discard cannot close the same number again if close fails.
  descriptor_ = -1;
  if (close(descriptor) != 0) {
    const std::string why = std::strerror(errno);
    Discard();
    throw OutputError(target_, "cannot write: " + why);
  }
  std::error_code ec;
  // Runs after the close, so an error reported at closing keeps the file from replacing the
  // target.
  std::filesystem::rename(std::filesystem::path(temporary_), std::filesystem::path(target_), ec);
  if (ec) {
    Discard();
    throw OutputError(target_, "cannot put the output in place: " + ec.message());
  }
  committed_ = true;
}

void WriteFileAtomically(const std::string& target, const std::vector<uint8_t>& bytes) {
  OutputFile file(target);
  file.Write(bytes);
  file.Commit();
}

}  // namespace tool
