/*
 * Turns raw fuzz bytes into library requests and watches the progress callback while they run. The
 * Decode functions take small fixed fields from the front through a ByteReader and leave the
 * remainder as the source bitmap, which points into the input and is valid only as long as that
 * is. A control byte becomes a HookPlan, from which a ProgressProbe builds the hook passed to the
 * library; its static Report finds the probe through a shared global, so one probe may live at a
 * time. SourceBlock then copies the bitmap into a global memory block.
 */
#include "fuzz/request_input.h"

#include <stdio.h>
#include <string.h>

namespace fuzz {

namespace {

// Set by the probe's constructor and cleared by its destructor. A second probe would take over the
// first one's reports, and destroying either would leave both without any.
ProgressProbe* g_active = nullptr;

// Answers that must not cancel: only exactly 1 does.
constexpr LONG kGoOnReplies[4] = {0, 2, -1, 257};

// The count fields a ZeDadava256_CB caller may write: the engine maps to
// min(count, 256) entries and refuses a negative count.
constexpr int32_t kCounts256[] = {256, 200, 16, 1, 0, 300, -1, INT32_MIN, 65536};

// Counts at and around every edge of the free-palette rules.
constexpr int32_t kEdgeCounts[] = {0,   1,     2,     3,  16,        17,        255, 256,
                                   257, 65535, 65536, -1, INT32_MIN, INT32_MAX, 1000};

// A colour for entry `i` of a record, when the input gives none.
void MadeUpEntry(uint32_t i, uint8_t* entry) {
  // Entry 1 becomes 60, 71, 97. Blue and green repeat every 256 entries, but the shift in red
  // moves it on by one, so entries 0 and 256 still differ.
  entry[0] = static_cast<uint8_t>(i * 53 + 7);
  entry[1] = static_cast<uint8_t>(i * 29 ^ 0x5A);
  entry[2] = static_cast<uint8_t>(i * 97 + (i >> 8));
  entry[3] = 0;
}

}  // namespace

// Past the end it yields 0 instead of failing, so a short input still decodes to a complete
// request.
uint8_t ByteReader::Byte() {
  if (size_ == 0) return 0;
  --size_;
  return *data_++;
}

uint16_t ByteReader::Word() {
  const uint16_t low = Byte();
  // The low byte is read in its own statement above, because the operands of | have no fixed order
  // of evaluation. Bytes 34 12 give 0x1234.
  return static_cast<uint16_t>(low | Byte() << 8);
}

uint32_t ByteReader::Dword() {
  const uint32_t low = Word();
  return low | static_cast<uint32_t>(Word()) << 16;
}

// Returns a view into the input, not a copy, and may give fewer bytes than asked; callers must go
// by `taken`.
const uint8_t* ByteReader::Take(size_t count, size_t* taken) {
  const uint8_t* at = data_;
  *taken = count < size_ ? count : size_;
  data_ += *taken;
  size_ -= *taken;
  return at;
}

// Bits 0 and 1 pick the mode and bits 2 to 5 the detail; the top two bits are left for the caller.
// For example 0x0F selects kCancel with detail 3, so the fourth report cancels.
HookPlan DecodeHook(uint8_t control) {
  HookPlan plan;
  const int detail = (control >> 2) & 15;
  switch (control & 3) {
    case 0:
      plan.mode = HookMode::kNone;
      break;
    case 1:
      plan.mode = HookMode::kNullProcedure;
      break;
    case 2:
      plan.mode = HookMode::kGoOn;
      plan.reply = kGoOnReplies[detail & 3];
      break;
    default:
      plan.mode = HookMode::kCancel;
      plan.cancel_at = detail + 1;
      break;
  }
  return plan;
}

ProgressProbe::ProgressProbe(const HookPlan& plan) : plan_(plan) {
  // The hook carries this object's own address, so the probe must stay in place until the request
  // has returned.
  hook_.user = reinterpret_cast<LONG_PTR>(this);
  hook_.proc = plan.mode == HookMode::kNullProcedure ? nullptr : &ProgressProbe::Report;
  g_active = this;
}

ProgressProbe::~ProgressProbe() { g_active = nullptr; }

// kNone passes no hook at all, while kNullProcedure passes a hook whose procedure is null: two
// separate cases for the library.
ReductCallback* ProgressProbe::hook() { return plan_.mode == HookMode::kNone ? nullptr : &hook_; }

// Only the first fault is kept, because each check is skipped once fault_ is filled. The report is
// counted and answered even when it is faulty.
LONG WINAPI ProgressProbe::Report(LONG_PTR user, LONG phase, LONG phases, ULONG percentage) {
  // The user word is checked before it is used, so that a word that was not
  // handed back unchanged shows as a fault rather than a wild pointer.
  ProgressProbe* probe = g_active;
  if (probe == nullptr) return 0;
  char text[96];
  if (user != reinterpret_cast<LONG_PTR>(probe) && probe->fault_.empty()) {
    probe->fault_ = "the user word was not handed back";
  }
  if ((phase != 1 || phases != 1) && probe->fault_.empty()) {
    snprintf(text, sizeof text, "middle arguments %ld, %ld", static_cast<long>(phase),
             static_cast<long>(phases));
    probe->fault_ = text;
  }
  // Percentages must rise strictly within 1 to 100, so a repeated 20 is a fault as much as a fall
  // to 19.
  if ((percentage < 1 || percentage > 100 || percentage <= probe->last_) && probe->fault_.empty()) {
    snprintf(text, sizeof text, "percentage %lu after %lu", static_cast<unsigned long>(percentage),
             static_cast<unsigned long>(probe->last_));
    probe->fault_ = text;
  }
  // Tested before canceled_ is set below, so the report that cancels is not itself flagged.
  if (probe->canceled_ && probe->fault_.empty()) probe->fault_ = "a report after the cancel";
  probe->last_ = percentage;
  ++probe->reports_;
  // reports_ has already been raised, so a cancel_at of 1 cancels on the very first report.
  if (probe->plan_.mode == HookMode::kCancel && probe->reports_ == probe->plan_.cancel_at) {
    probe->canceled_ = true;
    return 1;
  }
  return probe->plan_.reply;
}

bool DecodeDibRequest(const uint8_t* data, size_t size, DibRequest* request) {
  if (size < 2) return false;
  ByteReader in(data, size);
  const uint8_t first = in.Byte();
  const uint8_t control = in.Byte();
  request->hook = DecodeHook(control);
  // Both top bits of the control byte select the 256-entry route. The first byte then serves as an
  // index into the counts instead of as the method: 5 picks a count of 300.
  request->via_256 = (control >> 6) == 3;
  request->method = request->via_256 ? RDM_CALLER_PALETTE : first;
  request->palette_count = kCounts256[first % (sizeof kCounts256 / sizeof kCounts256[0])];
  request->dib = in.rest();
  request->dib_size = in.left();
  return true;
}

// The record has room for all 256 entries whatever `count` says, including negative counts. The
// count is stored low byte first through an unsigned value, so -1 becomes four 0xFF bytes.
std::vector<uint8_t> CallerPalette256(int32_t count) {
  std::vector<uint8_t> record(4 + 4 * 256);
  for (int i = 0; i < 4; ++i)
    record[i] = static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * i));
  for (uint32_t i = 0; i < 256; ++i) MadeUpEntry(i, &record[4 + 4 * i]);
  return record;
}

