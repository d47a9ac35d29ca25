// Each library palette is the colour table of a method's results, read
// from the library's answer to that method (method_probe.h) rather than
// built here: the tool holds no copy of the library's colours.

#include "tool/library_palettes.h"

#include "include/zadir32e.h"
#include "tool/method_probe.h"
#include "tool/methods.h"

namespace tool {

namespace {

struct PaletteSource {
  const char* name;
  uint8_t methods[2];  // the methods whose results carry it (twice when one)
};

const PaletteSource kPalettes[] = {
    {"cube", {RDM_CUBE_PATTERN, RDM_CUBE_DIFFUSE}},
    {"488", {RDM_488_DIFFUSE, RDM_488_DIFFUSE}},
    {"standard-256", {RDM_ENGINE_256, RDM_ENGINE_256}},
    {"standard-16", {RDM_ENGINE_16, RDM_ENGINE_16_4BIT}},
    {"preset-a", {RDM_PRESET_A, RDM_PRESET_A}},
    {"preset-b", {RDM_PRESET_B, RDM_PRESET_B}},
    {"preset-c", {RDM_PRESET_C, RDM_PRESET_C}},
};

}  // namespace

std::vector<std::string> LibraryPaletteNames() {
  std::vector<std::string> names;
  for (const PaletteSource& p : kPalettes) names.push_back(p.name);
  return names;
}

std::vector<uint8_t> LibraryPaletteMethods(const std::string& name) {
  for (const PaletteSource& p : kPalettes)
    if (name == p.name)
      return p.methods[0] == p.methods[1] ? std::vector<uint8_t>{p.methods[0]}
                                          : std::vector<uint8_t>{p.methods[0], p.methods[1]};
  return {};
}

bool LibraryPalette(const std::string& name, std::vector<formats::Rgb>* colors, std::string* canonical) {
  const PaletteSource* found = nullptr;
  for (const PaletteSource& p : kPalettes)
    if (name == p.name) found = &p;
  ToolMethod method;
  if (found == nullptr && FindMethodByText(name, &method))
    for (const PaletteSource& p : kPalettes)
      if (method.code == p.methods[0] || method.code == p.methods[1]) found = &p;
  if (found == nullptr) return false;
  *colors = ProbeMethod(found->methods[0]).palette;
  *canonical = found->name;
  return true;
}

}  // namespace tool
