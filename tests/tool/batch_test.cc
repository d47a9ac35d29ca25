// duviza reduce on many files and on the standard streams, run as a user
// would: a batch writes each file exactly as a run on that file alone
// would, reports a failing file and does the others, exits with the code
// of the first failure; batches that cannot finish cleanly are refused
// before anything is written; "-" reads standard input and writes standard
// output; Ctrl-C stops a batch and leaves nothing half-written.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "tests/formats/test_files.h"
#include "tests/tool/tool_runner.h"

namespace tool_test {
namespace {

// Input pictures are built in memory, so a test picks size and variant freely and needs no picture
// files of its own.
std::vector<uint8_t> Bmp(uint32_t width, uint32_t height, uint32_t variant) {
  return BmpFile(dib::PhotoLike(width, height, variant), BmpLayout());
}

// Cutting 100 bytes off the end leaves the header whole, still promising 40 x 30 pixels. The file
// is thus recognized as a BMP and fails later, for its missing rows. The picture must stay larger
// than 100 bytes, or the unsigned subtraction would wrap round.
std::vector<uint8_t> Truncated() {
  std::vector<uint8_t> b = Bmp(40, 30, 9);
  b.resize(b.size() - 100);
  return b;
}

// What a run on `input` alone writes to a .bmp.
std::vector<uint8_t> AloneOutput(const std::string& input, const std::vector<std::string>& options) {
  // A scratch folder of its own keeps this reference file out of the folders whose contents the
  // callers check. The reference comes from the tool itself, so comparing with it shows that two
  // ways of running agree, not that the colours are right.
  TempDir dir;
  std::vector<std::string> args = {"reduce", input, dir.Path("alone.bmp")};
  args.insert(args.end(), options.begin(), options.end());
  const RunResult run = RunTool(args);
  // EXPECT and not ASSERT, because ASSERT can be used just in functions that return nothing.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return ReadFile(dir.Path("alone.bmp"));
}

// An empty part is found in any text, so table rows with an empty message check nothing here.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Batch, EachFileAsAloneAndAFailureReported) {
  // One worker takes the files in turn and three work side by side; the results must not depend on
  // which.
  for (const char* workers : {"1", "3"}) {
    SCOPED_TRACE(std::string("-j ") + workers);
    TempDir dir;
    std::filesystem::create_directory(dir.Path("in"));
    std::filesystem::create_directory(dir.Path("out"));
    const std::vector<std::string> names = {"a.bmp", "b.bmp", "bad.bmp", "c.bmp", "d.bmp"};
    std::vector<std::string> inputs;
    for (size_t i = 0; i < names.size(); ++i) {
      inputs.push_back(dir.Path("in/" + names[i]));
      // The size grows with the index, so the files differ in shape: a.bmp is 41 x 29 and d.bmp,
      // at index 4, is 53 x 33. A result written under the wrong name would then not match its
      // reference. The bad file sits in the middle, with good ones after it that must still be
      // done.
      WriteFile(inputs.back(), names[i] == "bad.bmp" ? Truncated() : Bmp(41 + 3 * i, 29 + i, 1 + i));
    }
    std::vector<std::string> args = {"reduce"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"-o", dir.Path("out"), "-m", "standard-256", "-j", workers});
    const RunResult run = RunTool(args);
    // 2 is the code for an input error, here from bad.bmp; the four files that succeed do not hide
    // it.
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_TRUE(Contains(run.err, "duviza: " + dir.Path("in/bad.bmp") + ": truncated")) << run.err;
    EXPECT_TRUE(Contains(run.err, "duviza: 4 of 5 files reduced, 1 failed (" + dir.Path("in/bad.bmp") + ")"))
        << run.err;
    // Nothing else in the folder: no output for the bad file, no temporary.
    const std::vector<std::string> expected = {"a.bmp", "b.bmp", "c.bmp", "d.bmp"};
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path("out")))
      left.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, expected);
    for (const std::string& name : expected) {
      SCOPED_TRACE(name);
      // Compared byte for byte, headers and palette included, with the same method given to both
      // runs.
      EXPECT_EQ(ReadFile(dir.Path("out/" + name)), AloneOutput(dir.Path("in/" + name), {"-m", "standard-256"}));
    }
  }
}