bool DecodeFreeRequest(const uint8_t* data, size_t size, FreeRequest* request) {
  // Six bytes cover precision, bits, count form and hook; the count and entries after them may run
  // out and then read as zero or are made up.
  if (size < 6) return false;
  ByteReader in(data, size);
  request->precision = in.Word();
  request->bits = in.Word();
  const uint8_t count_form = in.Byte();
  request->hook = DecodeHook(in.Byte());
  request->null_palette = (count_form & 0x80) != 0 && (count_form & 0x40) != 0;
  switch (count_form & 3) {
    case 0:
      request->count = in.Byte();
      break;
    case 1:
      request->count = in.Word();
      break;
    case 2:
      request->count = static_cast<int32_t>(in.Dword());
      break;
    default:
      request->count = kEdgeCounts[in.Byte() % (sizeof kEdgeCounts / sizeof kEdgeCounts[0])];
      break;
  }
  const bool served = request->count >= 0 && request->count <= 65535;
  // A count outside 0 to 65535 gets a record of just the 4-byte count field, with no entries
  // behind it.
  const size_t entries = served ? static_cast<size_t>(request->count) : 0;
  size_t given_bytes = 0;
  // One byte says how many entries the input supplies, at most 255. It is read before Take runs,
  // so the entries start right after it.
  const uint8_t* given = in.Take(4 * static_cast<size_t>(in.Byte()), &given_bytes);

  request->record_size = 4 + 4 * entries;
  // Allocated at exactly the record's size, so a read past the last entry leaves the allocation,
  // where a sanitizer can see it.
  request->record.reset(new uint8_t[request->record_size]);
  uint8_t* record = request->record.get();
  const uint32_t count_field = static_cast<uint32_t>(request->count);
  for (int i = 0; i < 4; ++i) record[i] = static_cast<uint8_t>(count_field >> (8 * i));
  for (size_t i = 0; i < entries; ++i) {
    uint8_t* entry = record + 4 + 4 * i;
    // An entry is copied only when all four of its bytes are there: with 10 bytes given, entries 0
    // and 1 come from the input and entry 2 is made up.
    if (4 * i + 4 <= given_bytes) {
      memcpy(entry, given + 4 * i, 4);
    } else {
      MadeUpEntry(static_cast<uint32_t>(i), entry);
    }
  }
  request->dib = in.rest();
  request->dib_size = in.left();
  return true;
}

