// Prints one line per (sample picture, request): the digest of the result
// DIB.  Built natively and for Windows, where the requests go through the
// real ZaDIR32E.dll; compare.sh holds the two builds' lines to be the same.
//
// Usage: result_digests SAMPLE.bmp...

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "include/duviza_buffer.h"
#include "include/zadir32e.h"
#include "reduce/method_table.h"
#include "tests/support/dib_builder.h"
#include "tests/support/exports.h"

namespace {

// Reads the whole file and drops its file header. A file that cannot be opened reads as zero bytes
// and fails the size test, so it gives the same empty vector as a wrong signature or a file of
// exactly 14 bytes; the caller needs one test for all of them.
std::vector<uint8_t> PackedDibOfBmp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A BMP file is its 14-byte file header followed by a packed DIB.
  if (file.size() < 14 || file[0] != 'B' || file[1] != 'M') return {};
  return std::vector<uint8_t>(file.begin() + 14, file.end());
}

// Takes over `result` on success and frees it, so the caller must not use the handle again. On a
// failure there is no block to free, because the frame has set the handle to null.
void Print(const char* sample, const char* request, StatusCode status, HGLOBAL result) {
  if (status != RDE_OK) {
    std::printf("%s %s status %04X\n", sample, request, status);
    return;
  }
  dib::DibView view(result);
  GlobalFree(result);
  std::printf("%s %s %s %zu\n", sample, request, dib::Digest(view.bytes()).c_str(), view.size());
}

}  // namespace

