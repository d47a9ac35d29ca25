// Named malformed (and a few valid, boundary) source DIBs with the status
// each kind of request must answer.  One table for the native test that
// checks the statuses, for the child program that runs each case through
// ZaDIR32E.dll under Wine, so both builds meet the same inputs, and for the
// fuzz targets' starting corpus (fuzz/make_corpus.cc), so the fuzzers start
// from every case the tests name.  Built with the DIB builder alone: no
// GoogleTest, no library code.
#ifndef TESTS_HOSTILE_MALFORMED_DIBS_H
#define TESTS_HOSTILE_MALFORMED_DIBS_H

#include <stdint.h>

#include <vector>

#include "include/zadir32e.h"

namespace hostile {

struct MalformedDib {
  const char* name;
  std::vector<uint8_t> bytes;  // the whole source block
  StatusCode builtin;          // methods 0, 1 and 2
  StatusCode engine;           // methods 16 to 19, 32, 33 and 255
  StatusCode free_palette;     // ZeDadavaFreePalette_CB, 16 colours at 4 bits
};

// What ZeDadavaOptimalPalette_CB must answer for a case: it checks the
// source as every request does and then, like the built-in methods, serves
// any size and either row order (it makes no result, so no engine limit
// and no result size applies).  Diffusion to a caller's palette answers as
// the free-palette request of the table does.
inline StatusCode ChosenPaletteStatus(const MalformedDib& c) { return c.builtin; }

// Every case; the names are unique and contain no blanks.  The first is a
// valid 5 x 4 picture.
const std::vector<MalformedDib>& MalformedDibs();

// The free-palette request of the table: 16 colours, bits word 4, full
// precision.  A record of exactly 4 + 4 × 16 bytes.
std::vector<uint8_t> SixteenColourRecord();

}  // namespace hostile

#endif  // TESTS_HOSTILE_MALFORMED_DIBS_H
