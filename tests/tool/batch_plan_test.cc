// A batch's plan: the output name of every input, the batches refused
// before anything is read, and the exit code of a batch from its files'.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tool/cli_support.h"
#include "tool/batch_plan.h"
#include "tool/errors.h"
#include "formats/png_io.h"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

// Both sides of a comparison go through this, so the tables can be written with '/' and still
// match where the platform prefers another separator.
std::string Native(const std::string& path) { return fs::path(path).make_preferred().string(); }

struct NameCase {
  const char* name;
  const char* input;
  // Filled by position: folder, suffix, format, and in some rows further down a fourth value, the
  // text given to --ext. An empty folder means beside the input.
  tool::BatchNaming naming;
  const char* output;  // with '/' separators
};

// Just the last extension is taken off, so a.b.c.bmp with -r becomes a.b.c-r.bmp, and a dot in a
// folder's name is not taken for one. A known extension comes out in lower case: PHOTO.BMP gives
// PHOTO.bmp.
const NameCase kNames[] = {
    {"into a folder", "in/photo.bmp", {"out", "", ""}, "out/photo.bmp"},
    {"beside, with a suffix", "in/photo.bmp", {"", "-256", ""}, "in/photo-256.bmp"},
    {"folder and suffix", "in/photo.bmp", {"out", ".small", ""}, "out/photo.small.bmp"},
    {"another format", "in/photo.bmp", {"out", "", "png"}, "out/photo.png"},
    {"format and suffix", "photo.bmp", {"", "-x", "png"}, "photo-x.png"},
    {"an extension in capitals", "in/PHOTO.BMP", {"out", "", ""}, "out/PHOTO.bmp"},
    {"dots in the name", "in/a.b.c.bmp", {"", "-r", ""}, "in/a.b.c-r.bmp"},
    // DEFAULT: png, or bmp in a build that writes no PNG.
    {"no extension", "in/photo", {"out", "", ""}, "out/photo.DEFAULT"},
    {"an extension the tool does not write", "in/photo.jpeg", {"out", "", ""}, "out/photo.DEFAULT"},
    {"a folder name with a dot", "in.d/photo", {"", "-1", ""}, "in.d/photo-1.DEFAULT"},
};

TEST(BatchPlan, NamesEachOutputAfterItsInput) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.name);
    std::string expected = c.output;
    const size_t at = expected.find("DEFAULT");
    // 7 is the length of the word DEFAULT. The format is asked of the build at run time, so one
    // table serves builds with and without PNG.
    if (at != std::string::npos) expected.replace(at, 7, formats::PngSupported() ? "png" : "bmp");
    EXPECT_EQ(Native(tool::BatchOutputName(c.input, c.naming)), Native(expected));
  }
}

struct PlanCase {
  const char* name;
  std::vector<std::string> inputs;  // names in the scratch folder, or "-"
  tool::BatchNaming naming;         // folder "OUT": the scratch folder's out/
  std::vector<std::string> outputs; // names in the scratch folder
  const char* error;                // null: planned
};

const PlanCase kPlans[] = {
    {"two inputs into a folder", {"a.bmp", "b.bmp"}, {"OUT", "", ""}, {"out/a.bmp", "out/b.bmp"}, nullptr},
    {"in place: each output its own input", {"a.bmp", "b.bmp"}, {"", "", ""}, {"a.bmp", "b.bmp"}, nullptr},
    {"no inputs", {}, {"OUT", "", ""}, {}, "one or more inputs"},
    {"standard input", {"a.bmp", "-"}, {"OUT", "", ""}, {}, "standard input (-) takes a named output"},
    {"a folder not there yet, made later", {"a.bmp"}, {"missing", "", ""}, {"missing/a.bmp"}, nullptr},
    {"--ext in place of the extension", {"a.bmp", "b.png"}, {"", "", "", "-fs8.png"}, {"a-fs8.png", "b-fs8.png"},
     nullptr},
    {"--ext without its dot", {"a.bmp"}, {"OUT", "", "", "png"}, {"out/a.png"}, nullptr},
    {"--ext and a suffix", {"a.bmp"}, {"", "-x", "", ".bmp"}, {"a-x.bmp"}, nullptr},
    {"--ext that makes two outputs one", {"a.bmp", "a.png"}, {"", "", "", ".png"}, {},
     "which is the input"},
    {"a file as the folder", {"a.bmp"}, {"a.bmp", "", ""}, {}, "is not one"},
    {"the same input twice", {"a.bmp", "a.bmp"}, {"OUT", "", ""}, {}, "would both be written to"},
    {"two inputs, one output", {"a.bmp", "sub/a.bmp"}, {"OUT", "", ""}, {}, "would both be written to"},
    {"same name, other extension", {"a.bmp", "a.png"}, {"OUT", "", "png"}, {}, "would both be written to"},
    {"an output that is another's input", {"a.bmp", "a-x.bmp"}, {"", "-x", ""}, {},
     "which is the input"},
    {"the same file spelt twice", {"a.bmp", "./a.bmp"}, {"OUT", "", ""}, {}, "would both be written to"},
};