TEST(Batch, ExitCodeIsTheFirstFailureInInputOrder) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path("out"));
  // 65535 rows: the engine refuses it (exit 7); a truncated file is an
  // input error (exit 2).
  WriteFile(dir.Path("tall.bmp"), Bmp(1, 65535, 1));
  WriteFile(dir.Path("cut.bmp"), Truncated());
  struct Case {
    std::vector<std::string> inputs;
    int exit_code;
  };
  // The same two files in both orders, so the expected code changes with the order alone. With two
  // workers either file may finish first, and the code must still be that of the first one listed.
  const Case kCases[] = {{{"tall.bmp", "cut.bmp"}, 7}, {{"cut.bmp", "tall.bmp"}, 2}};
  for (const Case& c : kCases) {
    for (const char* workers : {"1", "2"}) {
      SCOPED_TRACE(c.inputs[0] + " first, -j " + workers);
      std::vector<std::string> args = {"reduce"};
      for (const std::string& input : c.inputs) args.push_back(dir.Path(input));
      args.insert(args.end(), {"-o", dir.Path("out"), "-m", "standard-256", "-j", workers, "-q"});
      const RunResult run = RunTool(args);
      EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
      // This error belongs to tall.bmp, so finding it in both orders shows that a failure of the
      // first file does not keep the second from being tried.
      EXPECT_TRUE(Contains(run.err, "error 0044")) << run.err;
      EXPECT_TRUE(Contains(run.err, "0 of 2 files reduced, 2 failed")) << run.err;
    }
  }
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> args;  // IN, OUTDIR, FILE stand for paths in the test's folder
  const char* message;
};

// Each row breaks one rule. With the suffix -x, in.bmp would be written to in-x.bmp, which is INX,
// the second input. 257 is one above the highest number of workers. IN given three times with no
// output folder makes three jobs with one output name.
const RefusalCase kRefusals[] = {
    {"a file as the folder", {"IN", "INX", "-o", "IN", "-m", "1"}, "-o names the output folder"},
    {"the same input twice", {"IN", "IN", "-o", "OUTDIR", "-m", "1"}, "would both be written to"},
    {"standard input in a batch", {"IN", "-", "-o", "OUTDIR", "-m", "1"}, "standard input (-) takes a named output"},
    {"an output over another input", {"IN", "INX", "--suffix", "-x", "-m", "1"}, "which is the input"},
    {"too many workers", {"IN", "-o", "OUTDIR", "-m", "1", "-j", "257"}, "--jobs takes a whole number from 0 to 256"},
    {"-j with three operands", {"IN", "IN", "IN", "-m", "1", "-j", "2"}, "would both be written to"},
    {"three operands: beside themselves, the same twice", {"IN", "IN", "IN", "-m", "1"}, "would both be written to"},
    {"a bad method, before any file", {"IN", "-o", "OUTDIR", "-m", "nope"}, "unknown method"},
    {"a worker of a batch", {"IN", "-o", "OUTDIR", "-m", "1", "--worker"}, "--worker takes one input"},
};

