// A counting stand-in for the dialogs, for the native tests of the dialog
// wrapper: it records every dialog operation the wrapper makes, in order,
// with its arguments, and answers as a test tells it to.  Installed for the
// lifetime of a StandInDialogs object.
#ifndef TESTS_UI_DIALOG_STAND_IN_H
#define TESTS_UI_DIALOG_STAND_IN_H

#include <string>
#include <vector>

#include "include/zadir32e.h"

namespace stand_in {

struct Settings {
  StatusCode create_status = RDE_OK;  // RDE_NO_MEMORY / RDE_NO_DIALOG: a failed open
  int cancel_at = 0;                  // progress call (from 1) that answers 1; 0 never
  // Called at each progress report after it was recorded (nesting tests).
  void (*on_report)(void* context, ULONG percentage) = nullptr;
  void* context = nullptr;
};

struct Call {
  std::string what;     // "create", "progress", "progress_cancel", "disp_error", "destroy"
  std::string text;     // create: the template name; disp_error: the caption
  HWND owner = nullptr;
  HGLOBAL handle = nullptr;  // destroy: its argument; progress: *user
  LONG_PTR user = 0;         // progress: the user word
  ULONG percentage = 0;
  StatusCode status = 0;     // disp_error
  int stack_depth = -1;      // the palette stack's depth at the call
};

class StandInDialogs {
 public:
  explicit StandInDialogs(const Settings& settings = Settings());
  ~StandInDialogs();
  StandInDialogs(const StandInDialogs&) = delete;
  StandInDialogs& operator=(const StandInDialogs&) = delete;

  const std::vector<Call>& calls() const { return calls_; }
  // The names of the calls in order, progress reports folded into one entry
  // per run of reports ("create progress disp_error destroy").
  std::string Sequence() const;
  // The handle the stand-in's create writes into the wrapper's variable.
  static HGLOBAL FakeBlock();

  // Used by the stand-in's operations.
  static StandInDialogs* Current();
  Settings settings;
  std::vector<Call> calls_;
  int progress_calls = 0;
};

}  // namespace stand_in

#endif  // TESTS_UI_DIALOG_STAND_IN_H