TEST(BatchPlan, RefusesWhatCannotFinishCleanly) {
  for (const PlanCase& c : kPlans) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directory(dir.Path("out"));
    fs::create_directory(dir.Path("sub"));
    // a.bmp is the one input made on disk, and it holds no picture. The rows that also list b.bmp
    // or b.png are still planned, so a plan must not depend on opening its inputs. The row that
    // uses a.bmp as the folder needs it to exist as a file.
    dir.Write("a.bmp", "not read");
    std::vector<std::string> inputs;
    for (const std::string& name : c.inputs) inputs.push_back(name == "-" ? name : dir.Path(name));
    tool::BatchNaming naming = c.naming;
    // An empty folder has to stay empty, because turning it into a path would change "beside the
    // input" into "in the scratch folder".
    if (naming.folder == "OUT") naming.folder = dir.Path("out");
    else if (!naming.folder.empty()) naming.folder = dir.Path(naming.folder);
    if (c.error != nullptr) {
      try {
        tool::PlanBatch(inputs, naming);
        // Reached when PlanBatch returns without throwing, which would otherwise let a refusal row
        // pass unnoticed.
        ADD_FAILURE() << "planned";
      } catch (const formats::ToolError& e) {
        EXPECT_EQ(e.exit_code(), formats::kExitUsage);
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      }
      continue;
    }
    const std::vector<tool::ReduceJob> jobs = tool::PlanBatch(inputs, naming);
    // Stops the test on a mismatch, since the loop below indexes outputs by the number of jobs.
    ASSERT_EQ(jobs.size(), c.outputs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
      EXPECT_EQ(jobs[i].input, inputs[i]);
      // Normalized on both sides, so that a doubled separator or a ./ in a path does not count as
      // a difference.
      EXPECT_EQ(fs::path(jobs[i].output).lexically_normal(), fs::path(dir.Path(c.outputs[i])).lexically_normal());
    }
  }
}

// A file's outcome: whether it ran, its exit code, no messages, no stats.
using Outcome = tool::JobOutcome;

struct ExitCase {
  const char* name;
  std::vector<tool::JobOutcome> outcomes;
  bool interrupted;
  int exit_code;
};

// The first nonzero code in input order wins: 0, kExitEngine, kExitInput gives kExitEngine. The
// interrupted flag outranks it, even in the last row, where an input failed and no outcome carries
// kExitCancelled. An empty batch is a success.
const ExitCase kExits[] = {
    {"all done", {Outcome{true, 0, "", ""}, Outcome{true, 0, "", ""}}, false, formats::kExitOk},
    {"none at all", {}, false, formats::kExitOk},
    {"one failed", {Outcome{true, 0, "", ""}, Outcome{true, formats::kExitInput, "", ""}}, false, formats::kExitInput},
    {"the first failure in input order",
     {Outcome{true, 0, "", ""}, Outcome{true, formats::kExitEngine, "", ""}, Outcome{true, formats::kExitInput, "", ""}}, false,
     formats::kExitEngine},
    {"interrupted", {Outcome{true, 0, "", ""}, Outcome{true, formats::kExitCancelled, "", ""}, Outcome{false, 0, "", ""}}, true,
     formats::kExitCancelled},
    {"interrupted after a failure", {Outcome{true, formats::kExitInput, "", ""}, Outcome{false, 0, "", ""}}, true,
     formats::kExitCancelled},
};

TEST(BatchPlan, ExitCodeOfABatch) {
  for (const ExitCase& c : kExits) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tool::BatchExitCode(c.outcomes, c.interrupted), c.exit_code);
  }
}

}  // namespace
}  // namespace cli_test
