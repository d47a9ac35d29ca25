#include "formats/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include "formats/errors.h"

#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace formats {

namespace {

// How much of a non-regular input is looked at before it is judged.
constexpr size_t kFirstBytes = 4096;
constexpr size_t kChunk = size_t{1} << 16;

std::string LimitText(const InputLimits& limits) {
  std::string text = std::to_string(limits.max_bytes) + " bytes";
  if (!limits.limit_name.empty()) text += ", the most " + limits.limit_name + " needs";
  return text;
}

// Reads until `buffer` holds `want` bytes or the input ends; false on an
// error (errno set).
bool ReadUpTo(int descriptor, ByteBuffer* buffer, size_t* have, size_t want) {
  while (*have < want) {
    const size_t chunk = std::min<size_t>(want - *have, size_t{1} << 30);
    const auto got = read(descriptor, buffer->data() + *have, static_cast<unsigned>(chunk));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    *have += static_cast<size_t>(got);
  }
  return true;
}

void Grow(ByteBuffer* buffer, size_t have, size_t size) {
  ByteBuffer bigger(size);
  if (have > 0) std::memcpy(bigger.data(), buffer->data(), have);
  *buffer = std::move(bigger);
}

}  // namespace

ByteBuffer ReadDescriptor(int descriptor, const std::string& name, const InputLimits& limits) {
  struct stat info;
  bool regular = false;
  uint64_t expected = 0;
  if (fstat(descriptor, &info) == 0) {
    if (S_ISDIR(info.st_mode)) throw InputError(name, "is a folder, not a file");
    regular = S_ISREG(info.st_mode);
    if (regular && info.st_size > 0) expected = static_cast<uint64_t>(info.st_size);
  }
  if (expected > limits.max_bytes)
    throw InputError(name, "the file holds " + std::to_string(expected) + " bytes, more than " +
                               LimitText(limits));
  // A regular file is read in one piece of the size it says it has (and
  // one more byte, to see that it has not grown); anything else in chunks
  // that double, judged after its first bytes.
  size_t capacity = regular ? static_cast<size_t>(expected) + 1 : kFirstBytes;
  ByteBuffer buffer(capacity);
  size_t have = 0;
  bool judged = regular || limits.plausible == nullptr;
  for (;;) {
    if (!ReadUpTo(descriptor, &buffer, &have, capacity))
      throw InputError(name, std::string("cannot read: ") + std::strerror(errno));
    if (!judged) {
      ByteBuffer first(have);
      if (have > 0) std::memcpy(first.data(), buffer.data(), have);
      // An empty input is judged where a file's emptiness is, so that a pipe
      // that ends at once and an empty file get the one message.
      if (have > 0 && !limits.plausible(first)) throw InputError(name, limits.refusal);
      judged = true;
    }
    if (have < capacity) break;  // the end of the input
    if (have > limits.max_bytes)
      throw InputError(name, "more than " + LimitText(limits) + " (not a regular file: read up to the limit)");
    const uint64_t next = std::min<uint64_t>(std::max<uint64_t>(uint64_t{capacity} * 2, kChunk),
                                             limits.max_bytes + 1);
    Grow(&buffer, have, static_cast<size_t>(next));
    capacity = static_cast<size_t>(next);
  }
  buffer.Shrink(have);
  return buffer;
}

ByteBuffer ReadWholeFile(const std::string& path, const InputLimits& limits) {
  if (path == "-") {
#if defined(_WIN32)
    _setmode(0, _O_BINARY);
#endif
    return ReadDescriptor(0, "standard input", limits);
  }
  const int descriptor = open(path.c_str(), O_RDONLY | O_BINARY);
  if (descriptor < 0) throw InputError(path, std::string("cannot open: ") + std::strerror(errno));
  try {
    ByteBuffer bytes = ReadDescriptor(descriptor, path, limits);
    close(descriptor);
    return bytes;
  } catch (...) {
    close(descriptor);
    throw;
  }
}

std::string LowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

std::string TemporaryLeaf(const std::string& leaf, long pid, int attempt, size_t name_max) {
  const std::string tail = ".duviza-" + std::to_string(pid) + "-" + std::to_string(attempt) + ".tmp";
  std::string base = leaf;
  const size_t room = name_max > tail.size() + 1 ? name_max - tail.size() - 1 : 0;
  if (base.size() > room) {
    // Cut at a character boundary: never inside a UTF-8 sequence.
    size_t cut = room;
    while (cut > 0 && (static_cast<uint8_t>(base[cut]) & 0xC0) == 0x80) --cut;
    base.erase(cut);
  }
  return "." + base + tail;
}

namespace {

namespace fs = std::filesystem;

#if !defined(_WIN32)
// The file that writing to `path` really changes: where its symbolic links
// lead, followed as the system would (at most 40 of them).
std::string FollowLinks(const std::string& target) {
  std::string path = target;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::vector<char> link(PATH_MAX + 1);
    const ssize_t length = readlink(path.c_str(), link.data(), PATH_MAX);
    if (length < 0) return path;
    const fs::path to(std::string(link.data(), static_cast<size_t>(length)));
    path = to.is_absolute() ? to.string() : (fs::path(path).parent_path() / to).string();
  }
  throw OutputError(target, "too many levels of symbolic links");
}
#endif