bool DecodePaletteRequest(const uint8_t* data, size_t size, PaletteRequest* request) {
  if (size < 1) return false;
  request->diffuse = (data[0] & 1) != 0;
  request->dither = request->diffuse && (data[0] & 2) != 0;
  // The upper six bits doubled give even strengths from 0 to 126.
  request->strength = static_cast<WORD>((data[0] >> 2) * 2);
  // A diffusing request keeps its hook and bitmap in request->free; the fields set below are
  // filled only for the other kind.
  if (request->diffuse) return DecodeFreeRequest(data + 1, size - 1, &request->free);
  if (size < 5) return false;
  ByteReader in(data + 1, size - 1);
  request->colours = in.Word();
  request->hook = DecodeHook(in.Byte());
  request->null_record = (in.Byte() & 1) != 0;
  request->dib = in.rest();
  request->dib_size = in.left();
  return true;
}

HGLOBAL SourceBlock(const uint8_t* data, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  // A null return means failure, but an empty input gives a real handle that is never locked here.
  // The caller frees the block.
  if (block == nullptr || size == 0) return block;
  void* bytes = GlobalLock(block);
  if (bytes == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  memcpy(bytes, data, size);
  GlobalUnlock(block);
  return block;
}

std::string Digest(const uint8_t* data, size_t size) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) {
    // Each byte goes in before the multiplication, which wraps at 64 bits, so the order of the
    // bytes affects the result.
    hash ^= data[i];
    hash *= 1099511628211ull;
  }
  // Two halves: the Windows C runtime's printf may not know %llx.
  char text[17];
  // Each half is padded to 8 digits, so the text is 16 characters long and fills the buffer with
  // its terminator.
  snprintf(text, sizeof text, "%08lx%08lx", static_cast<unsigned long>(hash >> 32),
           static_cast<unsigned long>(hash & 0xFFFFFFFFu));
  return text;
}

}  // namespace fuzz
