// The version macros agree with each other, and a C caller sees the same
// version as a C++ one.

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "include/zadir32e.h"

extern "C" const char* VersionFromC(void);
extern "C" int VersionNumberFromC(void);

namespace {

std::string Dotted(int major, int minor, int patch) {
  char text[40];
  std::snprintf(text, sizeof text, "%d.%d.%d", major, minor, patch);
  return text;
}

TEST(Version, StringIsTheThreeNumbers) {
  EXPECT_EQ(ZADIR32E_VERSION_STRING,
            Dotted(ZADIR32E_VERSION_MAJOR, ZADIR32E_VERSION_MINOR, ZADIR32E_VERSION_PATCH));
}

TEST(Version, NumberOrdersReleases) {
  EXPECT_EQ(ZADIR32E_VERSION,
            ZADIR32E_VERSION_MAJOR * 10000 + ZADIR32E_VERSION_MINOR * 100 + ZADIR32E_VERSION_PATCH);
  // The number can only order releases while minor and patch stay below 100.
  EXPECT_LT(ZADIR32E_VERSION_MINOR, 100);
  EXPECT_LT(ZADIR32E_VERSION_PATCH, 100);
  // This tree's changes first shipped as 1.1.0; nothing older can carry them.
  EXPECT_GE(ZADIR32E_VERSION, 10100);
}

TEST(Version, CSeesTheSameVersion) {
  EXPECT_EQ(std::string(VersionFromC()), ZADIR32E_VERSION_STRING);
  EXPECT_EQ(VersionNumberFromC(), ZADIR32E_VERSION);
}

}  // namespace
