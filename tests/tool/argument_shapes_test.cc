// What each shape of a reduce command line does to every file in reach: no
// run replaces a file the user did not name as an output with --force,
// whatever the shell's glob expanded to.  Each row runs the real duviza in
// a folder of pictures and then looks at every file there: the ones the
// row expects reduced must hold a reduced picture, every other must be
// byte for byte what it was, and nothing else may have appeared (no stray
// output, no temporary).

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "tests/formats/test_files.h"
#include "tests/tool/tool_runner.h"

namespace tool_test {
namespace {

namespace fs = std::filesystem;

// The folder every row starts from: three pictures, one more of the same
// name in sub/, an out/ folder already holding b.png, and l.png, a link to
// a.png.
const char* const kPictures[] = {"a.png", "b.png", "c.png", "sub/a.png", "out/b.png"};

struct ShapeCase {
  const char* name;
  std::vector<std::string> args;     // "@x": the file or folder x in the test's folder
  int exit_code;
  std::set<std::string> reduced;     // files holding a reduced picture afterwards
  const char* message;               // part of what is printed on stderr
};

const ShapeCase kShapes[] = {
    // A glob of two: IN OUT, and OUT exists.
    {"two existing pictures", {"@a.png", "@b.png"}, 8, {}, "b.png: exists; duviza replaces a file only with --force"},
    {"two existing pictures, --force", {"@a.png", "@b.png", "--force"}, 0, {"b.png"}, ""},
    // One input, or three and more, with no output: beside each under
    // pngquant's name.
    {"a glob of one", {"@a.png"}, 0, {"a-fs8.png"}, ""},
    {"a glob of one, no dithering", {"@c.png", "--nofs"}, 0, {"c-or8.png"}, ""},
    {"a glob of one, --floyd=0", {"@c.png", "--floyd=0"}, 0, {"c-or8.png"}, ""},
    {"a glob of one, --floyd=0.5", {"@c.png", "--floyd=0.5"}, 0, {"c-fs8.png"}, ""},
    {"a glob of three", {"@a.png", "@b.png", "@c.png"}, 0, {"a-fs8.png", "b-fs8.png", "c-fs8.png"}, ""},
    {"a glob of three, --force", {"@a.png", "@b.png", "@c.png", "-f"}, 0, {"a-fs8.png", "b-fs8.png", "c-fs8.png"},
     ""},
    {"a glob of three in two folders", {"@a.png", "@sub/a.png", "@c.png"}, 0,
     {"a-fs8.png", "sub/a-fs8.png", "c-fs8.png"}, ""},
    {"-o with --ext", {"@a.png", "-o", "@o7.png", "--ext", ".x.png"}, 1, {}, "give one of them"},
    {"-o with --suffix", {"@a.png", "@b.png", "-o", "@made", "--suffix", "-x"}, 1, {}, "give one of them"},
    {"a bare count before the input, and --colors", {"16", "@a.png"}, 1, {},
     "--colors is given twice (a bare number before the inputs is --colors)"},
    {"in place", {"@a.png", "@a.png"}, 8, {}, "is the input itself; reducing a picture in place needs --force"},
    {"in place, --force", {"@a.png", "@a.png", "-f"}, 0, {"a.png"}, ""},
    {"in place through a link", {"@a.png", "@l.png"}, 8, {}, "is the input itself"},
    {"in place through another spelling", {"@a.png", "@sub/../a.png"}, 8, {}, "is the input itself"},
    {"-o FILE, new", {"@a.png", "-o", "@new.png"}, 0, {"new.png"}, ""},
    {"-o FILE that exists", {"@c.png", "-o", "@b.png"}, 8, {}, "b.png: exists"},
    {"-o FILE that is the input", {"@a.png", "-o", "@a.png"}, 8, {}, "is the input itself"},
    {"-o to the inputs' own folder", {"@a.png", "@b.png", "-o", "@"}, 8, {}, "a.png: is the input itself"},
    {"-o to the inputs' own folder, --force", {"@a.png", "@b.png", "-o", "@", "--force"}, 0, {"a.png", "b.png"}, ""},
    {"-o DIR created when missing", {"@a.png", "@b.png", "-o", "@made"}, 0, {"made/a.png", "made/b.png"}, ""},
    {"-o DIR/ for one input", {"@c.png", "-o", "@made/"}, 0, {"made/c.png"}, ""},
    {"-o DIR holding one output already", {"@a.png", "@b.png", "-o", "@out"}, 8, {}, "out/b.png: exists"},
    {"-o DIR holding one output, --force", {"@a.png", "@b.png", "-o", "@out", "-f"}, 0, {"out/a.png", "out/b.png"}, ""},
    {"a batch whose outputs collide", {"@a.png", "@sub/a.png", "-o", "@out"}, 1, {}, "would both be written to"},
    {"a batch whose outputs collide, --force", {"@a.png", "@sub/a.png", "-o", "@out", "-f"}, 1, {},
     "would both be written to"},
    {"a batch over another input", {"@a.png", "@a-q.png", "@b.png", "--ext", "-q.png", "-f"}, 1, {},
     "which is the input"},
    {"--ext beside the inputs", {"@a.png", "@c.png", "--ext", "-q.png"}, 0, {"a-q.png", "c-q.png"}, ""},
    {"--ext .png: in place", {"@a.png", "@c.png", "--ext", ".png"}, 8, {}, "a.png: is the input itself"},
    {"--ext .png: in place, --force", {"@a.png", "@c.png", "--ext", ".png", "-f"}, 0, {"a.png", "c.png"}, ""},
    {"--suffix over an existing file", {"@a.png", "@c.png", "--suffix", "", "-j", "2"}, 8, {}, "is the input itself"},
};

std::vector<uint8_t> Picture(uint32_t variant) {
  return PngFile(dib::PhotoLike(24 + variant, 16 + variant, variant), PngLayout());
}

// Every file under `root` (links as themselves), by path relative to it.
std::map<std::string, std::vector<uint8_t>> Files(const std::string& root) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_directory() && !e.is_symlink()) continue;
    const std::string name = e.path().lexically_relative(root).generic_string();
    files[name] = e.is_symlink() ? std::vector<uint8_t>() : ReadFile(e.path().string());
  }
  return files;
}