TEST(Batch, RefusedBeforeAnythingIsWritten) {
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directory(dir.Path("out"));
    WriteFile(dir.Path("in.bmp"), Bmp(20, 10, 1));
    WriteFile(dir.Path("in-x.bmp"), Bmp(20, 10, 2));
    std::vector<std::string> args = {"reduce"};
    // The placeholder words become paths in this row's folder; other arguments, options and the
    // bare "-" among them, go through unchanged.
    for (const std::string& a : c.args)
      args.push_back(a == "IN" ? dir.Path("in.bmp") : a == "INX" ? dir.Path("in-x.bmp")
                     : a == "OUTDIR" ? dir.Path("out") : a == "missing" ? dir.Path("missing") : a);
    // Kept because the suffix row would write over this very file, and a list of names alone would
    // not show that.
    const std::vector<uint8_t> before = ReadFile(dir.Path("in-x.bmp"));
    const RunResult run = RunTool(args);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path("out")));
    // The order matters in this comparison: '-' sorts before '.', so in-x.bmp comes first.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in-x.bmp", "in.bmp", "out"}));
    EXPECT_EQ(ReadFile(dir.Path("in-x.bmp")), before);
  }
}

TEST(Batch, SuffixBesideEachInputInAnotherFormat) {
  TempDir dir;
  WriteFile(dir.Path("a.bmp"), Bmp(33, 17, 3));
  WriteFile(dir.Path("b.bmp"), Bmp(18, 21, 4));
  const RunResult run = RunTool({"reduce", dir.Path("a.bmp"), dir.Path("b.bmp"), "--suffix", "-16", "-m",
                                 "standard-16", "--format", "png", "--stats", "-j", "2"});
  // Stops here on failure, since the checks below read the files this run should have written.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a-16.png", "a.bmp", "b-16.png", "b.bmp"}));
  for (const char* name : {"a", "b"}) {
    SCOPED_TRACE(name);
    const std::string input = dir.Path(std::string(name) + ".bmp");
    // The reference is a BMP made with the same method, while the batch writes PNG. The bytes
    // cannot match, so the comparison is made on the colour shown at each pixel.
    const dib::DibView alone(DibOfBmp(AloneOutput(input, {"-m", "standard-16"})));
    const Picture png = DecodePng(ReadFile(dir.Path(std::string(name) + "-16.png")));
    // Both sizes are checked first, so that the loops below stay inside the two pictures.
    ASSERT_EQ(png.width(), static_cast<uint32_t>(alone.width()));
    ASSERT_EQ(png.height(), static_cast<uint32_t>(alone.height()));
    for (uint32_t y = 0; y < png.height(); ++y)
      for (uint32_t x = 0; x < png.width(); ++x) ASSERT_EQ(png.at(x, y), DisplayColor(alone, x, y));
    // One --stats line a file, naming it.
    EXPECT_TRUE(Contains(run.out, input + ": mean error ")) << run.out;
  }
  EXPECT_TRUE(Contains(run.err, "duviza: 2 of 2 files reduced")) << run.err;
}

struct StreamCase {
  const char* name;
  // Two more words are in use: "TALL", a picture of 65535 rows, and "DEVNULL", which like "" ends
  // up as /dev/null.
  const char* stdin_file;          // "IN", "EMPTY", "TEXT", or "" for none
  std::vector<std::string> args;   // after "reduce"
  int exit_code;
  const char* stdout_is;           // "BMP": the alone BMP; "PNG": a PNG of its pixels; "": nothing
  const char* file_is;             // the same for the output file OUT (a .bmp file unless named)
  const char* message;             // part of stderr
};

