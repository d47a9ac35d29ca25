/*
 * Stores one module handle for later callers.
 */
#include "ui/module_instance.h"

namespace {
// Null until SetModuleInstance runs.
HINSTANCE g_module_instance = nullptr;
}

HINSTANCE ModuleInstance() { return g_module_instance; }
void SetModuleInstance(HINSTANCE instance) { g_module_instance = instance; }
