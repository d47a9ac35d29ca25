// What the two diffusing free-palette exports (plain and selective) have in
// common in their tests: grey palettes, and the refusals of their shared
// arguments, counts and source checks, run through either export.
#ifndef TESTS_REDUCE_DIFFUSION_CASES_H
#define TESTS_REDUCE_DIFFUSION_CASES_H

#include <functional>
#include <vector>

#include "include/zadir32e.h"
#include "tests/support/dib_builder.h"

namespace diffusion_test {

// A palette record of greys at `levels`.
std::vector<uint8_t> Greys(const std::vector<int>& levels);

// A diffusing export with everything but the source, the result and the
// palette fixed (precision 256, 1 bit asked, no hook).
using DiffuseCall = std::function<StatusCode(HGLOBAL source, HGLOBAL* result, const ReductPalette* palette)>;

// Runs `call` over the shared table of arguments (a null or empty palette,
// counts beyond 256 or the 32-bit count, an 8-bit or short source, the
// engine's width and height limits, and the counts and widths it serves),
// each with its status, and checks that a null source or a null result is
// refused with the result variable cleared.
void ExpectSharedRefusals(const DiffuseCall& call);

}  // namespace diffusion_test

#endif  // TESTS_REDUCE_DIFFUSION_CASES_H