// When the picture goes to standard output, the --stats line has to go to standard error, or it
// would be mixed into the picture's bytes. Without --format, standard output takes the input's
// format. Rows that fail expect nothing on standard output and no file.
const StreamCase kStreams[] = {
    {"both streams", "IN", {"-", "-", "--format", "bmp", "-m", "1"}, 0, "BMP", "", ""},
    {"standard input to a file", "IN", {"-", "OUT", "-m", "1"}, 0, "", "BMP", ""},
    {"a file to standard output as PNG", "", {"IN", "-", "--format", "PNG", "-m", "1"}, 0, "PNG", "", ""},
    {"stats beside a picture on standard output", "", {"IN", "-", "--format", "bmp", "-m", "1", "--stats"}, 0,
     "BMP", "", "mean error "},
    {"--format for a name that says nothing", "", {"IN", "OUTDATA", "--format", "bmp", "-m", "1"}, 0, "", "BMP", ""},
    {"standard output without --format: the input's format", "", {"IN", "-", "-m", "1"}, 0, "BMP", "", ""},
    {"standard input alone: to standard output in its format", "IN", {"-", "-m", "1"}, 0, "BMP", "", ""},
    {"--format against the extension", "", {"IN", "OUT", "--format", "png", "-m", "1"}, 1, "", "",
     "names another format than --format png"},
    {"an unknown --format", "", {"IN", "-", "--format", "tga", "-m", "1"}, 1, "", "", "--format tga:"},
    {"standard input that is no picture", "TEXT", {"-", "OUT", "-m", "1"}, 2, "", "",
     "duviza: standard input: not a picture duviza reads: neither a BMP nor a PNG file"},
    {"empty standard input", "EMPTY", {"-", "OUT", "-m", "1"}, 2, "", "", "duviza: standard input: nothing to read"},
    {"empty standard input that is no regular file (/dev/null)", "DEVNULL", {"-", "OUT", "-m", "1"}, 2, "", "",
     "duviza: standard input: nothing to read"},
    {"a library status names standard input", "TALL", {"-", "OUT", "-m", "16"}, 7, "", "",
     "duviza: standard input: error 0044"},
};

TEST(StandardStreams, ReadAndWrittenLikeFiles) {
  for (const StreamCase& c : kStreams) {
    SCOPED_TRACE(c.name);
    // Inputs have a folder of their own, so whatever is found in dir afterwards was put there by
    // the run.
    TempDir dir, inputs;
    const std::string in = inputs.Path("in.bmp");
    WriteFile(in, Bmp(37, 23, 5));
    WriteFile(inputs.Path("empty"), {});
    // Long enough that it cannot be refused for being short or empty; it must be refused for what
    // it holds.
    WriteText(inputs.Path("text"), std::string(20000, 'x'));
    WriteFile(inputs.Path("tall.bmp"), Bmp(1, 65535, 1));
    // Words not listed here fall through to /dev/null, so a row without standard input still gets
    // a defined, empty one and does not wait on the terminal.
    const std::string stdin_file = std::string(c.stdin_file) == "IN"      ? in
                                   : std::string(c.stdin_file) == "EMPTY" ? inputs.Path("empty")
                                   : std::string(c.stdin_file) == "TEXT"  ? inputs.Path("text")
                                   : std::string(c.stdin_file) == "TALL"  ? inputs.Path("tall.bmp")
                                                                          : "/dev/null";
    std::vector<std::string> args = {"reduce"};
    for (const std::string& a : c.args)
      args.push_back(a == "IN" ? in : a == "OUT" ? dir.Path("out.bmp") : a == "OUTDATA" ? dir.Path("out.data") : a);
    const RunResult run = RunTool(args, {}, stdin_file);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    // Made from in.bmp for each row, but used just where a row expects a picture.
    const std::vector<uint8_t> alone = AloneOutput(in, {"-m", "1"});
    // The captured text is turned into bytes so that it can be compared with a file's contents and
    // decoded.
    const std::vector<uint8_t> out(run.out.begin(), run.out.end());
    if (std::string(c.stdout_is) == "BMP") {
      EXPECT_EQ(out, alone);
    } else if (std::string(c.stdout_is) == "PNG") {
      const dib::DibView view(DibOfBmp(alone));
      const Picture png = DecodePng(out);
      ASSERT_EQ(png.width(), 37u);
      for (uint32_t y = 0; y < 23; ++y)
        for (uint32_t x = 0; x < 37; ++x) ASSERT_EQ(png.at(x, y), DisplayColor(view, x, y));
    } else {
      // Reports the number of bytes and not the bytes themselves, as they may be a binary picture.
      EXPECT_TRUE(out.empty()) << run.out.size() << " bytes on standard output";
    }
    const std::vector<std::string> left = dir.Entries();
    if (std::string(c.file_is) == "BMP") {
      ASSERT_EQ(left.size(), 1u);
      // The name is taken from the folder, so one check serves both out.bmp and out.data.
      EXPECT_EQ(ReadFile(dir.Path(left[0])), alone);
    } else {
      EXPECT_TRUE(left.empty());
    }
  }
}

