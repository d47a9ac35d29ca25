// The progress dialogs as a user meets them, opened through the real
// ZaDIR32E.dll: which template each dialog mode opens, the owner disabled
// while it is up, the percentage text and the grey bar at every report,
// Cancel pressed with the mouse and with the Escape key, the cancel notice
// shown while the dialog is still open, and a library whose templates are
// missing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/dib_builder.h"
#include "tests/ui/ui_harness.h"

namespace {

using ui_test::Dll;
using ui_test::kProgressTitle;
using ui_test::Report;
using ui_test::TestWindow;
using ui_test::Watch;

// Pixels are compared with this for exact equality, so a near match such as 127 in one channel
// counts as not grey.
constexpr COLORREF kGrey = RGB(128, 128, 128);

// A source DIB in its own block, freed at the end of the test.
class Source {
 public:
  // The default of 24 bits per pixel is the depth the requests below accept; the error tests pass
  // 8 to make a request fail with RDE_NOT_24BIT. The height matters as much as the content,
  // because progress is counted in rows: 200 rows give 100 reports, one for every two rows.
  explicit Source(uint32_t width, uint32_t height, uint16_t bit_count = 24) {
    dib::Layout layout;
    layout.bit_count = bit_count;
    block_ = dib::MakeDib(dib::PhotoLike(width, height), layout);
  }
  // The object owns the block, so tests hand it on by reference; a copy would free the same handle
  // a second time.
  ~Source() { GlobalFree(block_); }
  HGLOBAL get() const { return block_; }

