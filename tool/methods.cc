#include "tool/methods.h"

#include <cstdlib>

#include "reduce/method_table.h"

namespace tool {

namespace {

bool SameIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// The tool's own names and descriptions of the library's methods.
struct ToolText {
  MethodCode code;
  const char* tool_name;
  const char* description;
};

constexpr ToolText kToolTexts[] = {
    {RDM_CUBE_PATTERN, "cube-pattern", "2x2 block pattern onto the 6x6x6 colour cube"},
    {RDM_CUBE_DIFFUSE, "cube-diffuse", "row error carry onto the 6x6x6 colour cube"},
    {RDM_488_DIFFUSE, "488-diffuse", "row error carry onto a 4x8x8 palette"},
    {RDM_ENGINE_256, "standard-256", "nearest colour of the engine's standard 256 colours"},
    {RDM_PRESET_A, "preset-a", "nearest colour of preset palette A"},
    {RDM_PRESET_B, "preset-b", "nearest colour of preset palette B"},
    {RDM_PRESET_C, "preset-c", "nearest colour of preset palette C"},
    {RDM_ENGINE_16, "standard-16", "nearest of the 16 standard colours, 8 bits a pixel"},
    {RDM_ENGINE_16_4BIT, "standard-16-4bit", "nearest of the 16 standard colours, 4 bits a pixel"},
    {RDM_CALLER_PALETTE, "caller-256", "nearest colour of the caller's 256-colour palette"},
};

const ToolText& TextOf(MethodCode code) {
  for (const ToolText& text : kToolTexts)
    if (text.code == code) return text;
  static const ToolText kUnnamed = {0, "", ""};
  return kUnnamed;
}

ToolMethod FromInfo(const MethodInfo& info) {
  ToolMethod m;
  m.code = info.code;
  m.tool_name = TextOf(info.code).tool_name;
  m.name = info.name;
  m.description = TextOf(info.code).description;
  m.bits = info.bits_per_pixel;
  m.colors = info.colors_used;
  m.caller_palette = info.code == RDM_CALLER_PALETTE;
  return m;
}

}  // namespace

std::vector<ToolMethod> AllMethods() {
  int count = 0;
  const MethodInfo* table = MethodTable(&count);
  std::vector<ToolMethod> methods;
  for (int i = 0; i < count; ++i) methods.push_back(FromInfo(table[i]));
  return methods;
}

bool FindMethodByText(const std::string& text, ToolMethod* method) {
  if (text.empty()) return false;
  char* end = nullptr;
  const unsigned long code = std::strtoul(text.c_str(), &end, 0);
  if (*end == '\0' && text[0] >= '0' && text[0] <= '9') {
    if (code > 255) return false;
    const MethodInfo* info = FindMethod(static_cast<MethodCode>(code));
    if (info == nullptr) return false;
    *method = FromInfo(*info);
    return true;
  }
  int count = 0;
  const MethodInfo* table = MethodTable(&count);
  for (int i = 0; i < count; ++i) {
    if (text == TextOf(table[i].code).tool_name || SameIgnoringCase(text, table[i].name)) {
      *method = FromInfo(table[i]);
      return true;
    }
  }
  return false;
}

std::string CallerPaletteMethodName() { return TextOf(RDM_CALLER_PALETTE).tool_name; }

}  // namespace tool
