/*
 * Drives a DLL's dialogs from within the test's own thread and records what its windows do. The
 * DLL is loaded once and its functions are bound by ordinal. Watch records events through hooks on
 * the thread, while Script runs its steps from a timer that any message loop on the thread
 * dispatches, including the loop of a modal dialog. Their Windows callbacks receive no object and
 * go through a static current_ pointer, so one Watch and one Script can be active at a time. The
 * remaining helpers find windows, send input and capture the screen.
 */
#include "tests/ui/ui_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace ui_test {

namespace {

// A missing ordinal gives a null pointer and no error, so a caller that binds an incomplete
// library finds out when it looks at the member.
template <typename F>
F Ordinal(HMODULE module, int ordinal) {
  return reinterpret_cast<F>(
      reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
}

constexpr char kTestWindowClass[] = "DuvizaTestWindow";

}  // namespace

Exports ExportsOf(HMODULE module) {
  Exports e;
  e.dialog_proc = Ordinal<DLGPROC>(module, 1);
  e.dib256 = Ordinal<decltype(e.dib256)>(module, 2);
  e.dib256_cb = Ordinal<decltype(e.dib256_cb)>(module, 3);
  e.dib = Ordinal<decltype(e.dib)>(module, 4);
  e.dib_cb = Ordinal<decltype(e.dib_cb)>(module, 5);
  e.disp_error = Ordinal<decltype(e.disp_error)>(module, 6);
  e.free_palette = Ordinal<decltype(e.free_palette)>(module, 7);
  e.free_palette_cb = Ordinal<decltype(e.free_palette_cb)>(module, 8);
  return e;
}

HMODULE Library() {
  // The lambda runs on the first call and its result is kept. The module is not freed here, so the
  // pointers held by Dll() stay usable. A failed load ends the whole program with code 2, because
  // no test could go on.
  static HMODULE module = [] {
    HMODULE m = LoadLibraryA("ZaDIR32E.dll");
    if (m == nullptr) {
      std::fprintf(stderr, "cannot load ZaDIR32E.dll beside the test program\n");
      std::exit(2);
    }
    return m;
  }();
  return module;
}

const Exports& Dll() {
  static const Exports exports = ExportsOf(Library());
  return exports;
}

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  size_t slash = folder.find_last_of("\\/");
  // Keeps the separator, so callers can append a name directly: C:\t\a.exe gives C:\t\.
  return slash == std::string::npos ? std::string(".\\") : folder.substr(0, slash + 1);
}

// --- TestWindow ----------------------------------------------------------

TestWindow::TestWindow(const char* title, int x, int y, int width, int height) {
  // Registers the class on the first construction and not again, since registering the same name
  // twice fails. Windows are then made by class name, so the atom itself is not needed.
  static const ATOM kClass = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kTestWindowClass;
    return RegisterClassA(&wc);
  }();
  (void)kClass;
  // `this` travels as the creation parameter, because Proc already receives messages during this
  // call, before hwnd_ is assigned.
  hwnd_ = CreateWindowExA(0, kTestWindowClass, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y,
                          width, height, nullptr, nullptr, GetModuleHandleA(nullptr), this);
  SetForegroundWindow(hwnd_);
  UpdateWindow(hwnd_);
  Drain();
}

TestWindow::~TestWindow() {
  // Proc can still reach this object while the window goes down; the members, on_app among them,
  // are destroyed after this body ends.
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  Drain();
}

