// The dialog wrapper of ZeDadavaDIB, ZeDadava256 and ZeDadavaFreePalette,
// against a counting stand-in of the dialogs: which dialog each mode opens,
// the hook it passes down, the order of open, request, error display and
// close, and the statuses that reach the caller.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/zadir32e.h"
#include "reduce/dialog_wrapper.h"
#include "frame/palette_stack.h"
#include "tests/support/dib_builder.h"
#include "tests/ui/dialog_stand_in.h"

namespace {

using stand_in::Call;
using stand_in::StandInDialogs;

HWND FakeOwner() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x4711)); }

// A caller palette of 256 greys.
std::vector<uint8_t> GreyPalette() {
  std::vector<dib::Rgb> colors;
  // Entry i is the grey (i, i, i), so entry 0 is black and entry 255 is white.
  for (int i = 0; i < 256; ++i)
    colors.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
  return dib::PaletteRecord(colors);
}

// The pointer looks into the vector's own storage, so the vector must stay alive and unchanged for
// as long as the pointer is used.
const ReductPalette* AsPalette(const std::vector<uint8_t>& record) {
  return reinterpret_cast<const ReductPalette*>(record.data());
}

enum class Entry { kDib, k256, kFreePalette };

const char* EntryName(Entry e) {
  switch (e) {
    case Entry::kDib: return "ZeDadavaDIB";
    case Entry::k256: return "ZeDadava256";
    case Entry::kFreePalette: return "ZeDadavaFreePalette";
  }
  return "?";
}

// Calls one wrapped entry point on a fresh source made of `picture`; the
// source is freed afterwards, the result (if any) handed back.
StatusCode CallEntry(Entry entry, const dib::Picture& picture, HGLOBAL* result, int dialog_mode,
                     int error_display, const dib::Layout& layout = dib::Layout()) {
  // Built at the first call and kept until the program ends, so the pointer AsPalette makes from
  // it stays valid through every request, including nested use by later cases.
  static const std::vector<uint8_t> kPalette = GreyPalette();
  HGLOBAL source = dib::MakeDib(picture, layout);
  // No test here expects this value, so a switch that matched no entry point would show up as a
  // status mismatch.
  StatusCode status = 0xFFFF;
  switch (entry) {
    case Entry::kDib:
      status = ZeDadavaDIB(FakeOwner(), source, result, RDM_CUBE_DIFFUSE, dialog_mode,
                           error_display);
      break;
    case Entry::k256:
      status = ZeDadava256(FakeOwner(), source, result, AsPalette(kPalette), dialog_mode,
                           error_display);
      break;
    case Entry::kFreePalette:
      // The argument order differs from the other two entry points: the source comes first and the
      // owner follows the palette.
      status = ZeDadavaFreePalette(source, result, 256, AsPalette(kPalette), 8, FakeOwner(),
                                   dialog_mode, error_display);
      break;
  }
  // Freed before the tests read the result, so a result that still depended on the source block
  // would not pass unnoticed as a valid one.
  GlobalFree(source);
  return status;
}

// Accepts a variable that is still null, which matters because a failed EXPECT lets the test go on
// to this call. Clearing the variable makes a second call harmless.
void FreeResult(HGLOBAL* result) {
  if (*result != nullptr) GlobalFree(*result);
  *result = nullptr;
}