// Request failures are printed as ordinary lines and do not change the exit code, since the two
// builds must agree on them too. An unreadable sample ends the run with 2, after the lines of the
// samples before it.
int main(int argc, char** argv) {
  const exports::Table& api = exports::Get();
  int count = 0;
  const MethodInfo* methods = MethodTable(&count);
  // A caller palette: every 17th grey and a few saturated colours, 256
  // entries; its first 2, 16 and 256 entries serve the free-palette depths.
  std::vector<dib::Rgb> colors;
  // The casts wrap modulo 256: entry 7 is red 3 (259 - 256), green 195 (707 - 512) and blue 248.
  // Because 37 is odd, all 256 reds differ, so no colour appears twice.
  for (int i = 0; i < 256; ++i)
    colors.push_back({static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 101), static_cast<uint8_t>(255 - i)});
  for (int arg = 1; arg < argc; ++arg) {
    std::vector<uint8_t> bytes = PackedDibOfBmp(argv[arg]);
    if (bytes.empty()) {
      std::fprintf(stderr, "%s: not a BMP file\n", argv[arg]);
      return 2;
    }
    // Directories are cut off at the last slash or backslash, so that both builds print the same
    // name for a sample reached by different paths: "a/b.bmp" becomes "b.bmp".
    const char* name = argv[arg];
    for (const char* p = argv[arg]; *p; ++p)
      if (*p == '/' || *p == '\\') name = p + 1;
    for (int m = 0; m < count; ++m) {
      // Each method gets a fresh copy of the source, so one request cannot influence the next
      // line.
      HGLOBAL source = dib::BlockFromBytes(bytes);
      HGLOBAL result = nullptr;
      StatusCode status;
      std::vector<uint8_t> palette = dib::PaletteRecord(colors);
      // Through dib_cb this method would be refused with an empty palette stack, so its palette is
      // passed as an argument instead.
      if (methods[m].code == RDM_CALLER_PALETTE) {
        status = api.dib256_cb(source, &result, reinterpret_cast<const ReductPalette*>(palette.data()), nullptr);
      } else {
        status = api.dib_cb(source, &result, methods[m].code, nullptr);
      }
      GlobalFree(source);
      Print(name, methods[m].name, status, result);
    }
    struct FreeCase {
      const char* label;
      size_t colors;
      WORD bits, precision;
    };
    // The first three cases pair a depth with the largest palette it can index. The last has a
    // count below the full 256 and a precision of 255, just under the 256 the others use.
    const FreeCase kFree[] = {{"free-2-bits1", 2, 1, 256}, {"free-16-bits4", 16, 4, 256},
                              {"free-256-bits8", 256, 8, 256}, {"free-200-bits8-p7", 200, 8, 255}};
    for (const FreeCase& f : kFree) {
      std::vector<dib::Rgb> part(colors.begin(), colors.begin() + static_cast<long>(f.colors));
      std::vector<uint8_t> palette = dib::PaletteRecord(part);
      HGLOBAL source = dib::BlockFromBytes(bytes);
      HGLOBAL result = nullptr;
      StatusCode status = api.free_palette_cb(source, &result, f.precision,
                                              reinterpret_cast<const ReductPalette*>(palette.data()),
                                              f.bits, nullptr);
      GlobalFree(source);
      Print(name, f.label, status, result);
      // The previous source is freed and Print has used up the result, so both are set up anew.
      source = dib::BlockFromBytes(bytes);
      result = nullptr;
      status = api.free_palette_diffuse_cb(source, &result, f.precision,
                                           reinterpret_cast<const ReductPalette*>(palette.data()),
                                           f.bits, nullptr);
      GlobalFree(source);
      Print(name, (std::string("diffuse-") + f.label).c_str(), status, result);
      // 100 is the highest strength accepted; 37 exercises a partial one.
      for (WORD strength : {WORD{100}, WORD{37}}) {
        source = dib::BlockFromBytes(bytes);
        result = nullptr;
        status = api.free_palette_dither_cb(source, &result, f.precision,
                                            reinterpret_cast<const ReductPalette*>(palette.data()),
                                            f.bits, strength, nullptr);
        GlobalFree(source);
        Print(name, ("dither" + std::to_string(strength) + "-" + f.label).c_str(), status, result);
      }
    }
    // The banded selective diffusion through the buffer entry point, on one
    // thread and on eight: the same digest in both builds and both counts.
    {
      const std::vector<uint8_t> palette = dib::PaletteRecord(colors);
      const uint8_t* header = bytes.data();
      // The header fields are little-endian and are put together byte by byte, so alignment does
      // not matter: 40 01 00 00 (hexadecimal) is 320. The top byte is made unsigned before its
      // shift, which keeps it from overflowing an int.
      const int32_t width = static_cast<int32_t>(header[4] | header[5] << 8 | header[6] << 16 |
                                                 static_cast<uint32_t>(header[7]) << 24);
      const int32_t height = static_cast<int32_t>(header[8] | header[9] << 8 | header[10] << 16 |
                                                  static_cast<uint32_t>(header[11]) << 24);
      // Even a 24-bit DIB may carry a colour table before its pixels, at four bytes an entry; 2
      // entries move the pixels on by 8 bytes.
      const uint32_t table = 4u * (header[32] | header[33] << 8);
      // Only a 40-byte header, 24 bits and a positive height fit the buffer layout built below.
      // Other samples still print a line for each thread count, so the output keeps its shape.
      const bool plain24 = header[0] == 40 && header[14] == 24 && width > 0 && height > 0;
      for (int threads : {1, 8}) {
        const std::string label = "banded-dither100-256-threads" + std::to_string(threads);
        if (!plain24) {
          std::printf("%s %s not a plain 24-bit BMP\n", name, label.c_str());
          continue;
        }
        // DIB rows are padded to a multiple of four bytes: width 5 needs 15 bytes and takes 16.
        const size_t stride = (3 * static_cast<size_t>(width) + 3) & ~size_t{3};
        ReductBuffer source = {bytes.data() + 40 + table, static_cast<DWORD>(width),
                               static_cast<DWORD>(height), stride,
                               RDB_BANDS | RDB_THREADS | RDB_THREAD_COUNT(threads)};
        // One block holds the indices, one byte a pixel without row padding, then 1024 bytes for
        // 256 colour entries. For 5 x 4 pixels the table starts at byte 20. The digest therefore
        // covers both, and the zero fill keeps unwritten bytes the same from run to run.
        std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height) + 1024);
        ReductIndexBuffer result = {out.data(), static_cast<SIZE_T>(width),
                                    reinterpret_cast<RGBQUAD*>(out.data() + out.size() - 1024),
                                    256, 0, 0, 0};
        const StatusCode status = api.buffer_free_palette_dither_cb(
            &source, &result, 256, reinterpret_cast<const ReductPalette*>(palette.data()), 8, 100,
            nullptr);
        if (status != RDE_OK) {
          std::printf("%s %s status %04X\n", name, label.c_str(), status);
        } else {
          std::printf("%s %s %s %zu\n", name, label.c_str(), dib::Digest(out).c_str(), out.size());
        }
      }
    }
    // Palettes chosen for the picture, and the picture diffused to each.
    for (WORD colours : {WORD{256}, WORD{64}, WORD{16}, WORD{2}}) {
      // There is room for 256 entries whatever number is asked for, and the zero fill makes the
      // unused ones digest alike.
      std::vector<uint8_t> record(4 + 4 * 256, 0);
      HGLOBAL source = dib::BlockFromBytes(bytes);
      StatusCode status = api.optimal_palette_cb(
          source, colours, reinterpret_cast<ReductPalette*>(record.data()), nullptr);
      const std::string label = "chosen-" + std::to_string(colours);
      if (status != RDE_OK) {
        std::printf("%s %s status %04X\n", name, label.c_str(), status);
      } else {
        std::printf("%s %s %s %zu\n", name, label.c_str(), dib::Digest(record).c_str(), record.size());
      }
      HGLOBAL result = nullptr;
      // The same source serves all three requests and is freed after the last. Depth 0 leaves the
      // choice to the colour count: 256 or 64 colours give 8 bits, 16 give 4 and 2 give 1. Had the
      // choice failed, the record would still be zero, and its count of 0 would be refused here.
      status = api.free_palette_diffuse_cb(source, &result, 256,
                                           reinterpret_cast<const ReductPalette*>(record.data()),
                                           0, nullptr);
      Print(name, (label + "-diffused").c_str(), status, result);
      result = nullptr;
      status = api.free_palette_dither_cb(source, &result, 256,
                                          reinterpret_cast<const ReductPalette*>(record.data()), 0,
                                          100, nullptr);
      GlobalFree(source);
      Print(name, (label + "-dithered").c_str(), status, result);
    }
  }
  return 0;
}