LRESULT CALLBACK TestWindow::Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Ties the window to its object. Messages that arrive earlier find a null pointer below and get
  // the default handling.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // The application's own range is 0x8000 to 0xBFFF; from 0xC000 on come registered messages. The
  // count goes up before on_app runs, so the callback sees its own message counted.
  if (self != nullptr && message >= WM_APP && message < 0xC000) {
    ++self->app_messages;
    if (self->on_app) self->on_app(message);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

void Drain() {
  MSG message;
  // The limit ends the loop if handling messages keeps producing new ones. With no window filter,
  // thread timer messages are taken too, so a Script's steps can run from here.
  for (int i = 0; i < 10000 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// --- Watch ---------------------------------------------------------------

Watch* Watch::current_ = nullptr;

namespace {

// Item 101 of a dialog: the percentage of a progress dialog.  Found by id
// and class only, so that the tests can check the dialog's title for
// themselves.
bool IsPercentItem(HWND hwnd) {
  // The id alone would not do, as any window may use 101; the parent must be of the dialog class
  // as well.
  if (GetDlgCtrlID(hwnd) != 101) return false;
  HWND parent = GetParent(hwnd);
  char name[32] = {};
  return parent != nullptr && GetClassNameA(parent, name, sizeof name) > 0 &&
         std::strcmp(name, kDialogClass) == 0;
}

}  // namespace

LRESULT CALLBACK Watch::CbtHook(int code, WPARAM wparam, LPARAM lparam) {
  Watch* w = current_;
  if (w != nullptr && code == HCBT_ACTIVATE) {
    // A message box is made without a title and given one before it shows.
    for (Watch::Event& made : w->events_)
      if (made.hwnd == reinterpret_cast<HWND>(wparam) && made.what == "create" && made.title.empty())
        made.title = Text(made.hwnd);
  }
  if (w != nullptr && (code == HCBT_CREATEWND || code == HCBT_DESTROYWND)) {
    HWND hwnd = reinterpret_cast<HWND>(wparam);
    // Controls are left out, so the event list holds top-level windows and not their contents.
    const bool top_level = (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) == 0;
    if (top_level) {
      Watch::Event e;
      e.hwnd = hwnd;
      HWND owner = GetWindow(hwnd, GW_OWNER);
      e.owner_enabled = owner == nullptr || IsWindowEnabled(owner);
      char name[256] = {};
      GetClassNameA(hwnd, name, sizeof name);
      e.window_class = name;
      if (code == HCBT_CREATEWND) {
        e.what = "create";
        const CREATESTRUCTA* cs = reinterpret_cast<CBT_CREATEWNDA*>(lparam)->lpcs;
        // The name may be a resource ordinal packed into the pointer, which must not be read as a
        // string.
        if (cs->lpszName != nullptr && !IS_INTRESOURCE(cs->lpszName)) e.title = cs->lpszName;
        // An emptied `what` marks the event as one to drop; the check before push_back does so.
        if (cs->style & WS_CHILD) e.what.clear();
      } else {
        e.what = "destroy";
        e.title = Text(hwnd);
        // Prefers the title recorded at creation over the present one. The loop runs to the end,
        // so if Windows has reused a handle the latest window made with it wins. A window made
        // before the watch began keeps its present text.
        for (const Watch::Event& made : w->events_)
          if (made.hwnd == hwnd && made.what == "create") e.title = made.title;
      }
      if (!e.what.empty()) w->events_.push_back(e);
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Runs before the item handles WM_SETTEXT, so the text read here is still the old one. It waits on
// a stack for CallRetHook.
LRESULT CALLBACK Watch::CallHook(int code, WPARAM wparam, LPARAM lparam) {
  Watch* w = current_;
  const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lparam);
  if (w != nullptr && code == HC_ACTION && call->message == WM_SETTEXT && IsPercentItem(call->hwnd))
    w->pending_text_before_.push_back(Text(call->hwnd));
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Runs once the item has taken its text, and completes the report that CallHook began.
LRESULT CALLBACK Watch::CallRetHook(int code, WPARAM wparam, LPARAM lparam) {
  Watch* w = current_;
  const CWPRETSTRUCT* call = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
  if (w != nullptr && code == HC_ACTION && call->message == WM_SETTEXT &&
      IsPercentItem(call->hwnd)) {
    Report r;
    r.percent_item = call->hwnd;
    r.dialog = GetParent(call->hwnd);
    r.text = Text(call->hwnd);
    // Taken from the back because nested changes finish innermost first: if a second change starts
    // inside the first, its old text was pushed last and is popped first.
    if (!w->pending_text_before_.empty()) {
      r.text_before = w->pending_text_before_.back();
      w->pending_text_before_.pop_back();
    }
    // Stored before the callback, so on_report finds this report in `reports`. It is handed the
    // local copy, which stays valid if a nested report makes the vector grow.
    w->reports.push_back(r);
    if (w->on_report) w->on_report(r);
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Sets current_ before the hooks go in, since they record nothing while it is null. Each hook is
// bound to the calling thread, so windows of other threads go unseen.
Watch::Watch() {
  current_ = this;
  const DWORD thread = GetCurrentThreadId();
  cbt_ = SetWindowsHookExA(WH_CBT, CbtHook, nullptr, thread);
  call_ = SetWindowsHookExA(WH_CALLWNDPROC, CallHook, nullptr, thread);
  call_ret_ = SetWindowsHookExA(WH_CALLWNDPROCRET, CallRetHook, nullptr, thread);
}

Watch::~Watch() {
  UnhookWindowsHookEx(cbt_);
  UnhookWindowsHookEx(call_);
  UnhookWindowsHookEx(call_ret_);
  current_ = nullptr;
}

std::vector<std::string> Watch::Lines() const {
  std::vector<std::string> lines;
  for (const Event& e : events_) lines.push_back(e.what + " " + e.title);
  return lines;
}

int Watch::Created(const std::string& title) const {
  int n = 0;
  for (const Event& e : events_)
    if (e.what == "create" && e.title == title) ++n;
  return n;
}

// --- Script --------------------------------------------------------------

Script* Script::current_ = nullptr;

Script::Script() {
  current_ = this;
  // Without a window the timer belongs to the thread: Windows picks the id, which is kept for
  // KillTimer, and every loop that dispatches messages calls Tick.
  timer_ = SetTimer(nullptr, 0, 15, Tick);
}

Script::~Script() {
  KillTimer(nullptr, timer_);
  current_ = nullptr;
  // Steps left over mean the test ended too early. After a timeout the list is already empty, so
  // the same trouble is not reported twice.
  for (const Step& s : steps_) ADD_FAILURE() << "step never reached: " << s.name;
}

void Script::Add(const std::string& name, std::function<bool()> step, DWORD timeout_ms) {
  steps_.push_back(Step{name, std::move(step), timeout_ms, 0});
}

void CALLBACK Script::Tick(HWND, UINT, UINT_PTR, DWORD) {
  Script* s = current_;
  // A step may itself dispatch messages, by calling Drain or opening a modal dialog. The busy flag
  // keeps such a nested tick from running the same step again and erasing it while it is still at
  // work.
  if (s == nullptr || s->busy_) return;
  if (s->steps_.empty()) {
    // Every step has run, yet a modal dialog may still be up because the
    // input meant to close it went astray: end it after a while, so that
    // the test fails instead of waiting for ever.
    if (s->finished_ == 0) s->finished_ = GetTickCount();
    // The clock starts at the first tick that finds no steps. If that was at 50000 ms, the dialogs
    // are ended at the first tick past 60000, and the flag keeps this from being repeated.
    if (GetTickCount() - s->finished_ > kLeftOverLimit && !s->ended_left_over_) {
      s->ended_left_over_ = true;
      ADD_FAILURE() << "a dialog was still up long after the last step";
      EndThreadDialogs();
    }
    return;
  }
  s->busy_ = true;
  Step& step = s->steps_.front();
  // Time counts from the first try and not from Add, so a step's limit does not include the wait
  // for those before it. Zero means not yet tried.
  if (step.started == 0) step.started = GetTickCount();
  if (step.run()) {
    // The limit is checked after a failed try, so a step that blocks is not interrupted. Unsigned
    // subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    s->steps_.erase(s->steps_.begin());
  } else if (GetTickCount() - step.started > step.timeout_ms) {
    ADD_FAILURE() << "timed out waiting for: " << step.name;
    s->timed_out.push_back(step.name);
    // Drops the later steps too, then ends the dialogs so that the call which opened them can
    // return to the test.
    s->steps_.clear();
    EndThreadDialogs();
  }
  s->busy_ = false;
}

// --- Windows -------------------------------------------------------------

namespace {

struct FindArgs {
  const char* title;
  const char* window_class;
  HWND found;
};

// TRUE goes on to the next window and FALSE stops, so the first match wins. Hidden windows do not
// count, which lets a step poll until a dialog is really on screen.
BOOL CALLBACK FindProc(HWND hwnd, LPARAM lparam) {
  auto* args = reinterpret_cast<FindArgs*>(lparam);
  if (!IsWindowVisible(hwnd)) return TRUE;
  if (Text(hwnd) != args->title) return TRUE;
  if (args->window_class != nullptr) {
    char name[256] = {};
    GetClassNameA(hwnd, name, sizeof name);
    if (std::strcmp(name, args->window_class) != 0) return TRUE;
  }
  args->found = hwnd;
  return FALSE;
}

BOOL CALLBACK EndProc(HWND hwnd, LPARAM) {
  char name[256] = {};
  GetClassNameA(hwnd, name, sizeof name);
  // Message boxes share the dialog class and are ended as well. The progress dialog, told apart by
  // its title, is modeless and must not get EndDialog.
  if (std::strcmp(name, kDialogClass) == 0 && Text(hwnd) != kProgressTitle) EndDialog(hwnd, 0);
  return TRUE;
}

}  // namespace

HWND FindThreadWindow(const char* title, const char* window_class) {
  FindArgs args = {title, window_class, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), FindProc, reinterpret_cast<LPARAM>(&args));
  return args.found;
}

void EndThreadDialogs() { EnumThreadWindows(GetCurrentThreadId(), EndProc, 0); }

std::string Text(HWND window) {
  // Longer texts are cut at 1023 characters; the zeroed buffer makes a failed call return an empty
  // string.
  char text[1024] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

std::string ItemText(HWND dialog, int id) {
  char text[1024] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

POINT Centre(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void ClickAt(POINT screen) {
  SetCursorPos(screen.x, screen.y);
  INPUT input[3] = {};
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  input[0].type = INPUT_MOUSE;
  // Absolute mouse input runs from 0 to 65535 across the primary screen, whatever its size: x =
  // 960 on a screen 1920 wide becomes 960 * 65535 / 1919 = 32784.
  input[0].mi.dx = static_cast<LONG>((screen.x * 65535LL) / (width - 1));
  input[0].mi.dy = static_cast<LONG>((screen.y * 65535LL) / (height - 1));
  input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  input[1].type = INPUT_MOUSE;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[2].type = INPUT_MOUSE;
  input[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  // One call for all three events, so that no other input can fall between them. They are merely
  // queued: the click takes effect when the target's thread handles its messages.
  SendInput(3, input, sizeof(INPUT));
}

void PressKey(WORD virtual_key) {
  INPUT input[2] = {};
  input[0].type = INPUT_KEYBOARD;
  input[0].ki.wVk = virtual_key;
  input[1].type = INPUT_KEYBOARD;
  input[1].ki.wVk = virtual_key;
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, input, sizeof(INPUT));
}

POINT CloseBoxPoint(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  // Searches at most 60 rows down, each from right to left, so the first hit is the right end of
  // the close box's top row. With hits from x = 850 to 880 at y = 103, the answer is (865, 107);
  // the 4 moves the point off the edge.
  for (int y = r.top; y < r.top + 60 && y < r.bottom; ++y) {
    for (int x = r.right - 1; x > r.left; --x) {
      LRESULT hit = SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y));
      if (hit == HTCLOSE) {
        // The middle of the box along this row.
        int left = x;
        while (left > r.left &&
               SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(left - 1, y)) == HTCLOSE)
          --left;
        return POINT{(left + x) / 2, y + 4};
      }
    }
  }
  return POINT{-1, -1};
}

COLORREF PixelOf(HWND window, int x, int y) {
  HDC dc = GetDC(window);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return c;
}

RECT Around(const std::vector<HWND>& windows, int margin) {
  RECT all = {0, 0, 0, 0};
  bool first = true;
  for (HWND w : windows) {
    RECT r;
    // Null handles and windows already gone are passed over. If none remain, a margin of 10 gives
    // (0, 0, 10, 10) after the clamping below.
    if (w == nullptr || !GetWindowRect(w, &r)) continue;
    if (first) {
      all = r;
      first = false;
    } else {
      UnionRect(&all, &all, &r);
    }
  }
  InflateRect(&all, margin, margin);
  if (all.left < 0) all.left = 0;
  if (all.top < 0) all.top = 0;
  return all;
}

std::string SaveScreenshot(const RECT& area, const char* name) {
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return std::string();
  const std::string folder = ProgramFolder() + "..\\ui-screenshots";
  // Fails when the folder already exists, which does no harm; if it could not be made, fopen fails
  // and the answer is empty.
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string path = folder + "\\" + name + ".bmp";

  BITMAPINFOHEADER header = {};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;  // bottom-up, as BMP files are
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // The header alone can stand for a BITMAPINFO because 24-bit BI_RGB has no colour table. `bits`
  // belongs to the bitmap, so it must be written out before DeleteObject.
  HBITMAP bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                    DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
  // GDI may batch its drawing; the copy must be finished before the pixels are read directly
  // through `bits`.
  GdiFlush();
  // Rows are padded to four bytes, in the bitmap's memory as in the file: 101 pixels take 303
  // bytes, rounded up to 304.
  const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  const DWORD image = stride * static_cast<DWORD>(height);
  header.biSizeImage = image;
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + image;
  bool ok = false;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    ok = std::fwrite(&file, sizeof file, 1, f) == 1 && std::fwrite(&header, sizeof header, 1, f) == 1 &&
         std::fwrite(bits, image, 1, f) == 1;
    // fclose comes first in the condition so that it runs even after a failed write; its own
    // failure counts too, since buffered data may be written there.
    ok = std::fclose(f) == 0 && ok;
  }
  // The bitmap must be out of the memory DC before it can be deleted.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok ? path : std::string();
}

std::vector<uint8_t> BlockBytes(HGLOBAL block) {
  // GlobalSize may exceed the size asked for at allocation, so the copy can end in extra bytes. If
  // the lock fails, the result keeps this size and is all zeros.
  std::vector<uint8_t> bytes(GlobalSize(block));
  if (const void* p = GlobalLock(block)) {
    std::memcpy(bytes.data(), p, bytes.size());
    GlobalUnlock(block);
  }
  return bytes;
}

}  // namespace ui_test
