// ZeDadavaDIB, ZeDadava256 and ZeDadavaFreePalette: the hook-taking requests
// wrapped in the library's own progress dialog and error display.
//
// The dialog's progress procedure finds the dialog through the wrapper's
// handle variable, whose address (not its value) is the hook's user word:
// the dialog is opened before the request starts, and every report reads the
// handle afresh.  A dialog that cannot be opened does not stop the request;
// it then runs without progress reports and its own status is the answer, so
// no caller ever sees RDE_NO_DIALOG.  The status is shown while the progress
// dialog is still up, and the dialog closes once the user has dismissed it.

#include "reduce/dialog_wrapper.h"

#include "resources/resource_ids.h"

#if defined(_WIN32)
#include "ui/dialogs.h"
#endif

namespace reduce {

namespace {

#if defined(_WIN32)

const DialogOps kBuildDialogs = {ReductionDlgCreate, ReductionDlgDestroy, ReductionDlgProgress,
                                 ReductionDlgProgressCancel, ZeDadavaDispError};

#else

// The native build has no windows: every dialog fails to open, and the
// error display shows nothing.
StatusCode NoDialogCreate(HGLOBAL* handle_variable, HWND, LPCSTR) {
  *handle_variable = nullptr;
  return RDE_NO_DIALOG;
}
void NoDialogDestroy(HGLOBAL, HWND) {}
LONG WINAPI NoDialogProgress(LONG_PTR, LONG, LONG, ULONG) { return 0; }
void WINAPI NoErrorDisplay(HWND, StatusCode, LPCSTR) {}

const DialogOps kBuildDialogs = {NoDialogCreate, NoDialogDestroy, NoDialogProgress,
                                 NoDialogProgress, NoErrorDisplay};

#endif

const DialogOps* g_dialogs = &kBuildDialogs;

constexpr char kDibCaption[] = "ZeDadavaDIB() ERROR";
constexpr char k256Caption[] = "ZeDadava256() ERROR";

// Runs `request(hook)` inside the dialog of `dialog_mode` and shows its
// status if `error_display` asks for it.
template <typename Request>
StatusCode RunWithDialog(HWND owner, int dialog_mode, int error_display, LPCSTR caption,
                         Request request) {
  const DialogOps& dialogs = Dialogs();
  HGLOBAL dialog = nullptr;
  ReductCallback callback = {reinterpret_cast<LONG_PTR>(&dialog), nullptr};
  ReductCallback* hook = nullptr;
  if (dialog_mode != kDialogModeNone) {
    const bool with_cancel = dialog_mode == kDialogModeCancel;
    callback.proc = with_cancel ? dialogs.progress_cancel : dialogs.progress;
    if (dialogs.create(&dialog, owner, with_cancel ? IDD_PROGRESS_CANCEL : IDD_PROGRESS) ==
        RDE_OK)
      hook = &callback;
  }

  const StatusCode status = request(hook);

  if (error_display == kErrorDisplayOn) dialogs.disp_error(owner, status, caption);
  // Null after a failed open, which closes nothing.
  if (dialog_mode != kDialogModeNone) dialogs.destroy(dialog, owner);
  return status;
}

}  // namespace

const DialogOps& Dialogs() { return *g_dialogs; }

void SetDialogsForTesting(const DialogOps* ops) { g_dialogs = ops != nullptr ? ops : &kBuildDialogs; }

}  // namespace reduce

extern "C" StatusCode WINAPI ZeDadavaDIB(HWND owner, HGLOBAL source, HGLOBAL* result,
                                         MethodCode method, int dialog_mode,
                                         int error_display) {
  return reduce::RunWithDialog(owner, dialog_mode, error_display, reduce::kDibCaption,
                               [&](ReductCallback* hook) {
                                 return ZeDadavaDIB_CB(source, result, method, hook);
                               });
}

// The dialog opens before the palette is pushed, so with a full palette
// stack it opens and closes again without any progress.
extern "C" StatusCode WINAPI ZeDadava256(HWND owner, HGLOBAL source, HGLOBAL* result,
                                         const ReductPalette* palette, int dialog_mode,
                                         int error_display) {
  return reduce::RunWithDialog(owner, dialog_mode, error_display, reduce::k256Caption,
                               [&](ReductCallback* hook) {
                                 return ZeDadava256_CB(source, result, palette, hook);
                               });
}

extern "C" StatusCode WINAPI ZeDadavaFreePalette(HGLOBAL source, HGLOBAL* result,
                                                 WORD precision, const ReductPalette* palette,
                                                 WORD bits, HWND owner, int dialog_mode,
                                                 int error_display) {
  return reduce::RunWithDialog(owner, dialog_mode, error_display, reduce::kDibCaption,
                               [&](ReductCallback* hook) {
                                 return ZeDadavaFreePalette_CB(source, result, precision, palette,
                                                               bits, hook);
                               });
}
