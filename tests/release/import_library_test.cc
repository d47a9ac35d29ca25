// A program linked against lib/libZaDIR32E.dll.a, as a caller that does not
// load the DLL by hand would be: it must link with the public header's
// stdcall declarations, and every call must reach the same export that the
// ordinal names, with the same stack, so the results are the same bytes.

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "include/zadir32e.h"

namespace {

// GetModuleHandleA finds only a module that is already mapped into the process and adds no
// reference, so a non-null handle shows that something else, here the program's import table,
// brought the DLL in.
HMODULE Library() { return GetModuleHandleA("ZaDIR32E.dll"); }

// The names the DLL exports, and their ordinals.
struct Export {
  const char* name;
  int ordinal;
};

const Export kExports[] = {
    {"ReductionDlgProcDLL", 1}, {"ZeDadava256", 2},       {"ZeDadava256_CB", 3},
    {"ZeDadavaDIB", 4},         {"ZeDadavaDIB_CB", 5},    {"ZeDadavaDispError", 6},
    {"ZeDadavaFreePalette", 7}, {"ZeDadavaFreePalette_CB", 8},
    {"ZeDadavaOptimalPalette_CB", 9}, {"ZeDadavaFreePaletteDiffuse_CB", 10},
    {"ZeDadavaBuffer_CB", 11},  {"ZeDadavaBufferFreePalette_CB", 12},
    {"ZeDadavaBufferOptimalPalette_CB", 13}, {"ZeDadavaBufferFreePaletteDiffuse_CB", 14},
    {"ZeDadavaFreePaletteDither_CB", 15}, {"ZeDadavaBufferFreePaletteDither_CB", 16},
    {"ZeDadavaBuffer256_CB", 17},
};

// The null check on the name lookup matters because two failed lookups would compare equal.
// MAKEINTRESOURCEA puts the ordinal in the low word of the pointer argument, which GetProcAddress
// takes as an ordinal instead of a string.
TEST(ImportLibrary, NamesAndOrdinalsAreTheSameExports) {
  ASSERT_NE(Library(), nullptr) << "the import library did not bind ZaDIR32E.dll";
  for (const Export& e : kExports) {
    SCOPED_TRACE(e.name);
    FARPROC by_name = GetProcAddress(Library(), e.name);
    FARPROC by_ordinal = GetProcAddress(Library(), MAKEINTRESOURCEA(e.ordinal));
    EXPECT_NE(by_name, nullptr);
    EXPECT_EQ(by_name, by_ordinal);
  }
}

// A small 24-bit DIB of `width` x `height` pixels, every channel a different
// value, in a new movable block.
HGLOBAL MakeSource(LONG width, LONG height) {
  // Rows are rounded up to a multiple of four bytes, as a DIB requires. A width of 7 gives 21
  // bytes of pixels, (21 + 3) & ~3 = 24 bytes of stride, and with 3 rows a block of 40 + 72 = 112
  // bytes.
  const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  // GHND zeroes the block as well as making it movable, so the padding that the pixel loop skips
  // is the same on every run.
  HGLOBAL block = GlobalAlloc(GHND, sizeof(BITMAPINFOHEADER) + stride * height);
  if (block == nullptr) return nullptr;
  BYTE* bytes = static_cast<BYTE*>(GlobalLock(block));
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  std::memcpy(bytes, &header, sizeof header);
  BYTE* pixels = bytes + sizeof header;
  // The cast keeps the low eight bits: the last byte of a 7 x 3 picture, y = 2 and x = 20, is 74 +
  // 1820 + 11 = 1905, stored as 113.
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width * 3; ++x) pixels[y * stride + x] = static_cast<BYTE>(37 * y + 91 * x + 11);
  GlobalUnlock(block);
  return block;
}

// Copies the whole block out under a lock, so the copy outlives the handle. A null handle gives an
// empty vector, which lets two refused requests compare equal.
std::vector<BYTE> Bytes(HGLOBAL block) {
  std::vector<BYTE> bytes;
  if (block == nullptr) return bytes;
  const BYTE* data = static_cast<const BYTE*>(GlobalLock(block));
  if (data != nullptr) bytes.assign(data, data + GlobalSize(block));
  GlobalUnlock(block);
  return bytes;
}

// A five-colour palette record with room for 256 entries.
std::vector<BYTE> FiveColours() {
  // The layout is a 4-byte count followed by 4-byte entries, 1028 bytes in all. Colour i starts at
  // 4 + 4 * i, so the last one fills bytes 20 to 22; byte 23 and the unused entries stay zero.
  std::vector<BYTE> record(4 + 256 * 4, 0);
  const LONG count = 5;
  std::memcpy(record.data(), &count, 4);
  const BYTE colours[5][3] = {{0, 0, 0}, {255, 255, 255}, {200, 30, 30}, {30, 200, 30}, {30, 30, 200}};
  for (int i = 0; i < 5; ++i) std::memcpy(&record[4 + 4 * i], colours[i], 3);
  return record;
}

