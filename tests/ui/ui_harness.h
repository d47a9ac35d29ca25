// What the Windows dialog tests share: the real ZaDIR32E.dll with its eight
// exports found by ordinal, a visible owner window, a watch over the windows
// of the test's thread (made, destroyed, progress reports), a script of
// steps run from a thread timer while a modal box or dialog is up, input as a
// user makes it (SendInput), and screenshots.
//
// Every wait has a deadline: a step that is not met in time fails the test
// and closes whatever dialog the thread has open, so that no test can hang.
#ifndef TESTS_UI_UI_HARNESS_H
#define TESTS_UI_UI_HARNESS_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "include/zadir32e.h"

namespace ui_test {

constexpr char kProgressTitle[] = "Decrease Colors Processing...";
constexpr char kDialogClass[] = "#32770";

// The exports of one loaded copy of the library, by ordinal.
struct Exports {
  DLGPROC dialog_proc = nullptr;                             // 1 ReductionDlgProcDLL
  decltype(&ZeDadava256) dib256 = nullptr;                   // 2
  decltype(&ZeDadava256_CB) dib256_cb = nullptr;             // 3
  decltype(&ZeDadavaDIB) dib = nullptr;                      // 4
  decltype(&ZeDadavaDIB_CB) dib_cb = nullptr;                // 5
  decltype(&ZeDadavaDispError) disp_error = nullptr;         // 6
  decltype(&ZeDadavaFreePalette) free_palette = nullptr;     // 7
  decltype(&ZeDadavaFreePalette_CB) free_palette_cb = nullptr;  // 8
};
Exports ExportsOf(HMODULE module);

// ZaDIR32E.dll beside the test program, loaded once.
HMODULE Library();
const Exports& Dll();

// The folder of the test program, with a trailing backslash.
std::string ProgramFolder();

// A visible top-level window of the test's thread, the owner of the
// dialogs.  Messages WM_APP and above go to `on_app` (for nesting tests).
class TestWindow {
 public:
  TestWindow(const char* title, int x, int y, int width, int height);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  HWND hwnd() const { return hwnd_; }
  std::function<void(UINT message)> on_app;
  int app_messages = 0;

 private:
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
  HWND hwnd_ = nullptr;
};

// Handles every queued message of the thread (after a test, so that no
// input is left over for the next one).
void Drain();

// A progress report as the watch saw it: the percentage text item 101 was
// given, and the dialog.
struct Report {
  HWND dialog;
  HWND percent_item;
  std::string text;          // the new text
  std::string text_before;   // what the item read just before
};

// Watches the windows of the calling thread while it lives: every top-level
// window made and destroyed (in order), and every progress report.  Only one
// at a time.
class Watch {
 public:
  Watch();
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // Called after item 101 of a progress dialog took its new text (after the
  // bar was drawn); the request goes on when it returns.
  std::function<void(const Report&)> on_report;

  struct Event {
    std::string what;   // "create" or "destroy"
    std::string title;  // the window's title when it was made
    std::string window_class;
    HWND hwnd;
    // Whether the window's owner took input at that moment (true when it
    // has none).
    bool owner_enabled;
  };
  const std::vector<Event>& events() const { return events_; }
  std::vector<Report> reports;
  // "create Decrease Colors Processing..." style lines, for order checks.
  std::vector<std::string> Lines() const;
  // The windows made with this title (any class).
  int Created(const std::string& title) const;

 private:
  static LRESULT CALLBACK CbtHook(int code, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK CallHook(int code, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK CallRetHook(int code, WPARAM wparam, LPARAM lparam);
  static Watch* current_;
  std::vector<Event> events_;
  std::vector<std::string> pending_text_before_;
  HHOOK cbt_ = nullptr, call_ = nullptr, call_ret_ = nullptr;
};

// Steps run one after the other from a thread timer, which modal loops and
// the Cancel dialog's message service dispatch.  A step answers true when it
// is done.  A step not done within its time fails the test and closes the
// thread's dialogs; so does a modal dialog still up well after the last
// step.
class Script {
 public:
  Script();
  ~Script();
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;
  void Add(const std::string& name, std::function<bool()> step, DWORD timeout_ms = 10000);
  bool Done() const { return steps_.empty(); }
  std::vector<std::string> timed_out;

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  struct Step {
    std::string name;
    std::function<bool()> run;
    DWORD timeout_ms;
    DWORD started = 0;
  };
  std::vector<Step> steps_;
  static constexpr DWORD kLeftOverLimit = 10000;  // ms after the last step
  UINT_PTR timer_ = 0;
  bool busy_ = false;
  DWORD finished_ = 0;  // when the last step ran
  bool ended_left_over_ = false;
  static Script* current_;
};

// The thread's visible top-level window with this title and class (class
// null: any), or null.
HWND FindThreadWindow(const char* title, const char* window_class = kDialogClass);
// Ends every dialog of the thread: modal ones with EndDialog, modeless ones
// stay (their request ends them).
void EndThreadDialogs();

std::string Text(HWND window);
std::string ItemText(HWND dialog, int id);
// The centre of a window in screen coordinates.
POINT Centre(HWND window);

// Input as a user makes it, queued through the system's input stream.
void ClickAt(POINT screen);
void PressKey(WORD virtual_key);
// The point of the close box in `window`'s title bar, found by hit-testing
// the caption row; {-1, -1} when there is none.
POINT CloseBoxPoint(HWND window);

// The pixel at (x, y) of a window's client area.
COLORREF PixelOf(HWND window, int x, int y);

// Saves the screen rectangle `area` as <program folder>..\ui-screenshots\name.bmp
// (the folder is made if needed).  Answers the file's path, empty on failure.
std::string SaveScreenshot(const RECT& area, const char* name);
// The smallest rectangle holding the windows' rectangles, grown by `margin`.
RECT Around(const std::vector<HWND>& windows, int margin);

// A copy of the bytes of `block`.
std::vector<uint8_t> BlockBytes(HGLOBAL block);

}  // namespace ui_test

#endif  // TESTS_UI_UI_HARNESS_H
