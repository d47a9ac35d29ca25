// The program behind the outside Cancel click (scripts/ui-tests.sh click).
//
// It opens a ZeDadavaDIB request with the Cancel dialog and error display 1
// on a picture of many rows, and keeps it going long enough for someone
// outside to press Cancel: a timer of its own, which the dialog's message
// service runs like any other message of the thread, sleeps a little each
// time it fires.  It prints where the Cancel button is on the screen as soon
// as the dialog is up, and where the OK button of the cancel notice is when
// that comes up, so that the script can click them through the X server.
// Finally it prints the status the request gave.
//
// Exit code 0 when the request was cancelled (status 1) and the notice was
// seen and closed from outside, 1 otherwise.  It never waits for ever: the
// request ends by itself after its last report, and a notice nobody closes
// is closed by the program after a while (and counted as a failure).

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "include/zadir32e.h"
#include "tests/support/dib_builder.h"

namespace {

constexpr char kProgressTitle[] = "Decrease Colors Processing...";
constexpr DWORD kPausePerTick = 100;          // ms; 100 reports at most
constexpr DWORD kNoticeWaitLimit = 20000;     // ms

HHOOK g_hook = nullptr;
bool g_button_printed = false;
bool g_notice_seen = false;
DWORD g_notice_since = 0;
bool g_notice_forced = false;
int g_reports = 0;

void PrintRect(const char* what, HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  std::printf("%s %ld %ld %ld %ld\n", what, r.left, r.top, r.right, r.bottom);
  std::fflush(stdout);
}

LRESULT CALLBACK AfterCall(int code, WPARAM wparam, LPARAM lparam) {
  const CWPRETSTRUCT* call = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
  if (code == HC_ACTION && call->message == WM_SETTEXT && GetDlgCtrlID(call->hwnd) == 101) {
    ++g_reports;
    if (!g_button_printed) {
      g_button_printed = true;
      HWND dialog = GetParent(call->hwnd);
      PrintRect("dialog", dialog);
      PrintRect("cancel-button", GetDlgItem(dialog, IDCANCEL));
    }
  }
  return CallNextHookEx(g_hook, code, wparam, lparam);
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  HWND notice = FindWindowA(nullptr, "Cancel");
  if (notice != nullptr && GetWindowThreadProcessId(notice, nullptr) == GetCurrentThreadId()) {
    if (!g_notice_seen) {
      g_notice_seen = true;
      g_notice_since = GetTickCount();
      PrintRect("notice-ok-button", GetDlgItem(notice, IDOK));
    } else if (GetTickCount() - g_notice_since > kNoticeWaitLimit) {
      g_notice_forced = true;
      EndDialog(notice, IDOK);
    }
    return;
  }
  // Only while the request runs: the pause is what keeps it alive.
  if (FindWindowA(nullptr, kProgressTitle) != nullptr) Sleep(kPausePerTick);
}

}  // namespace

int main(int argc, char** argv) {
  HMODULE library = LoadLibraryA("ZaDIR32E.dll");
  auto dib = reinterpret_cast<decltype(&ZeDadavaDIB)>(
      reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(4))));
  if (dib == nullptr) {
    std::printf("cannot load ZaDIR32E.dll\n");
    return 1;
  }
  // --ready: only check that the library loads (the script's first run).
  if (argc > 1 && std::strcmp(argv[1], "--ready") == 0) return 0;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "DuvizaClickOwner";
  RegisterClassA(&wc);
  HWND owner = CreateWindowExA(0, wc.lpszClassName, "Owner of the request",
                               WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 420, 300, nullptr,
                               nullptr, wc.hInstance, nullptr);
  UpdateWindow(owner);

  HGLOBAL source = dib::MakeDib(dib::PhotoLike(64, 400));
  g_hook = SetWindowsHookExA(WH_CALLWNDPROCRET, AfterCall, nullptr, GetCurrentThreadId());
  UINT_PTR timer = SetTimer(nullptr, 0, 10, Tick);
  HGLOBAL result = nullptr;
  const StatusCode status = dib(owner, source, &result, RDM_CUBE_DIFFUSE, 2, 1);
  KillTimer(nullptr, timer);
  UnhookWindowsHookEx(g_hook);

  std::printf("reports %d\n", g_reports);
  std::printf("notice %s\n", !g_notice_seen ? "not shown" : g_notice_forced ? "not closed from outside" : "closed");
  std::printf("status %u\n", status);
  std::fflush(stdout);
  if (result != nullptr) GlobalFree(result);
  GlobalFree(source);
  DestroyWindow(owner);
  return status == RDE_CANCELED && g_notice_seen && !g_notice_forced ? 0 : 1;
}
