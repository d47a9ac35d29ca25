/*
 * Works out what the library should answer to a request and aborts at the first difference.
 * ReadSourceFacts parses the source block, and its SourceFacts feed the expected status, the
 * result size and the pixel checks. CheckResultFrame and CheckNearestPixels rely on facts whose
 * status is RDE_OK, and the frame check belongs first because it proves the result is long enough
 * to index. A ResultBlock holds a lock and a live block, so it must be destroyed before
 * CheckSourceKeptAndFree settles the balance of blocks, locks and engine jobs.
 */
#include "fuzz/oracle.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/testing.h"
#include "tests/support/byte_order.h"
#include "tova32/testing.h"

namespace fuzz {

namespace {

using le::Get16;
using le::Get32;

// The most pixels whose nearest entry is searched for in full per request;
// beyond it every seventh row is checked.
constexpr uint64_t kFullCheckWork = uint64_t{1} << 22;

}  // namespace

void Fail(const char* file, int line, const char* condition, const char* format, ...) {
  fprintf(stderr, "\n%s:%d: %s\n  ", file, line, condition);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fprintf(stderr, "\n");
  // abort need not flush open streams, so the message is pushed out first.
  fflush(stderr);
  abort();
}

// Starts from RDE_BAD_DIB and returns early at the first failed check, so fields not yet reached
// keep their defaults. Only a status of RDE_OK means that stride, rows and pixel_offset describe
// bytes inside the block.
SourceFacts ReadSourceFacts(const uint8_t* block, size_t size) {
  SourceFacts facts;
  // A block of 0 bytes cannot be locked; fewer than 4 hold no header size.
  if (size < 4) return facts;
  facts.header_size = Get32(block);
  facts.core = facts.header_size == 12;
  if (!facts.core && facts.header_size < 40) return facts;
  if (size < facts.header_size) return facts;
  // The 12-byte core header keeps its bit count at offset 10, the longer headers at 14. The length
  // checks above make either read fall inside the block.
  const uint16_t bit_count = Get16(block + (facts.core ? 10 : 14));
  if (bit_count != 24) {
    facts.status = RDE_NOT_24BIT;
    return facts;
  }
  uint32_t entries;
  uint32_t entry_size;
  if (facts.core) {
    facts.width = Get16(block + 4);
    facts.height = Get16(block + 6);
    facts.rows = facts.height;
    entries = 0;  // a 24-bit core header has no colour table
    entry_size = 3;
  } else {
    facts.width = Get32(block + 4);
    facts.height = Get32(block + 8);
    // Widened to 64 bits before the sign is dropped, because the lowest 32-bit value has no
    // positive counterpart in 32 bits. A height of -3 gives 3 rows, while facts.height keeps the
    // raw 4294967293.
    const int64_t signed_height = static_cast<int32_t>(facts.height);
    facts.rows = static_cast<uint32_t>(signed_height < 0 ? -signed_height : signed_height);
    entries = Get32(block + 32) & 0xFFFF;  // 0 for 24 bits when biClrUsed is 0
    entry_size = 4;
  }
  // The table size wraps at 16 bits: 20000 entries of 4 bytes make 80000, which counts as 14464,
  // and 16384 entries count as 0.
  const uint64_t table = (entries * entry_size) % 65536;
  facts.stride = Stride(facts.width, 24);
  // With the stride held to 32 bits, stride times rows plus the offset cannot overflow 64 bits in
  // the size test below.
  if (facts.stride > 0xFFFFFFFFu) return facts;
  facts.pixel_offset = facts.header_size + table;
  if (facts.pixel_offset + facts.stride * facts.rows > size) return facts;
  facts.status = RDE_OK;
  return facts;
}

uint64_t ResultSize(uint64_t width, uint32_t rows, uint32_t bits, uint32_t entries,
                    uint64_t largest) {
  // One row more than the source has is counted, the spare row that CheckResultFrame expects to be
  // zero. A width of 10 with 2 rows at 4 bits and 16 entries has a stride of 8, so 8 * 3 + 64 + 40
  // = 128 bytes.
  const uint64_t bytes = Stride(width, bits) * (uint64_t{rows} + 1) + 4ull * entries + 40;
  if (bytes > 0x7FFFFFFFu) return 0;
  if (largest != 0 && bytes > largest) return 0;
  return bytes;
}

// The caller's bits act as a lower bound that the colour count can raise: 4 bits with 200 colours
// gives 8, and 1 bit with 3 colours gives 4. A bits value other than 4 or 8 leaves the choice to
// the count.
uint32_t FreePaletteDepth(WORD bits, uint32_t count) {
  if (count >= 17 || bits == 8) return 8;
  if (bits == 4 || count >= 3) return 4;
  return 1;
}

StatusCode FreePaletteStatus(const SourceFacts& facts, bool served, uint32_t count, WORD bits,
                             uint64_t largest) {
  if (!served) return RDE_BAD_METHOD;
  if (facts.status != RDE_OK) return facts.status;
  // Memory is judged before the engine's limits, so a source 20000 pixels wide whose result
  // exceeds `largest` expects RDE_NO_MEMORY, not RDE_WIDTH_LIMIT.
  if (ResultSize(facts.width, facts.rows, FreePaletteDepth(bits, count), count, largest) == 0)
    return RDE_NO_MEMORY;
  if (facts.width > 16384) return RDE_WIDTH_LIMIT;
  // This compares the raw unsigned field, not rows. A height of -1 reads as 4294967295 and so
  // expects RDE_HEIGHT_LIMIT although it means a single row.
  if (facts.height > 65534) return RDE_HEIGHT_LIMIT;
  return RDE_OK;
}

// `precision` must be at least 1, since it is a divisor; from 8 up the channel comes back
// unchanged. At 3 bits, 0xA0 keeps 101, which repeats as 10110110, or 0xB6.
uint8_t Widen(uint8_t c, int precision) {
  // Bit k of the result (from the top) is bit k mod p of the kept bits.
  int out = 0;
  for (int k = 0; k < 8; ++k) {
    const int from = 7 - (k % precision);
    out |= ((c >> from) & 1) << (7 - k);
  }
  return static_cast<uint8_t>(out);
}

int Nearest(const uint8_t* entries, int count, uint8_t blue, uint8_t green, uint8_t red,
            int precision) {
  const int b = Widen(blue, precision), g = Widen(green, precision), r = Widen(red, precision);
  int best = 0;
  // A negative distance marks that no entry has been seen yet, so the first one is taken whatever
  // its distance.
  long best_distance = -1;
  for (int i = 0; i < count; ++i) {
    const int db = entries[4 * i] - b, dg = entries[4 * i + 1] - g, dr = entries[4 * i + 2] - r;
    const long distance = static_cast<long>(db) * db + dg * dg + dr * dr;
    // The strict comparison keeps the lowest index on a tie. Only the source colour was widened;
    // the entries are compared as stored.
    if (best_distance < 0 || distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return best;
}

// A depth other than 8 or 4 is read as 1 bit. In a byte 0x5C, x = 1 gives 12 at 4 bits and 1 at 1
// bit.
uint32_t IndexAt(const uint8_t* row, uint32_t x, uint32_t bits) {
  if (bits == 8) return row[x];
  if (bits == 4) return (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
  return (row[x / 8] >> (7 - x % 8)) & 1;
}

void CheckResultFrame(const SourceFacts& source, const uint8_t* source_block, const uint8_t* result,
                      size_t result_size, uint32_t bits, uint32_t entries,
                      uint32_t colors_important) {
  const uint64_t stride = Stride(source.width, bits);
  const uint64_t expected_size = stride * (uint64_t{source.rows} + 1) + 4ull * entries + 40;
  // This has to pass before anything else is read, because the header, table and row reads below
  // trust the computed size.
  FUZZ_REQUIRE(result_size == expected_size, "result of %zu bytes, %llu expected", result_size,
               static_cast<unsigned long long>(expected_size));

  // Builds the full expected header, then compares byte by byte. Fields not overwritten below must
  // come through from the source unchanged, or as zero when the source had a core header.
  uint8_t header[40];
  if (source.core) {
    memset(header, 0, sizeof header);
    memcpy(header + 4, &source.width, 4);  // little-endian on every target we build
    memcpy(header + 8, &source.height, 4);
    header[12] = 1;
  } else {
    // Longer source headers contribute only their first 40 bytes; the size field is then set to
    // 40.
    memcpy(header, source_block, 40);
  }
  const uint32_t size_image = static_cast<uint32_t>(stride * source.rows);
  header[0] = 40, header[1] = header[2] = header[3] = 0;
  header[14] = static_cast<uint8_t>(bits), header[15] = 0;
  memcpy(header + 20, &size_image, 4);
  memcpy(header + 32, &entries, 4);
  memcpy(header + 36, &colors_important, 4);
  for (int i = 0; i < 40; ++i) {
    FUZZ_REQUIRE(result[i] == header[i], "header byte %d is %u, %u expected", i, result[i],
                 header[i]);
  }

  // Every bit that stands for no pixel is 0: the low bits of a row's last
  // byte past its last pixel, the row padding, and the whole spare row.
  const uint8_t* pixels = result + 40 + 4 * static_cast<size_t>(entries);
  const uint64_t used_bits = uint64_t{bits} * source.width;
  // The loop runs one past the last row on purpose: for y == rows, spare stays 0 and the whole row
  // must be zero.
  for (uint64_t y = 0; y <= source.rows; ++y) {
    const uint8_t* row = pixels + y * stride;
    uint64_t spare = 0;  // the first byte wholly past the pixels
    if (y < source.rows) {
      spare = (used_bits + 7) / 8;
      if (used_bits % 8 != 0) {
        // At 1 bit and a width of 10, used_bits is 10, so the mask 0x3F covers the low six bits of
        // byte 1 and the padding check starts at byte 2.
        const uint8_t unused = static_cast<uint8_t>(0xFF >> (used_bits % 8));
        FUZZ_REQUIRE((row[used_bits / 8] & unused) == 0, "row %llu: bits for no pixel set in %02x",
                     static_cast<unsigned long long>(y), row[used_bits / 8]);
      }
    }
    for (uint64_t k = spare; k < stride; ++k) {
      FUZZ_REQUIRE(row[k] == 0, "row %llu: spare byte %llu is %u",
                   static_cast<unsigned long long>(y), static_cast<unsigned long long>(k), row[k]);
    }
  }
}

void CheckNearestPixels(const SourceFacts& source, const uint8_t* source_block,
                        const uint8_t* result, uint32_t bits, uint32_t entries, int usable,
                        int precision) {
  const uint8_t* table = result + 40;
  const uint8_t* pixels = table + 4 * static_cast<size_t>(entries);
  const uint64_t stride = Stride(source.width, bits);
  // The work is pixels times entries, with an empty palette counted as one entry. An image of 1000
  // by 100 against 256 entries is 25.6 million, over the limit, so only rows 0, 7, 14 and so on
  // are checked.
  const bool every_row =
      uint64_t{source.width} * source.rows * static_cast<uint64_t>(usable > 0 ? usable : 1) <=
      kFullCheckWork;
  for (uint64_t y = 0; y < source.rows; y += every_row ? 1 : 7) {
    // Source and result rows are paired by stored position, with no flip for either sign of the
    // height.
    const uint8_t* in = source_block + source.pixel_offset + y * source.stride;
    const uint8_t* out = pixels + y * stride;
    for (uint32_t x = 0; x < source.width; ++x) {
      const uint8_t* p = in + 3 * static_cast<size_t>(x);
      const int want = Nearest(table, usable, p[0], p[1], p[2], precision);
      const uint32_t got = IndexAt(out, x, bits);
      FUZZ_REQUIRE(got == static_cast<uint32_t>(want),
                   "pixel (%u, %llu) = (%u, %u, %u) mapped to %u, nearest is %d", x,
                   static_cast<unsigned long long>(y), p[2], p[1], p[0], got, want);
    }
  }
}

void CheckOutcome(const ProgressProbe& probe, StatusCode status, StatusCode want,
                  const SourceFacts& source, const char* what) {
  // Checked first, so that a broken callback rule is reported itself rather than as a status
  // mismatch that may follow from it.
  FUZZ_REQUIRE(probe.fault().empty(), "%s: progress: %s", what, probe.fault().c_str());
  if (want == RDE_OK && probe.canceled()) want = RDE_CANCELED;
  FUZZ_REQUIRE(status == want, "%s: status %u, %u expected (source %u, %ux%u, %u rows)", what,
               status, want, source.status, source.width, source.height, source.rows);
  // Also catches a request that got its cancel and still answered with some other expected
  // refusal.
  FUZZ_REQUIRE(probe.canceled() == (status == RDE_CANCELED), "%s: a cancel was %s", what,
               probe.canceled() ? "ignored" : "invented");
  if (status != RDE_OK && status != RDE_CANCELED) {
    FUZZ_REQUIRE(probe.reports() == 0, "%s: %d reports before status %u", what, probe.reports(),
                 status);
  }
}

void CheckLastReport(const ProgressProbe& probe, ULONG last) {
  FUZZ_REQUIRE(probe.last() == last, "last report %lu, %lu expected",
               static_cast<unsigned long>(probe.last()), static_cast<unsigned long>(last));
}

// The constant true lets a caller use this as the initializer of a static, which runs it once.
bool PrepareHeap(size_t largest) {
  platform::SetMovingBlocks(true);
  platform::SetLargestBlock(largest);
  return true;
}

void CheckNothingLeft(long live_blocks, const char* what) {
  FUZZ_REQUIRE(platform::LiveBlockCount() == live_blocks, "%s: %ld live blocks, %ld expected", what,
               platform::LiveBlockCount(), live_blocks);
  FUZZ_REQUIRE(platform::LockCount() == 0, "%s: %ld locks held", what, platform::LockCount());
  FUZZ_REQUIRE(tova32::OpenJobCount() == 0, "%s: %d engine jobs open", what,
               tova32::OpenJobCount());
}

// The leak check must come before GlobalLock, since the lock taken here would itself break the
// rule of no locks held. For the same reason a second ResultBlock cannot be made while one is
// alive.
ResultBlock::ResultBlock(HGLOBAL result, long live_blocks) {
  FUZZ_REQUIRE(result != nullptr, "success without a result");
  CheckNothingLeft(live_blocks, "after a success");
  result_ = result;
  size_ = GlobalSize(result);
  bytes_ = static_cast<const uint8_t*>(GlobalLock(result));
  FUZZ_REQUIRE(bytes_ != nullptr, "the result cannot be locked");
}

// Pointers obtained from bytes() are dead after this.
ResultBlock::~ResultBlock() {
  GlobalUnlock(result_);
  GlobalFree(result_);
}

void CheckNoResult(StatusCode status, HGLOBAL result) {
  FUZZ_REQUIRE(result == nullptr, "status %u left a result handle", status);
}

// `live_blocks` is the count from before the source was allocated, hence the one extra block in
// the first check and none in the last. That first check also has to precede the lock taken here.
void CheckSourceKeptAndFree(HGLOBAL source, const uint8_t* bytes, size_t size, long live_blocks) {
  CheckNothingLeft(live_blocks + 1, "after the request");
  // An empty source has no bytes to lock or compare, but its handle still counts as a block and is
  // freed.
  if (size != 0) {
    const uint8_t* kept = static_cast<const uint8_t*>(GlobalLock(source));
    FUZZ_REQUIRE(kept != nullptr && memcmp(kept, bytes, size) == 0, "the source was changed");
    GlobalUnlock(source);
  }
  GlobalFree(source);
  CheckNothingLeft(live_blocks, "after freeing the source");
}

}  // namespace fuzz
