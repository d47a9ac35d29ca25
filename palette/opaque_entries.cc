// Entries of mostly opaque pixels made opaque (opaque_entries.h says why).
//
// A cell is opaque when every pixel in it is: its alpha sum is 255 times
// its count, which holds at any of the histogram's bits.  The cells are
// assigned by the same search the rounds used, so an entry's share is that
// of the pixels the mapping will send to it.
//
// Rejected: snapping every alpha above a threshold (an icon's soft shadow
// at alpha 250 is a translucent colour of its own and must stay one);
// mapping opaque pixels only to opaque entries (the mapping of a picture
// to any palette is the exact nearest, and callers rely on it).
#include "palette/opaque_entries.h"

#include "palette/palette.h"

#include "palette/alpha_search.h"

namespace palette {

bool MakeMostlyOpaqueEntriesOpaque(const AlphaHistogram& histogram, Rgba* colours, int count) {
  if (count <= 0) return false;
  AlphaSearch search;
  search.Init(colours, count);
  uint64_t opaque[kMaxColours] = {};
  uint64_t other[kMaxColours] = {};
  for (uint32_t i = 0; i < histogram.size(); ++i) {
    const AlphaMoments& m = histogram.cells()[i].moments;
    if (m.count == 0) continue;
    const int e = search.Nearest(MeanColour(m), nullptr);
    if (m.sum[3] == 255 * m.count) {
      opaque[e] += m.count;
    } else {
      other[e] += m.count;
    }
  }
  bool changed = false;
  for (int e = 0; e < count; ++e) {
    if (colours[e].v[3] != 255 && colours[e].v[3] != 0 && opaque[e] > other[e]) {
      colours[e].v[3] = 255;
      changed = true;
    }
  }
  return changed;
}

}  // namespace palette
