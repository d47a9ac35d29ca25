#include "tool/animation_job.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "formats/errors.h"
#include "formats/interrupt.h"
#include "include/zadir32e.h"
#include "tool/library.h"
#include "tool/reduction_plan.h"
#include "tool/stats.h"

namespace tool {

namespace {

// Rows of the sample picture: wide enough to be few, narrow enough for any
// request.
constexpr uint32_t kSampleWidth = 4096;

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

// The opaque pixels of every `step`-th row of a frame.
void Gather(const formats::GifDecodedFrame& frame, uint32_t step, std::vector<formats::Rgb>* pixels) {
  for (uint32_t y = 0; y < frame.info.height; y += step)
    for (uint32_t x = 0; x < frame.info.width; ++x)
      if (frame.opaque[static_cast<size_t>(y) * frame.info.width + x] != 0) pixels->push_back(frame.pixels.At(x, y));
}

// The gathered pixels as a picture, row after row; the last row is filled
// up with the first pixels again (a few pixels counted twice).
formats::TruePicture SampleOf(const std::vector<formats::Rgb>& pixels) {
  const size_t n = pixels.size();
  const uint32_t width = static_cast<uint32_t>(std::min<size_t>(n, kSampleWidth));
  const uint32_t height = static_cast<uint32_t>((n + width - 1) / width);
  formats::TruePicture sample(width, height);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
    sample.Set(static_cast<uint32_t>(i % width), static_cast<uint32_t>(i / width), pixels[i % n]);
  return sample;
}

// At most `colours` chosen for `pixels` (none: a palette of `fill` alone).
std::vector<formats::Rgb> ChooseFor(const std::vector<formats::Rgb>& pixels, uint16_t colours, formats::Rgb fill, Share* share,
                           const std::string& name) {
  if (pixels.empty()) return {fill};
  std::vector<formats::Rgb> palette;
  const uint16_t status = ChoosePalette(SampleOf(pixels), colours, ReportShare, share, &palette);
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
};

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

