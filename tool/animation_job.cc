#include "tool/animation_job.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

#include "formats/errors.h"
#include "formats/interrupt.h"
#include "include/zadir32e.h"
#include "tool/engine_mapper.h"
#include "tool/frame_workers.h"
#include "tool/library.h"
#include "tool/palette_sample.h"
#include "tool/reduction_plan.h"
#include "tool/stats.h"

namespace tool {

namespace {

// One library request as a share of a phase: its percentages fill
// [from, from + span) of the phase's.
struct Share {
  ProgressState* state;
  unsigned from, span;
};

bool ReportShare(void* context, unsigned percent) {
  const Share* share = static_cast<const Share*>(context);
  return ReportProgress(share->state, share->from + std::min(percent, 100u) * share->span / 100);
}

// The opaque pixels of every `step`-th row of a frame, into the sample.
void Gather(const formats::GifDecodedFrame& frame, uint32_t step, PaletteSample* sample) {
  const uint32_t width = frame.info.width;
  for (uint32_t y = 0; y < frame.info.height; y += step) {
    const uint8_t* opaque = frame.opaque.data() + static_cast<size_t>(y) * width;
    const uint8_t* row = frame.pixels.Row(y);
    for (uint32_t x = 0; x < width;) {
      uint32_t end = x;
      while (end < width && opaque[end] != 0) ++end;
      sample->Append(row + 3 * static_cast<size_t>(x), end - x);
      x = end + 1;
    }
  }
}

// The same from a frame's indices before it is shown, as blue, green, red
// bytes: its opaque pixels are its own colours, whatever lies beneath the
// transparent ones, so this needs nothing of the frames before and runs on
// any worker.
void GatherRows(const formats::GifFrameIndices& rows, uint32_t step, const std::string& name,
                std::vector<uint8_t>* bgr) {
  const formats::GifFrameInfo& info = rows.info;
  const int count = static_cast<int>(rows.colours.size());
  for (uint32_t y = 0; y < info.height; y += step) {
    const uint8_t* line = rows.indices.data() + static_cast<size_t>(y) * info.width;
    for (uint32_t x = 0; x < info.width; ++x) {
      const int index = line[x];
      if (index == info.transparent) continue;
      if (index >= count) formats::ThrowGifColourBeyondTable(name, index, count);
      const formats::Rgb c = rows.colours[static_cast<size_t>(index)];
      bgr->insert(bgr->end(), {c.blue, c.green, c.red});
    }
  }
}

// At most `colours` chosen for the pixels of `sample` (none: a palette of
// `fill` alone).  `share` may be null (no progress told: a worker thread's
// request).
std::vector<formats::Rgb> ChooseFor(PaletteSample* sample, uint16_t colours, formats::Rgb fill, Share* share,
                                    const std::string& name, int threads = 1) {
  if (sample->size() == 0) return {fill};
  const formats::TruePicture picture = sample->Finish();
  std::vector<formats::Rgb> palette;
  const uint16_t status =
      ChoosePalette(picture, colours, share != nullptr ? ReportShare : nullptr, share, &palette, nullptr, threads);
  if (status == RDE_CANCELED || formats::Interrupted()) throw CancelledError();
  if (status != 0) throw formats::ToolError(ExitCodeOfStatus(status), name + ": " + StatusMessage(status));
  if (palette.empty()) palette.push_back(fill);
  return palette;
}

// The error of the whole animation, over every opaque pixel of every frame.
struct Totals {
  double error = 0;
  uint64_t squared = 0;
  uint32_t largest = 0;
  uint64_t pixels = 0;
  std::vector<bool> used = std::vector<bool>(256, false);
  void Add(const Totals& t) {
    error += t.error;
    squared += t.squared;
    largest = std::max(largest, t.largest);
    pixels += t.pixels;
    for (size_t i = 0; i < used.size(); ++i) used[i] = used[i] || t.used[i];
  }
};

// Where no frame of ours has drawn a screen pixel (or a disposal took it):
// no index.
constexpr uint16_t kUnknown = 0xFFFF;

// One frame on its way through: decoded, mapped, weighed, coded.
struct FrameWork {
  size_t number = 0;
  formats::GifDecodedFrame frame;
  std::vector<formats::Rgb> palette;  // the colours it is mapped to
  formats::GifFrameInfo out;          // as written
  std::vector<uint8_t> indices;       // into the palette; its size: the clear entry
  std::vector<uint8_t> cleared;       // 1 where the screen shows the same index already
  Totals totals;                      // its pixels' error
  std::vector<uint8_t> bytes;         // the frame as the file holds it
  size_t local_entries = 0;           // its own colour table's entries, if any
};

// What every frame's mapping shares.
struct FrameContext {
  const ReduceSettings& settings;
  const Reduction& reduction;
  bool frame_palettes, diffuse;
  int lossy;
  bool relative;
  bool clear_unchanged;  // every frame takes a clear entry for its unchanged pixels
  uint16_t chosen;
  formats::Rgb background;
  const std::string& name;
  bool engine_nearest = false;  // nearest colours by a worker's engine job (EngineMapper)
};

// The frame's palette (its own with --frame-palettes), its mapping through
// the library, --lossy and the error sums; on a worker thread, so it tells
// no progress.
void MapFrame(const FrameContext& c, const std::vector<formats::Rgb>& global, EngineMapper* mapper, FrameWork* work) {
  if (formats::Interrupted()) throw CancelledError();
  const formats::GifDecodedFrame& frame = work->frame;
  work->palette = global;
  if (c.frame_palettes) {
    PaletteSample sample(uint64_t{frame.info.width} * frame.info.height);
    Gather(frame, 1, &sample);
    work->palette = ChooseFor(&sample, c.chosen, c.background, nullptr, c.name);
  }
  const std::vector<formats::Rgb>& palette = work->palette;
  std::vector<uint8_t> nearest;
  if (c.engine_nearest) {
    const int32_t code = mapper->Map(palette, frame.pixels, &nearest);
    if (code != 0)
      throw formats::ToolError(code == ENGINE_E_NO_MEMORY ? formats::kExitResources : formats::kExitEngine,
                               c.name + ": frame " + std::to_string(work->number) +
                                   ": the colour-mapping engine failed (code " + std::to_string(code) + ")");
  }
  std::optional<formats::IndexedPicture> mapped;
  if (!c.engine_nearest) {
    Reduction mapping;
    mapping.kind = Reduction::kFreePalette;
    mapping.palette = palette;
    mapping.precision = 256;
    mapping.bits = 8;
    mapping.dither = c.diffuse;
    mapping.plain_diffusion = c.reduction.plain_diffusion;
    formats::ByteBuffer bytes;
    const uint16_t status = Reduce(frame.pixels, mapping, nullptr, nullptr, &bytes);
    if (status == RDE_CANCELED || formats::Interrupted()) throw CancelledError();
    if (status != 0)
      throw formats::ToolError(ExitCodeOfStatus(status),
                               c.name + ": frame " + std::to_string(work->number) + ": " + StatusMessage(status));
    mapped.emplace(std::move(bytes), "the library's result");
  }
  const uint8_t clear = static_cast<uint8_t>(palette.size());  // the entry after the chosen ones
  formats::GifFrameInfo& out = work->out;
  out = frame.info;
  out.transparent = frame.info.transparent >= 0 || c.clear_unchanged ? clear : -1;
  std::vector<uint8_t>& indices = work->indices;
  indices.assign(static_cast<size_t>(out.width) * out.height, 0);
  Totals& totals = work->totals;
  for (uint32_t y = 0; y < out.height; ++y)
    for (uint32_t x = 0; x < out.width; ++x) {
      const size_t at = static_cast<size_t>(y) * out.width + x;
      if (frame.opaque[at] == 0 && out.transparent >= 0) {
        indices[at] = clear;
        continue;
      }
      uint32_t index = c.engine_nearest ? nearest[at] : mapped->Index(x, y);
      if (c.lossy > 0 && x > 0 && frame.opaque[at] != 0 && indices[at - 1] < palette.size()) {
        // --lossy: the colour of the pixel before, when it is close
        // enough, so that the row runs on in one index.
        const formats::Rgb a = frame.pixels.At(x, y), p = palette[indices[at - 1]];
        const int dr = a.red - p.red, dg = a.green - p.green, db = a.blue - p.blue;
        int bound = c.lossy * c.lossy;
        if (c.relative && index < palette.size()) {
          const formats::Rgb n = palette[index];
          const int nr = a.red - n.red, ng = a.green - n.green, nb = a.blue - n.blue;
          bound = std::min(bound, 9 * (nr * nr + ng * ng + nb * nb));
        }
        if (dr * dr + dg * dg + db * db <= bound) index = indices[at - 1];
      }
      indices[at] = static_cast<uint8_t>(index);
      if (frame.opaque[at] == 0) continue;  // shown beneath, not this frame's own colour
      const formats::Rgb a = frame.pixels.At(x, y), b = index < palette.size() ? palette[index] : formats::Rgb();
      const int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
      const uint32_t squared = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
      totals.error += std::sqrt(static_cast<double>(squared));
      totals.squared += squared;
      totals.largest = std::max(totals.largest, squared);
      ++totals.pixels;
      if (index < totals.used.size()) totals.used[index] = true;
    }
}

// The frame's pixels whose index the screen shows already (*shown as the
// frames before left it), marked in work->cleared (sized and zeroed
// before); *shown then as this frame leaves it.  The one step of a frame
// that waits for the frame before, so it is kept to a tight loop.
void MarkUnchanged(const formats::GifAnimationInfo& info, FrameWork* work, std::vector<uint16_t>* shown) {
  const formats::GifFrameInfo& out = work->out;
  if (out.left >= info.width) return;
  const uint32_t visible = std::min(out.width, info.width - out.left);
  for (uint32_t y = 0; y < out.height && out.top + y < info.height; ++y) {
    const size_t at = static_cast<size_t>(y) * out.width;
    const uint8_t* opaque = work->frame.opaque.data() + at;  // transparent: the screen keeps what it shows
    const uint8_t* indices = work->indices.data() + at;
    uint8_t* cleared = work->cleared.data() + at;
    uint16_t* on_screen = shown->data() + static_cast<size_t>(out.top + y) * info.width + out.left;
    for (uint32_t x = 0; x < visible; ++x) {
      if (opaque[x] == 0) continue;
      cleared[x] = on_screen[x] == indices[x];
      on_screen[x] = indices[x];
    }
  }
}

std::string StatsOf(const Totals& t, size_t entries, size_t frames) {
  ReductionStats stats;
  stats.mean_error = t.pixels > 0 ? t.error / static_cast<double>(t.pixels) : 0;
  stats.largest_error = std::sqrt(static_cast<double>(t.largest));
  stats.entries = static_cast<uint32_t>(entries);
  for (size_t i = 0; i < entries && i < t.used.size(); ++i)
    if (t.used[i]) ++stats.entries_used;
  const double mse = t.pixels > 0 ? static_cast<double>(t.squared) / (3.0 * static_cast<double>(t.pixels)) : 0;
  stats.psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : HUGE_VAL;
  return std::to_string(frames) + " frames: " + FormatStats(stats);
}

}  // namespace

std::string ReduceAnimation(const formats::ByteBuffer& file, const formats::GifAnimationInfo& info, const std::string& name,
                            const ReduceSettings& settings, const formats::ReadOptions& read, bool frame_palettes,
                            JobProgress* progress, ProgressState* state, JobOutput* output) {
  const Reduction& reduction = settings.reduction;
  const size_t frames = info.frames.size();
  // One palette for all frames lets a frame leave transparent what the
  // frame before shows already in the same colour: the viewer sees the same
  // picture, and runs of one index compress far better (gifsicle's -O does
  // as much).  That takes the transparent entry too.
  const bool unchanged_clear = !frame_palettes && frames > 1;
  bool transparency = unchanged_clear;
  uint64_t area = 0;
  for (const formats::GifFrameInfo& f : info.frames) {
    transparency = transparency || f.transparent >= 0;
    area += uint64_t{f.width} * f.height;
  }
  // The last entry stays for the transparent pixels.
  const uint16_t chosen = static_cast<uint16_t>(std::max(1, reduction.colours - (transparency ? 1 : 0)));
  formats::ReadOptions quiet = read;
  quiet.progress = formats::RowProgress();  // the frames are the progress here

  // Workers: one per kPixelsPerWorker pixels of the animation, within
  // --threads.
  const int workers = WorkersForPixels(area, settings.reduction.threads);
  const std::thread::id caller = std::this_thread::get_id();
  // Each frame is decoded once: the indices of the first pass are kept for
  // the second while the animation is within the sample's budget (a third
  // of the sample's memory); beyond it the second pass decodes them again.
  const bool keep = !frame_palettes && area <= kSampleBudget;
  std::vector<formats::GifFrameIndices> kept;
  std::vector<formats::Rgb> global;
  if (!frame_palettes) {
    if (progress != nullptr) progress->Phase(JobPhase::kChoosing);
    const uint32_t step = static_cast<uint32_t>(std::max<uint64_t>(1, (area + kSampleBudget - 1) / kSampleBudget));
    // Frames decoded and gathered on the workers, the pixels joined in
    // frame order; their indices kept for the mapping when they fit the
    // budget.
    if (keep) kept.resize(frames);
    // Room for every pixel of the rows gathered (the transparent ones
    // leave some unused), taken once rather than grown frame by frame.
    uint64_t most = 0;
    for (const formats::GifFrameInfo& f : info.frames) most += uint64_t{(f.height + step - 1) / step} * f.width;
    PaletteSample sample(most);
    FrameOrder order(frames, 1);
    ForEachWorker(workers, [&](int) {
      for (size_t k = 0; order.Take(&k);) {
        try {
          formats::GifFrameIndices rows;
          formats::DecodeGifFrame(file, name, quiet, info, k, &rows);
          std::vector<uint8_t> own;
          own.reserve(3 * rows.indices.size());
          GatherRows(rows, step, name, &own);
          if (!order.Wait(0, k)) return;
          sample.Append(own.data(), own.size() / 3);
          const bool stop = std::this_thread::get_id() == caller &&
                            ReportProgress(state, static_cast<unsigned>(k * 50 / frames));
          order.Done(0);
          if (stop || formats::Interrupted()) throw CancelledError();
          if (keep) kept[k] = std::move(rows);
        } catch (...) {
          order.Fail(k);
          return;
        }
      }
    });
    order.Rethrow();
    formats::CheckGifFramesWhole(info, name);
    Share share{state, 50, 50};
    // On the request's threads, as a still picture's: the choice's
    // threads count into histograms of a share of its budget, so they cost
    // little memory, and they take the choice from most of the animation's
    // time to a third of it (bench/gif_peers.sh).  The same palette for
    // every thread count.
    global = ChooseFor(&sample, chosen, read.background, &share, name, settings.reduction.threads);
    // The choice's tables (tens of megabytes) are freed now; give the
    // pages back before the workers' frames take memory of their own, so
    // that the peak is the larger of the two phases, not their sum.
    malloc_trim(0);
  }

  if (progress != nullptr) {
    progress->Phase(JobPhase::kReducing);
  }
  // Diffusion only when asked, and then no --lossy unless asked either
  // (reduce_job.h): each would undo what the other does.
  const bool diffuse = reduction.dither && settings.dither_given;
  const int lossy = settings.lossy >= 0 ? settings.lossy : diffuse ? 0 : kDefaultAnimationLossy;
  // Without --lossy a pixel also stays within three times its own nearest
  // error, so that colours the palette holds exactly stay exact.
  const bool relative = settings.lossy < 0;
  std::vector<formats::Rgb> written_global = global;
  if (!frame_palettes && transparency) written_global.push_back(read.background);
  formats::GifAnimationWriter writer(info.width, info.height, info.loop, written_global);
  // The animation's comments go with it (--strip leaves them out).
  for (const std::string& note : info.notes) std::fprintf(stderr, "duviza: %s: note: %s\n", name.c_str(), note.c_str());
  if (!settings.strip) writer.AddComments(info.comments);
  Totals totals;
  size_t largest_table = written_global.size();
  // The index each screen pixel shows after the frames written so far;
  // kUnknown where no frame of ours has drawn it (or a disposal took it).
  std::vector<uint16_t> shown(unchanged_clear ? static_cast<size_t>(info.width) * info.height : 0, kUnknown);
  formats::GifFrameInfo previous;
  // Each worker takes the next frame, decodes it (or takes its kept
  // indices), shows it in its turn, maps and weighs it, finds its unchanged
  // pixels in its turn (each frame's depend on the frames before), codes
  // it, and writes it in its turn.  So a worker holds one frame at a time.
  FrameContext context{settings, reduction, frame_palettes, diffuse, lossy, relative, unchanged_clear,
                       chosen, read.background, name};
  // Nearest colours to the one palette: one engine job a worker for the
  // whole animation rather than a library request (and a job) per frame.
  context.engine_nearest = !diffuse && !frame_palettes;
  formats::GifScreen screen(info.width, info.height, read.background);
  enum Step { kShow, kMark, kWrite, kSteps };
  FrameOrder order(frames, kSteps);
  ForEachWorker(workers, [&](int) {
    EngineMapper mapper;
    for (size_t k = 0; order.Take(&k);) {
      try {
        FrameWork work;
        work.number = k;
        formats::GifFrameIndices rows;
        if (keep) {
          rows = std::move(kept[k]);
        } else {
          formats::DecodeGifFrame(file, name, quiet, info, k, &rows);
        }
        // The frame's buffers taken (and their pages touched) before its
        // turn, which then only fills them.
        work.frame.pixels = formats::TruePicture(rows.info.width, rows.info.height);
        work.frame.opaque.assign(rows.indices.size(), 0);
        if (!order.Wait(kShow, k)) return;
        screen.Show(rows, name, &work.frame);
        order.Done(kShow);
        rows = formats::GifFrameIndices();
        MapFrame(context, global, &mapper, &work);
        if (unchanged_clear) work.cleared.assign(work.indices.size(), 0);
        if (!order.Wait(kMark, k)) return;
        if (unchanged_clear) {
          if (k > 0 && previous.disposal >= 2) {
            // Restored to the background or to what was before: ours no longer.
            for (uint32_t y = previous.top; y < previous.top + previous.height && y < info.height; ++y)
              for (uint32_t x = previous.left; x < previous.left + previous.width && x < info.width; ++x)
                shown[static_cast<size_t>(y) * info.width + x] = kUnknown;
          }
          MarkUnchanged(info, &work, &shown);
        }
        previous = work.out;
        order.Done(kMark);
        std::vector<formats::Rgb> local;
        if (frame_palettes) {
          local = work.palette;
          if (work.out.transparent >= 0) local.push_back(read.background);
        }
        std::vector<uint8_t> bytes = writer.EncodeFrame(work.out, work.indices, local);
        if (unchanged_clear && k > 0 && std::find(work.cleared.begin(), work.cleared.end(), 1) != work.cleared.end()) {
          // Clearing what is unchanged helps where the picture stands still
          // and hurts where it moves (scattered clear pixels break the
          // encoder's runs): the frame keeps whichever codes smaller.
          std::vector<uint8_t>& with_clear = work.indices;
          const uint8_t clear = static_cast<uint8_t>(work.out.transparent);
          for (size_t at = 0; at < with_clear.size(); ++at)
            if (work.cleared[at] != 0) with_clear[at] = clear;
          std::vector<uint8_t> cleared_bytes = writer.EncodeFrame(work.out, with_clear, local);
          if (cleared_bytes.size() < bytes.size()) bytes.swap(cleared_bytes);
        }
        work.frame = formats::GifDecodedFrame();  // its memory back before the wait
        work.indices = std::vector<uint8_t>();
        work.cleared = std::vector<uint8_t>();
        if (!order.Wait(kWrite, k)) return;
        writer.AddEncodedFrame(bytes);
        totals.Add(work.totals);
        largest_table = std::max(largest_table, local.size());
        // Progress is told on the calling thread alone (the bar is its).
        const bool stop = std::this_thread::get_id() == caller &&
                          ReportProgress(state, static_cast<unsigned>((k + 1) * 100 / frames));
        order.Done(kWrite);
        if (stop) throw CancelledError();
      } catch (...) {
        order.Fail(k);
        return;
      }
    }
  });
  order.Rethrow();
  if (frame_palettes) formats::CheckGifFramesWhole(info, name);
  if (formats::Interrupted()) throw CancelledError();
  if (progress != nullptr) progress->Phase(JobPhase::kWriting);
  output->WriteBytes(writer.Finish());
  return settings.stats ? StatsOf(totals, largest_table, frames) : "";
}

}  // namespace tool