// True when `bytes` are a palette PNG of at most 16 colours.
bool Reduced(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 8 || bytes[1] != 'P') return false;
  const PngHeader header = ReadPngHeader(bytes);
  return header.color_type == 3 && header.palette_entries >= 2 && header.palette_entries <= 16;
}

TEST(ArgumentShapes, NoFileReplacedUnlessNamedWithForce) {
  for (const ShapeCase& c : kShapes) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directory(dir.Path("sub"));
    fs::create_directory(dir.Path("out"));
    uint32_t variant = 1;
    for (const char* name : kPictures) WriteFile(dir.Path(name), Picture(variant++));
    ASSERT_EQ(symlink("a.png", dir.Path("l.png").c_str()), 0);
    const auto before = Files(dir.Path(""));

    std::vector<std::string> args = {"reduce"};
    for (const std::string& a : c.args) args.push_back(a[0] == '@' ? dir.Path(a.substr(1)) : a);
    args.insert(args.end(), {"--colors", "16", "-q"});
    const RunResult run = RunTool(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;

    const auto after = Files(dir.Path(""));
    std::set<std::string> expected_names;
    for (const auto& f : before) expected_names.insert(f.first);
    expected_names.insert(c.reduced.begin(), c.reduced.end());
    std::set<std::string> names;
    for (const auto& f : after) names.insert(f.first);
    EXPECT_EQ(names, expected_names);
    for (const auto& f : after) {
      SCOPED_TRACE(f.first);
      if (c.reduced.count(f.first) != 0) {
        EXPECT_TRUE(Reduced(f.second));
      } else if (before.count(f.first) != 0) {
        EXPECT_EQ(f.second, before.at(f.first)) << "replaced";
      }
    }
    EXPECT_TRUE(fs::is_symlink(dir.Path("l.png")));
  }
}

}  // namespace
}  // namespace tool_test