  std::vector<formats::Rgb> global;
  if (!frame_palettes) {
    if (progress != nullptr) progress->Phase(JobPhase::kChoosing);
    const uint32_t step = static_cast<uint32_t>(std::max<uint64_t>(1, (area + kSampleBudget - 1) / kSampleBudget));
    std::vector<formats::Rgb> pixels;
    formats::GifFrameReader reader(file, name, quiet);
    formats::GifDecodedFrame frame;
    for (size_t i = 0; reader.Next(&frame); ++i) {
      Gather(frame, step, &pixels);
      if (ReportProgress(state, static_cast<unsigned>(i * 50 / frames)) || formats::Interrupted()) throw CancelledError();
    }
    Share share{state, 50, 50};
    global = ChooseFor(pixels, chosen, read.background, &share, name);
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
  formats::GifFrameReader reader(file, name, quiet);
  formats::GifDecodedFrame frame;
  Totals totals;
  size_t largest_table = written_global.size();
  // The index each screen pixel shows after the frames written so far;
  // kUnknown where no frame of ours has drawn it (or a disposal took it).
  constexpr int kUnknown = -1;
  std::vector<int> shown(unchanged_clear ? static_cast<size_t>(info.width) * info.height : 0, kUnknown);
  formats::GifFrameInfo previous;
  for (size_t i = 0; reader.Next(&frame); ++i) {
    if (unchanged_clear && i > 0 && previous.disposal >= 2) {
      // Restored to the background or to what was before: ours no longer.
      for (uint32_t y = previous.top; y < previous.top + previous.height && y < info.height; ++y)
        for (uint32_t x = previous.left; x < previous.left + previous.width && x < info.width; ++x)
          shown[static_cast<size_t>(y) * info.width + x] = kUnknown;
    }
    const unsigned from = static_cast<unsigned>(i * 100 / frames);
    const unsigned span = static_cast<unsigned>((i + 1) * 100 / frames) - from;
    std::vector<formats::Rgb> palette = global;
    if (frame_palettes) {
      std::vector<formats::Rgb> pixels;
      Gather(frame, 1, &pixels);
      Share share{state, from, span / 2};
      palette = ChooseFor(pixels, chosen, read.background, &share, name);
    }
    Reduction mapping;
    mapping.kind = Reduction::kFreePalette;
    mapping.palette = palette;
    mapping.precision = 256;
    mapping.bits = 8;
    mapping.dither = diffuse;
    mapping.plain_diffusion = reduction.plain_diffusion;
    Share share{state, frame_palettes ? from + span / 2 : from, frame_palettes ? span - span / 2 : span};
    formats::ByteBuffer bytes;
    const uint16_t status = Reduce(frame.pixels, mapping, ReportShare, &share, &bytes);
    if (status == RDE_CANCELED || formats::Interrupted()) throw CancelledError();
    if (status != 0)
      throw formats::ToolError(ExitCodeOfStatus(status), name + ": frame " + std::to_string(i) + ": " + StatusMessage(status));
    const formats::IndexedPicture mapped(std::move(bytes), "the library's result");
    const uint8_t clear = static_cast<uint8_t>(palette.size());  // the entry after the chosen ones
    formats::GifFrameInfo out = frame.info;
    out.transparent = frame.info.transparent >= 0 || unchanged_clear ? clear : -1;
    std::vector<uint8_t> indices(static_cast<size_t>(out.width) * out.height);
    std::vector<uint8_t> cleared(unchanged_clear ? indices.size() : 0, 0);
    for (uint32_t y = 0; y < out.height; ++y)
      for (uint32_t x = 0; x < out.width; ++x) {
        const size_t at = static_cast<size_t>(y) * out.width + x;
        if (frame.opaque[at] == 0 && out.transparent >= 0) {
          indices[at] = clear;
          continue;
        }
        uint32_t index = mapped.Index(x, y);
        if (lossy > 0 && x > 0 && frame.opaque[at] != 0 && indices[at - 1] < palette.size()) {
          // --lossy: the colour of the pixel before, when it is close
          // enough, so that the row runs on in one index.
          const formats::Rgb a = frame.pixels.At(x, y), p = palette[indices[at - 1]];
          const int dr = a.red - p.red, dg = a.green - p.green, db = a.blue - p.blue;
          int bound = lossy * lossy;
          if (relative && index < palette.size()) {
            const formats::Rgb n = palette[index];
            const int nr = a.red - n.red, ng = a.green - n.green, nb = a.blue - n.blue;
            bound = std::min(bound, 9 * (nr * nr + ng * ng + nb * nb));
          }
          if (dr * dr + dg * dg + db * db <= bound) index = indices[at - 1];
        }
        indices[at] = static_cast<uint8_t>(index);
        if (unchanged_clear) {
          const uint32_t sx = out.left + x, sy = out.top + y;
          if (sx < info.width && sy < info.height) {
            int& on_screen = shown[static_cast<size_t>(sy) * info.width + sx];
            if (on_screen == static_cast<int>(index)) cleared[at] = 1;
            on_screen = static_cast<int>(index);
          }
        }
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
    if (unchanged_clear && i > 0) {
      // Clearing what is unchanged helps where the picture stands still and
      // hurts where it moves (scattered clear pixels break the encoder's
      // runs): the frame keeps whichever encodes smaller.
      std::vector<uint8_t> with_clear = indices;
      for (size_t at = 0; at < indices.size(); ++at)
        if (cleared[at] != 0) with_clear[at] = clear;
      if (writer.EncodedSize(out, with_clear) < writer.EncodedSize(out, indices)) indices.swap(with_clear);
    }
    std::vector<formats::Rgb> local;
    if (frame_palettes) {
      local = palette;
      if (out.transparent >= 0) local.push_back(read.background);
      largest_table = std::max(largest_table, local.size());
    }
    writer.AddFrame(out, indices, local);
    previous = out;
    ReportProgress(state, from + span);
  }
  if (progress != nullptr) progress->Phase(JobPhase::kWriting);
  output->WriteBytes(writer.Finish());
  return settings.stats ? StatsOf(totals, largest_table, frames) : "";
}

}  // namespace tool
