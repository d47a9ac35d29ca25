// The engine's standard palettes (see EngineStandardPalette in tova32.h).
#ifndef TOVA32_STANDARD_PALETTES_H
#define TOVA32_STANDARD_PALETTES_H

#include "tova32/tova32.h"

namespace tova32 {

// Writes the count field and `count` entries (count 16 or 256) and answers
// true; answers false, writing nothing, for any other count or a null record.
// Only the entries the count names are written, so a 16-colour record may be
// just 68 bytes long.
bool WriteStandardPalette(int count, EnginePalette* palette);

}  // namespace tova32

#endif  // TOVA32_STANDARD_PALETTES_H
