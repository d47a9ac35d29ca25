// One job of the colour-mapping engine, held for the length of a scope.
//
// Every routine of the library that maps pixels through the engine holds
// its job in one of these, so that the engine's one rule for callers (each
// job closed exactly once, on every way out) is kept in one place rather
// than by hand at each return.  The calls go through the swappable table of
// engine_link/engine_api.h, so the tests' counting stand-in sees them all.
//
// The contract, as the engine sees it: a Job makes exactly one close call
// for each open it makes, with the job's handle when the open succeeded and
// a null handle when it failed (the engine answers 0 to that and does
// nothing); a Job never opened makes one close with a null handle.  So a
// request holding one Job closes exactly once whatever happens, and never
// hands the engine a handle it did not give out.  Nothing is thrown.
#ifndef ENGINE_LINK_JOB_H
#define ENGINE_LINK_JOB_H

#include <stdint.h>

#include "colour/rgb.h"
#include "tova32/tova32.h"

namespace engine_link {

class Job {
 public:
  Job() = default;
  // Closes the job (see Close).
  ~Job() { Close(); }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // Opens a job on `palette` at the source precision `source_bits` (the
  // cache at the engine's working resolution, which changes no result).
  // An earlier open of this object is closed first (as Close does).  On
  // failure the handle stays null.  Answers the engine's code.
  int32_t Open(const EnginePalette& palette, int source_bits);
  // The same for `count` colours (0 to 256) at full precision.
  int32_t Open(const colour::Rgb* colours, int count);

  // One engine call: `width` (at most ENGINE_MAX_WIDTH) pixels of blue,
  // green, red to `width` indices.  The engine's code.
  int32_t MapRow(uint8_t* indices, const uint8_t* bgr, int32_t width) const;
  // Any `width`, in as many engine calls as the engine's row limit needs.
  // The first non-zero engine code, or 0.
  int32_t Map(uint8_t* indices, const uint8_t* bgr, uint32_t width) const;
  // One pixel; the engine's code.
  int32_t MapOne(uint8_t* index, const uint8_t bgr[3]) const { return MapRow(index, bgr, 1); }

  // Closes now rather than at the end of the scope: the held job, or a null
  // handle when there is none.  Later calls, and the destructor, do
  // nothing until the next Open.
  void Close();

 private:
  EngineHandle handle_ = nullptr;
  bool opened_ = false;  // an Open was made
  bool closed_ = false;  // its close (or the never-opened one) was made
};

}  // namespace engine_link

#endif  // ENGINE_LINK_JOB_H