 private:
  HGLOBAL block_;
};

// A result handle the test owns.
struct Result {
  // Starts null so that a request which fails without storing a handle leaves the destructor
  // nothing to free, and so that tests can tell failure from success by it.
  HGLOBAL handle = nullptr;
  ~Result() {
    if (handle != nullptr) GlobalFree(handle);
  }
};

// Makes the same reduction through the callback entry with a null callback, so no dialog takes
// part, and returns the bytes of the whole result block. A failed request is recorded with EXPECT,
// since ASSERT cannot be used in a function that returns a value, and yields an empty vector that
// cannot equal a real result.
std::vector<uint8_t> Reference(const Source& source, MethodCode method) {
  Result r;
  EXPECT_EQ(Dll().dib_cb(source.get(), &r.handle, method, nullptr), RDE_OK);
  return r.handle != nullptr ? ui_test::BlockBytes(r.handle) : std::vector<uint8_t>();
}

// atoi stops at the percent sign, so "37%" gives 37. A text that does not begin with a number
// gives 0, which is below every percentage the tests wait for.
int Percentage(const std::string& text) { return std::atoi(text.c_str()); }

class ProgressDialog : public testing::Test {
 protected:
  ProgressDialog() : owner_("Owner of the progress dialog", 250, 110, 400, 260) {}
  // The body of the destructor runs before owner_ is destroyed, so messages still queued for the
  // owner are handled while its window exists.
  ~ProgressDialog() override { ui_test::Drain(); }
  HWND owner() const { return owner_.hwnd(); }
  TestWindow owner_;
};

// Runs one request per dialog mode and compares three things with the mode: the windows created,
// the controls found in the dialog at its first report, and the pixels, which must equal those of
// a request without a dialog.
TEST_F(ProgressDialog, ModeOpensItsTemplate) {
  struct Case {
    int mode;
    bool opens;
    bool with_cancel;
  };
  // Mode 0 opens nothing and mode 2 opens the dialog with Cancel. The other values tried, 1, 3 and
  // the negative one, open the dialog without it.
  const Case kCases[] = {
      {0, false, false}, {1, true, false}, {2, true, true}, {3, true, false}, {-1, true, false},
  };
  Source source(40, 200);
  const std::vector<uint8_t> expected = Reference(source, RDM_CUBE_DIFFUSE);
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "dialog mode " << c.mode);
    Watch watch;
    // The values are copied out during a report because the dialog is gone once the request
    // returns. owner_enabled starts as true, the opposite of what is expected, so the check cannot
    // pass if the callback never ran.
    struct Seen {
      HWND dialog = nullptr;
      bool owner_enabled = true, visible = false, cancel_button = false, cancel_flag = false;
      HWND dialog_owner = nullptr;
      std::string title, button_text;
    } seen;
    watch.on_report = [&](const Report& r) {
      // Only the first report is recorded; a dialog handle already stored marks the later ones.
      if (seen.dialog != nullptr) return;
      seen.dialog = r.dialog;
      seen.title = ui_test::Text(r.dialog);
      seen.owner_enabled = IsWindowEnabled(owner()) != FALSE;
      seen.visible = IsWindowVisible(r.dialog) != FALSE;
      seen.dialog_owner = GetWindow(r.dialog, GW_OWNER);
      // Control 2 is the Cancel button and control 200 the hidden check box that holds the cancel
      // flag. Both belong to the template with Cancel and must be absent from the other.
      seen.cancel_button = GetDlgItem(r.dialog, 2) != nullptr;
      seen.cancel_flag = GetDlgItem(r.dialog, 200) != nullptr;
      seen.button_text = ui_test::ItemText(r.dialog, 2);
    };
    Result result;
    EXPECT_EQ(Dll().dib(owner(), source.get(), &result.handle, RDM_CUBE_DIFFUSE, c.mode, 0),
              RDE_OK);
    ASSERT_NE(result.handle, nullptr);
    EXPECT_EQ(ui_test::BlockBytes(result.handle), expected) << "a dialog changes no pixel";
    EXPECT_EQ(watch.Created(kProgressTitle), c.opens ? 1 : 0);
    EXPECT_TRUE(IsWindowEnabled(owner())) << "the owner is enabled again";
    // Without a dialog there are no reports, and seen still holds its initial values, so the
    // checks further down do not apply.
    if (!c.opens) {
      EXPECT_TRUE(watch.reports.empty());
      continue;
    }
    // This has to be an ASSERT: front() below needs at least one report.
    ASSERT_EQ(watch.reports.size(), 100u) << "one report per percent of 200 rows";
    EXPECT_FALSE(seen.owner_enabled) << "the owner is disabled while the dialog is up";
    EXPECT_TRUE(seen.visible);
    EXPECT_EQ(seen.title, kProgressTitle);
    EXPECT_EQ(seen.dialog_owner, owner());
    EXPECT_EQ(seen.cancel_button, c.with_cancel);
    EXPECT_EQ(seen.cancel_flag, c.with_cancel);
    if (c.with_cancel) {
      EXPECT_EQ(seen.button_text, "Cancel");
    }
    EXPECT_FALSE(IsWindow(seen.dialog)) << "the dialog is destroyed when the request ends";
    // The template's "0%" stays until the first report; each report then
    // shows its percentage.
    EXPECT_EQ(watch.reports.front().text_before, "0%");
    // Report i, counted from 0, shows i + 1 percent: the first reads "1%" and the hundredth
    // "100%".
    for (size_t i = 0; i < watch.reports.size(); ++i)
      ASSERT_EQ(watch.reports[i].text, std::to_string(i + 1) + "%") << "report " << i;
    for (const Watch::Event& e : watch.events()) {
      if (e.title != kProgressTitle) continue;
      EXPECT_EQ(e.window_class, ui_test::kDialogClass);
      if (e.what == "destroy") {
        // The order matters to the user: if the owner were still disabled when the dialog
        // vanished, Windows could not activate it and would bring some other window to the front.
        EXPECT_TRUE(e.owner_enabled) << "the owner is enabled before the dialog is destroyed";
      }
    }
  }
}

