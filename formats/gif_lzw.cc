// GIF's variable-width LZW, written out.
//
// The code stream is the one giflib's encoder writes (a clear code first,
// codes one bit wider as soon as the next free code needs it, a clear code
// and a fresh table when code 4095 would be taken, the last string and the
// end code, the bits packed from the low end into 255-byte sub-blocks), so
// that a file written through either is the same file.  What differs is
// the table: giflib keeps it in a hash of its own with a long probe and a
// call per pixel, which made it the largest single cost of writing an
// animation.  Here it is an open-addressed table of 8192 slots (twice the
// 4096 codes, so probes stay short), each slot a (string code, index) key
// and its code packed in one word, and the walk over the pixels is one
// tight loop.  A direct child array (code x index -> code) was rejected: at
// 4096 x 256 entries it costs 2 MB a coder for a few percent.

#include "formats/gif_lzw.h"

#include <string.h>

namespace formats {

namespace {

constexpr int kMaxCode = 4095;          // the largest code GIF allows
constexpr int kSlotBits = 13;           // 8192 slots for at most 4096 codes
constexpr uint32_t kEmpty = 0xFFFFFFFFu;

// The (string, index) -> code table.  A slot holds key << 12 | code, keys
// being at most 20 bits (a 12-bit code and an 8-bit index).
class CodeTable {
 public:
  CodeTable() { Clear(); }
  void Clear() { memset(slots_, 0xFF, sizeof slots_); }
  // The code of `key`, or -1; *slot is where it is or would go.
  int Find(uint32_t key, uint32_t* slot) const {
    uint32_t i = (key * 0x9E3779B1u) >> (32 - kSlotBits);
    for (;;) {
      const uint32_t held = slots_[i];
      if (held == kEmpty) {
        *slot = i;
        return -1;
      }
      if (held >> 12 == key) return static_cast<int>(held & 0xFFF);
      i = (i + 1) & ((1u << kSlotBits) - 1);
    }
  }
  void Put(uint32_t slot, uint32_t key, int code) { slots_[slot] = key << 12 | static_cast<uint32_t>(code); }

 private:
  uint32_t slots_[1u << kSlotBits];
};

// Bytes into sub-blocks of at most 255.
class BlockWriter {
 public:
  explicit BlockWriter(std::vector<uint8_t>* out) : out_(out) {}
  void Byte(uint8_t b) {
    block_[++block_[0]] = b;
    if (block_[0] == 255) Flush();
  }
  void Flush() {
    if (block_[0] != 0) out_->insert(out_->end(), block_, block_ + 1 + block_[0]);
    block_[0] = 0;
  }
  void Raw(uint8_t b) { out_->push_back(b); }

 private:
  std::vector<uint8_t>* out_;
  uint8_t block_[256] = {0};
};

template <typename Sink>
void Encode(const uint8_t* indices, size_t count, int table_bits, Sink* sink) {
  const int min_bits = GifLzwCodeSize(table_bits);
  const uint32_t mask = (1u << min_bits) - 1;
  const int clear = 1 << min_bits, end = clear + 1;
  int next = end + 1, bits = min_bits + 1, limit = 1 << bits;
  uint32_t pending = 0;  // bits not yet written, from the low end
  int held = 0;          // how many
  auto put = [&](int code) {
    pending |= static_cast<uint32_t>(code) << held;
    held += bits;
    while (held >= 8) {
      sink->Byte(static_cast<uint8_t>(pending));
      pending >>= 8;
      held -= 8;
    }
    // The next code is written wider once the table reaches this width's end.
    if (next >= limit && bits < 12) limit = 1 << ++bits;
  };
  sink->Raw(static_cast<uint8_t>(min_bits));
  CodeTable table;
  put(clear);
  if (count > 0) {
    int current = static_cast<int>(indices[0] & mask);
    for (size_t i = 1; i < count; ++i) {
      const uint32_t index = indices[i] & mask;
      const uint32_t key = static_cast<uint32_t>(current) << 8 | index;
      uint32_t slot = 0;
      const int found = table.Find(key, &slot);
      if (found >= 0) {
        current = found;
        continue;
      }
      put(current);
      current = static_cast<int>(index);
      if (next >= kMaxCode) {
        put(clear);
        next = end + 1;
        bits = min_bits + 1;
        limit = 1 << bits;
        table.Clear();
      } else {
        table.Put(slot, key, next++);
      }
    }
    put(current);
  }
  put(end);
  while (held > 0) {
    sink->Byte(static_cast<uint8_t>(pending));
    pending >>= 8;
    held -= 8;
  }
  sink->Flush();
  sink->Raw(0);
}

}  // namespace

int GifLzwCodeSize(int table_bits) { return table_bits < 2 ? 2 : table_bits; }

void AppendGifLzw(const uint8_t* indices, size_t count, int table_bits, std::vector<uint8_t>* out) {
  BlockWriter writer(out);
  Encode(indices, count, table_bits, &writer);
}

}  // namespace formats
