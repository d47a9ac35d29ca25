// The entry point of ZaDIR32E.dll.  It keeps the module instance, which the
// dialogs and the error display use to find their templates and strings, and
// does nothing else for any notification.

#include <windows.h>

#include "ui/module_instance.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
  SetModuleInstance(instance);
  return TRUE;
}
