// The version resource of both DLLs, read the way a file's Properties page
// reads it: GetFileVersionInfoA on the file, the fixed part, then the
// strings of the first language the Translation value names.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "include/zadir32e.h"

namespace {

// The folder of this program, where the build puts both DLLs.
std::string ProgramFolder() {
  // MAX_PATH bounds the call, and the returned length rather than a terminator sets where the
  // string ends.
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  size_t slash = folder.find_last_of("\\/");
  // The separator stays on the result, so a file name can be appended directly: "C:\out\test.exe"
  // gives "C:\out\". Without a separator the result is empty and the name is used on its own.
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

// `fixed` points into `data`, so `data` must not be resized once it is set, and a copied
// VersionInfo would still point into the original's bytes.
struct VersionInfo {
  std::vector<char> data;
  const VS_FIXEDFILEINFO* fixed = nullptr;
  std::string string_block;  // "\StringFileInfo\llllcccc\"
};

// Stops at the first step that fails, which can leave `info` partly filled, so its fields count
// only after a true result.
bool ReadVersionInfo(const std::string& file, VersionInfo* info) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
  if (size == 0) return false;
  info->data.assign(size, 0);
  if (!GetFileVersionInfoA(file.c_str(), 0, size, info->data.data())) return false;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(info->data.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
    return false;
  info->fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  // Translation is an array of WORD pairs, language then code page. Four bytes make one pair, the
  // least needed to read translation[0] and translation[1].
  if (!VerQueryValueA(info->data.data(), "\\VarFileInfo\\Translation", &value, &length) ||
      length < 4)
    return false;
  const WORD* translation = static_cast<const WORD*>(value);
  char block[64];
  // Each word becomes four hex digits, zeros kept: 0x0409 and 0x04b0 give
  // "\StringFileInfo\040904b0\".
  std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
  info->string_block = block;
  return true;
}

// The string value `name`, or "(missing)".
std::string StringValue(VersionInfo& info, const char* name) {
  void* value = nullptr;
  UINT length = 0;
  std::string path = info.string_block + name;
  if (!VerQueryValueA(info.data.data(), path.c_str(), &value, &length) || value == nullptr)
    return "(missing)";
  return std::string(static_cast<const char*>(value));
}

struct Case {
  const char* file;
  const char* description;
  const char* internal_name;
};

const Case kCases[] = {
    {"ZaDIR32E.dll", "ZaDIR32E colour reduction library", "ZaDIR32E"},
    {"TOVA32.DLL", "TOVA32 colour-mapping engine", "TOVA32"},
};

TEST(VersionResource, FixedPartCarriesTheProjectVersion) {
  // The high word holds the major number and the low word the minor, so 1.2 becomes 0x00010002.
  // The patch takes the high word of the second DWORD, whose low word, the fourth number, must be
  // 0.
  const DWORD kMostSignificant = (ZADIR32E_VERSION_MAJOR << 16) | ZADIR32E_VERSION_MINOR;
  const DWORD kLeastSignificant = ZADIR32E_VERSION_PATCH << 16;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    VersionInfo info;
    // An ASSERT, because `fixed` is still null when the read fails early. It ends the whole test,
    // so the cases after the failing one are not run.
    ASSERT_TRUE(ReadVersionInfo(ProgramFolder() + c.file, &info));
    EXPECT_EQ(info.fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(info.fixed->dwFileVersionMS, kMostSignificant);
    EXPECT_EQ(info.fixed->dwFileVersionLS, kLeastSignificant);
    EXPECT_EQ(info.fixed->dwProductVersionMS, kMostSignificant);
    EXPECT_EQ(info.fixed->dwProductVersionLS, kLeastSignificant);
    EXPECT_EQ(info.fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    // The mask says which flag bits are valid, so only those are compared with 0.
    EXPECT_EQ(info.fixed->dwFileFlags & info.fixed->dwFileFlagsMask, 0u)
        << "a release is neither a debug, pre-release nor patched build";
  }
}

TEST(VersionResource, StringsNameTheFileAndTheVersion) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    VersionInfo info;
    ASSERT_TRUE(ReadVersionInfo(ProgramFolder() + c.file, &info));
    EXPECT_EQ(StringValue(info, "FileVersion"), ZADIR32E_VERSION_STRING);
    EXPECT_EQ(StringValue(info, "ProductVersion"), ZADIR32E_VERSION_STRING);
    EXPECT_EQ(StringValue(info, "FileDescription"), c.description);
    EXPECT_EQ(StringValue(info, "OriginalFilename"), c.file);
    EXPECT_EQ(StringValue(info, "InternalName"), c.internal_name);
    EXPECT_EQ(StringValue(info, "CompanyName"), "duviza");
    EXPECT_EQ(StringValue(info, "ProductName"), "duviza");
  }
}

}  // namespace
