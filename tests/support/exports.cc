#include "tests/support/exports.h"

#include <cstdio>
#include <cstdlib>

namespace exports {

#if defined(_WIN32)

namespace {

template <typename F>
F Ordinal(HMODULE module, int ordinal) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(
      GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
}

Table Load() {
  HMODULE module = LoadLibraryA("ZaDIR32E.dll");
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load ZaDIR32E.dll\n");
    std::exit(2);
  }
  Table t;
  t.dib_cb = Ordinal<decltype(t.dib_cb)>(module, 5);
  t.dib256_cb = Ordinal<decltype(t.dib256_cb)>(module, 3);
  t.free_palette_cb = Ordinal<decltype(t.free_palette_cb)>(module, 8);
  return t;
}

}  // namespace

const Table& Get() {
  static const Table table = Load();
  return table;
}

bool ThroughDll() { return true; }

#else

const Table& Get() {
  static const Table table = {ZeDadavaDIB_CB, ZeDadava256_CB, ZeDadavaFreePalette_CB};
  return table;
}

bool ThroughDll() { return false; }

#endif

}  // namespace exports
