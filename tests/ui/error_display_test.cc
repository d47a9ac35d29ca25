// ZeDadavaDispError (ordinal 6) as a user meets it: nothing for status 0,
// the cancel notice for 1, and for every other status the modal error
// dialog with the caller's title, the number in four upper-case hexadecimal
// digits and the description from the string table; each way a user has of
// closing it ends it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/ui_harness.h"

namespace {

using ui_test::Dll;
using ui_test::TestWindow;
using ui_test::Watch;

constexpr char kUndefined[] = "Undefined error occurred.";
// How long a screenshot waits after the dialog was painted (see ShowAndClose).
constexpr DWORD kPaintSettleMs = 150;

enum class Close { kOkButton, kEnter, kEscape, kCloseBox };

const char* CloseName(Close c) {
  switch (c) {
    case Close::kOkButton: return "OK button";
    case Close::kEnter: return "Enter key";
    case Close::kEscape: return "Escape key";
    case Close::kCloseBox: return "close box";
  }
  return "?";
}

// What the error dialog showed.
struct Shown {
  bool found = false;
  std::string title, number, description;
  HWND owner = nullptr;
  bool owner_enabled = true;
  POINT close_box = {-1, -1};
};

// Shows `status` with `caption`, reads the dialog that comes up and closes it
// the way `close` says.
Shown ShowAndClose(HWND owner, StatusCode status, const char* caption, Close close,
                   const char* screenshot = nullptr) {
  Shown shown;
  ui_test::Script script;
  HWND dialog = nullptr;
  DWORD found_at = 0;
  script.Add("the error dialog", [&] {
    // The dialog of this call is the only modal one the thread has; it is
    // found by its class, whatever its title.
    for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
      char name[32] = {};
      GetClassNameA(w, name, sizeof name);
      if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId() && IsWindowVisible(w) &&
          std::string(name) == ui_test::kDialogClass && GetDlgItem(w, 201) != nullptr) {
        dialog = w;
        break;
      }
    }
    if (dialog == nullptr) return false;
    shown.found = true;
    shown.title = ui_test::Text(dialog);
    shown.number = ui_test::ItemText(dialog, 200);
    shown.description = ui_test::ItemText(dialog, 201);
    shown.owner = GetWindow(dialog, GW_OWNER);
    shown.owner_enabled = owner != nullptr && IsWindowEnabled(owner);
    // A dialog that has just become visible may not have painted its items
    // yet, and Wine hands what a window painted to the X server only from
    // its message loop: paint now, and take the picture a few ticks later.
    RedrawWindow(dialog, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    found_at = GetTickCount();
    return true;
  });
  script.Add("the error dialog, closed", [&] {
    if (screenshot != nullptr) {
      if (GetTickCount() - found_at < kPaintSettleMs) return false;
      EXPECT_FALSE(ui_test::SaveScreenshot(ui_test::Around({dialog}, 8), screenshot).empty());
    }
    SetForegroundWindow(dialog);
    switch (close) {
      case Close::kOkButton:
        ui_test::ClickAt(ui_test::Centre(GetDlgItem(dialog, 1)));
        break;
      case Close::kEnter:
        ui_test::PressKey(VK_RETURN);
        break;
      case Close::kEscape:
        ui_test::PressKey(VK_ESCAPE);
        break;
      case Close::kCloseBox:
        shown.close_box = ui_test::CloseBoxPoint(dialog);
        if (shown.close_box.x < 0) return false;  // the test then times out
        ui_test::ClickAt(shown.close_box);
        break;
    }
    return true;
  });
  Dll().disp_error(owner, status, caption);
  EXPECT_TRUE(script.Done());
  return shown;
}

class ErrorDisplay : public testing::Test {
 protected:
  ErrorDisplay() : owner_("Owner of the error display", 60, 60, 480, 360) {}
  ~ErrorDisplay() override { ui_test::Drain(); }
  HWND owner() const { return owner_.hwnd(); }
  TestWindow owner_;
};

TEST_F(ErrorDisplay, NumberAndDescription) {
  struct Case {
    StatusCode status;
    const char* caption;
    const char* number;
    const char* description;
    Close close;
  };
  const Case kCases[] = {
      {16, "ZeDadavaDIB() ERROR", "0010",
       "Invalid DIB handle was specified.  Check the program works correctly.", Close::kOkButton},
      {49, "ZeDadavaDIB() ERROR", "0031",
       "The data which is not 24bit full color was specified.\nThe Decrease Colors Process is "
       "canceled.",
       Close::kEnter},
      {48, "ZeDadava256() ERROR", "0030",
       "The Decrease Colors Module is already executing.\nPlease execute the module again after "
       "the process completion.",
       Close::kEscape},
      {171, "A caption of the caller", "00AB", kUndefined, Close::kCloseBox},
      {65535, "ZeDadava256() ERROR", "FFFF", kUndefined, Close::kOkButton},
      {4099, "x", "1003", "File I/O", Close::kEnter},
      {4100, "x", "1004", "Cannot load [%s].", Close::kEscape},
      {2, "", "0002", kUndefined, Close::kOkButton},
      {0x0100, "ZeDadavaDIB() ERROR", "0100", kUndefined, Close::kCloseBox},
      {0xBEEF, "ZeDadavaDIB() ERROR", "BEEF", kUndefined, Close::kEnter},
      {33, "ZeDadavaDIB() ERROR", "0021", "Cannot create the dialog box.", Close::kEscape},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "status " << c.status << ", closed by " << CloseName(c.close));
    Watch watch;
    const Shown shown = ShowAndClose(owner(), c.status, c.caption, c.close,
                                     c.status == 49 ? "error-dialog" : nullptr);
    ASSERT_TRUE(shown.found);
    EXPECT_EQ(shown.title, c.caption) << "the caller's caption, never the template's";
    EXPECT_EQ(shown.number, c.number);
    EXPECT_EQ(shown.description, c.description);
    EXPECT_EQ(shown.owner, owner());
    EXPECT_FALSE(shown.owner_enabled) << "the error dialog is modal";
    EXPECT_TRUE(IsWindowEnabled(owner()));
    // It was closed, not left behind: made once and destroyed once.
    ASSERT_EQ(watch.events().size(), 2u);
    EXPECT_EQ(watch.events()[0].what, "create");
    EXPECT_EQ(watch.events()[1].what, "destroy");
    EXPECT_EQ(watch.events()[1].hwnd, watch.events()[0].hwnd);
    ui_test::Drain();
  }
}

