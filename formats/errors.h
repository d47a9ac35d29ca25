// How reading and writing a picture or palette file fails: every error
// carries the exit code of its class, so that the program above can tell a
// bad argument from a bad file from an unwritable output without parsing
// messages.  The codes are the command line's (tool/errors.h says what each
// means to people); they live here because the readers and writers raise
// them.
#ifndef FORMATS_ERRORS_H
#define FORMATS_ERRORS_H

#include <stdexcept>
#include <string>

namespace formats {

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

}  // namespace formats

#endif  // FORMATS_ERRORS_H
