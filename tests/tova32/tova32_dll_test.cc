// The real TOVA32.DLL, two ways: loaded with LoadLibraryA and called through
// the ordinals 16 to 19, and called through the import library (which links
// this program to the DLL by the same ordinals).  Windows only.
#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <gtest/gtest.h>

#include "tova32/tova32.h"

namespace {

// These types must be kept in step with tova32.h by hand: the addresses come from casts, so the
// compiler cannot notice a difference. With __stdcall on 32-bit x86 the callee pops the arguments,
// and a wrong parameter list would unbalance the stack.
typedef int32_t(__stdcall* OpenFn)(const EngineColorSpec*, const EngineColorSpec*,
                                    const EnginePalette*, EngineHandle*);
typedef int32_t(__stdcall* MapRowFn)(EngineHandle, uint8_t*, const uint8_t*, int32_t);
typedef int32_t(__stdcall* CloseFn)(EngineHandle);
typedef int32_t(__stdcall* StandardPaletteFn)(int32_t, EnginePalette*);

// Everything starts null, so TearDown can tell whether the load succeeded.
struct Engine {
  HMODULE module = nullptr;
  OpenFn open = nullptr;
  MapRowFn map_row = nullptr;
  CloseFn close = nullptr;
  StandardPaletteFn standard_palette = nullptr;
};

// MAKEINTRESOURCEA puts the number where a name pointer would go, and GetProcAddress takes such a
// small value as an ordinal. The answer is null when nothing is exported there.
FARPROC Ordinal(HMODULE module, int n) {
  return GetProcAddress(module, MAKEINTRESOURCEA(n));
}

// GetProcAddress answers a FARPROC; the detour through void (*)(void), the
// type GCC accepts as matching any function type, gives the real type
// without a warning.
template <typename Fn>
Fn Resolve(HMODULE module, int n) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)(void)>(Ordinal(module, n)));
}

// Each test takes its own reference to the DLL and gives it back. The program also imports the
// DLL, so FreeLibrary here does not unload it between tests.
class Tova32Dll : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.module = LoadLibraryA("TOVA32.DLL");
    // A fatal failure in SetUp skips the test body, so no test calls through a null pointer.
    // TearDown still runs.
    ASSERT_NE(engine_.module, nullptr) << "LoadLibraryA failed: " << GetLastError();
    engine_.open = Resolve<OpenFn>(engine_.module, 16);
    engine_.map_row = Resolve<MapRowFn>(engine_.module, 17);
    engine_.close = Resolve<CloseFn>(engine_.module, 18);
    engine_.standard_palette = Resolve<StandardPaletteFn>(engine_.module, 19);
    ASSERT_NE(engine_.open, nullptr);
    ASSERT_NE(engine_.map_row, nullptr);
    ASSERT_NE(engine_.close, nullptr);
    ASSERT_NE(engine_.standard_palette, nullptr);
  }
  void TearDown() override {
    if (engine_.module != nullptr) FreeLibrary(engine_.module);
  }
  Engine engine_;
};

// The size is the first field. The tests below have 20 accepted and 19 refused.
EngineColorSpec Spec(int bits, int size = 20) {
  EngineColorSpec spec = {static_cast<int16_t>(size), static_cast<int16_t>(bits),
                          0, 255, 0, 255, 0, 255, 0, 0};
  return spec;
}

TEST_F(Tova32Dll, ExportsOrdinalsOnly) {
  struct Case {
    const char* name;
    int ordinal;
    bool present;
  };
  // Covers both ends of the exported range and the ordinal just outside each.
  const Case kCases[] = {
      {"ordinal 15", 15, false}, {"ordinal 16", 16, true}, {"ordinal 19", 19, true},
      {"ordinal 20", 20, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Ordinal(engine_.module, c.ordinal) != nullptr, c.present);
  }
  // Includes the decorated __stdcall forms: EngineOpen takes four pointers, 16 bytes of arguments
  // on 32-bit x86, hence @16.
  const char* const kNames[] = {"EngineOpen", "_EngineOpen@16", "EngineOpen@16",
                                "EngineMapRow", "EngineClose", "EngineStandardPalette"};
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    EXPECT_EQ(GetProcAddress(engine_.module, name), nullptr);
  }
}