TEST(Batch, PixelLimitAndPngLevel) {
  TempDir dir;
  WriteFile(dir.Path("in.bmp"), Bmp(40, 30, 6));
  // 40 x 30 is 1200 pixels, so 1199 is the highest limit that refuses this picture; the run below
  // shows that a limit of exactly 1200 lets it through.
  const RunResult over = RunTool({"reduce", dir.Path("in.bmp"), dir.Path("o.bmp"), "-m", "1", "--max-pixels", "1199"});
  EXPECT_EQ(over.exit_code, 2);
  EXPECT_TRUE(Contains(over.err, dir.Path("in.bmp") + ": 40 x 30 is 1200 pixels, more than the limit of 1199 (--max-pixels)")) << over.err;
  const RunResult at = RunTool({"reduce", dir.Path("in.bmp"), dir.Path("o.bmp"), "-m", "1", "--max-pixels", "1200"});
  EXPECT_EQ(at.exit_code, 0) << at.err;
  // Every level writes the same pixels, and the level reaches the encoder:
  // level 0 stores the rows as they are, level 9 compresses them.
  const RunResult fast = RunTool({"reduce", dir.Path("in.bmp"), dir.Path("0.png"), "-m", "1", "--png-level", "0"});
  const RunResult small = RunTool({"reduce", dir.Path("in.bmp"), dir.Path("9.png"), "-m", "1", "--png-level", "9"});
  ASSERT_EQ(fast.exit_code, 0) << fast.err;
  ASSERT_EQ(small.exit_code, 0) << small.err;
  // 1200 bytes is one byte a pixel. Rows stored uncompressed at that depth, with PNG's own headers
  // added, must come out larger.
  EXPECT_GT(ReadFile(dir.Path("0.png")).size(), 40u * 30u);
  EXPECT_LT(ReadFile(dir.Path("9.png")).size(), ReadFile(dir.Path("0.png")).size());
  const Picture a = DecodePng(ReadFile(dir.Path("0.png"))), b = DecodePng(ReadFile(dir.Path("9.png")));
  ASSERT_EQ(a.width(), b.width());
  for (uint32_t y = 0; y < a.height(); ++y)
    for (uint32_t x = 0; x < a.width(); ++x) ASSERT_EQ(a.at(x, y), b.at(x, y));
}

