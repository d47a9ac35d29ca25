// The commands of duviza.  Each takes the whole argv and the index of its
// first argument after the command word, and answers the exit code; errors
// are thrown as ToolError.
#ifndef TOOL_COMMANDS_H
#define TOOL_COMMANDS_H

namespace tool {

int RunReduce(int argc, char** argv, int first);
int RunInfo(int argc, char** argv, int first);
int RunPalette(int argc, char** argv, int first);
int RunSheet(int argc, char** argv, int first);

// Prints the method table.
void PrintMethods();

// The help texts (help.cc).  `command` empty for the overview.
bool PrintHelp(const char* command);

}  // namespace tool

#endif  // TOOL_COMMANDS_H