TEST_F(Tova32Dll, MapsThroughTheOrdinals) {
  EnginePalette vga;
  ASSERT_EQ(engine_.standard_palette(16, &vga), ENGINE_OK);
  ASSERT_EQ(vga.count, 16);
  EXPECT_EQ(vga.entries[9].red, 255);
  EXPECT_EQ(vga.entries[9].green, 0);
  // The same record is the palette for the opens below, so this refusal must also leave its 16
  // entries intact.
  EXPECT_EQ(engine_.standard_palette(17, &vga), ENGINE_E_ARGUMENT);

  const EngineColorSpec source = Spec(8), cache = Spec(6), bad = Spec(8, 19);
  EngineHandle job = nullptr;
  EXPECT_EQ(engine_.open(&bad, &cache, &vga, &job), ENGINE_E_ARGUMENT);
  EXPECT_EQ(job, nullptr);
  ASSERT_EQ(engine_.open(&source, &cache, &vga, &job), ENGINE_OK);

  struct Case {
    const char* name;
    uint8_t blue, green, red;
    int expected;
  };
  // Each colour lies close to one entry. Light grey, red 185, green 200, blue 190, is 49 + 64 + 4
  // = 117 from silver (192, 192, 192) in squared distance, so 7 is expected.
  const Case kCases[] = {
      {"near black", 10, 5, 20, 0},       {"bright red", 0, 10, 250, 9},
      {"light grey", 190, 200, 185, 7},   {"near white", 250, 250, 240, 15},
      {"dark blue", 120, 0, 0, 4},        {"cyan", 255, 250, 0, 14},
  };
  uint8_t src[3 * 6];
  for (int i = 0; i < 6; ++i) {
    src[3 * i] = kCases[i].blue;
    src[3 * i + 1] = kCases[i].green;
    src[3 * i + 2] = kCases[i].red;
  }
  // One byte more than the six pixels need; the seventh must keep its fill.
  uint8_t dst[7];
  memset(dst, 0xEE, sizeof dst);
  ASSERT_EQ(engine_.map_row(job, dst, src, 6), ENGINE_OK);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(kCases[i].name);
    EXPECT_EQ(dst[i], kCases[i].expected);
  }
  EXPECT_EQ(dst[6], 0xEE);
  // The buffers hold only six pixels, so the width has to be refused before any pixel is touched.
  EXPECT_EQ(engine_.map_row(job, dst, src, 16385), ENGINE_E_WIDTH);
  EXPECT_EQ(engine_.map_row(job, nullptr, src, 1), ENGINE_E_ARGUMENT);
  EXPECT_EQ(engine_.close(job), ENGINE_OK);
  // No job is opened after the close, so the old handle value cannot have been given out again. A
  // closed handle is an error, while closing null succeeds.
  EXPECT_EQ(engine_.map_row(job, dst, src, 1), ENGINE_E_HANDLE);
  EXPECT_EQ(engine_.close(job), ENGINE_E_HANDLE);
  EXPECT_EQ(engine_.close(nullptr), ENGINE_OK);
}

TEST_F(Tova32Dll, ImportLibraryReachesTheSameDll) {
  // This program imports TOVA32.DLL, so it was loaded before main.
  EXPECT_EQ(GetModuleHandleA("TOVA32.DLL"), engine_.module);

  EnginePalette vga;
  ASSERT_EQ(EngineStandardPalette(16, &vga), ENGINE_OK);
  const EngineColorSpec source = Spec(7), cache = Spec(6);
  EngineHandle job = nullptr;
  ASSERT_EQ(EngineOpen(&source, &cache, &vga, &job), ENGINE_OK);
  // A job opened through the import library is known to the ordinals: one
  // engine, one registry.
  const uint8_t src[3] = {0, 0, 255};
  uint8_t dst = 0xEE;
  EXPECT_EQ(engine_.map_row(job, &dst, src, 1), ENGINE_OK);
  EXPECT_EQ(dst, 9);
  // Refilled so that the 9 from the first call cannot pass for the second call's answer.
  dst = 0xEE;
  EXPECT_EQ(EngineMapRow(job, &dst, src, 1), ENGINE_OK);
  EXPECT_EQ(dst, 9);
  EXPECT_EQ(EngineMapRow(job, &dst, src, -1), ENGINE_E_WIDTH);
  EXPECT_EQ(engine_.close(job), ENGINE_OK);
  // Proves the sharing in the other direction: a close through the ordinal is seen by the import
  // library.
  EXPECT_EQ(EngineClose(job), ENGINE_E_HANDLE);
}

}  // namespace
