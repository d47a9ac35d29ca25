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

ToolMethod FromInfo(const MethodInfo& info) {
  ToolMethod m;
  m.code = info.code;
  m.tool_name = info.tool_name;
  m.name = info.name;
  m.description = info.description;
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
    if (text == table[i].tool_name || SameIgnoringCase(text, table[i].name)) {
      *method = FromInfo(table[i]);
      return true;
    }
  }
  return false;
}

std::string CallerPaletteMethodName() { return FindMethod(RDM_CALLER_PALETTE)->tool_name; }

}  // namespace tool