TEST_F(ProgressDialog, DialogProcedureKeepsTheCancelFlag) {
  // The exported dialog procedure on a dialog made from the library's own
  // template: the Cancel command (id 2, whatever its notification code)
  // checks the hidden box 200; nothing else does, and nothing unchecks it.
  HWND dialog = CreateDialogParamA(ui_test::Library(), "ZeDadavaCancel", owner(),
                                   Dll().dialog_proc, 0);
  ASSERT_NE(dialog, nullptr);
  // Captures the variable dialog by reference, so the same helper reads the second dialog after
  // the variable is assigned again below.
  auto checked = [&] { return SendDlgItemMessageA(dialog, 200, BM_GETCHECK, 0, 0); };
  // The box is checked first so that the next step proves WM_INITDIALOG clears it; a new box is
  // unchecked anyway and would prove nothing.
  SendDlgItemMessageA(dialog, 200, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_TRUE(Dll().dialog_proc(dialog, WM_INITDIALOG, 0, 0));
  EXPECT_EQ(checked(), BST_UNCHECKED) << "the dialog starts with the flag clear";
  struct Case {
    UINT message;
    WPARAM wparam;
    INT_PTR result;
    LRESULT state_after;
  };
  // The cases share one dialog and run in order, so each starts from the state the one before
  // left. The timer case carries 2 in wparam, the id of Cancel, to show that the message is tested
  // as well as the id. MAKEWPARAM(IDCANCEL, 0x1234) is 0x12340002, of which only the low word may
  // count. The cases after it show that the flag stays set.
  const Case kCases[] = {
      {WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), FALSE, BST_UNCHECKED},
      {WM_COMMAND, MAKEWPARAM(200, BN_CLICKED), FALSE, BST_UNCHECKED},
      {WM_TIMER, 2, FALSE, BST_UNCHECKED},
      {WM_COMMAND, MAKEWPARAM(IDCANCEL, 0x1234), TRUE, BST_CHECKED},
      {WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), FALSE, BST_CHECKED},
      {WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), TRUE, BST_CHECKED},
      {WM_PAINT, 0, TRUE, BST_CHECKED},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "message " << std::hex << c.message << " wparam "
                                    << c.wparam);
    EXPECT_EQ(Dll().dialog_proc(dialog, c.message, c.wparam, 0), c.result);
    EXPECT_EQ(checked(), c.state_after);
  }
  // A click on the box itself (were it clickable) would not change it: it
  // is a plain check box, not an automatic one.
  DestroyWindow(dialog);
  // A new dialog is needed because nothing clears the flag of the first one once it is set. This
  // time the messages come from the controls themselves rather than from direct calls.
  dialog = CreateDialogParamA(ui_test::Library(), "ZeDadavaCancel", owner(), Dll().dialog_proc, 0);
  ASSERT_NE(dialog, nullptr);
  SendDlgItemMessageA(dialog, 200, BM_CLICK, 0, 0);
  EXPECT_EQ(checked(), BST_UNCHECKED);
  SendDlgItemMessageA(dialog, 2, BM_CLICK, 0, 0);
  EXPECT_EQ(checked(), BST_CHECKED) << "the Cancel button sets the flag";
  DestroyWindow(dialog);
}

// At every report, samples pixels inside the bar, just past its end and on the frame around it, in
// both kinds of dialog.
TEST_F(ProgressDialog, BarIsGreyUpToThePercentage) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "dialog mode " << mode);
    // 300 rows still make 100 reports, now one for every three rows.
    Source source(30, 300);
    Watch watch;
    // Wrong pixels are collected here and reported after the request. The limit of 8 in the helper
    // keeps one badly drawn bar from producing hundreds of failures.
    std::vector<std::string> faults;
    bool saved = false;
    watch.on_report = [&](const Report& r) {
      HWND frame = GetDlgItem(r.dialog, 100);
      RECT c;
      GetClientRect(frame, &c);
      const int p = Percentage(r.text);
      // x is the first column after the bar, inside a frame one pixel wide. With a client width of
      // 202 and left at 0, 50% gives 1 + 200 * 50 / 100 = 101, so columns 1 to 100 are grey and
      // 101 is not. At 100% x is 201, the right edge of the frame.
      const int x = c.left + 1 + ((c.right - c.left - 2) * p) / 100;
      const int mid = (c.top + c.bottom) / 2;
      auto expect = [&](int px, int py, bool grey) {
        const COLORREF got = ui_test::PixelOf(frame, px, py);
        if ((got == kGrey) != grey && faults.size() < 8) {
          char line[160];
          std::snprintf(line, sizeof line, "at %d%%: pixel (%d, %d) is %06lx, expected %s", p, px,
                        py, static_cast<unsigned long>(got), grey ? "grey" : "not grey");
          faults.push_back(line);
        }
      };
      // In a narrow frame the division can round a small percentage down to no columns at all;
      // then there is no grey pixel to look for.
      if (x > c.left + 1) {
        expect(c.left + 1, c.top + 1, true);
        // bottom is exclusive, so bottom - 1 is the frame's lower edge and bottom - 2 the last row
        // the bar covers.
        expect(c.left + 1, c.bottom - 2, true);
        expect(x - 1, mid, true);
        expect((c.left + 1 + x) / 2, mid, true);
      }
      // At 100% x falls on the frame, which is checked separately, so there is no undrawn column
      // left to test.
      if (x < c.right - 1) expect(x, mid, false);  // not drawn yet
      expect(c.left, mid, false);                    // the frame itself
      expect(c.left + 1, c.top, false);
      expect(c.right - 1, mid, false);
      expect(c.left + 1, c.bottom - 1, false);
      if (p == 100 && x != c.right - 1) faults.push_back("at 100% the bar does not reach right - 1");
      // One picture is enough: it is taken at the first report of 50% or more, when both the
      // filled and the empty part of the bar can be seen.
      if (mode == 2 && p >= 50 && !saved) {
        saved = true;
        UpdateWindow(r.dialog);  // let the new percentage paint before the picture
        EXPECT_FALSE(ui_test::SaveScreenshot(ui_test::Around({r.dialog}, 8), "progress-dialog")
                         .empty());
      }
    };
    Result result;
    EXPECT_EQ(Dll().dib(owner(), source.get(), &result.handle, RDM_CUBE_PATTERN, mode, 0), RDE_OK);
    EXPECT_EQ(watch.reports.size(), 100u);
    for (const std::string& f : faults) ADD_FAILURE() << f;
  }
}

