// How duviza fails, for people: what each exit code means.  The codes and
// the error that carries one are formats/errors.h, since the readers and
// writers raise them too.
#ifndef TOOL_ERRORS_H
#define TOOL_ERRORS_H

#include "formats/errors.h"

namespace tool {

// What each exit code means, for people: the one text that `duviza --help`
// prints and that the EXIT STATUS section of docs/duviza.1 holds word for
// word (a test compares them).
struct ExitCodeMeaning {
  int code;
  const char* meaning;
};

constexpr ExitCodeMeaning kExitCodeMeanings[] = {
    {formats::kExitOk, "Done."},
    {formats::kExitUsage,
     "Usage: bad arguments, or a request that cannot be made (unknown method, a palette too "
     "large for --bits or for the request, an output extension duviza cannot write)."},
    {formats::kExitInput, "An input file (picture or palette) cannot be read or is malformed."},
    {formats::kExitCancelled, "Cancelled: Ctrl-C, or library status 0001."},
    {formats::kExitLibraryArgument,
     "Library status 0010-001F: the source is not a usable DIB, or the method is not served."},
    {formats::kExitResources,
     "Library status 0020-002F: out of memory, no dialog; or duviza itself ran out of memory."},
    {formats::kExitLibraryState, "Library status 0030-003F: the library is busy, or the data is not 24-bit."},
    {formats::kExitEngine,
     "Library status 0040-004F: the colour-mapping engine (TOVA32) failed or refused, e.g. 0043 "
     "for a picture wider than 16384 pixels or 0044 for one higher than 65534 rows with an "
     "engine method; or the library cannot be loaded."},
    {formats::kExitOutput, "The output file cannot be written."},
    {formats::kExitUnexpected, "The library answered a status or a result duviza does not know."},
    {formats::kExitLarger,
     "--skip-if-larger: the result would be larger than the input, so nothing was written (as "
     "pngquant's 98)."},
    {formats::kExitQualityTooLow,
     "--quality MIN-MAX: even 256 colours do not reach MIN, so nothing was written (as pngquant's "
     "99)."},
};

}  // namespace tool

#endif  // TOOL_ERRORS_H
