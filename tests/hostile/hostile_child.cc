// Runs one hostile input and prints one line per request: what was asked,
// the status, the progress reports and a digest of the result.  Built
// natively and for Windows, where the requests go through the real
// ZaDIR32E.dll; each input runs in a process of its own, so a crash shows
// as a crash and not as a missing line (run_children.sh, hostile_parent.exe).
//
// Usage:
//   hostile_child dib FILE     a fuzz_dib_request input
//   hostile_child free FILE    a fuzz_free_palette input
//   hostile_child palette FILE a fuzz_palette_requests input
//   hostile_child case NAME    a case of the malformed-DIB table, by a
//                              built-in, an engine-backed and a free-palette
//                              request, diffusion (plain and selective)
//                              and a chosen palette
//   hostile_child cases        lists the table's case names
//
// Besides the line, the child holds the library to what every caller relies
// on: a null result on failure, the source unchanged and unlocked, progress
// reports in order.  A breach prints FAULT and exits with 3.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/request_input.h"
#include "include/zadir32e.h"
#include "tests/hostile/malformed_dibs.h"
#include "tests/support/exports.h"

#if !defined(_WIN32)
#include "platform/testing.h"
#endif

namespace {

// A process here holds no block above this, natively as in a 32-bit one.
constexpr size_t kLargestBlock = size_t{256} << 20;

// The one form of every line the child prints: the request's label, then
// what it answered (or why it was not made).
void Answer(const std::string& label, const std::string& answer) {
  printf("%s %s\n", label.c_str(), answer.c_str());
}

[[noreturn]] void Fault(const std::string& label, const std::string& what) {
  Answer(label, "FAULT " + what);
  fflush(stdout);
  exit(3);
}

bool SourceLocked(HGLOBAL source) {
#if defined(_WIN32)
  return (GlobalFlags(source) & GMEM_LOCKCOUNT) != 0;
#else
  (void)source;
  return platform::LockCount() != 0;
#endif
}

// What a request answered: its status and progress, then `what` ("result"
// or "record") and its digest.
std::string Answered(StatusCode status, const fuzz::ProgressProbe& probe, const char* what,
                     const std::string& digest) {
  char words[64];
  snprintf(words, sizeof words, "status %u reports %d last %lu ", status, probe.reports(),
           static_cast<unsigned long>(probe.last()));
  return words + std::string(what) + " " + digest;
}

// What every request owes its caller whatever it answered: progress in
// order, a cancel exactly when the status says so, the source unchanged and
// unlocked.  Frees the source.
void CheckSourceAndProgress(const std::string& label, HGLOBAL source, const uint8_t* dib,
                            size_t dib_size, const fuzz::ProgressProbe& probe, StatusCode status) {
  if (!probe.fault().empty()) Fault(label, "progress: " + probe.fault());
  if (probe.canceled() != (status == RDE_CANCELED)) Fault(label, "cancel and status disagree");
  if (SourceLocked(source)) Fault(label, "the source was left locked");
  if (dib_size != 0) {
    const void* kept = GlobalLock(source);
    if (kept == nullptr || memcmp(kept, dib, dib_size) != 0) Fault(label, "the source was changed");
    GlobalUnlock(source);
  }
  GlobalFree(source);
}

template <typename Call>
void RunOne(const std::string& label, const uint8_t* dib, size_t dib_size,
            const fuzz::HookPlan& plan, Call call) {
  HGLOBAL source = fuzz::SourceBlock(dib, dib_size);
  if (source == nullptr) Fault(label, "no source block");
  fuzz::ProgressProbe probe(plan);
  HGLOBAL result = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(0x5A5A5A5A));
  const StatusCode status = call(source, &result, probe.hook());
  CheckSourceAndProgress(label, source, dib, dib_size, probe, status);