TEST(DialogWrapper, ModeChoosesTemplateAndProgressProcedure) {
  struct Case {
    int mode;
    const char* sequence;
    const char* template_name;  // null: no dialog opened
  };
  // Only 0 and exactly 2 are special; every other mode listed behaves like 1. The value 0x102 has
  // 2 in its low byte, so a comparison of that byte alone would wrongly pick the cancel dialog and
  // fail here.
  const Case kCases[] = {
      {0, "", nullptr},
      {1, "create progress destroy", "ZeDadavaProcess"},
      {2, "create progress_cancel destroy", "ZeDadavaCancel"},
      {3, "create progress destroy", "ZeDadavaProcess"},
      {-1, "create progress destroy", "ZeDadavaProcess"},
      {0x102, "create progress destroy", "ZeDadavaProcess"},
  };
  for (Entry entry : {Entry::kDib, Entry::k256, Entry::kFreePalette}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::Message() << EntryName(entry) << " mode " << c.mode);
      StandInDialogs dialogs;
      HGLOBAL result = nullptr;
      // Error display 0 keeps disp_error out of the record, which lets the checks below take the
      // last call as the destroy and everything between first and last as reports.
      EXPECT_EQ(CallEntry(entry, dib::PhotoLike(4, 10), &result, c.mode, 0), RDE_OK);
      EXPECT_NE(result, nullptr);
      FreeResult(&result);
      EXPECT_EQ(dialogs.Sequence(), c.sequence);
      // Mode 0 leaves the record empty, as the comparison with the empty sequence has just
      // checked, and front() or back() on an empty vector is undefined.
      if (c.template_name == nullptr) continue;
      const std::vector<Call>& calls = dialogs.calls();
      // The smallest record with a create, one report and a destroy. It has to be an ASSERT
      // because calls[1] is read below.
      ASSERT_GE(calls.size(), 3u);
      EXPECT_EQ(calls.front().text, c.template_name);
      EXPECT_EQ(calls.front().owner, FakeOwner());
      EXPECT_EQ(calls.back().owner, FakeOwner());
      EXPECT_EQ(calls.back().handle, StandInDialogs::FakeBlock())
          << "the dialog is closed with the handle its open wrote";
      // Each report reaches the dialog's procedure with the address of the
      // variable that holds the dialog's handle: the same address every
      // time, and the handle readable through it.
      for (size_t i = 1; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(calls[i].handle, StandInDialogs::FakeBlock()) << "report " << i;
        EXPECT_EQ(calls[i].user, calls[1].user) << "report " << i;
        EXPECT_NE(calls[i].user, reinterpret_cast<LONG_PTR>(StandInDialogs::FakeBlock()))
            << "the variable's address, not its value";
      }
      // Sequence folds a run of reports into one word, so their number is checked here: 12 calls
      // in all for ZeDadavaDIB (create, 10 reports, destroy) and 11 for the two entry points that
      // take a palette.
      EXPECT_EQ(calls.size(), 2u + (entry == Entry::kDib ? 10u : 9u))
          << "one call per reported percentage";
    }
  }
}

TEST(DialogWrapper, ErrorDisplayOnlyForOne) {
  struct Case {
    int error_display;
    bool shown;
  };
  // The comparison is with the whole value 1: 2 and -1 are not treated as true, and 0x101, whose
  // low byte is 1, shows nothing either.
  const Case kCases[] = {{1, true}, {0, false}, {2, false}, {-1, false}, {0x101, false}};
  for (int mode : {0, 1, 2}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " error display " << c.error_display);
      StandInDialogs dialogs;
      HGLOBAL result = nullptr;
      dib::Layout eight_bit;
      // An 8-bit source is refused before the first progress report, which is why the expected
      // sequence below never contains a progress entry.
      eight_bit.bit_count = 8;
      eight_bit.table_entries = 256;
      EXPECT_EQ(CallEntry(Entry::kDib, dib::PhotoLike(4, 4), &result, mode, c.error_display,
                          eight_bit),
                RDE_NOT_24BIT);
      EXPECT_EQ(result, nullptr);
      // The expected text is put together from the two settings. Mode 2 with display 1 gives
      // "create disp_error destroy", mode 0 with display 1 gives "disp_error" without a leading
      // space, and mode 0 with display 0 stays empty.
      std::string expected = mode == 0 ? "" : "create";
      if (c.shown) expected += expected.empty() ? "disp_error" : " disp_error";
      if (mode != 0) expected += " destroy";
      EXPECT_EQ(dialogs.Sequence(), expected);
    }
  }
}

