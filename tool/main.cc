// duviza: the command-line front end of the colour-reduction library.

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "include/zadir32e.h"
#include "tool/commands.h"
#include "tool/errors.h"
#include "tool/reduction_plan.h"
#include "formats/interrupt.h"

namespace {

// The macro must be a string literal, since the two are joined at compile time; the text is thus
// that of the header built against, whatever library is loaded later.
constexpr char kVersion[] = "duviza " ZADIR32E_VERSION_STRING;

// Matches argv[1] exactly and in full, and returns the process's exit code; an unknown command
// leaves by exception instead.
int Run(int argc, char** argv) {
  // Must come before argv[1] is read. The help printed here still ends in the usage code, unlike
  // --help, so a script that forgot the command sees a failure.
  if (argc < 2) {
    tool::PrintHelp("");
    return formats::kExitUsage;
  }
  const char* command = argv[1];
  if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
    tool::PrintHelp("");
    return formats::kExitOk;
  }
  if (std::strcmp(command, "help") == 0)
    return tool::PrintHelp(argc > 2 ? argv[2] : "") ? formats::kExitOk : formats::kExitUsage;
  if (std::strcmp(command, "--version") == 0) {
    std::printf("%s\n", kVersion);
    return formats::kExitOk;
  }
  if (std::strcmp(command, "--list-methods") == 0 || std::strcmp(command, "list-methods") == 0) {
    tool::PrintMethods();
    return formats::kExitOk;
  }
  // The 2 is the index just past the command: in "duviza reduce a.bmp", argv[2] is "a.bmp".
  if (std::strcmp(command, "reduce") == 0) return tool::RunReduce(argc, argv, 2);
  if (std::strcmp(command, "palette") == 0) return tool::RunPalette(argc, argv, 2);
  if (std::strcmp(command, "info") == 0) return tool::RunInfo(argc, argv, 2);
  if (std::strcmp(command, "sheet") == 0) return tool::RunSheet(argc, argv, 2);
  throw formats::UsageError(std::string("unknown command \"") + command + "\" (see duviza --help)");
}

}  // namespace

int main(int argc, char** argv) {
  formats::InstallInterruptHandler();
  try {
    return Run(argc, argv);
  } catch (const formats::ToolError& e) {
    // Pushes out buffered normal output first, so that it precedes the error when both streams
    // share a terminal.
    std::fflush(stdout);
    // A cancel reads the same wherever it landed: in the library's request
    // or in a reader or writer, which cannot reach the library's text.
    const std::string text = e.exit_code() == formats::kExitCancelled ? tool::CancelledError().what() : e.what();
    std::fprintf(stderr, "duviza: %s\n", text.c_str());
    return e.exit_code();
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    // A fixed text, so reporting exhausted memory builds no string of its own.
    std::fprintf(stderr, "duviza: out of memory\n");
    return formats::kExitResources;
  }
}