// Ctrl-C while a batch runs: the workers cancel their requests, no output
// and no temporary file is left, the batch says it was cancelled and exits
// with 3.  Each report pauses (DUVIZA_PROGRESS_PAUSE_MS), so a file takes
// seconds; the signal is sent once a worker's temporary output shows that
// it is reducing.
TEST(Batch, InterruptStopsEveryWorkerAndLeavesNothing) {
  // The captured output goes to a second folder, so that the output folder holds nothing but what
  // the workers put there.
  TempDir dir, capture;
  std::filesystem::create_directory(dir.Path("out"));
  std::vector<std::string> args = {"reduce"};
  // Six files for two workers leave some waiting when the signal comes, so the batch must also
  // refrain from starting those. The 300 rows give each file enough reports for the pauses to add
  // up.
  for (int i = 0; i < 6; ++i) {
    const std::string input = dir.Path("in" + std::to_string(i) + ".bmp");
    WriteFile(input, Bmp(60, 300, 1 + i));
    args.push_back(input);
  }
  args.insert(args.end(), {"-o", dir.Path("out"), "-m", "cube-diffuse", "-j", "2"});
  // StartTool is used in place of RunTool because the test has to act while the batch is still
  // running.
  const pid_t pid = StartTool(args, {{"DUVIZA_PROGRESS_PAUSE_MS", "40"}}, capture.Path("out"), capture.Path("err"));
  // The steady clock does not jump when the system time is set, so the wait really ends after
  // about 20 seconds even if no worker starts.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool reducing = false;
  while (!reducing && std::chrono::steady_clock::now() < give_up) {
    // A temporary output is known by the dot its name starts with; a finished one would be called
    // in0.bmp or the like and does not count.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path("out")))
      reducing = reducing || e.path().filename().string()[0] == '.';
    if (!reducing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // EXPECT and not ASSERT: the test must go on to signal the process and wait for it, or it would
  // be left running.
  EXPECT_TRUE(reducing) << "no worker got to its request";
  ASSERT_EQ(kill(pid, SIGINT), 0);
  EXPECT_EQ(WaitTool(pid), 3);
  // Read after the process has ended, so that its last message is in the file.
  const std::string err = ReadText(capture.Path("err"));
  // 0 of 6 holds because the signal arrives while the first files are still being reduced, which
  // is what the pauses are for.
  EXPECT_TRUE(Contains(err, "duviza: cancelled: 0 of 6 files reduced")) << err;
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path("out")));
}

// A batch that cannot start names every reason at once, not only the first
// it met, and writes nothing.
TEST(Batch, EveryClashAndEveryOutputInTheWayIsNamed) {
  struct Case {
    const char* name;
    std::vector<std::string> args;        // "@x": the file x in the test's folder
    std::vector<std::string> existing;    // outputs made before the run
    int exit_code;
    std::vector<std::string> named;       // each must appear on stderr
  };
  // Clashing names are a usage error, code 1, while outputs that already exist give 8. With --ext
  // -x.bmp, a.bmp is written to a-x.bmp, so the files listed as existing stand exactly where
  // outputs would go. The count is expected just where there is more than one obstacle.
  const Case kCases[] = {
      {"two pairs writing one output each", {"@a.bmp", "@a.bmp", "@b.bmp", "@b.bmp", "-o", "@out"}, {}, 1,
       {"a.bmp would both be written to", "b.bmp would both be written to", "2 clashes"}},
      {"two outputs in the way", {"@a.bmp", "@b.bmp", "@c.bmp", "--ext", "-x.bmp"}, {"a-x.bmp", "c-x.bmp"}, 8,
       {"a-x.bmp: exists", "c-x.bmp: exists", "2 outputs in the way"}},
      {"one output in the way: no count", {"@a.bmp", "@b.bmp", "@c.bmp", "--ext", "-x.bmp"}, {"b-x.bmp"}, 8,
       {"b-x.bmp: exists; duviza replaces a file only with --force"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    uint32_t variant = 1;
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) WriteFile(dir.Path(name), Bmp(9, 7, variant++));
    for (const std::string& name : c.existing) WriteFile(dir.Path(name), Bmp(3, 3, 9));
    // Taken after the existing outputs are made, so they belong to what must remain. The folder
    // out is not made in advance, so the clash row also shows that a refused batch does not create
    // it.
    const std::vector<std::string> before = dir.Entries();
    std::vector<std::string> args = {"reduce", "-m", "1", "-q"};
    for (const std::string& a : c.args) args.push_back(a[0] == '@' ? dir.Path(a.substr(1)) : a);
    const RunResult run = RunTool(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    for (const std::string& part : c.named) EXPECT_TRUE(Contains(run.err, part)) << part << "\n" << run.err;
    // Picks out the row with a single obstacle, where the closing count must be absent.
    if (c.named.size() == 1) {
      EXPECT_FALSE(Contains(run.err, "outputs in the way")) << run.err;
    }
    EXPECT_EQ(dir.Entries(), before);
  }
}

}  // namespace
}  // namespace tool_test