TEST_F(ProgressDialog, OnlyTheCancelDialogTakesMessages) {
  // The Cancel dialog takes one queued message per report, so a message
  // posted before the request is handled at its first report; the dialog
  // without Cancel takes none, and the message waits for the caller's loop.
  struct Case {
    int mode;
    bool handled_during;
  };
  const Case kCases[] = {{2, true}, {1, false}, {3, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "dialog mode " << c.mode);
    TestWindow other("Another window of the caller", 560, 40, 200, 120);
    Source source(20, 100);
    Watch watch;
    std::vector<int> handled_at;
    // Each entry is the number of messages the other window had handled when that report was seen.
    // The callback runs before the dialog takes its message, so a message handled during the first
    // report first shows up in the second entry.
    watch.on_report = [&](const Report&) { handled_at.push_back(other.app_messages); };
    // Posted rather than sent: a sent message would be handled at once and never wait in the
    // queue.
    PostMessageA(other.hwnd(), WM_APP, 0, 0);
    Result result;
    EXPECT_EQ(Dll().dib(owner(), source.get(), &result.handle, RDM_CUBE_DIFFUSE, c.mode, 0),
              RDE_OK);
    // The ASSERT also guards the use of entries 0 and 1 below.
    ASSERT_EQ(handled_at.size(), 100u);
    EXPECT_EQ(handled_at.front(), 0) << "the message is taken after the bar and text are drawn";
    EXPECT_EQ(handled_at[1], c.handled_during ? 1 : 0);
    EXPECT_EQ(other.app_messages, c.handled_during ? 1 : 0);
    // Now the test plays the caller's loop. For modes 1 and 3 this delivers the message that
    // waited; for mode 2 the count must stay at 1, so the message was neither lost nor handled
    // twice.
    ui_test::Drain();
    EXPECT_EQ(other.app_messages, 1);
  }
}

