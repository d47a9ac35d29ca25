#include "tool/library_palettes.h"

#include "engine/preset_palettes.h"
#include "include/zadir32e.h"
#include "quantize/methods.h"
#include "tool/errors.h"
#include "tool/methods.h"
#include "tova32/tova32.h"

namespace tool {

namespace {

const char* const kPalettes[] = {"cube",     "488",      "standard-256", "standard-16",
                                 "preset-a", "preset-b", "preset-c"};

// The palette name of a method's result.
const char* PaletteOfMethod(MethodCode method) {
  switch (method) {
    case RDM_CUBE_PATTERN:
    case RDM_CUBE_DIFFUSE: return "cube";
    case RDM_488_DIFFUSE: return "488";
    case RDM_ENGINE_256: return "standard-256";
    case RDM_PRESET_A: return "preset-a";
    case RDM_PRESET_B: return "preset-b";
    case RDM_PRESET_C: return "preset-c";
    case RDM_ENGINE_16:
    case RDM_ENGINE_16_4BIT: return "standard-16";
    default: return nullptr;
  }
}

std::vector<Rgb> FromQuads(const uint8_t* quads, int count) {
  std::vector<Rgb> colors(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) colors[i] = Rgb{quads[4 * i + 2], quads[4 * i + 1], quads[4 * i]};
  return colors;
}

std::vector<Rgb> Build(const std::string& name) {
  if (name == "cube" || name == "488") {
    RGBQUAD table[256] = {};
    if (name == "cube") BuildCubePalette(table);
    else Build488Palette(table);
    return FromQuads(&table[0].rgbBlue, 256);
  }
  if (name == "standard-256" || name == "standard-16") {
    EnginePalette palette;
    const int32_t count = name == "standard-256" ? 256 : 16;
    if (EngineStandardPalette(count, &palette) != ENGINE_OK || palette.count != count)
      throw ToolError(kExitEngine, "the engine did not give its standard " + std::to_string(count) + " colours");
    return FromQuads(&palette.entries[0].blue, count);
  }
  const PresetPalette& preset = name == "preset-a" ? PresetPaletteA
                                : name == "preset-b" ? PresetPaletteB
                                                     : PresetPaletteC;
  return FromQuads(&preset.entries[0].blue, 256);
}

}  // namespace

std::vector<std::string> LibraryPaletteNames() {
  std::vector<std::string> names;
  for (const char* p : kPalettes) names.push_back(p);
  return names;
}

bool LibraryPalette(const std::string& name, std::vector<Rgb>* colors, std::string* canonical) {
  const char* found = nullptr;
  for (const char* p : kPalettes)
    if (name == p) found = p;
  ToolMethod method;
  if (found == nullptr && FindMethodByText(name, &method)) found = PaletteOfMethod(method.code);
  if (found == nullptr) return false;
  *colors = Build(found);
  *canonical = found;
  return true;
}

}  // namespace tool
