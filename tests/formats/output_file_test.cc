// Output replacement: the replaced file's mode, symbolic links, files that
// must not be replaced, long names, standard output, and signals that end a
// run without leaving its temporary file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/temp_dir.h"
#include "formats/errors.h"
#include "formats/file_io.h"
#include "formats/interrupt.h"

namespace format_test {
namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

// Reads the whole file as raw bytes and follows links. A path that cannot be opened gives an empty
// string, so a missing output shows up as a failed comparison, not as an exception.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the next line runs. An existing file is truncated.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// CommitNew: the output goes in place only while nothing is there; what
// appeared meanwhile (a file, a link, a folder) stays, and no temporary is
// left.
TEST(OutputFile, CommitNewLeavesWhatAppearedMeanwhile) {
  enum class Appears { kNothing, kFile, kLink, kFolder };
  struct Case {
    const char* name;
    Appears appears;
    bool committed;
  };
  const Case kCases[] = {{"nothing there", Appears::kNothing, true},
                         {"a file appeared", Appears::kFile, false},
                         {"a link appeared", Appears::kLink, false},
                         {"a folder appeared", Appears::kFolder, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    const std::string path = folder.Path("out.png");
    // Serves twice: it is what the link case points at, and it shows afterwards that nothing was
    // written through that link.
    Write(folder.Path("other"), "theirs");
    // The output is opened while its name is still free, and the obstacle is created only after
    // the write. This order stands for another program taking the name between opening and
    // committing.
    formats::OutputFile file(path);
    file.Write(Bytes("ours"));
    if (c.appears == Appears::kFile) Write(path, "theirs");
    if (c.appears == Appears::kLink) {
      ASSERT_EQ(symlink("other", path.c_str()), 0);
    }
    if (c.appears == Appears::kFolder) {
      ASSERT_TRUE(fs::create_directory(path));
    }
    try {
      file.CommitNew();
      EXPECT_TRUE(c.committed) << "committed over what appeared";
      EXPECT_EQ(Read(path), "ours");
    } catch (const formats::ToolError& e) {
      EXPECT_FALSE(c.committed) << e.what();
      EXPECT_EQ(e.exit_code(), formats::kExitOutput);
      // A folder has no content to compare. In the link case this read follows the link to
      // "other", which holds the same text.
      if (c.appears != Appears::kFolder) {
        EXPECT_EQ(Read(path), "theirs");
      }
    }
    EXPECT_EQ(Read(folder.Path("other")), "theirs");
    // `file` is still in scope here, so the temporary must be gone once CommitNew returns or
    // throws, not just after the destructor.
    EXPECT_EQ(folder.Entries().size(), 2u);  // "other" and the output: no temporary
  }
}

TEST(OutputFile, KeepsTheReplacedFilesMode) {
  // 0444 denies writing even to the owner, so for an ordinary user the replacement has to work
  // without opening the old file for writing.
  const mode_t kModes[] = {0640, 0600, 0755, 0444};
  for (mode_t mode : kModes) {
    SCOPED_TRACE(mode);
    TempDir folder;
    const std::string path = folder.Path("out.bmp");
    Write(path, "old");
    // The mode is set by chmod because the mode of a newly created file is narrowed by the umask.
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    formats::WriteFileAtomically(path, Bytes("new"));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits: a regular file with st_mode 0100640 compares as 0640.
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(Read(path), "new");
    EXPECT_EQ(folder.Entries().size(), 1u);
  }
}

TEST(OutputFile, WritesThroughSymbolicLinks) {
  struct Case {
    const char* name;
    const char* link_to;  // what the link "out.png" holds
    const char* real;     // the file that must receive the output
    bool real_exists;
  };
  const Case kCases[] = {
      {"relative link", "real.png", "real.png", true},
      {"link into a subfolder", "sub/real.png", "sub/real.png", true},
      {"dangling link", "sub/new.png", "sub/new.png", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    // Made in every case, so that the dangling link lacks only its file and not the folder around
    // it.
    fs::create_directory(folder.Path("sub"));
    if (c.real_exists) Write(folder.Path(c.real), "old");
    fs::create_symlink(c.link_to, folder.Path("out.png"));
    formats::WriteFileAtomically(folder.Path("out.png"), Bytes("new"));
    // Neither this call nor read_symlink follows the link. Had the output been moved onto
    // "out.png" itself, the link would have become a regular file and the real file would still
    // hold "old".
    EXPECT_TRUE(fs::is_symlink(folder.Path("out.png")));
    EXPECT_EQ(fs::read_symlink(folder.Path("out.png")).string(), c.link_to);
    EXPECT_EQ(Read(folder.Path(c.real)), "new");
  }
}

TEST(OutputFile, RefusesToReplaceWhatIsNotARegularFile) {
  TempDir folder;
  const std::string fifo = folder.Path("pipe.bmp");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string kTargets[] = {fifo, "/dev/null", folder.Path("")};
  for (const std::string& target : kTargets) {
    SCOPED_TRACE(target);
    try {
      // The refusal must come from the constructor, as nothing is written or committed here.
      // Opening a FIFO for writing normally blocks until a reader appears, so a constructor that
      // simply opened it would hang the test.
      formats::OutputFile file(target);
      ADD_FAILURE() << "opened";
    } catch (const formats::ToolError& e) {
      EXPECT_EQ(e.exit_code(), formats::kExitOutput);
    }
  }
  struct stat info;
  // lstat looks at the entry itself, so a FIFO replaced by a regular file would be noticed.
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  struct stat null_info;
  ASSERT_EQ(stat("/dev/null", &null_info), 0);
  EXPECT_TRUE(S_ISCHR(null_info.st_mode));
  EXPECT_EQ(folder.Entries().size(), 1u);
}

TEST(OutputFile, LongNamesKeepTheirTemporaryWithinTheLimit) {
  struct Case {
    const char* name;
    std::string leaf;
  };
  std::string accents;
  while (accents.size() < 250) accents += "\xC3\xA9";  // é, two bytes each
  // The sizes count bytes: 246 + 4 = 250, 251 + 4 = 255, and the accents stop at 125 characters,
  // which are 250 bytes.
  const Case kCases[] = {
      {"short", "out.png"},
      {"250 characters", std::string(246, 'a') + ".png"},
      {"255 characters", std::string(251, 'b') + ".png"},
      {"two-byte characters", accents},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The last argument is the limit in bytes that the next check holds the result to.
    const std::string leaf = formats::TemporaryLeaf(c.leaf, 123456, 7, 255);
    EXPECT_LE(leaf.size(), 255u);
    EXPECT_EQ(leaf[0], '.');
    // No UTF-8 sequence is cut: every continuation byte follows a lead byte
    // or another continuation byte.
    for (size_t i = 1; i < leaf.size(); ++i)
      if ((static_cast<uint8_t>(leaf[i]) & 0xC0) == 0x80) {
        EXPECT_TRUE((static_cast<uint8_t>(leaf[i - 1]) & 0x80) != 0) << i;
      }
    TempDir folder;
    // Also writes for real: a leaf of 255 bytes leaves no room for additions under the usual file
    // name limit, so the temporary's name has to be shortened.
    formats::WriteFileAtomically(folder.Path(c.leaf), Bytes("x"));
    EXPECT_EQ(Read(folder.Path(c.leaf)), "x");
    EXPECT_EQ(folder.Entries().size(), 1u);
  }
}

TEST(OutputFile, DashIsStandardOutput) {
  TempDir folder;
  const std::string path = folder.Path("captured");
  // Standard output is redirected in a child, which leaves the test program's own output alone.
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen(path.c_str(), "wb", stdout);
    formats::OutputFile file("-");
    file.Write(Bytes("to stdout"));
    file.Commit();
    // _exit runs no destructors and flushes no stdio buffers, so the text must have reached the
    // file by the end of Commit.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(Read(path), "to stdout");
}

// In a child: installs the handler, opens an output, raises `signal` and
// answers as the commands do: the error unwinds, the output is discarded.
int EndBySignal(const std::string& target, int signal) {
  const pid_t pid = fork();
  if (pid == 0) {
    formats::InstallInterruptHandler();
    try {
      formats::OutputFile file(target);
      file.Write(Bytes("half"));
      // raise returns after the handler has run, so the interruption is already recorded when the
      // next line asks for it, with the output half written.
      raise(signal);
      // The throw destroys `file` before the catch block runs. That matters because _exit would
      // skip its destructor.
      formats::ThrowIfInterrupted();
      file.Commit();
      _exit(0);
    } catch (const formats::ToolError& e) {
      _exit(e.exit_code());
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by the signal gives a negative number, such as -15 for SIGTERM, which cannot be
  // confused with an exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(OutputFile, SignalsEndTheRunAndLeaveNoTemporary) {
  const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int signal : kSignals) {
    SCOPED_TRACE(signal);
    TempDir folder;
    EXPECT_EQ(EndBySignal(folder.Path("out.bmp"), signal), formats::kExitCancelled);
    EXPECT_EQ(folder.Entries().size(), 0u);
  }
}

}  // namespace
}  // namespace format_test
