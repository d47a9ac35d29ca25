// Ctrl-C: the handler only sets a flag.  The progress procedure reads it
// and asks the library to cancel, and the commands read it before they put
// an output in place, so an interrupted run leaves no output behind.
#ifndef TOOL_INTERRUPT_H
#define TOOL_INTERRUPT_H

namespace tool {

void InstallInterruptHandler();
bool Interrupted();

}  // namespace tool

#endif  // TOOL_INTERRUPT_H
