// The dialogs of ZaDIR32E.dll: the progress dialog (with or without a Cancel
// button) and the error display.  The dialog-wrapped entry points in
// reduce/dialog_wrapper.cc call these; ZeDadavaDispError and
// ReductionDlgProcDLL are exported as well.
//
// Everything runs on the caller's thread.  The templates and strings come
// from the module instance kept at load time (ui/module_instance.h).
#ifndef UI_DIALOGS_H
#define UI_DIALOGS_H

#include <windows.h>

#include "include/zadir32e.h"

// Opens the progress dialog `template_name` (IDD_PROGRESS or
// IDD_PROGRESS_CANCEL) owned by `owner`, which may be null.  The handle of
// the dialog's state block is written to *handle_variable straight away;
// on any failure it ends up null.
//   RDE_OK         the dialog is visible, has the focus, the owner is disabled;
//   RDE_NO_MEMORY  no block could be allocated, nothing else happened;
//   RDE_NO_DIALOG  the dialog could not be created (a missing template, say);
//                  the block is freed and the owner left enabled.
StatusCode ReductionDlgCreate(HGLOBAL* handle_variable, HWND owner, LPCSTR template_name);

// Re-enables `owner`, then destroys the dialog and frees `block`.  A null
// block does nothing.  The caller's variable keeps the freed handle.
void ReductionDlgDestroy(HGLOBAL block, HWND owner);

// The dialog procedure of both progress templates.  Its result is the BOOL
// of a dialog procedure (INT_PTR has the same size in a 32-bit build).
extern "C" INT_PTR WINAPI ReductionDlgProcDLL(HWND dialog, UINT message, WPARAM wparam,
                                             LPARAM lparam);

// Progress procedures for a ReductCallback whose user word is the address of
// the variable ReductionDlgCreate wrote.  Both draw the bar up to
// `percentage` and show it as text; with a null handle in the variable they
// do nothing.  ReductionDlgProgress never cancels and takes no message.
// ReductionDlgProgressCancel services one queued message of the thread and
// answers 1 once the Cancel command has arrived.
LONG WINAPI ReductionDlgProgress(LONG_PTR user, LONG phase, LONG phases, ULONG percentage);
LONG WINAPI ReductionDlgProgressCancel(LONG_PTR user, LONG phase, LONG phases, ULONG percentage);

// The dialog procedure of the error dialog; lParam of WM_INITDIALOG is the
// address of the locked block with the number and the description.
INT_PTR CALLBACK ErrorMsgDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

#endif  // UI_DIALOGS_H
