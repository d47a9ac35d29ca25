// LoadStringA over the library's string table, compiled in from the same
// list that the Windows build turns into its STRINGTABLE resource.

#include <cstring>

#include "platform/win32_compat.h"

namespace {

struct Entry {
  UINT id;
  const char* text;
};

constexpr Entry kStrings[] = {
#define STATUS_TEXT(id, text) {id, text},
#include "resources/status_texts.inc"
#undef STATUS_TEXT
};

}  // namespace

extern "C" int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  for (const Entry& entry : kStrings) {
    if (entry.id != id) continue;
    size_t length = std::strlen(entry.text);
    if (length > static_cast<size_t>(size - 1)) length = static_cast<size_t>(size - 1);
    std::memcpy(buffer, entry.text, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
  }
  buffer[0] = '\0';
  return 0;
}
