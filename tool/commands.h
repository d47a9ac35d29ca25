// The commands of duviza.  Each takes the whole argv and the index of its
// first argument after the command word, and answers the exit code; errors
// are thrown as ToolError.
#ifndef TOOL_COMMANDS_H
#define TOOL_COMMANDS_H

#include <string>

namespace tool {

int RunReduce(int argc, char** argv, int first);
int RunInfo(int argc, char** argv, int first);
int RunPalette(int argc, char** argv, int first);
int RunSheet(int argc, char** argv, int first);

// The method table as --list-methods prints it: code, name, the result's
// bits and colours (asked of the library), description.
std::string MethodListing();
void PrintMethods();

// The help text of `command` ("reduce", ...; empty for the overview).
// False for a command there is none for.
bool HelpText(const std::string& command, std::string* text);

// Prints the help of `command` (null or empty for the overview); the help
// of reduce adds the method listing and the palette names.  False, with a
// message on stderr, for a command there is none for.
bool PrintHelp(const char* command);

// The exit codes as --help lists them, one wrapped paragraph each.
std::string ExitCodeHelp();

// The picture formats as --help lists them (formats/picture_formats.h):
// those read, then those written, a wrapped row each.
std::string PictureFormatHelp();

}  // namespace tool

#endif  // TOOL_COMMANDS_H