// Acts once as the user would, at a chosen percentage, then checks the status, the result handle
// and how far the progress went on afterwards.
TEST_F(ProgressDialog, CancelByMouseAndKeyboard) {
  enum How { kClick, kEscape, kPostedCommand };
  struct Case {
    const char* name;
    int mode;
    How how;
    int press_at;       // the percentage at whose report the user acts
    StatusCode status;
  };
  // The first three cases cancel. The last three must finish with RDE_OK: one acts only at 100%,
  // when no later report can stop the request, and two use a dialog that has no Cancel.
  const Case kCases[] = {
      {"click on Cancel", 2, kClick, 5, RDE_CANCELED},
      {"Escape key", 2, kEscape, 5, RDE_CANCELED},
      // Posted while the report runs, the command is the message that very
      // report takes, and the flag is read after it was handled.
      {"Cancel command", 2, kPostedCommand, 30, RDE_CANCELED},
      {"click after the last report", 2, kClick, 100, RDE_OK},
      {"Escape with no Cancel button", 1, kEscape, 5, RDE_OK},
      {"Cancel command to the dialog without Cancel", 3, kPostedCommand, 5, RDE_OK},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Source source(20, 400);
    Watch watch;
    int pressed_at = 0;
    watch.on_report = [&](const Report& r) {
      // pressed_at is 0 until the user has acted, so the press happens once, at the first report
      // that reaches press_at, and the real percentage is kept for the comparison below.
      if (pressed_at != 0 || Percentage(r.text) < c.press_at) return;
      pressed_at = Percentage(r.text);
      switch (c.how) {
        case kClick:
          ui_test::ClickAt(ui_test::Centre(GetDlgItem(r.dialog, 2)));
          break;
        case kEscape:
          // Key presses go to the foreground window, so the dialog has to be brought there before
          // Escape is pressed.
          SetForegroundWindow(r.dialog);
          ui_test::PressKey(VK_ESCAPE);
          break;
        case kPostedCommand:
          PostMessageA(r.dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
          break;
      }
    };
    Result result;
    EXPECT_EQ(Dll().dib(owner(), source.get(), &result.handle, RDM_CUBE_DIFFUSE, c.mode, 0),
              c.status);
    // A handle comes back exactly when the request succeeds; a canceled one leaves it null.
    EXPECT_EQ(result.handle != nullptr, c.status == RDE_OK);
    ASSERT_FALSE(watch.reports.empty());
    // The last percentage shown tells where the request stopped. A command posted at 30 must end
    // it at 30, a click or key at 5 must end it before 15, and a request that is not canceled must
    // reach 100.
    const int last = Percentage(watch.reports.back().text);
    if (c.how == kPostedCommand && c.status == RDE_CANCELED) {
      EXPECT_EQ(last, pressed_at) << "the report that took the command was the last";
    } else if (c.status == RDE_CANCELED) {
      // Down and up take a report each, with a move and a repaint perhaps.
      EXPECT_LT(last, pressed_at + 10) << "the request stopped soon after the press";
    } else {
      EXPECT_EQ(last, 100);
    }
    EXPECT_EQ(watch.Created("Cancel"), 0) << "error display 0 shows no notice";
    // Input left over from this case, such as the end of a late click, is used up here so that it
    // cannot reach the next case's dialog.
    ui_test::Drain();
  }
}

// The children of a message box: their texts by class.
struct BoxContents {
  std::vector<std::string> buttons;
  std::vector<std::string> texts;
  HICON icon = nullptr;
};

// Callback for EnumChildWindows, with the BoxContents to fill passed through lparam. It sorts the
// children by window class and returns TRUE so that the enumeration goes on to the last child.
BOOL CALLBACK CollectChild(HWND child, LPARAM lparam) {
  auto* box = reinterpret_cast<BoxContents*>(lparam);
  char name[64] = {};
  GetClassNameA(child, name, sizeof name);
  const LONG style = GetWindowLongA(child, GWL_STYLE);
  if (_stricmp(name, "Button") == 0 && IsWindowVisible(child)) {
    box->buttons.push_back(ui_test::Text(child));
  } else if (_stricmp(name, "Static") == 0) {
    // The low bits of a static control's style give its type. The icon of a message box is a
    // static control too, so it is told apart here and its handle is fetched instead of its text.
    if ((style & SS_TYPEMASK) == SS_ICON)
      box->icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    else if (!ui_test::Text(child).empty())
      box->texts.push_back(ui_test::Text(child));
  }
  return TRUE;
}

// Cancels with a click and error display 1, then inspects the notice from a script step, because
// the call to the library does not return until the notice has been closed.
TEST_F(ProgressDialog, CancelNoticeWhileTheDialogIsStillOpen) {
  Source source(20, 400);
  Watch watch;
  ui_test::Script script;
  bool clicked = false;
  watch.on_report = [&](const Report& r) {
    if (!clicked && Percentage(r.text) >= 5) {
      clicked = true;
      ui_test::ClickAt(ui_test::Centre(GetDlgItem(r.dialog, 2)));
    }
  };
  BoxContents box;
  bool dialog_up = false, owner_enabled = true;
  // The step returns false as long as the notice is not there and true once it has looked at
  // everything and pressed Return. What it sees is stored in variables outside, since both windows
  // are gone when the checks run.
  script.Add("the cancel notice", [&] {
    HWND notice = ui_test::FindThreadWindow("Cancel");
    if (notice == nullptr) return false;
    HWND progress = ui_test::FindThreadWindow(kProgressTitle);
    dialog_up = progress != nullptr && IsWindowVisible(progress);
    owner_enabled = IsWindowEnabled(owner()) != FALSE;
    EnumChildWindows(notice, CollectChild, reinterpret_cast<LPARAM>(&box));
    EXPECT_FALSE(
        ui_test::SaveScreenshot(ui_test::Around({progress, notice}, 8), "cancel-notice").empty());
    SetForegroundWindow(notice);
    // Return presses the default button, which closes the notice and lets the request end.
    ui_test::PressKey(VK_RETURN);
    return true;
  });
  Result result;
  EXPECT_EQ(Dll().dib(owner(), source.get(), &result.handle, RDM_CUBE_DIFFUSE, 2, 1), RDE_CANCELED);
  EXPECT_EQ(result.handle, nullptr);
  EXPECT_TRUE(script.Done());
  EXPECT_TRUE(dialog_up) << "the notice is shown while the progress dialog is open";
  EXPECT_FALSE(owner_enabled);
  EXPECT_EQ(box.texts, std::vector<std::string>{"The process was canceled."});
  EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
  // LoadIcon gives a shared handle for a system icon, so comparing the handles is enough.
  EXPECT_EQ(box.icon, LoadIcon(nullptr, IDI_INFORMATION));
  // The progress dialog closes after the notice.
  const std::vector<std::string> expected = {"create " + std::string(kProgressTitle),
                                             "create Cancel", "destroy Cancel",
                                             "destroy " + std::string(kProgressTitle)};
  EXPECT_EQ(watch.Lines(), expected);
  EXPECT_TRUE(IsWindowEnabled(owner()));
}

// Makes three entry points fail over an 8-bit source in dialogs with and without Cancel, and
// checks that the error dialog opens and closes inside the lifetime of the progress dialog.
TEST_F(ProgressDialog, ErrorShownWhileTheDialogIsStillOpen) {
  enum Entry { kDib, k256, kFree };
  struct Case {
    Entry entry;
    int mode;
    const char* caption;
    bool with_cancel;
  };
  // The free palette entry reports its errors under the caption of ZeDadavaDIB, so kDib and kFree
  // expect the same text.
  const Case kCases[] = {
      {kDib, 1, "ZeDadavaDIB() ERROR", false},   {kDib, 2, "ZeDadavaDIB() ERROR", true},
      {k256, 3, "ZeDadava256() ERROR", false},   {k256, 2, "ZeDadava256() ERROR", true},
      {kFree, -1, "ZeDadavaDIB() ERROR", false}, {kFree, 2, "ZeDadavaDIB() ERROR", true},
  };
  std::vector<uint8_t> palette = dib::PaletteRecord(std::vector<dib::Rgb>(256, {9, 99, 199}));
  // pal points into the vector's storage, so palette must stay alive and unchanged in size while
  // the cases run.
  const ReductPalette* pal = reinterpret_cast<const ReductPalette*>(palette.data());
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.caption << " mode " << c.mode);
    Source source(8, 8, 8);  // 8 bits per pixel: 49
    Watch watch;
    ui_test::Script script;
    bool progress_up = false, owner_enabled = true, cancel_button = false;
    std::string number;
    script.Add("the error dialog", [&] {
      HWND error = ui_test::FindThreadWindow(c.caption);
      if (error == nullptr) return false;
      HWND progress = ui_test::FindThreadWindow(kProgressTitle);
      progress_up = progress != nullptr;
      cancel_button = progress != nullptr && GetDlgItem(progress, 2) != nullptr;
      owner_enabled = IsWindowEnabled(owner()) != FALSE;
      // In the error dialog control 200 is the status number, not the cancel flag it is in the
      // progress dialog.
      number = ui_test::ItemText(error, 200);
      ui_test::ClickAt(ui_test::Centre(GetDlgItem(error, 1)));
      return true;
    });
    Result result;
    StatusCode status = 0;
    switch (c.entry) {
      case kDib:
        status = Dll().dib(owner(), source.get(), &result.handle, RDM_CUBE_DIFFUSE, c.mode, 1);
        break;
      case k256:
        status = Dll().dib256(owner(), source.get(), &result.handle, pal, c.mode, 1);
        break;
      case kFree:
        // This entry takes the owner after the palette arguments, not first as the other two do.
        status = Dll().free_palette(source.get(), &result.handle, 256, pal, 8, owner(), c.mode, 1);
        break;
    }
    EXPECT_EQ(status, RDE_NOT_24BIT);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(progress_up);
    EXPECT_EQ(cancel_button, c.with_cancel);
    EXPECT_FALSE(owner_enabled);
    // The number is shown as four hexadecimal digits: 49 is 3 * 16 + 1, hence 0031.
    EXPECT_EQ(number, "0031");
    const std::vector<std::string> expected = {
        "create " + std::string(kProgressTitle), "create Error Description of DUVIZA32.DLL",
        "destroy Error Description of DUVIZA32.DLL", "destroy " + std::string(kProgressTitle)};
    EXPECT_EQ(watch.Lines(), expected);
    EXPECT_TRUE(IsWindowEnabled(owner()));
    ui_test::Drain();
  }
}

