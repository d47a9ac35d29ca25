// The records a caller shares with the library, in both process widths: the
// hook's user word and procedure are pointer-sized (a 64-bit caller may pass
// any pointer as its user word), while the palette record keeps a 32-bit
// count and 32-bit entries, so a record written for the 32-bit library is
// read the same by the 64-bit one.  And the user word comes back with every
// bit it went in with, through each hook-taking entry point: in a 64-bit
// process a word above 4 GiB would be the first thing a 32-bit copy of it
// loses, and pointers to the stack or heap there are often below 4 GiB, so
// the ordinary tests that pass `this` could not tell.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "include/zadir32e.h"
#include "tests/support/dib_builder.h"
#include "tests/support/request.h"

namespace {

TEST(PointerWidth, SharedRecordLayout) {
  struct Case {
    const char* field;
    size_t offset, size;
    size_t want_offset, want_size;
  };
  const size_t kPointer = sizeof(void*);
  const Case kCases[] = {
      {"ReductCallback.user", offsetof(ReductCallback, user), sizeof(ReductCallback::user), 0,
       kPointer},
      {"ReductCallback.proc", offsetof(ReductCallback, proc), sizeof(ReductCallback::proc),
       kPointer, kPointer},
      {"ReductCallback", 0, sizeof(ReductCallback), 0, 2 * kPointer},
      {"ReductPalette.count", offsetof(ReductPalette, count), sizeof(ReductPalette::count), 0, 4},
      {"ReductPalette.entries[0]", offsetof(ReductPalette, entries), sizeof(RGBQUAD), 4, 4},
      // The 256-entry record of ZeDadava256 is 1028 bytes in either width.
      {"256-entry palette record", 0, offsetof(ReductPalette, entries) + 256 * sizeof(RGBQUAD), 0,
       1028},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(c.offset, c.want_offset);
    EXPECT_EQ(c.size, c.want_size);
  }
}

std::vector<LONG_PTR> g_users_seen;

LONG WINAPI RecordUser(LONG_PTR user, LONG, LONG, ULONG) {
  g_users_seen.push_back(user);
  return 0;
}

TEST(PointerWidth, UserWordKeepsEveryBit) {
  // In a 32-bit process each word keeps its low 32 bits, which still differ
  // from one another in their top and bottom bits.
  const uint64_t kWords[] = {
      0x0000000000000001ull, 0x00000000FFFFFFFFull, 0x0000000100000000ull,
      0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull, 0x123456789ABCDEF0ull,
  };
  struct Entry {
    const char* name;
    request::Outcome (*run)(ReductCallback* hook);
  };
  const Entry kEntries[] = {
      {"ZeDadavaDIB_CB, a built-in method",
       [](ReductCallback* hook) {
         return request::ReduceDib(dib::PhotoLike(4, 3), RDM_CUBE_DIFFUSE, hook);
       }},
      {"ZeDadavaDIB_CB, an engine-backed method",
       [](ReductCallback* hook) {
         return request::ReduceDib(dib::PhotoLike(4, 3), RDM_ENGINE_16, hook);
       }},
      {"ZeDadava256_CB",
       [](ReductCallback* hook) {
         return request::Reduce256(dib::PhotoLike(4, 3),
                                   dib::PaletteRecord({{0, 0, 0}, {255, 255, 255}}, 256, 256),
                                   hook);
       }},
      {"ZeDadavaFreePalette_CB",
       [](ReductCallback* hook) {
         return request::ReduceFree(dib::PhotoLike(4, 3),
                                    dib::PaletteRecord({{0, 0, 0}, {255, 255, 255}}), 1, 256,
                                    hook);
       }},
      {"ZeDadavaFreePaletteDiffuse_CB",
       [](ReductCallback* hook) {
         return request::ReduceDiffuse(dib::PhotoLike(4, 3),
                                       dib::PaletteRecord({{0, 0, 0}, {255, 255, 255}}), 1, 256,
                                       hook);
       }},
      {"ZeDadavaOptimalPalette_CB",
       [](ReductCallback* hook) {
         request::Outcome out;
         out.status = request::Choose(dib::DibBytes(dib::PhotoLike(4, 3)), 4, hook).status;
         return out;
       }},
  };
  for (const Entry& entry : kEntries) {
    for (uint64_t word : kWords) {
      const LONG_PTR user = static_cast<LONG_PTR>(static_cast<uintptr_t>(word));
      SCOPED_TRACE(testing::Message() << entry.name << ", user word 0x" << std::hex
                                      << static_cast<uintptr_t>(user));
      g_users_seen.clear();
      ReductCallback hook = {user, RecordUser};
      request::Outcome out = entry.run(&hook);
      ASSERT_EQ(out.status, RDE_OK);
      ASSERT_FALSE(g_users_seen.empty()) << "no progress report";
      for (LONG_PTR seen : g_users_seen) EXPECT_EQ(seen, user);
    }
  }
}

}  // namespace
