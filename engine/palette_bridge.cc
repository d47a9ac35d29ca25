/*
 * Translates between the palette subsystem and a request, outcomes one way and progress the other.
 * The reporter travels as an integer in the progress record, and Report turns it back into a
 * pointer on each call.
 */
#include "engine/palette_bridge.h"

#include "engine_link/engine_api.h"

namespace engine {

namespace {

bool Report(uintptr_t user, int percent) {
  return reinterpret_cast<ProgressReporter*>(user)->Report(static_cast<uint32_t>(percent));
}

}  // namespace

StatusCode StatusFromPalette(const palette::Result& result) {
  switch (result.status) {
    case palette::Status::kOk: return RDE_OK;
    case palette::Status::kCancelled: return RDE_CANCELED;
    case palette::Status::kBadArgument: return RDE_BAD_METHOD;
    case palette::Status::kNoMemory: return RDE_NO_MEMORY;
    case palette::Status::kEngine: return engine_link::StatusFromEngine(result.engine_code);
  }
  // Reached only by a status outside the cases above, since each of them returns.
  return RDE_ENGINE_INTERNAL;
}

palette::Progress ProgressThrough(ProgressReporter* reporter) {
  palette::Progress progress;
  if (reporter->active()) {
    progress.report = Report;
    progress.user = reinterpret_cast<uintptr_t>(reporter);
  }
  return progress;
}

}  // namespace engine