TEST_F(ProgressDialog, ErrorDisplayOnlyForOne) {
  struct Case {
    int error_display;
    bool eight_bit;
    bool shown;
  };
  // Only the value 1 turns the error dialog on; 2 and -1 are tried because a test for nonzero
  // would wrongly accept them.
  const Case kCases[] = {
      {1, true, true}, {0, true, false}, {2, true, false}, {-1, true, false},
      {1, false, false},  // success: nothing to show
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "error display " << c.error_display
                                    << (c.eight_bit ? ", 8-bit source" : ", success"));
    Source source(8, 8, c.eight_bit ? 8 : 24);
    Watch watch;
    ui_test::Script script;
    // The step is added only when a dialog is expected, because no window would ever come up to
    // complete it in the other cases.
    if (c.shown)
      script.Add("the error dialog", [&] {
        HWND error = ui_test::FindThreadWindow("ZeDadavaDIB() ERROR");
        if (error != nullptr) EndDialog(error, 0);
        return error != nullptr;
      });
    Result result;
    EXPECT_EQ(Dll().dib(owner(), source.get(), &result.handle, RDM_CUBE_DIFFUSE, 1,
                        c.error_display),
              c.eight_bit ? RDE_NOT_24BIT : RDE_OK);
    // Each window adds one create and one destroy event: two windows make 4, the progress dialog
    // alone makes 2.
    EXPECT_EQ(watch.events().size(), c.shown ? 4u : 2u) << "only the progress dialog, opened and closed";
    EXPECT_EQ(watch.Created(kProgressTitle), 1);
  }
}

