// Opaque pixels kept opaque by a palette chosen with alpha.
//
// The means of the Lloyd rounds are exact, so an entry that serves a few
// hundred opaque pixels and a handful of antialiased ones along an icon's
// edge comes out at alpha 253 or 254, and every one of those opaque pixels
// is then drawn a little see-through: a wrong result a viewer shows as a
// faint halo over a dark backdrop, and that no amount of colour error
// justifies.  An entry whose pixels are mostly opaque is made opaque here;
// the few translucent ones it serves lose the sliver of alpha the mean
// gave them, which they show far less than the opaque ones showed theirs.
#ifndef PALETTE_OPAQUE_ENTRIES_H
#define PALETTE_OPAQUE_ENTRIES_H

#include "palette/alpha_colour.h"
#include "palette/histogram.h"

namespace palette {

// Assigns every cell of `histogram` to its nearest of `colours[0 ..
// count)` (the search of alpha_search.h) and sets alpha 255 on each entry
// that is not opaque and whose cells hold more opaque pixels than others
// (by their counts, weighted or not).  Its colour stays as it is.  True
// when any entry changed.
bool MakeMostlyOpaqueEntriesOpaque(const AlphaHistogram& histogram, Rgba* colours, int count);

}  // namespace palette

#endif  // PALETTE_OPAQUE_ENTRIES_H
