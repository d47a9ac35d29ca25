/*
 * Holds the table of reduction methods and looks up its rows. Text from the user is first tried as
 * a numeric code and otherwise compared with the two names of each row, and the first matching row
 * is copied out.
 */
#include "tool/methods.h"

#include <cstdlib>

#include "include/zadir32e.h"

namespace tool {

namespace {

// Each row holds the code, the tool's name, the RDM name, a description and a flag that is true
// only where the caller supplies the palette. Codes must stay unique, as a lookup stops at the
// first match.
const std::vector<ToolMethod> kMethods = {
    {RDM_CUBE_PATTERN, "cube-pattern", "RDM_CUBE_PATTERN",
     "2x2 block pattern onto the 6x6x6 colour cube", false},
    {RDM_CUBE_DIFFUSE, "cube-diffuse", "RDM_CUBE_DIFFUSE",
     "row error carry onto the 6x6x6 colour cube", false},
    {RDM_488_DIFFUSE, "488-diffuse", "RDM_488_DIFFUSE", "row error carry onto a 4x8x8 palette", false},
    {RDM_ENGINE_256, "standard-256", "RDM_ENGINE_256",
     "nearest colour of the engine's standard 256 colours", false},
    {RDM_PRESET_A, "preset-a", "RDM_PRESET_A", "nearest colour of preset palette A", false},
    {RDM_PRESET_B, "preset-b", "RDM_PRESET_B", "nearest colour of preset palette B", false},
    {RDM_PRESET_C, "preset-c", "RDM_PRESET_C", "nearest colour of preset palette C", false},
    {RDM_ENGINE_16, "standard-16", "RDM_ENGINE_16",
     "nearest of the 16 standard colours, 8 bits a pixel", false},
    {RDM_ENGINE_16_4BIT, "standard-16-4bit", "RDM_ENGINE_16_4BIT",
     "nearest of the 16 standard colours, 4 bits a pixel", false},
    {RDM_CALLER_PALETTE, "caller-256", "RDM_CALLER_PALETTE",
     "nearest colour of the caller's 256-colour palette", true},
};

// Folds only A to Z, whatever the locale. The loop stops at the shorter text, so the final test on
// both ends is what keeps "RDM_PRESET" from matching "RDM_PRESET_A".
bool SameIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// A code written in decimal ("33") or in hex after 0x ("0x21"); false for
// anything else.  A leading 0 is not octal: "020" is twenty, as a user
// means it, not sixteen.
bool ParseCode(const std::string& text, unsigned long* code) {
  // A bare "0x" is too short to count as hex, so it fails below at the x.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  // Eight digits at most, ffffffff in hex or 99999999 in decimal, fit a 32-bit unsigned long, so
  // strtoul cannot overflow.
  if (digits.empty() || digits.size() > 8) return false;
  for (char c : digits) {
    const bool decimal = c >= '0' && c <= '9';
    const bool hex_letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!decimal && !(hex && hex_letter)) return false;
  }
  *code = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
  return true;
}

}  // namespace

const std::vector<ToolMethod>& AllMethods() { return kMethods; }

bool FindMethodByText(const std::string& text, ToolMethod* method) {
  unsigned long code = 0;
  // "488-diffuse" begins with digits but is a name.
  const bool numeric = ParseCode(text, &code);
  for (const ToolMethod& m : kMethods) {
    // Text that parses as a number is compared only with codes. The tool's name must match
    // exactly, the RDM name in either case.
    const bool named = numeric ? code == m.code : text == m.tool_name || SameIgnoringCase(text, m.rdm_name);
    if (named) {
      *method = m;
      return true;
    }
  }
  return false;
}

// Answers the first row flagged as taking the caller's palette, or an empty string if none is.
std::string CallerPaletteMethodName() {
  for (const ToolMethod& m : kMethods)
    if (m.caller_palette) return m.tool_name;
  return "";
}

}  // namespace tool