  std::string digest = "-";
  size_t size = 0;
  if (status == RDE_OK) {
    if (result == nullptr) Fault(label, "success without a result");
    size = GlobalSize(result);
    const uint8_t* bytes = static_cast<const uint8_t*>(GlobalLock(result));
    if (bytes == nullptr) Fault(label, "the result cannot be locked");
    digest = fuzz::Digest(bytes, size);
    GlobalUnlock(result);
    GlobalFree(result);
  } else if (result != nullptr) {
    Fault(label, "a failed request left a result handle");
  }
  Answer(label, Answered(status, probe, "result", digest + " " + std::to_string(size)));
}

// A chosen palette: the same checks, and the record's digest in place of
// the result's.  A record written on any status but success is a fault.
void RunChosen(const std::string& label, const uint8_t* dib, size_t dib_size,
               const fuzz::HookPlan& plan, WORD colours, bool null_record) {
  HGLOBAL source = fuzz::SourceBlock(dib, dib_size);
  if (source == nullptr) Fault(label, "no source block");
  fuzz::ProgressProbe probe(plan);
  std::vector<uint8_t> record(4 + 4 * 256, 0xA5);
  const std::vector<uint8_t> untouched = record;
  const StatusCode status = exports::Get().optimal_palette_cb(
      source, colours, null_record ? nullptr : reinterpret_cast<ReductPalette*>(record.data()),
      probe.hook());
  CheckSourceAndProgress(label, source, dib, dib_size, probe, status);
  std::string digest = "-";
  if (status == RDE_OK) {
    digest = fuzz::Digest(record.data(), record.size());
  } else if (record != untouched) {
    Fault(label, "a failed request wrote the record");
  }
  Answer(label, Answered(status, probe, "record", digest));
}

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fprintf(stderr, "cannot read %s\n", path);
    exit(2);
  }
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

// The file's last two path parts: the same in both builds.
std::string Label(const char* kind, const char* path) {
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  size_t cut = p.rfind('/');
  if (cut != std::string::npos && cut > 0) cut = p.rfind('/', cut - 1);
  return std::string(kind) + " " + (cut == std::string::npos ? p : p.substr(cut + 1));
}

void RunDib(const char* path) {
  const std::vector<uint8_t> input = ReadFile(path);
  fuzz::DibRequest request;
  const std::string label = Label("dib", path);
  if (!fuzz::DecodeDibRequest(input.data(), input.size(), &request)) {
    Answer(label, "too short");
    return;
  }
  const exports::Table& api = exports::Get();
  const std::vector<uint8_t> palette = fuzz::CallerPalette256(request.palette_count);
  RunOne(label, request.dib, request.dib_size, request.hook,
         [&](HGLOBAL source, HGLOBAL* result, ReductCallback* hook) {
           return request.via_256
                      ? api.dib256_cb(source, result,
                                      reinterpret_cast<const ReductPalette*>(palette.data()), hook)
                      : api.dib_cb(source, result, request.method, hook);
         });
}

void RunFree(const char* path) {
  const std::vector<uint8_t> input = ReadFile(path);
  fuzz::FreeRequest request;
  const std::string label = Label("free", path);
  if (!fuzz::DecodeFreeRequest(input.data(), input.size(), &request)) {
    Answer(label, "too short");
    return;
  }
  const exports::Table& api = exports::Get();
  const ReductPalette* palette =
      request.null_palette ? nullptr : reinterpret_cast<const ReductPalette*>(request.record.get());
  RunOne(label, request.dib, request.dib_size, request.hook,
         [&](HGLOBAL source, HGLOBAL* result, ReductCallback* hook) {
           return api.free_palette_cb(source, result, request.precision, palette, request.bits,
                                      hook);
         });
}

