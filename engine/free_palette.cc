// ZeDadavaFreePalette_CB: reduction to a palette of the caller's, of any
// number of colours from 0 to 65535, at 1, 4 or 8 bits per pixel.
//
// It follows the method request's frame (check the source, allocate the
// result, copy and amend the header, fill the geometry, run the rows, free
// the result on failure) with rules of its own for the depth, the colour
// table and the header, and always hands the pixels to the engine.

#include <cstring>

#include "engine/engine_api.h"
#include "engine/methods.h"
#include "engine/row_mapper.h"
#include "include/zadir32e.h"
#include "reduce/dib_source.h"
#include "reduce/result_block.h"

namespace {

constexpr uint32_t kHeaderBytes = 40;

// The result's bits per pixel from the bits word and the colour count.
uint32_t FreePaletteBits(WORD bits, uint32_t count) {
  if (bits == 8 || count >= 17) return 8;
  if (bits == 4 || count >= 3) return 4;
  return 1;
}

}  // namespace

StatusCode ReductFreePaletteRows(WORD precision, const ReductPalette* palette,
                                 const ReductGeometry12* geometry,
                                 const BYTE* source_pixels, BYTE* result_pixels,
                                 BYTE* result_header, int progress_flag,
                                 const ReductCallback* hook) {
  const ReductGeometry& rows = geometry->rows;
  const EngineColorSpec source_spec = engine::MakeColorSpec(precision >= 256 ? 8 : 7);
  const EngineColorSpec cache_spec = engine::MakeColorSpec(6);
  if (rows.source_width > kEngineMaxWidth) return RDE_WIDTH_LIMIT;
  if (rows.source_height > kEngineMaxHeight) return RDE_HEIGHT_LIMIT;

  std::memcpy(result_header + kHeaderBytes, palette->entries, 4 * static_cast<size_t>(geometry->color_count));

  const engine::EngineApi& api = engine::Engine();
  EngineHandle handle = nullptr;
  // The caller's own record goes to the engine, without a copy.
  int32_t code = api.open(&source_spec, &cache_spec,
                          reinterpret_cast<const EnginePalette*>(palette), &handle);
  if (code != ENGINE_OK) {
    api.close(nullptr);
    return engine::StatusFromEngine(code);
  }

  const uint32_t bits = geometry->bits_per_pixel;
  engine::WorkRow work(rows.source_width, bits != 8);
  if (bits != 8 && work.bytes() == nullptr) {
    api.close(handle);
    return RDE_NO_MEMORY;
  }
  engine::RowLoopResult result = engine::MapRows(handle, rows, source_pixels, result_pixels,
                                                 bits, work.bytes(), progress_flag, hook);
  api.close(handle);
  return result.canceled ? RDE_CANCELED : engine::StatusFromEngine(result.engine_code);
}

extern "C" StatusCode WINAPI ZeDadavaFreePalette_CB(HGLOBAL source, HGLOBAL* result,
                                                    WORD precision,
                                                    const ReductPalette* palette,
                                                    WORD bits_word, ReductCallback* hook) {
  if (result == nullptr) return RDE_BAD_METHOD;
  *result = nullptr;
  const int progress_flag = hook != nullptr && hook->proc != nullptr ? 1 : 0;
  if (source == nullptr) return RDE_BAD_DIB;
  // The count is the caller's argument: a null palette, or a count that
  // does not fit the 16-bit colour count of the result, is refused before
  // anything is allocated.
  if (palette == nullptr || palette->count < 0 || palette->count > 65535) return RDE_BAD_METHOD;
  const uint32_t count = static_cast<uint32_t>(palette->count);
  const uint32_t bits = FreePaletteBits(bits_word, count);

  const size_t source_size = GlobalSize(source);
  const BYTE* source_block = static_cast<const BYTE*>(GlobalLock(source));
  if (source_block == nullptr) return RDE_BAD_DIB;
  reduce::SourceLayout layout;
  StatusCode status = reduce::ReadSource(source_block, source_size, &layout);
  if (status != RDE_OK) {
    GlobalUnlock(source);
    return status;
  }

  const uint64_t dest_stride = reduce::RowStride(layout.width, bits);
  BYTE* result_header = nullptr;
  status = reduce::OpenResult(reduce::ResultBytes(dest_stride, layout.rows, count), result,
                              &result_header);
  if (status != RDE_OK) {
    GlobalUnlock(source);
    return status;
  }

  ReductGeometry12 geometry;
  ReductGeometryFill(layout.width, layout.height, bits, &geometry.rows);
  geometry.color_count = count;
  geometry.bits_per_pixel = bits;
  reduce::WriteResultHeader(layout, result_header, static_cast<WORD>(bits), count, count,
                            static_cast<DWORD>(dest_stride * layout.rows));
  BYTE* result_pixels = result_header + kHeaderBytes + 4 * static_cast<size_t>(count);

  status = ReductFreePaletteRows(precision, palette, &geometry, layout.pixels, result_pixels,
                                 result_header, progress_flag, hook);
  if (status == RDE_OK)  // the spare row, as in every result
    std::memset(result_pixels + dest_stride * layout.rows, 0, static_cast<size_t>(dest_stride));
  return reduce::CloseRequest(status, source, result);
}