enum class Entry { kDib, k256, kFreePalette };

// Call reads method only for kDib and bits only for kFreePalette, so the rows of kCases put 0 in a
// field their entry ignores.
struct Case {
  const char* name;
  Entry entry;
  bool null_source;
  MethodCode method;  // kDib
  WORD bits;          // kFreePalette
  StatusCode expected;
};

const Case kCases[] = {
    {"pattern", Entry::kDib, false, RDM_CUBE_PATTERN, 0, RDE_OK},
    {"cube diffuse", Entry::kDib, false, RDM_CUBE_DIFFUSE, 0, RDE_OK},
    {"488 diffuse", Entry::kDib, false, RDM_488_DIFFUSE, 0, RDE_OK},
    {"engine 256", Entry::kDib, false, RDM_ENGINE_256, 0, RDE_OK},
    {"engine 16 at 4 bits", Entry::kDib, false, RDM_ENGINE_16_4BIT, 0, RDE_OK},
    {"unknown method", Entry::kDib, false, 7, 0, RDE_BAD_METHOD},
    {"dib, null source", Entry::kDib, true, RDM_CUBE_DIFFUSE, 0, RDE_BAD_DIB},
    {"caller 256", Entry::k256, false, 0, 0, RDE_OK},
    {"caller 256, null source", Entry::k256, true, 0, 0, RDE_BAD_DIB},
    {"free palette, 4 bits", Entry::kFreePalette, false, 0, 4, RDE_OK},
    {"free palette, 1 bit", Entry::kFreePalette, false, 0, 1, RDE_OK},
    {"free palette, null source", Entry::kFreePalette, true, 0, 8, RDE_BAD_DIB},
};

// Makes the same request either through the linked symbol or through the pointer found by ordinal.
// The pointers are looked up once, on the first call, so the DLL must already be loaded by then;
// the test asserts that before its loop. Ordinals 5, 3 and 8 must agree with kExports.
StatusCode Call(const Case& c, bool linked, HGLOBAL source, HGLOBAL* result) {
  static const auto dib = reinterpret_cast<decltype(&ZeDadavaDIB_CB)>(
      reinterpret_cast<void*>(GetProcAddress(Library(), MAKEINTRESOURCEA(5))));
  static const auto dib256 = reinterpret_cast<decltype(&ZeDadava256_CB)>(
      reinterpret_cast<void*>(GetProcAddress(Library(), MAKEINTRESOURCEA(3))));
  static const auto free_palette = reinterpret_cast<decltype(&ZeDadavaFreePalette_CB)>(
      reinterpret_cast<void*>(GetProcAddress(Library(), MAKEINTRESOURCEA(8))));
  // The palette pointer looks into this local vector, which therefore has to live until the
  // request returns.
  const std::vector<BYTE> record = FiveColours();
  const auto* palette = reinterpret_cast<const ReductPalette*>(record.data());
  switch (c.entry) {
    case Entry::kDib:
      return linked ? ZeDadavaDIB_CB(source, result, c.method, nullptr)
                    : dib(source, result, c.method, nullptr);
    case Entry::k256:
      return linked ? ZeDadava256_CB(source, result, palette, nullptr)
                    : dib256(source, result, palette, nullptr);
    case Entry::kFreePalette:
      return linked ? ZeDadavaFreePalette_CB(source, result, 256, palette, c.bits, nullptr)
                    : free_palette(source, result, 256, palette, c.bits, nullptr);
  }
  // Each enumerator returns from inside the switch, so only a value outside the enumeration gets
  // here.
  return 0xFFFF;
}

TEST(ImportLibrary, LinkedCallsGiveTheOrdinalsResults) {
  ASSERT_NE(Library(), nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HGLOBAL source = c.null_source ? nullptr : MakeSource(7, 3);
    ASSERT_TRUE(c.null_source || source != nullptr);
    // Both start as null so that the checks and the frees below also work for a request that
    // stores no result.
    HGLOBAL linked_result = nullptr, ordinal_result = nullptr;
    StatusCode linked_status = Call(c, true, source, &linked_result);
    // The second request reads the same source block as the first, so equal results also depend on
    // the first leaving that block unchanged.
    StatusCode ordinal_status = Call(c, false, source, &ordinal_result);
    EXPECT_EQ(linked_status, c.expected);
    EXPECT_EQ(ordinal_status, c.expected);
    // A result must exist exactly when success is expected: a block returned with an error fails
    // here, and so does RDE_OK without a block.
    EXPECT_EQ(linked_result == nullptr, c.expected != RDE_OK);
    EXPECT_EQ(Bytes(linked_result), Bytes(ordinal_result));
    if (linked_result != nullptr) GlobalFree(linked_result);
    if (ordinal_result != nullptr) GlobalFree(ordinal_result);
    if (source != nullptr) GlobalFree(source);
  }
}

}  // namespace
