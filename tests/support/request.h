// Running a request in a test: the source made from a Picture, the result
// read back and freed, progress calls recorded.
#ifndef TESTS_SUPPORT_REQUEST_H
#define TESTS_SUPPORT_REQUEST_H

#include <functional>
#include <memory>
#include <vector>

#include "include/zadir32e.h"
#include "tests/support/dib_builder.h"

namespace request {

// Records every progress call; answers `reply`, or `cancel_reply` at call
// number `cancel_at` (counting from 1).
struct ProgressLog {
  std::vector<ULONG> percentages;
  std::vector<LONG> middle_args;  // the second and third arguments, in turn
  LONG reply = 0;
  int cancel_at = 0;
  LONG cancel_reply = 1;
  LONG_PTR expected_user = 0;
  bool user_ok = true;
  // Called at each report, before the reply is chosen.
  void (*on_report)(ProgressLog*) = nullptr;
  void* context = nullptr;

  ReductCallback Hook();
};

// What a request gave.  The result (if any) is owned and freed on
// destruction; `view` holds a copy of its bytes.
struct Outcome {
  StatusCode status = 0xFFFF;
  HGLOBAL result = nullptr;
  std::unique_ptr<dib::DibView> view;
  Outcome() = default;
  Outcome(Outcome&&) = default;
  ~Outcome();
};

// Checks that `source` still holds `bytes` and is not left locked.
void ExpectSourceIntact(HGLOBAL source, const std::vector<uint8_t>& bytes);

// Runs `call` on a source block holding `bytes`, then checks that the source
// was neither changed nor left locked, and frees it.
Outcome Run(const std::vector<uint8_t>& bytes,
            const std::function<StatusCode(HGLOBAL source, HGLOBAL* result)>& call);

// ZeDadavaDIB_CB on a DIB of `picture` laid out as `layout`.  The source is
// freed afterwards; the test fails if it was changed or left locked.
Outcome ReduceDib(const dib::Picture& picture, MethodCode method,
                  ReductCallback* hook = nullptr, const dib::Layout& layout = dib::Layout());
// The same on raw source bytes.
Outcome ReduceBytes(const std::vector<uint8_t>& bytes, MethodCode method,
                    ReductCallback* hook = nullptr);
// ZeDadavaFreePalette_CB.
Outcome ReduceFree(const dib::Picture& picture, const std::vector<uint8_t>& palette, WORD bits,
                   WORD precision = 256, ReductCallback* hook = nullptr,
                   const dib::Layout& layout = dib::Layout());
// ZeDadavaFreePaletteDiffuse_CB.
Outcome ReduceDiffuse(const dib::Picture& picture, const std::vector<uint8_t>& palette, WORD bits,
                      WORD precision = 256, ReductCallback* hook = nullptr,
                      const dib::Layout& layout = dib::Layout());

// ZeDadavaFreePaletteDither_CB at `strength`.
Outcome ReduceDither(const dib::Picture& picture, const std::vector<uint8_t>& palette, WORD bits,
                     WORD strength = 100, WORD precision = 256, ReductCallback* hook = nullptr,
                     const dib::Layout& layout = dib::Layout());

// What ZeDadavaOptimalPalette_CB answered: its status and the caller's
// record of 1028 bytes as the request left it.
struct ChosenPalette {
  StatusCode status = 0xFFFF;
  std::vector<uint8_t> record;
  int32_t count() const;
  dib::Rgb Entry(int i) const;
};

// The byte a record is filled with before the request, so that a record
// left untouched can be told from one written.
constexpr uint8_t kUntouchedByte = 0xA5;

// ZeDadavaOptimalPalette_CB on a source block holding exactly `bytes` (or a
// null handle), with a record of 1028 bytes of kUntouchedByte (or none).
// The test fails if the source was changed or left locked.
ChosenPalette Choose(const std::vector<uint8_t>& bytes, WORD colours,
                     ReductCallback* hook = nullptr, bool with_record = true,
                     bool null_source = false);

// ZeDadava256_CB with a 256-entry palette record.
Outcome Reduce256(const dib::Picture& picture, const std::vector<uint8_t>& palette,
                  ReductCallback* hook = nullptr);

}  // namespace request

#endif  // TESTS_SUPPORT_REQUEST_H
