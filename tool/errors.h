// How duviza fails: every error carries the exit code of its class, so that
// a script can tell a bad argument from a bad file from a library status.
#ifndef TOOL_ERRORS_H
#define TOOL_ERRORS_H

#include <stdexcept>
#include <string>

namespace tool {

// The exit codes, one per class of failure.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;             // bad arguments, or a request that cannot be made
constexpr int kExitInput = 2;             // an input file is unreadable or malformed
constexpr int kExitCancelled = 3;         // Ctrl-C, or status 0001
constexpr int kExitLibraryArgument = 4;   // library status 0010-001F
constexpr int kExitResources = 5;         // library status 0020-002F, or out of memory
constexpr int kExitLibraryState = 6;      // library status 0030-003F
constexpr int kExitEngine = 7;            // library status 0040-004F, or the library cannot load
constexpr int kExitOutput = 8;            // the output file cannot be written
constexpr int kExitUnexpected = 9;        // a status or result the tool does not know
// Not failures but outcomes a script asked for, numbered as pngquant numbers
// them so that scripts written for it keep working:
constexpr int kExitLarger = 98;           // --skip-if-larger: the result would be larger
constexpr int kExitQualityTooLow = 99;    // --quality MIN-MAX: 256 colours cannot reach MIN

// What each exit code means, for people: the one text that `duviza --help`
// prints and that the EXIT STATUS section of docs/duviza.1 holds word for
// word (a test compares them).
struct ExitCodeMeaning {
  int code;
  const char* meaning;
};

constexpr ExitCodeMeaning kExitCodeMeanings[] = {
    {kExitOk, "Done."},
    {kExitUsage,
     "Usage: bad arguments, or a request that cannot be made (unknown method, a palette too "
     "large for --bits or for the request, an output extension duviza cannot write)."},
    {kExitInput, "An input file (picture or palette) cannot be read or is malformed."},
    {kExitCancelled, "Cancelled: Ctrl-C, or library status 0001."},
    {kExitLibraryArgument,
     "Library status 0010-001F: the source is not a usable DIB, or the method is not served."},
    {kExitResources,
     "Library status 0020-002F: out of memory, no dialog; or duviza itself ran out of memory."},
    {kExitLibraryState, "Library status 0030-003F: the library is busy, or the data is not 24-bit."},
    {kExitEngine,
     "Library status 0040-004F: the colour-mapping engine (TOVA32) failed or refused, e.g. 0043 "
     "for a picture wider than 16384 pixels or 0044 for one higher than 65534 rows with an "
     "engine method; or the library cannot be loaded."},
    {kExitOutput, "The output file cannot be written."},
    {kExitUnexpected, "The library answered a status or a result duviza does not know."},
    {kExitLarger,
     "--skip-if-larger: the result would be larger than the input, so nothing was written (as "
     "pngquant's 98)."},
    {kExitQualityTooLow,
     "--quality MIN-MAX: even 256 colours do not reach MIN, so nothing was written (as pngquant's "
     "99)."},
};

class ToolError : public std::runtime_error {
 public:
  ToolError(int exit_code, const std::string& message)
      : std::runtime_error(message), exit_code_(exit_code) {}
  int exit_code() const { return exit_code_; }

 private:
  int exit_code_;
};

// Shorthands for the common classes.
inline ToolError UsageError(const std::string& message) { return ToolError(kExitUsage, message); }
inline ToolError InputError(const std::string& file, const std::string& what) {
  return ToolError(kExitInput, file + ": " + what);
}
inline ToolError OutputError(const std::string& file, const std::string& what) {
  return ToolError(kExitOutput, file + ": " + what);
}

}  // namespace tool

#endif  // TOOL_ERRORS_H