TEST_F(ErrorDisplay, EveryWayOfClosingEndsTheDialog) {
  for (Close close : {Close::kOkButton, Close::kEnter, Close::kEscape, Close::kCloseBox}) {
    SCOPED_TRACE(CloseName(close));
    Watch watch;
    const Shown shown = ShowAndClose(owner(), 67, "ZeDadavaDIB() ERROR", close);
    ASSERT_TRUE(shown.found);
    EXPECT_EQ(shown.number, "0043");
    EXPECT_EQ(watch.Lines(), (std::vector<std::string>{"create Error Description of DUVIZA32.DLL",
                                                       "destroy Error Description of DUVIZA32.DLL"}));
    if (close == Close::kCloseBox) {
      EXPECT_GE(shown.close_box.x, 0);
    }
    ui_test::Drain();
  }
}

TEST_F(ErrorDisplay, WithoutOwner) {
  Watch watch;
  const Shown shown = ShowAndClose(nullptr, 69, "no owner", Close::kEnter);
  ASSERT_TRUE(shown.found);
  EXPECT_EQ(shown.title, "no owner");
  EXPECT_EQ(shown.owner, nullptr);
  EXPECT_EQ(shown.number, "0045");
}

TEST_F(ErrorDisplay, CancelNoticeWhateverTheCaption) {
  for (const char* caption : {"ZeDadavaDIB() ERROR", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(caption != nullptr ? caption : "null caption");
    Watch watch;
    ui_test::Script script;
    std::string text;
    std::vector<std::string> buttons;
    HICON icon = nullptr;
    HWND notice_owner = nullptr;
    script.Add("the cancel notice", [&] {
      HWND notice = ui_test::FindThreadWindow("Cancel");
      if (notice == nullptr) return false;
      notice_owner = GetWindow(notice, GW_OWNER);
      for (HWND child = GetWindow(notice, GW_CHILD); child != nullptr;
           child = GetWindow(child, GW_HWNDNEXT)) {
        char name[32] = {};
        GetClassNameA(child, name, sizeof name);
        if (_stricmp(name, "Button") == 0 && IsWindowVisible(child)) {
          buttons.push_back(ui_test::Text(child));
        } else if (_stricmp(name, "Static") == 0) {
          if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
          else if (!ui_test::Text(child).empty())
            text = ui_test::Text(child);
        }
      }
      SetForegroundWindow(notice);
      ui_test::ClickAt(ui_test::Centre(GetDlgItem(notice, IDOK)));
      return true;
    });
    Dll().disp_error(owner(), RDE_CANCELED, caption);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(text, "The process was canceled.");
    EXPECT_EQ(buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(icon, LoadIcon(nullptr, IDI_INFORMATION)) << "the information icon";
    EXPECT_EQ(notice_owner, owner());
    EXPECT_EQ(watch.Lines(), (std::vector<std::string>{"create Cancel", "destroy Cancel"}));
    ui_test::Drain();
  }
}

TEST_F(ErrorDisplay, OnlyTheLowSixteenBitsOfTheStatusSlotCount) {
  // A caller that pushes a full 32-bit value: the high half is not read.
  using WideStatus = void(WINAPI*)(HWND, DWORD, LPCSTR);
  const WideStatus disp_error =
      reinterpret_cast<WideStatus>(reinterpret_cast<void*>(Dll().disp_error));
  struct Case {
    DWORD slot;
    const char* number;  // null: nothing shown
  };
  const Case kCases[] = {{0xABCD0031, "0031"}, {0x00010000, nullptr}, {0xFFFF0010, "0010"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.slot);
    Watch watch;
    ui_test::Script script;
    std::string number;
    if (c.number != nullptr) {
      script.Add("the error dialog", [&] {
        HWND dialog = ui_test::FindThreadWindow("wide");
        if (dialog == nullptr) return false;
        number = ui_test::ItemText(dialog, 200);
        EndDialog(dialog, 0);
        return true;
      });
    }
    disp_error(owner(), c.slot, "wide");
    EXPECT_EQ(watch.events().size(), c.number != nullptr ? 2u : 0u);
    if (c.number != nullptr) {
      EXPECT_EQ(number, c.number);
    }
  }
}

TEST_F(ErrorDisplay, StatusZeroShowsNothing) {
  Watch watch;
  Dll().disp_error(owner(), RDE_OK, "ZeDadavaDIB() ERROR");
  Dll().disp_error(owner(), RDE_OK, nullptr);
  EXPECT_TRUE(watch.events().empty());
}

}  // namespace
