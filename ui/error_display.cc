// ZeDadavaDispError: what a status means, shown to the user.
//
// Status 0 shows nothing.  Status 1, a cancelled request, gets a short
// notice in a message box, since the user asked for it and there is nothing
// to describe.  Every other status opens the modal "ErrorMsg" dialog with the
// number in four hexadecimal digits and its description from the string
// table (whose ids are the status codes; 65535 describes every status
// without a text of its own).
//
// The two texts travel to the dialog procedure in a movable block, locked
// while the dialog is up; the caption travels through a process-wide pointer,
// which the dialog reads when it starts, so a nested call made while a
// dialog is up changes only the titles of dialogs opened after it.

#include <windows.h>

#include "resources/resource_ids.h"
#include "ui/dialogs.h"
#include "ui/module_instance.h"

namespace {

constexpr int kNumberChars = 20;
constexpr int kDescriptionChars = 1004;
constexpr SIZE_T kErrorMsgBlockBytes = kNumberChars + kDescriptionChars;  // 1024

constexpr int kCancelCaptionChars = 80;
constexpr int kCancelTextChars = 432;

LPCSTR g_error_msg_caption = nullptr;
char g_cancel_notice_caption[kCancelCaptionChars];
char g_cancel_notice_text[kCancelTextChars];

void ShowCancelNotice(HWND owner) {
  LoadStringA(ModuleInstance(), IDS_CANCELED_CAPTION, g_cancel_notice_caption,
              kCancelCaptionChars);
  LoadStringA(ModuleInstance(), IDS_CANCELED_TEXT, g_cancel_notice_text, kCancelTextChars);
  MessageBoxA(owner, g_cancel_notice_text, g_cancel_notice_caption, MB_OK | MB_ICONINFORMATION);
}

// Four upper-case hexadecimal digits, most significant first, and a NUL.
void WriteNumber(StatusCode status, char* field) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < 4; ++i) field[i] = kDigits[(status >> (12 - 4 * i)) & 0xF];
  field[4] = '\0';
}

void ShowErrorDialog(HWND owner, StatusCode status) {
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, kErrorMsgBlockBytes);
  if (handle == nullptr) return;
  char* block = static_cast<char*>(GlobalLock(handle));
  if (block != nullptr) {
    WriteNumber(status, block);
    char* description = block + kNumberChars;
    // The block is not zero-filled; should neither string load, the dialog
    // shows an empty description rather than whatever the block held.
    description[0] = '\0';
    if (LoadStringA(ModuleInstance(), status, description, kDescriptionChars) == 0)
      LoadStringA(ModuleInstance(), IDS_UNDEFINED_ERROR, description, kDescriptionChars);
    DialogBoxParamA(ModuleInstance(), IDD_ERROR_MESSAGE, owner, ErrorMsgDlgProc,
                    reinterpret_cast<LPARAM>(block));
    GlobalUnlock(handle);
  }
  GlobalFree(handle);
}

}  // namespace

extern "C" void WINAPI ZeDadavaDispError(HWND owner, StatusCode status, LPCSTR caption) {
  if (status == RDE_OK) return;
  if (status == RDE_CANCELED) {
    ShowCancelNotice(owner);
    return;
  }
  g_error_msg_caption = caption;
  ShowErrorDialog(owner, status);
}

INT_PTR CALLBACK ErrorMsgDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      const char* block = reinterpret_cast<const char*>(lparam);
      SetDlgItemTextA(dialog, IDC_ERROR_NUMBER, block);
      SetDlgItemTextA(dialog, IDC_ERROR_DESCRIPTION, block + kNumberChars);
      SetWindowTextA(dialog, g_error_msg_caption);
      SetFocus(dialog);
      return FALSE;  // the focus has been set
    }
    case WM_COMMAND:
      // OK or Enter (IDOK), Escape or the close box (IDCANCEL).
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, 1);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}