TEST(DialogWrapper, StatusShownWithCaptionBeforeTheDialogCloses) {
  struct Case {
    Entry entry;
    int mode;
    int cancel_at;       // 0: the request runs to its end
    bool eight_bit;      // an 8-bit source: 49
    StatusCode status;
    const char* caption;
    const char* sequence;
  };
  // Error display 1 passes on every status, success included, as the first row shows. The rows for
  // ZeDadavaFreePalette expect the same caption as those for ZeDadavaDIB.
  const Case kCases[] = {
      {Entry::kDib, 2, 0, false, RDE_OK, "ZeDadavaDIB() ERROR",
       "create progress_cancel disp_error destroy"},
      {Entry::kDib, 2, 3, false, RDE_CANCELED, "ZeDadavaDIB() ERROR",
       "create progress_cancel disp_error destroy"},
      {Entry::kDib, 1, 0, true, RDE_NOT_24BIT, "ZeDadavaDIB() ERROR", "create disp_error destroy"},
      {Entry::k256, 2, 2, false, RDE_CANCELED, "ZeDadava256() ERROR",
       "create progress_cancel disp_error destroy"},
      {Entry::k256, 3, 0, true, RDE_NOT_24BIT, "ZeDadava256() ERROR", "create disp_error destroy"},
      {Entry::k256, 0, 0, true, RDE_NOT_24BIT, "ZeDadava256() ERROR", "disp_error"},
      {Entry::kFreePalette, 2, 1, false, RDE_CANCELED, "ZeDadavaDIB() ERROR",
       "create progress_cancel disp_error destroy"},
      {Entry::kFreePalette, -1, 0, true, RDE_NOT_24BIT, "ZeDadavaDIB() ERROR",
       "create disp_error destroy"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << EntryName(c.entry) << " mode " << c.mode << " status "
                                    << c.status);
    stand_in::Settings settings;
    settings.cancel_at = c.cancel_at;
    StandInDialogs dialogs(settings);
    dib::Layout layout;
    if (c.eight_bit) {
      layout.bit_count = 8;
      layout.table_entries = 256;
    }
    HGLOBAL result = nullptr;
    EXPECT_EQ(CallEntry(c.entry, dib::PhotoLike(4, 10), &result, c.mode, 1, layout), c.status);
    // A result exists exactly when the status is RDE_OK; a canceled or refused request leaves the
    // variable null.
    EXPECT_EQ(result != nullptr, c.status == RDE_OK);
    FreeResult(&result);
    EXPECT_EQ(dialogs.Sequence(), c.sequence);
    if (c.cancel_at != 0) {
      // With cancel_at 3 the third report answers 1, and the count must stop at 3.
      EXPECT_EQ(dialogs.progress_calls, c.cancel_at) << "no report after the cancel";
    }
    // The loop checks nothing if no disp_error was recorded, so the count afterwards proves that
    // there was exactly one.
    int shown = 0;
    for (const Call& call : dialogs.calls()) {
      if (call.what != "disp_error") continue;
      ++shown;
      EXPECT_EQ(call.status, c.status);
      EXPECT_EQ(call.text, c.caption);
      EXPECT_EQ(call.owner, FakeOwner());
    }
    EXPECT_EQ(shown, 1);
  }
}

TEST(DialogWrapper, FailedOpenRunsTheRequestWithoutProgress) {
  struct Case {
    Entry entry;
    StatusCode create_status;
    int mode;
  };
  const Case kCases[] = {
      {Entry::kDib, RDE_NO_DIALOG, 1},       {Entry::kDib, RDE_NO_MEMORY, 2},
      {Entry::k256, RDE_NO_DIALOG, 2},       {Entry::k256, RDE_NO_MEMORY, 3},
      {Entry::kFreePalette, RDE_NO_DIALOG, 2}, {Entry::kFreePalette, RDE_NO_MEMORY, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << EntryName(c.entry) << " open answers " << c.create_status
                                    << " mode " << c.mode);
    stand_in::Settings settings;
    settings.create_status = c.create_status;
    StandInDialogs dialogs(settings);
    HGLOBAL result = nullptr;
    // The open's failure is not the request's: the reduction succeeds, and
    // the error display is given the request's own status.
    EXPECT_EQ(CallEntry(c.entry, dib::PhotoLike(4, 10), &result, c.mode, 1), RDE_OK);
    EXPECT_NE(result, nullptr);
    FreeResult(&result);
    EXPECT_EQ(dialogs.Sequence(), "create disp_error destroy");
    // Also shows that no report was folded away: three names and three calls mean one call each.
    // The indexing below relies on it.
    ASSERT_EQ(dialogs.calls().size(), 3u);
    EXPECT_EQ(dialogs.calls()[1].status, RDE_OK);
    EXPECT_EQ(dialogs.calls()[2].handle, nullptr) << "the variable's value, null after the failure";
  }
}

TEST(DialogWrapper, SameResultAsTheRequestWithoutHook) {
  // Mode 0 with error display 0 is the hook-taking request with no hook; a
  // dialog changes nothing in the result either.
  const dib::Picture picture = dib::PhotoLike(23, 17, 5);
  HGLOBAL source = dib::MakeDib(picture);
  HGLOBAL plain = nullptr;
  // The method must be the one CallEntry uses for ZeDadavaDIB, since the bytes are compared
  // directly.
  ASSERT_EQ(ZeDadavaDIB_CB(source, &plain, RDM_CUBE_DIFFUSE, nullptr), RDE_OK);
  // A copy of the bytes, which stays usable after the block is freed on the next line.
  const std::vector<uint8_t> expected = dib::DibView(plain).bytes();
  GlobalFree(plain);
  GlobalFree(source);
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    StandInDialogs dialogs;
    HGLOBAL result = nullptr;
    ASSERT_EQ(CallEntry(Entry::kDib, picture, &result, mode, 0), RDE_OK);
    EXPECT_EQ(dib::DibView(result).bytes(), expected);
    FreeResult(&result);
  }
}

