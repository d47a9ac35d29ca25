// The dialog wrapper shared by ZeDadavaDIB, ZeDadava256 and
// ZeDadavaFreePalette: open a progress dialog if asked, run the hook-taking
// request with the dialog's progress procedure, show the status if asked,
// close the dialog.
//
// The wrapper reaches the dialogs through a table of operations, so that the
// native tests can put a counting stand-in in their place and check the
// order of the steps, the hook and the statuses without any window.  The
// Windows build's table holds the dialogs of ui/; the native build has no
// dialogs: its table fails every open with RDE_NO_DIALOG (so requests run
// without progress) and shows nothing.
#ifndef REDUCE_DIALOG_WRAPPER_H
#define REDUCE_DIALOG_WRAPPER_H

#include "include/zadir32e.h"

namespace reduce {

struct DialogOps {
  // Opens the dialog `template_name` owned by `owner`; writes the handle of
  // its state block to *handle_variable (null on failure).  RDE_OK,
  // RDE_NO_MEMORY or RDE_NO_DIALOG.
  StatusCode (*create)(HGLOBAL* handle_variable, HWND owner, LPCSTR template_name);
  // Re-enables the owner and closes the dialog; a null handle does nothing.
  void (*destroy)(HGLOBAL handle, HWND owner);
  // The progress procedures of the dialog without and with Cancel; their
  // user word is the address of the handle variable.
  ReductProgressProc progress;
  ReductProgressProc progress_cancel;
  // Shows `status` (nothing for RDE_OK) and returns when the user closed it.
  void(WINAPI* disp_error)(HWND owner, StatusCode status, LPCSTR caption);
};

// The operations in use.
const DialogOps& Dialogs();

// Puts `ops` in place of the build's own dialogs; null puts them back.
void SetDialogsForTesting(const DialogOps* ops);

// The dialog modes and error display values the wrapper knows.
constexpr int kDialogModeNone = 0;
constexpr int kDialogModeCancel = 2;  // any other non-zero mode: no Cancel
constexpr int kErrorDisplayOn = 1;    // any other value: nothing shown

}  // namespace reduce

#endif  // REDUCE_DIALOG_WRAPPER_H