// A copy of the library without its dialog templates, loaded beside the
// real one: the same code with only the templates gone.  The copy's
// resources are rewritten with the system's own resource update calls,
// every resource of the original but the dialogs put back.
class LibraryWithoutTemplates {
 public:
  // Every step that fails leaves module_ null, which the test checks before it uses the copy.
  LibraryWithoutTemplates() {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    path_ = std::string(temp) + "ZaDIR32E-no-templates.dll";
    char original[MAX_PATH] = {};
    GetModuleFileNameA(ui_test::Library(), original, MAX_PATH);
    // FALSE allows overwriting, so a copy left behind by an earlier run does not stop this one.
    if (!CopyFileA(original, path_.c_str(), FALSE)) return;
    // TRUE drops all resources of the copy, so it ends up with just those the callbacks below put
    // back.
    update_ = BeginUpdateResourceA(path_.c_str(), TRUE);
    if (update_ == nullptr) return;
    // The resources are read from the library already loaded, not from the copy, whose file is
    // being updated. The enumeration goes down from type to name to language, because an update
    // needs all three.
    EnumResourceTypesA(ui_test::Library(), CopyType, reinterpret_cast<LONG_PTR>(this));
    // The second argument discards the update when it is true, so one failed resource leaves the
    // copy unchanged, and it is then not loaded.
    if (!EndUpdateResourceA(update_, !ok_)) return;
    if (ok_) module_ = LoadLibraryA(path_.c_str());
  }
  ~LibraryWithoutTemplates() {
    // The module must be unloaded first, since Windows does not delete the file of a loaded
    // library.
    if (module_ != nullptr) FreeLibrary(module_);
    DeleteFileA(path_.c_str());
  }
  HMODULE module() const { return module_; }

