/*
 * Replaces the dialog functions with recorders, so that tests can check the calls made and steer
 * their answers. Constructing a StandInDialogs publishes it through a global and installs the
 * function table; each function then finds it with Current, appends a Call with the palette stack
 * depth of that moment, and answers from the settings. Current is not checked for null, so the
 * functions may run only during the object's life, and only one object should exist at a time.
 */
#include "tests/ui/dialog_stand_in.h"

#include "reduce/dialog_wrapper.h"
#include "frame/palette_stack.h"

namespace stand_in {

namespace {

StandInDialogs* g_current = nullptr;

// Any value the wrapper cannot mistake for null; never dereferenced.
char g_fake_block_storage;

// The call is recorded even when the settings make it fail; the caller's handle is then set to
// null.
StatusCode Create(HGLOBAL* handle_variable, HWND owner, LPCSTR template_name) {
  StandInDialogs* s = StandInDialogs::Current();
  Call call;
  call.what = "create";
  call.text = template_name != nullptr ? template_name : "(null)";
  call.owner = owner;
  call.stack_depth = PaletteStackDepth();
  s->calls_.push_back(call);
  *handle_variable = s->settings.create_status == RDE_OK ? StandInDialogs::FakeBlock() : nullptr;
  return s->settings.create_status;
}

void Destroy(HGLOBAL handle, HWND owner) {
  Call call;
  call.what = "destroy";
  call.owner = owner;
  call.handle = handle;
  call.stack_depth = PaletteStackDepth();
  StandInDialogs::Current()->calls_.push_back(call);
}

LONG Report(const char* what, LONG_PTR user, ULONG percentage) {
  StandInDialogs* s = StandInDialogs::Current();
  Call call;
  call.what = what;
  call.user = user;
  // The user value must be the address of a handle variable, which is read at each report.
  call.handle = *reinterpret_cast<HGLOBAL*>(user);
  call.percentage = percentage;
  call.stack_depth = PaletteStackDepth();
  s->calls_.push_back(call);
  ++s->progress_calls;
  if (s->settings.on_report != nullptr) s->settings.on_report(s->settings.context, percentage);
  // Counts from 1, and 0 means no cancelling. With cancel_at 3, only the third report answers 1.
  return s->settings.cancel_at != 0 && s->progress_calls == s->settings.cancel_at ? 1 : 0;
}

LONG WINAPI Progress(LONG_PTR user, LONG, LONG, ULONG percentage) {
  return Report("progress", user, percentage);
}

LONG WINAPI ProgressCancel(LONG_PTR user, LONG, LONG, ULONG percentage) {
  return Report("progress_cancel", user, percentage);
}

void WINAPI DispError(HWND owner, StatusCode status, LPCSTR caption) {
  Call call;
  call.what = "disp_error";
  call.owner = owner;
  call.status = status;
  call.text = caption != nullptr ? caption : "(null)";
  call.stack_depth = PaletteStackDepth();
  StandInDialogs::Current()->calls_.push_back(call);
}

const reduce::DialogOps kStandIn = {Create, Destroy, Progress, ProgressCancel, DispError};

}  // namespace

StandInDialogs::StandInDialogs(const Settings& s) : settings(s) {
  g_current = this;
  reduce::SetDialogsForTesting(&kStandIn);
}

StandInDialogs::~StandInDialogs() {
  // The table goes before the pointer, the reverse of construction, so it is never installed
  // without a current object.
  reduce::SetDialogsForTesting(nullptr);
  g_current = nullptr;
}

StandInDialogs* StandInDialogs::Current() { return g_current; }

HGLOBAL StandInDialogs::FakeBlock() { return &g_fake_block_storage; }

std::string StandInDialogs::Sequence() const {
  std::string out;
  std::string last;
  for (const Call& c : calls_) {
    const bool report = c.what == "progress" || c.what == "progress_cancel";
    // Folds a run of the same report: create, progress, progress, destroy gives "create progress
    // destroy". Other repeated calls are all listed.
    if (report && c.what == last) continue;
    if (!out.empty()) out += ' ';
    out += c.what;
    last = c.what;
  }
  return out;
}

}  // namespace stand_in
