/* The public header as a C caller sees it: it compiles as C, and it brings
   the version with it. */
#include "include/zadir32e.h"

#if !defined(ZADIR32E_VERSION_MAJOR) || !defined(ZADIR32E_VERSION_MINOR) || \
    !defined(ZADIR32E_VERSION_PATCH) || !defined(ZADIR32E_VERSION)
#error "include/zadir32e.h does not bring the version macros"
#endif

const char* VersionFromC(void);
int VersionNumberFromC(void);

const char* VersionFromC(void) { return ZADIR32E_VERSION_STRING; }

int VersionNumberFromC(void) { return ZADIR32E_VERSION; }
