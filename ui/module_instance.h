// The module instance of ZaDIR32E.dll, kept by its entry point when the
// library is loaded.  The dialogs find their templates and the error display
// its strings through it.
#ifndef UI_MODULE_INSTANCE_H
#define UI_MODULE_INSTANCE_H

#include "include/zadir32e.h"

HINSTANCE ModuleInstance();
void SetModuleInstance(HINSTANCE instance);

#endif  // UI_MODULE_INSTANCE_H