TEST(DialogWrapper, FullPaletteStackGivesBusyAfterTheDialogOpened) {
  // ZeDadava256 opens its dialog before it pushes the palette: with the
  // stack full the dialog opens and closes without a report, 48 is shown,
  // and the caller's result variable keeps what it held.
  std::vector<ReductPalette> fillers(kPaletteStackDepth);
  const int base = PaletteStackDepth();
  int pushed = 0;
  while (PaletteStackPush(&fillers[pushed]) == RDE_OK) ++pushed;
  // A precondition for every case below: with a free place left the push would succeed and
  // RDE_BUSY would not come back.
  ASSERT_EQ(PaletteStackDepth(), kPaletteStackDepth);

  struct Case {
    int mode;
    int error_display;
    const char* sequence;
  };
  const Case kCases[] = {
      {2, 1, "create disp_error destroy"},
      {1, 0, "create destroy"},
      {0, 1, "disp_error"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " error display " << c.error_display);
    StandInDialogs dialogs;
    // Not a real handle, just a recognisable value: a wrapper that cleared the variable on failure
    // would change it. It must not be given to FreeResult, which would try to free it.
    HGLOBAL result = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(0xC0FFEE));
    EXPECT_EQ(CallEntry(Entry::k256, dib::PhotoLike(4, 10), &result, c.mode, c.error_display),
              RDE_BUSY);
    EXPECT_EQ(result, reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(0xC0FFEE)));
    EXPECT_EQ(dialogs.Sequence(), c.sequence);
    for (const Call& call : dialogs.calls()) {
      // The refused push must not be matched by a pop. A stray pop would show as a depth one lower
      // at disp_error or destroy.
      EXPECT_EQ(call.stack_depth, kPaletteStackDepth) << call.what;
      if (call.what == "disp_error") {
        EXPECT_EQ(call.status, RDE_BUSY);
        EXPECT_EQ(call.text, "ZeDadava256() ERROR");
      }
    }
    EXPECT_EQ(PaletteStackDepth(), kPaletteStackDepth);
  }
  // Takes off exactly as many entries as were pushed. The stack is shared by the tests in a
  // process, and the null palette test expects a depth of 0.
  for (int i = 0; i < pushed; ++i) PaletteStackPop();
  EXPECT_EQ(PaletteStackDepth(), base);
}

TEST(DialogWrapper, PaletteIsOnTheStackOnlyWhileTheRequestRuns) {
  StandInDialogs dialogs;
  const int base = PaletteStackDepth();
  HGLOBAL result = nullptr;
  ASSERT_EQ(CallEntry(Entry::k256, dib::PhotoLike(4, 10), &result, 2, 1), RDE_OK);
  FreeResult(&result);
  for (const Call& call : dialogs.calls()) {
    // The push comes after create and the pop before disp_error. From a base of 0 the depths are 0
    // at create, 1 at each report, then 0 at disp_error and destroy.
    const int expected = call.what == "progress_cancel" ? base + 1 : base;
    EXPECT_EQ(call.stack_depth, expected) << call.what;
  }
  EXPECT_EQ(PaletteStackDepth(), base);
}

TEST(DialogWrapper, NullCallerPaletteIsRefused) {
  for (int mode : {0, 2}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    StandInDialogs dialogs;
    HGLOBAL source = dib::MakeDib(dib::PhotoLike(4, 4));
    HGLOBAL result = nullptr;
    // Called directly because CallEntry always supplies the grey palette. Error display 1 gives
    // mode 0 a call to record as well.
    EXPECT_EQ(ZeDadava256(FakeOwner(), source, &result, nullptr, mode, 1), RDE_BAD_METHOD);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(PaletteStackDepth(), 0);
    GlobalFree(source);
    ASSERT_FALSE(dialogs.calls().empty());
    // The refusal comes after the dialog has opened, so mode 2 still opens and closes it, with no
    // report between.
    EXPECT_EQ(dialogs.Sequence(), mode == 0 ? "disp_error" : "create disp_error destroy");
  }
}

TEST(DialogWrapper, NativeBuildHasNoDialogs) {
  // Without a stand-in the native build's own table is in use: every open
  // fails, so a request with any mode runs without progress and succeeds.
  for (int mode : {1, 2, -1}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    HGLOBAL result = nullptr;
    EXPECT_EQ(CallEntry(Entry::kDib, dib::PhotoLike(4, 10), &result, mode, 1), RDE_OK);
    EXPECT_NE(result, nullptr);
    FreeResult(&result);
    // Starts as non-null so that the last check proves create itself writes null when it fails.
    HGLOBAL variable = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(1));
    EXPECT_EQ(reduce::Dialogs().create(&variable, nullptr, "ZeDadavaCancel"), RDE_NO_DIALOG);
    EXPECT_EQ(variable, nullptr);
  }
}

}  // namespace