void RunPalette(const char* path) {
  const std::vector<uint8_t> input = ReadFile(path);
  fuzz::PaletteRequest request;
  const std::string label = Label("palette", path);
  if (!fuzz::DecodePaletteRequest(input.data(), input.size(), &request)) {
    Answer(label, "too short");
    return;
  }
  if (!request.diffuse) {
    RunChosen(label, request.dib, request.dib_size, request.hook, request.colours,
              request.null_record);
    return;
  }
  const fuzz::FreeRequest& free = request.free;
  const ReductPalette* palette =
      free.null_palette ? nullptr : reinterpret_cast<const ReductPalette*>(free.record.get());
  RunOne(label, free.dib, free.dib_size, free.hook,
         [&](HGLOBAL source, HGLOBAL* result, ReductCallback* hook) {
           return request.dither
                      ? exports::Get().free_palette_dither_cb(source, result, free.precision,
                                                              palette, free.bits,
                                                              request.strength, hook)
                      : exports::Get().free_palette_diffuse_cb(source, result, free.precision,
                                                               palette, free.bits, hook);
         });
}

void RunCase(const char* name) {
  for (const hostile::MalformedDib& c : hostile::MalformedDibs()) {
    if (strcmp(c.name, name) != 0) continue;
    const exports::Table& api = exports::Get();
    const uint8_t* bytes = c.bytes.empty() ? nullptr : c.bytes.data();
    fuzz::HookPlan go_on;
    go_on.mode = fuzz::HookMode::kGoOn;
    const std::string label = std::string("case ") + name;
    for (MethodCode method : {RDM_CUBE_DIFFUSE, RDM_ENGINE_256, RDM_ENGINE_16_4BIT}) {
      RunOne(label + " method " + std::to_string(method), bytes, c.bytes.size(), go_on,
             [&](HGLOBAL source, HGLOBAL* result, ReductCallback* hook) {
               return api.dib_cb(source, result, method, hook);
             });
    }
    const std::vector<uint8_t> record = hostile::SixteenColourRecord();
    RunOne(label + " free-16", bytes, c.bytes.size(), go_on,
           [&](HGLOBAL source, HGLOBAL* result, ReductCallback* hook) {
             return api.free_palette_cb(source, result, 256,
                                        reinterpret_cast<const ReductPalette*>(record.data()), 4,
                                        hook);
           });
    RunOne(label + " diffuse-16", bytes, c.bytes.size(), go_on,
           [&](HGLOBAL source, HGLOBAL* result, ReductCallback* hook) {
             return api.free_palette_diffuse_cb(
                 source, result, 256, reinterpret_cast<const ReductPalette*>(record.data()), 4, hook);
           });
    RunOne(label + " dither-16", bytes, c.bytes.size(), go_on,
           [&](HGLOBAL source, HGLOBAL* result, ReductCallback* hook) {
             return api.free_palette_dither_cb(
                 source, result, 256, reinterpret_cast<const ReductPalette*>(record.data()), 4, 100,
                 hook);
           });
    RunChosen(label + " choose-16", bytes, c.bytes.size(), go_on, 16, false);
    return;
  }
  fprintf(stderr, "no case named %s\n", name);
  exit(2);
}

}  // namespace

int main(int argc, char** argv) {
#if !defined(_WIN32)
  platform::SetLargestBlock(kLargestBlock);
#endif
  if (argc == 2 && strcmp(argv[1], "cases") == 0) {
    for (const hostile::MalformedDib& c : hostile::MalformedDibs()) printf("%s\n", c.name);
    return 0;
  }
  if (argc != 3) {
    fprintf(stderr, "usage: %s dib FILE | free FILE | palette FILE | case NAME | cases\n",
            argv[0]);
    return 2;
  }
  if (strcmp(argv[1], "dib") == 0) {
    RunDib(argv[2]);
  } else if (strcmp(argv[1], "free") == 0) {
    RunFree(argv[2]);
  } else if (strcmp(argv[1], "palette") == 0) {
    RunPalette(argv[2]);
  } else if (strcmp(argv[1], "case") == 0) {
    RunCase(argv[2]);
  } else {
    fprintf(stderr, "unknown kind %s\n", argv[1]);
    return 2;
  }
  return 0;
}
