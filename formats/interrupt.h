// Ctrl-C, SIGTERM and SIGHUP: the handler only sets a flag.  The progress
// procedure reads it and asks the library to cancel, the readers and
// writers read it between rows, and the commands read it before they put an
// output in place, so an interrupted or terminated run stops within a
// fraction of a second and leaves no output and no temporary file behind.
#ifndef FORMATS_INTERRUPT_H
#define FORMATS_INTERRUPT_H

namespace formats {

void InstallInterruptHandler();
bool Interrupted();

// Throws ToolError(kExitCancelled) once a signal has come.
void ThrowIfInterrupted();
// Throws it now: what a reader or writer stopped by a signal or by its
// progress hook throws.
[[noreturn]] void ThrowCancelled();

// Sets the flag as a signal would (for tests).
void SimulateInterrupt();

}  // namespace formats

#endif  // FORMATS_INTERRUPT_H