 private:
  static BOOL CALLBACK CopyType(HMODULE module, LPSTR type, LONG_PTR self) {
    // RT_DIALOG is a small integer stored in a pointer, so comparing the pointers compares the
    // type numbers, and no string is read.
    if (type != RT_DIALOG) EnumResourceNamesA(module, type, CopyName, self);
    return TRUE;
  }
  static BOOL CALLBACK CopyName(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR self) {
    EnumResourceLanguagesA(module, type, name, CopyLanguage, self);
    return TRUE;
  }
  static BOOL CALLBACK CopyLanguage(HMODULE module, LPCSTR type, LPCSTR name, WORD language,
                                    LONG_PTR self) {
    auto* me = reinterpret_cast<LibraryWithoutTemplates*>(self);
    HRSRC resource = FindResourceExA(module, type, name, language);
    // A resource that cannot be found or loaded ends up as a null pointer here, so the one check
    // below covers every step before it.
    void* data = LockResource(LoadResource(module, resource));
    if (data == nullptr ||
        !UpdateResourceA(me->update_, type, name, language, data, SizeofResource(module, resource)))
      me->ok_ = false;
    return TRUE;
  }
  std::string path_;
  // Valid only between BeginUpdateResourceA and EndUpdateResourceA, while the callbacks run.
  HANDLE update_ = nullptr;
  // Once false it stays false: the callbacks keep enumerating after a failure, and the constructor
  // reads the outcome at the end.
  bool ok_ = true;
  HMODULE module_ = nullptr;
};

// Calls the copy with dialog modes that would open a dialog in the real library, and expects the
// same pixels, no window and an owner that is enabled afterwards.
TEST_F(ProgressDialog, MissingTemplateStillReduces) {
  LibraryWithoutTemplates bare;
  ASSERT_NE(bare.module(), nullptr);
  // The copy must be a module of its own; otherwise the calls below would run in the real library,
  // which has its templates.
  ASSERT_NE(bare.module(), ui_test::Library());
  // Finding each template in the original first shows that the names are right, so that its
  // absence from the copy means something.
  for (const char* name : {"ZeDadavaProcess", "ZeDadavaCancel", "ErrorMsg"}) {
    ASSERT_NE(FindResourceA(ui_test::Library(), name, RT_DIALOG), nullptr) << name;
    ASSERT_EQ(FindResourceA(bare.module(), name, RT_DIALOG), nullptr) << name;
  }
  char text[64] = {};
  ASSERT_GT(LoadStringA(bare.module(), 4097, text, sizeof text), 0) << "the strings stay";
  // The entry points are looked up in the copy, so the calls use its resources, while Reference
  // still goes through the real library.
  const ui_test::Exports e = ui_test::ExportsOf(bare.module());
  ASSERT_NE(e.dib, nullptr);
  ui_test::Script watchdog;  // ends any dialog that should not have come up

  Source source(16, 50);
  const std::vector<uint8_t> expected = Reference(source, RDM_ENGINE_256);
  struct Case {
    int mode;
    int error_display;
  };
  // Two of the cases ask for error display, to show that a missing progress template is not
  // treated as an error to report.
  const Case kCases[] = {{1, 0}, {2, 1}, {3, 1}, {-1, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "dialog mode " << c.mode);
    Watch watch;
    Result result;
    // Never 33: the request runs without progress and answers for itself.
    EXPECT_EQ(e.dib(owner(), source.get(), &result.handle, RDM_ENGINE_256, c.mode, c.error_display),
              RDE_OK);
    ASSERT_NE(result.handle, nullptr);
    EXPECT_EQ(ui_test::BlockBytes(result.handle), expected);
    EXPECT_TRUE(watch.events().empty()) << "no window was made";
    EXPECT_TRUE(watch.reports.empty());
    EXPECT_TRUE(IsWindowEnabled(owner()));
  }
  // Without its template the error dialog cannot show: the call returns
  // and the request's status stands.
  Source eight_bit(4, 4, 8);
  Watch watch;
  Result result;
  // Here both templates are missing, for progress and for the error, and the caller still gets the
  // status of its own request.
  EXPECT_EQ(e.dib(owner(), eight_bit.get(), &result.handle, RDM_CUBE_DIFFUSE, 2, 1), RDE_NOT_24BIT);
  EXPECT_TRUE(watch.events().empty());
}

}  // namespace
