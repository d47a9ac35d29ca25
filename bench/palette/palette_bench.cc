// palette_bench: one picture through the palette subsystem, timed.
//
//   palette_bench IN.bmp OUT.bmp COLOURS [--dither] [--cells N] [--rounds N]
//                 [--gain-shift N] [--pixel-rounds N] [--threads N]
//
// Reads a 24-bit BMP, chooses COLOURS colours for it, maps it (nearest
// colour through the engine, or Floyd-Steinberg diffusion with --dither) and
// writes an 8-bit BMP.  Prints one line of key=value fields: the seconds of
// each stage and in all, the histogram's bits and cells, the Lloyd rounds,
// the squared error before and after them, the palette search's own peak
// memory and the process's peak resident size.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/bench_pictures.h"
#include "palette/palette.h"
#include "tova32/tova32.h"

namespace {

// Seconds on a clock that never steps back. Its starting point is arbitrary, so only differences
// between two calls mean anything.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Appends the low byte first, as BMP fields are stored, whatever the machine's own byte order;
// bits above the sixteenth are dropped.
void Put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first, so 1078 is appended as 54, 4, 0, 0.
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Top-down rows of indices, one byte each.
bool WriteBmp8(const std::string& path, int width, int height, const EnginePalette& palette,
               const std::vector<uint8_t>& indices) {
  // BMP rows are padded to a multiple of four bytes: a width of 5 gives a stride of 8, with three
  // zero bytes after the indices.
  const uint32_t stride = (static_cast<uint32_t>(width) + 3) & ~3u;
  const uint32_t table = 256 * 4;
  // The pixels follow the 14-byte file header, the 40-byte info header and the full table, so they
  // start at byte 1078 whatever the palette's count.
  const uint32_t offset = 14 + 40 + table;
  const uint32_t image = stride * static_cast<uint32_t>(height);
  std::vector<uint8_t> out;
  out.reserve(offset + image);
  out.push_back('B');
  out.push_back('M');
  Put32(&out, offset + image);
  Put32(&out, 0);
  Put32(&out, offset);
  Put32(&out, 40);
  Put32(&out, static_cast<uint32_t>(width));
  Put32(&out, static_cast<uint32_t>(height));
  Put16(&out, 1);
  Put16(&out, 8);
  Put32(&out, 0);
  Put32(&out, image);
  Put32(&out, 2835);
  Put32(&out, 2835);
  Put32(&out, 256);
  Put32(&out, 256);
  // The header promises 256 entries, so the table is filled up with black past the palette's
  // count; a shorter one would shift the pixels away from the offset written above.
  for (int i = 0; i < 256; ++i) {
    const EngineRgbQuad& e = palette.entries[i];
    out.push_back(i < palette.count ? e.blue : 0);
    out.push_back(i < palette.count ? e.green : 0);
    out.push_back(i < palette.count ? e.red : 0);
    out.push_back(0);
  }
  // The positive height in the header means bottom-up rows, so the last row of the indices is
  // written first.
  for (int y = height - 1; y >= 0; --y) {
    const uint8_t* row = indices.data() + static_cast<size_t>(y) * width;
    out.insert(out.end(), row, row + width);
    out.insert(out.end(), stride - static_cast<uint32_t>(width), 0);
  }
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
  // The file is closed even after a short write, and a failing close counts as failure too,
  // because buffered bytes may reach the disk only then.
  return fclose(f) == 0 && ok;
}

// What KeepRow needs to place a row. The indices are borrowed, and must already hold width times
// height bytes before diffusion starts.
struct Rows {
  std::vector<uint8_t>* indices;
  uint32_t width;
};

// Row callback for palette::DiffusePicture, with a Rows passed back as the user pointer. The row's
// number fixes where it is stored, so the result does not depend on the order in which rows
// arrive.
void KeepRow(void* user, uint32_t y, const uint8_t* indices, uint32_t width) {
  Rows* rows = static_cast<Rows*>(user);
  memcpy(rows->indices->data() + static_cast<size_t>(y) * rows->width, indices, width);
}

// The source and cache descriptions that EngineOpen gets differ only in the bits given here, 8 and
// 6.
EngineColorSpec Spec(int bits) {
  EngineColorSpec s = {20, static_cast<int16_t>(bits), 0, 255, 0, 255, 0, 255, 0, 0};
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: palette_bench IN.bmp OUT.bmp COLOURS [--dither] [--cells N] "
                    "[--rounds N] [--gain-shift N] [--pixel-rounds N]\n");
    return 2;
  }
  const std::string in = argv[1], out = argv[2];
  const int colours = atoi(argv[3]);
  bool dither = false;
  palette::ChooseOptions options;
  // An option that takes a value matches only when another argument follows, and the increment
  // consumes that argument. A trailing --cells with nothing after it therefore ends up in the
  // unknown option branch. Command line errors return 2, later failures 1.
  for (int i = 4; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dither") {
      dither = true;
    } else if (a == "--cells" && i + 1 < argc) {
      options.histogram_cells = static_cast<uint32_t>(atol(argv[++i]));
    } else if (a == "--rounds" && i + 1 < argc) {
      options.max_rounds = atoi(argv[++i]);
    } else if (a == "--gain-shift" && i + 1 < argc) {
      options.merged_gain_shift = atoi(argv[++i]);
    } else if (a == "--threads" && i + 1 < argc) {
      options.threads = atoi(argv[++i]);
    } else if (a == "--pixel-rounds" && i + 1 < argc) {
      options.max_pixel_rounds = atoi(argv[++i]);
    } else {
      fprintf(stderr, "palette_bench: unknown option %s\n", a.c_str());
      return 2;
    }
  }

  const double t0 = Now();
  bench_pictures::Picture picture;
  if (!bench_pictures::LoadBmp24(in, &picture)) {
    fprintf(stderr, "palette_bench: cannot read %s as a 24-bit BMP\n", in.c_str());
    return 1;
  }
  const double t1 = Now();
  // The view points into the loaded picture without copying it, so picture must outlive each use
  // of view. The rows are top-down and unpadded, which makes the stride positive and exactly three
  // bytes per pixel.
  palette::Picture view;
  view.first_row = picture.bgr.data();
  view.stride = 3 * static_cast<ptrdiff_t>(picture.width);
  view.width = static_cast<uint32_t>(picture.width);
  view.height = static_cast<uint32_t>(picture.height);
  EnginePalette chosen = {};
  palette::ChooseStats stats;
  palette::Result r = palette::ChoosePalette(view, colours, &chosen, palette::Progress(),
                                             options, &stats);
  if (r.status != palette::Status::kOk) {
    fprintf(stderr, "palette_bench: choosing failed (%d, engine %d)\n",
            static_cast<int>(r.status), r.engine_code);
    return 1;
  }
  const double t2 = Now();
  // Allocated after t2 is taken, so the mapping time includes getting and clearing this buffer,
  // and in the nearest colour branch opening and closing the engine as well.
  std::vector<uint8_t> indices(static_cast<size_t>(picture.width) * picture.height);
  if (dither) {
    // KeepRow writes through this local, which stays alive until DiffusePicture has returned.
    Rows rows = {&indices, view.width};
    r = palette::DiffusePicture(view, &chosen, 8, KeepRow, &rows);
    if (r.status != palette::Status::kOk) {
      fprintf(stderr, "palette_bench: diffusion failed\n");
      return 1;
    }
  } else {
    // The job is opened once for the whole picture and serves every row; it is closed before t3,
    // when the last row has been mapped.
    const EngineColorSpec source = Spec(8), cache = Spec(6);
    EngineHandle job = nullptr;
    if (EngineOpen(&source, &cache, &chosen, &job) != ENGINE_OK) return 1;
    for (int y = 0; y < picture.height; ++y) {
      EngineMapRow(job, indices.data() + static_cast<size_t>(y) * picture.width,
                   picture.Row(y), picture.width);
    }
    EngineClose(job);
  }
  const double t3 = Now();
  if (!WriteBmp8(out, picture.width, picture.height, chosen, indices)) {
    fprintf(stderr, "palette_bench: cannot write %s\n", out.c_str());
    return 1;
  }
  // Taken before the resource query and the printing, so neither counts towards the total.
  const double t4 = Now();
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  // The errors are sums over three channels of every pixel, and indices holds one byte per pixel,
  // so dividing by three times its size gives the mean per channel. The palette search reports its
  // peak in bytes, while Linux gives ru_maxrss in kilobytes, hence the two different divisors for
  // megabytes.
  printf("read=%.3f choose=%.3f map=%.3f write=%.3f total=%.3f colours=%d bits=%d cells=%u "
         "rounds=%d pixel_rounds=%d start_mse=%.3f mse=%.3f work_peak_mb=%.1f rss_peak_mb=%.1f\n",
         t1 - t0, t2 - t1, t3 - t2, t4 - t3, t4 - t0, chosen.count, stats.histogram_bits,
         stats.histogram_cells, stats.rounds, stats.pixel_rounds,
         static_cast<double>(stats.start_error) / (3.0 * indices.size()),
         static_cast<double>(stats.error) / (3.0 * indices.size()),
         static_cast<double>(stats.peak_bytes) / 1048576.0,
         static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
