// The progress dialog: a modeless dialog owned by the caller's window, with a
// grey bar in a black frame, the percentage as text, and (in the Cancel
// variant) a Cancel button.
//
// The request runs on the caller's thread inside the call, so the dialog is
// serviced only from the progress procedure: the Cancel variant takes one
// queued message per report, which is enough to let a click or the Escape key
// through over the hundred reports a request makes at most, and it also lets
// the caller's other windows run.  The variant without Cancel takes none.
//
// The Cancel command is remembered in the state of a hidden, zero-sized check
// box (IDC_CANCEL_FLAG) rather than in a variable: the dialog procedure can
// reach it without any state of its own, and it lives and dies with the
// dialog, so nested requests, each with its own dialog, cannot mix up their
// flags.
//
// The dialog's state is a small movable block whose handle the wrapper keeps
// in a variable; the block is locked only within one operation here.

#include <windows.h>

#include <cstdint>

#include "resources/resource_ids.h"
#include "ui/dialogs.h"
#include "ui/module_instance.h"

namespace {

struct ProgressDialogBlock {
  HWND dialog;
};

constexpr COLORREF kBarColor = RGB(128, 128, 128);

// Draws the bar of `dialog` up to `percentage` and sets the percentage text.
// The bar is drawn over the previous one and never erased: the percentage
// only grows within a request.
void DrawProgress(HWND dialog, ULONG percentage) {
  HWND frame = GetDlgItem(dialog, IDC_PROGRESS_FRAME);
  HDC dc = GetDC(frame);
  HPEN pen = CreatePen(PS_SOLID, 0, kBarColor);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HBRUSH brush = CreateSolidBrush(kBarColor);
  HGDIOBJ old_brush = SelectObject(dc, brush);

  RECT client;
  GetClientRect(frame, &client);
  // One pixel inside the frame on the left, top and bottom; at 100 one pixel
  // short of its right edge.  The product comes before the division.
  const int32_t p = static_cast<WORD>(percentage);
  const int32_t x = client.left + 1 + ((client.right - client.left - 2) * p) / 100;
  Rectangle(dc, client.left + 1, client.top + 1, x, client.bottom - 1);

  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  DeleteObject(brush);
  ReleaseDC(frame, dc);

  char text[16];
  wsprintfA(text, "%u%%", static_cast<unsigned>(percentage));
  SetDlgItemTextA(dialog, IDC_PROGRESS_PERCENT, text);
}

// Takes at most one message of the thread's queue, whichever window it is
// for, and handles it the way a modeless dialog's message loop would.
void ServiceOneMessage(HWND dialog) {
  MSG message;
  if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) &&
      !IsDialogMessageA(dialog, &message)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// The shared body of both progress procedures.  True when `with_cancel` and
// the Cancel command has arrived.
bool Progress(LONG_PTR user, ULONG percentage, bool with_cancel) {
  HGLOBAL* handle_variable = reinterpret_cast<HGLOBAL*>(user);
  if (*handle_variable == nullptr) return false;
  auto* block = static_cast<ProgressDialogBlock*>(GlobalLock(*handle_variable));
  if (block == nullptr) return false;
  HWND dialog = block->dialog;

  DrawProgress(dialog, percentage);
  LRESULT state = BST_UNCHECKED;
  if (with_cancel) {
    ServiceOneMessage(dialog);
    // Read after the message was handled, so that a Cancel command the
    // message produced is answered by this very report.
    state = SendDlgItemMessageA(dialog, IDC_CANCEL_FLAG, BM_GETCHECK, 0, 0);
  }
  GlobalUnlock(*handle_variable);
  return state == BST_CHECKED;
}

}  // namespace

StatusCode ReductionDlgCreate(HGLOBAL* handle_variable, HWND owner, LPCSTR template_name) {
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ProgressDialogBlock));
  *handle_variable = handle;
  if (handle == nullptr) return RDE_NO_MEMORY;
  auto* block = static_cast<ProgressDialogBlock*>(GlobalLock(handle));
  if (block == nullptr) {
    // A block that cannot be locked is a block we do not have.
    GlobalFree(handle);
    *handle_variable = nullptr;
    return RDE_NO_MEMORY;
  }

  block->dialog = CreateDialogParamA(ModuleInstance(), template_name, owner,
                                     ReductionDlgProcDLL, 0);
  if (block->dialog == nullptr) {
    GlobalUnlock(handle);
    GlobalFree(handle);
    *handle_variable = nullptr;
    return RDE_NO_DIALOG;
  }
  EnableWindow(owner, FALSE);
  SetFocus(block->dialog);
  GlobalUnlock(handle);
  return RDE_OK;
}

void ReductionDlgDestroy(HGLOBAL handle, HWND owner) {
  if (handle == nullptr) return;
  auto* block = static_cast<ProgressDialogBlock*>(GlobalLock(handle));
  // The owner comes back first: were the dialog destroyed while its owner is
  // still disabled, the system would activate some other application's
  // window instead of the owner.
  EnableWindow(owner, TRUE);
  if (block != nullptr) {
    DestroyWindow(block->dialog);
    GlobalUnlock(handle);
  }
  GlobalFree(handle);
}

extern "C" INT_PTR WINAPI ReductionDlgProcDLL(HWND dialog, UINT message, WPARAM wparam,
                                             LPARAM) {
  switch (message) {
    case WM_PAINT: {
      // The bar is drawn by the progress procedures only; a repaint of the
      // dialog itself draws nothing.
      PAINTSTRUCT paint;
      BeginPaint(dialog, &paint);
      EndPaint(dialog, &paint);
      return TRUE;
    }
    case WM_INITDIALOG:
      // The dialog without Cancel has no such item; the message then reaches
      // no control.
      SendDlgItemMessageA(dialog, IDC_CANCEL_FLAG, BM_SETCHECK, BST_UNCHECKED, 0);
      return TRUE;
    case WM_COMMAND:
      // The Cancel button, or the Escape key that the dialog manager turns
      // into the same command; the notification code is not looked at.
      if (LOWORD(wparam) == IDCANCEL) {
        SendDlgItemMessageA(dialog, IDC_CANCEL_FLAG, BM_SETCHECK, BST_CHECKED, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

LONG WINAPI ReductionDlgProgress(LONG_PTR user, LONG, LONG, ULONG percentage) {
  Progress(user, percentage, false);
  return 0;
}

LONG WINAPI ReductionDlgProgressCancel(LONG_PTR user, LONG, LONG, ULONG percentage) {
  return Progress(user, percentage, true) ? 1 : 0;
}