size_t NameMax(const std::string& folder) {
#if defined(_WIN32)
  (void)folder;
  return 255;
#else
  const long value = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return value > 0 ? static_cast<size_t>(value) : 255;
#endif
}

}  // namespace

OutputFile::OutputFile(const std::string& target) : target_(target == "-" ? "standard output" : target) {
  if (target == "-") {
#if defined(_WIN32)
    _setmode(1, _O_BINARY);
#endif
    std::fflush(stdout);
    standard_output_ = true;
    descriptor_ = 1;
    return;
  }
#if defined(_WIN32)
  destination_ = target;
#else
  destination_ = FollowLinks(target);
#endif
  struct stat existing;
  const bool exists = stat(destination_.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) throw OutputError(target, "is a folder");
  if (exists && !S_ISREG(existing.st_mode))
    throw OutputError(target, "is not a regular file (a FIFO, a device or a socket); "
                              "duviza replaces only regular files, or writes to standard output for -");
  const fs::path destination_path = fs::path(destination_);
  const fs::path folder = destination_path.parent_path();
  const size_t name_max = NameMax(folder.string());
  // A hidden name in the destination's own folder, so that the rename stays
  // on one file system and is atomic.
  int error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string leaf = TemporaryLeaf(destination_path.filename().string(), getpid(), attempt, name_max);
    temporary_ = (folder / leaf).string();
    descriptor_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
    if (descriptor_ >= 0) break;
    error = errno;
    if (error != EEXIST) break;
  }
  if (descriptor_ < 0) {
    temporary_.clear();
    throw OutputError(target, std::string("cannot create a file in its folder: ") + std::strerror(error));
  }
#if !defined(_WIN32)
  if (exists) {
    // The owner first: changing it may clear the set-id bits that the mode
    // then puts back.  Only root may give a file away; a group of one's own
    // is allowed, and where neither is, the file becomes the user's, as any
    // editor's would.
    if (fchown(descriptor_, existing.st_uid, existing.st_gid) != 0)
      (void)!fchown(descriptor_, static_cast<uid_t>(-1), existing.st_gid);
    (void)!fchmod(descriptor_, existing.st_mode & 07777);
  }
#endif
}

OutputFile::~OutputFile() {
  if (!committed_) Discard();
}

void OutputFile::Discard() {
  if (standard_output_) return;
  if (descriptor_ >= 0) close(descriptor_);
  descriptor_ = -1;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
}

void OutputFile::Write(const uint8_t* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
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

bool OutputFile::CloseTemporary() {
  if (standard_output_) {
    committed_ = true;
    return false;
  }
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (close(descriptor) != 0) {
    const std::string why = std::strerror(errno);
    Discard();
    throw OutputError(target_, "cannot write: " + why);
  }
  return true;
}

void OutputFile::Commit() {
  if (!CloseTemporary()) return;
  std::error_code ec;
  fs::rename(fs::path(temporary_), fs::path(destination_), ec);
  if (ec) {
    Discard();
    throw OutputError(target_, "cannot put the output in place: " + ec.message());
  }
  committed_ = true;
}

void OutputFile::CommitNew() {
  if (!CloseTemporary()) return;
#if defined(_WIN32)
  // Without MOVEFILE_REPLACE_EXISTING the move fails if the target exists.
  const bool moved = MoveFileExA(temporary_.c_str(), destination_.c_str(), 0) != 0;
  const bool exists = !moved && (GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS);
  const std::string why = moved ? "" : "error " + std::to_string(GetLastError());
#else
  // link() fails with EEXIST if anything is at the target, atomically.
  bool moved = link(temporary_.c_str(), destination_.c_str()) == 0;
  bool exists = !moved && errno == EEXIST;
  std::string why = moved ? "" : std::strerror(errno);
  if (moved) {
    unlink(temporary_.c_str());
  } else if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EMLINK) {
    // A file system without hard links (FAT, some network shares): a look
    // and a rename, which leaves only the moment between them open.
    struct stat info;
    exists = lstat(destination_.c_str(), &info) == 0;
    if (!exists) {
      std::error_code ec;
      fs::rename(fs::path(temporary_), fs::path(destination_), ec);
      moved = !ec;
      why = ec.message();
    }
  }
#endif
  if (!moved) {
    Discard();
    if (exists) throw OutputError(target_, "appeared while it was being written; left as it is (--force replaces it)");
    throw OutputError(target_, "cannot put the output in place: " + why);
  }
  committed_ = true;
}

void WriteFileAtomically(const std::string& target, const std::vector<uint8_t>& bytes) {
  OutputFile file(target);
  file.Write(bytes);
  file.Commit();
}

}  // namespace formats
