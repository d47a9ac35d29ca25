// Making a request: the source goes into a movable block, the palette into
// a palette record, the progress procedure into a hook; the result block is
// copied out and freed.  Every block is freed on every way out.

#include "tool/library.h"

#include <cstdio>
#include <cstring>

#include "resources/resource_ids.h"
#include "tool/errors.h"
#include "tool/library_entries.h"
#include "tool/palette_files.h"

namespace tool {

namespace {

struct Hook {
  ProgressFunction function;
  void* context;
};

LONG WINAPI OnProgress(LONG_PTR user, LONG, LONG, ULONG percentage) {
  const Hook* hook = reinterpret_cast<const Hook*>(user);
  return hook->function(hook->context, static_cast<unsigned>(percentage)) ? 1 : 0;
}

// A movable block, freed when it goes out of scope unless released.
class Block {
 public:
  explicit Block(HGLOBAL handle = nullptr) : handle_(handle) {}
  ~Block() {
    if (handle_ != nullptr) GlobalFree(handle_);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  HGLOBAL get() const { return handle_; }
  HGLOBAL* out() { return &handle_; }

 private:
  HGLOBAL handle_;
};

}  // namespace

uint16_t Reduce(const TruePicture& source, const Reduction& reduction,
                ProgressFunction progress, void* context, ByteBuffer* result) {
  const LibraryEntries& library = Library();
  Block source_block(GlobalAlloc(GMEM_MOVEABLE, source.dib_size()));
  if (source_block.get() == nullptr) return RDE_NO_MEMORY;
  void* at = GlobalLock(source_block.get());
  if (at == nullptr) return RDE_NO_MEMORY;
  std::memcpy(at, source.dib_data(), source.dib_size());
  GlobalUnlock(source_block.get());

  Hook hook_state = {progress, context};
  ReductCallback hook = {reinterpret_cast<LONG_PTR>(&hook_state), OnProgress};
  ReductCallback* hook_pointer = progress != nullptr ? &hook : nullptr;
  Block result_block;
  StatusCode status = RDE_OK;
  switch (reduction.kind) {
    case Reduction::kMethod:
      status = library.dib(source_block.get(), result_block.out(), reduction.method, hook_pointer);
      break;
    case Reduction::kCaller256: {
      // The request reads a whole 256-entry record whatever its count says.
      const std::vector<uint8_t> record = PaletteRecord(reduction.palette, 256);
      status = library.dib_256(source_block.get(), result_block.out(),
                               reinterpret_cast<const ReductPalette*>(record.data()), hook_pointer);
      break;
    }
    case Reduction::kFreePalette: {
      const std::vector<uint8_t> record = PaletteRecord(reduction.palette, 0);
      status = library.free_palette(source_block.get(), result_block.out(), reduction.precision,
                                    reinterpret_cast<const ReductPalette*>(record.data()),
                                    reduction.bits, hook_pointer);
      break;
    }
  }
  if (status != RDE_OK) return status;
  if (result_block.get() == nullptr)
    throw ToolError(kExitUnexpected, "the library reported success but gave no result");
  const size_t size = GlobalSize(result_block.get());
  const uint8_t* bytes = static_cast<const uint8_t*>(GlobalLock(result_block.get()));
  if (bytes == nullptr) throw ToolError(kExitUnexpected, "the library's result cannot be locked");
  *result = ByteBuffer(size);
  std::memcpy(result->data(), bytes, size);
  GlobalUnlock(result_block.get());
  return status;
}

std::string StatusText(uint16_t status) {
  HINSTANCE module = Library().strings;
  char text[1024];
  if (LoadStringA(module, status, text, sizeof text) == 0 &&
      LoadStringA(module, IDS_UNDEFINED_ERROR, text, sizeof text) == 0)
    std::strcpy(text, "(the library's string table has no text for this status)");
  std::string s = text;
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

std::string StatusMessage(uint16_t status) {
  char code[8];
  std::snprintf(code, sizeof code, "%04X", status);
  return std::string("error ") + code + ": " + StatusText(status);
}

int ExitCodeOfStatus(uint16_t status) {
  if (status == RDE_OK) return kExitOk;
  if (status == RDE_CANCELED) return kExitCancelled;
  switch (status & 0xFFF0) {
    case 0x0010: return kExitLibraryArgument;
    case 0x0020: return kExitResources;
    case 0x0030: return kExitLibraryState;
    case 0x0040: return kExitEngine;
    default: return kExitUnexpected;
  }
}

}  // namespace tool
