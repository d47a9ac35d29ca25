/*
 * Runs one library request on a source block built from bytes and checks how the request treated
 * its handles. The Reduce helpers build or take the source bytes, wrap one exported function in a
 * lambda and pass it to Run, which makes the block, calls the lambda, checks and frees the source,
 * then checks the result against the status. Choose does its own source handling, since its answer
 * goes into a caller's record and not a new block. Progress calls reach a ProgressLog through the
 * user value that Hook stores.
 */
#include "tests/support/request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/support/exports.h"

namespace request {

namespace {

// The call is logged before on_report runs, so on_report sees the current report and may still
// change the reply fields read after it.
LONG WINAPI RecordProgress(LONG_PTR user, LONG a, LONG b, ULONG percentage) {
  ProgressLog* log = reinterpret_cast<ProgressLog*>(user);
  log->percentages.push_back(percentage);
  log->middle_args.push_back(a);
  log->middle_args.push_back(b);
  if (log->on_report != nullptr) log->on_report(log);
  // The size already includes this call, so cancel_at = 3 answers cancel_reply at the third report
  // and reply again from the fourth. 0 never cancels. A log reused for a second request goes on
  // counting from the first.
  if (log->cancel_at != 0 && static_cast<int>(log->percentages.size()) == log->cancel_at)
    return log->cancel_reply;
  return log->reply;
}

}  // namespace

void ExpectSourceIntact(HGLOBAL source, const std::vector<uint8_t>& bytes) {
  // With no bytes expected there is nothing to compare, and the lock check is skipped as well.
  if (bytes.empty()) return;
  // A locked block answers its lock count through GlobalFlags on Windows
  // and through a second unlock natively; a fresh lock and unlock pair
  // must leave it unlocked and unchanged.
  const void* p = GlobalLock(source);
  EXPECT_NE(p, nullptr);
  if (p != nullptr) {
    EXPECT_EQ(std::memcmp(p, bytes.data(), bytes.size()), 0) << "the source was changed";
    // GlobalUnlock answers zero once the count drops to 0. If the request left one lock, the count
    // here goes from 2 to 1, the answer is nonzero and the test fails.
    EXPECT_FALSE(GlobalUnlock(source)) << "the source was left locked";
  }
}

Outcome Run(const std::vector<uint8_t>& bytes,
            const std::function<StatusCode(HGLOBAL, HGLOBAL*)>& call) {
  HGLOBAL source = dib::BlockFromBytes(bytes);
  Outcome out;
  out.status = call(source, &out.result);
  ExpectSourceIntact(source, bytes);
  GlobalFree(source);
  if (out.status == RDE_OK) {
    EXPECT_NE(out.result, nullptr) << "success without a result";
    if (out.result != nullptr) out.view = std::make_unique<dib::DibView>(out.result);
  } else if (out.status != RDE_BUSY) {
    // RDE_BUSY is left out: after that status the result handle is not checked either way.
    EXPECT_EQ(out.result, nullptr) << "a failed request left a result handle";
  }
  return out;
}

// The hook carries this log's address, so the log must neither move nor be destroyed while a
// request may still report to it.
ReductCallback ProgressLog::Hook() {
  ReductCallback hook;
  hook.user = reinterpret_cast<LONG_PTR>(this);
  hook.proc = RecordProgress;
  return hook;
}

Outcome::~Outcome() {
  // The handle counts as owned only after RDE_OK; with any other status it is not freed here.
  if (result != nullptr && status == RDE_OK) GlobalFree(result);
}

Outcome ReduceDib(const dib::Picture& picture, MethodCode method, ReductCallback* hook,
                  const dib::Layout& layout) {
  return ReduceBytes(dib::DibBytes(picture, layout), method, hook);
}

Outcome ReduceBytes(const std::vector<uint8_t>& bytes, MethodCode method, ReductCallback* hook) {
  return Run(bytes, [&](HGLOBAL source, HGLOBAL* result) {
    return exports::Get().dib_cb(source, result, method, hook);
  });
}

Outcome ReduceFree(const dib::Picture& picture, const std::vector<uint8_t>& palette, WORD bits,
                   WORD precision, ReductCallback* hook, const dib::Layout& layout) {
  return Run(dib::DibBytes(picture, layout), [&](HGLOBAL source, HGLOBAL* result) {
    // The export takes precision before bits, the reverse of this helper's order. Both are WORD,
    // so swapping them would compile without complaint.
    return exports::Get().free_palette_cb(
        source, result, precision, reinterpret_cast<const ReductPalette*>(palette.data()), bits,
        hook);
  });
}

Outcome ReduceDiffuse(const dib::Picture& picture, const std::vector<uint8_t>& palette, WORD bits,
                      WORD precision, ReductCallback* hook, const dib::Layout& layout) {
  return Run(dib::DibBytes(picture, layout), [&](HGLOBAL source, HGLOBAL* result) {
    return exports::Get().free_palette_diffuse_cb(
        source, result, precision, reinterpret_cast<const ReductPalette*>(palette.data()), bits,
        hook);
  });
}

Outcome ReduceDither(const dib::Picture& picture, const std::vector<uint8_t>& palette, WORD bits,
                     WORD strength, WORD precision, ReductCallback* hook,
                     const dib::Layout& layout) {
  return Run(dib::DibBytes(picture, layout), [&](HGLOBAL source, HGLOBAL* result) {
    return exports::Get().free_palette_dither_cb(
        source, result, precision, reinterpret_cast<const ReductPalette*>(palette.data()), bits,
        strength, hook);
  });
}

int32_t ChosenPalette::count() const {
  uint32_t v = 0;
  // The count is stored low byte first: bytes 0, 1, 0, 0 give 256. An untouched record reads as a
  // negative number.
  for (int i = 3; i >= 0; --i) v = v << 8 | record[static_cast<size_t>(i)];
  return static_cast<int32_t>(v);
}

dib::Rgb ChosenPalette::Entry(int i) const {
  // Entries follow the 4-byte count, 4 bytes each, blue first. Entry(2) starts at byte 12 and
  // takes its red from byte 14. The index must be 0 to 255.
  const uint8_t* q = record.data() + 4 + 4 * static_cast<size_t>(i);
  return dib::Rgb{q[2], q[1], q[0]};
}

ChosenPalette Choose(const std::vector<uint8_t>& bytes, WORD colours, ReductCallback* hook,
                     bool with_record, bool null_source) {
  ChosenPalette out;
  out.record.assign(4 + 4 * 256, kUntouchedByte);
  HGLOBAL source = null_source ? nullptr : dib::BlockFromBytes(bytes);
  // Without a record the export gets null, and out.record keeps its fill bytes.
  out.status = exports::Get().optimal_palette_cb(
      source, colours, with_record ? reinterpret_cast<ReductPalette*>(out.record.data()) : nullptr,
      hook);
  if (source != nullptr) {
    ExpectSourceIntact(source, bytes);
    GlobalFree(source);
  }
  return out;
}

Outcome Reduce256(const dib::Picture& picture, const std::vector<uint8_t>& palette,
                  ReductCallback* hook) {
  return Run(dib::DibBytes(picture), [&](HGLOBAL source, HGLOBAL* result) {
    return exports::Get().dib256_cb(source, result,
                                    reinterpret_cast<const ReductPalette*>(palette.data()), hook);
  });
}

}  // namespace request
