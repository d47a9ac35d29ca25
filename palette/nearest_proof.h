// A cheap proof that a guessed palette entry is the exact nearest one to a
// colour, so that error diffusion can skip the engine for part of its
// pixels and still get the engine's answer, bit for bit.
//
// What.  For every entry g we keep C(g), the squared distance to its
// nearest other entry.  A colour c whose squared distance d^2 to g
// satisfies 4 d^2 < C(g) has g as its one nearest entry: for any other
// entry f, |c - f| >= |g - f| - |c - g| >= sqrt(C(g)) - d > d, by the
// triangle inequality.  The inequality is strict, so no other entry ties
// with g and the engine's rule for ties (the lowest index) cannot pick
// another.  Where the proof fails the caller asks the engine.  The colour
// is widened to the request's source precision first, as the engine
// widens it (its documented rule: the top bits repeated), so the proof
// speaks of the colour the engine would map.
//
// Why this way.  The colour a diffused pixel wants is its own colour plus
// the small error its neighbours passed on, so the entry nearest to its
// own colour (known from the undithered pass) is often still the nearest;
// proving that costs a handful of integer operations on a 4 KB table.
//
// Rejected, after measuring on a 16 MP photograph at 256 colours: a search
// from the guess through each entry's neighbours sorted by distance (only
// the neighbours within twice the guess's distance can be nearer; it
// settled 96 % of the pixels but cost more per pixel than the engine's
// cached single-pixel call it saved, with a 512 KB table to walk); a
// complete search of our own replacing the engine (a second exact search
// to keep identical on every tie); an approximate guess without the proof
// (the bytes of the diffusions are promised).
#ifndef PALETTE_NEAREST_PROOF_H
#define PALETTE_NEAREST_PROOF_H

#include <stdint.h>

#include "tova32/tova32.h"

namespace palette {

class NearestProof {
 public:
  // For the first `palette.count` (1 to 256) entries at `source_bits` (1 to
  // 8).  The arguments are the caller's to have checked.
  void Init(const EnginePalette& palette, int source_bits);

  // True when `guess` (below the count) is proven the engine's nearest
  // entry to the colour `bgr` (blue, green, red, before widening).
  bool Proves(const uint8_t bgr[3], uint8_t guess) const {
    const Entry& e = entries_[guess];
    const int d0 = widen_[bgr[0]] - e.blue;
    const int d1 = widen_[bgr[1]] - e.green;
    const int d2 = widen_[bgr[2]] - e.red;
    return 4 * static_cast<uint32_t>(d0 * d0 + d1 * d1 + d2 * d2) < e.clear_sq;
  }

 private:
  struct Entry {
    int32_t blue, green, red;
    // The squared distance to the nearest other entry; above every
    // possible 4 d^2 for a palette of one entry, 0 past the count.
    uint32_t clear_sq;
  };
  Entry entries_[256];
  uint8_t widen_[256];
};

// The engine's widening of a channel value to `source_bits` (1 to 8): the
// top bits repeated from the top until eight are filled.
uint8_t WidenChannel(int value, int source_bits);

}  // namespace palette

#endif  // PALETTE_NEAREST_PROOF_H
