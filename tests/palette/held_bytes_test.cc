// The bytes of the diffusions that exports already promise (plain
// Floyd-Steinberg and the limited, selective diffusion, through every DIB
// and buffer entry point that serves them) may not change when their work
// is made faster.  Each case diffuses a test picture to a palette and
// compares the digest of the index rows with the digest recorded from the
// implementation that first shipped them; a faster search for the nearest
// entry, or any other change of the inner loop, must keep every one.
//
// The cases reach the places where a shortcut could go wrong: palettes
// with duplicate entries (ties go to the lower index), few and many
// colours, the 7-bit source precision, the full strength and a weaker one,
// noise (large errors, the engine's search) and smooth pictures (small
// errors around each pixel's own entry).
#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "palette/palette.h"
#include "palette/selective_diffusion.h"
#include "tests/palette/test_pictures.h"

namespace palette_test {
namespace {

std::string DigestOf(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t c : bytes) h = (h ^ c) * 1099511628211ull;
  char text[17];
  snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

enum class PictureKind { kPhoto, kNoise };
enum class PaletteKind { kRandom, kWithDuplicates, kGreys };

Raster PictureOf(PictureKind kind, uint32_t width, uint32_t height) {
  return kind == PictureKind::kPhoto ? PhotoLike(width, height, 7) : Noise(width, height, 5);
}

std::vector<Rgb> PaletteOf(PaletteKind kind, int count) {
  switch (kind) {
    case PaletteKind::kRandom:
      return DistinctRandomColours(count, 11);
    case PaletteKind::kWithDuplicates: {
      // Every colour twice, the copies interleaved, so that a tie between
      // two equal entries is met wherever either is nearest.
      std::vector<Rgb> half = DistinctRandomColours(count / 2, 13), both;
      for (const Rgb& c : half) {
        both.push_back(c);
        both.push_back(c);
      }
      return both;
    }
    case PaletteKind::kGreys: {
      std::vector<Rgb> greys;
      for (int i = 0; i < count; ++i) greys.push_back(Grey(count == 1 ? 128 : 255 * i / (count - 1)));
      return greys;
    }
  }
  return {};
}

enum class Diffusion { kPlain, kSelective };

struct Case {
  const char* name;
  Diffusion diffusion;
  PictureKind picture;
  uint32_t width, height;
  PaletteKind palette;
  int colours;
  int source_bits;
  int strength;
  const char* digest;
};

const Case kCases[] = {
    {"selective photo 256", Diffusion::kSelective, PictureKind::kPhoto, 97, 61, PaletteKind::kRandom, 256, 8, 100, "f29d50bea186a237"},
    {"selective photo 256 at 7 bits", Diffusion::kSelective, PictureKind::kPhoto, 97, 61, PaletteKind::kRandom, 256, 7, 100, "1c93bd6d7bda1e01"},
    {"selective photo 16 weak", Diffusion::kSelective, PictureKind::kPhoto, 80, 40, PaletteKind::kRandom, 16, 8, 37, "584f5156fcf3ecb9"},
    {"selective photo duplicates", Diffusion::kSelective, PictureKind::kPhoto, 64, 48, PaletteKind::kWithDuplicates, 64, 8, 100, "4d9fc798bbf51709"},
    {"selective photo greys", Diffusion::kSelective, PictureKind::kPhoto, 64, 48, PaletteKind::kGreys, 8, 8, 100, "888c3b0357664d1d"},
    {"selective photo one entry", Diffusion::kSelective, PictureKind::kPhoto, 33, 17, PaletteKind::kGreys, 1, 8, 100, "643e77bb952a2a59"},
    {"selective noise 256", Diffusion::kSelective, PictureKind::kNoise, 71, 53, PaletteKind::kRandom, 256, 8, 100, "41de4498b058d5aa"},
    {"selective noise 2 at 7 bits", Diffusion::kSelective, PictureKind::kNoise, 71, 53, PaletteKind::kGreys, 2, 7, 100, "644eb66a16ec5947"},
    {"plain photo 256", Diffusion::kPlain, PictureKind::kPhoto, 97, 61, PaletteKind::kRandom, 256, 8, 0, "a68cd4b81f42b869"},
    {"plain photo duplicates at 7 bits", Diffusion::kPlain, PictureKind::kPhoto, 64, 48, PaletteKind::kWithDuplicates, 64, 7, 0, "40ccc46c8f7c5e95"},
    {"plain noise 16", Diffusion::kPlain, PictureKind::kNoise, 71, 53, PaletteKind::kRandom, 16, 8, 0, "972ef146335e4bcc"},
};

TEST(HeldBytes, DiffusionsKeepTheBytesTheyFirstGave) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Raster raster = PictureOf(c.picture, c.width, c.height);
    const EnginePalette palette = MakePalette(PaletteOf(c.palette, c.colours));
    Output out;
    out.width = raster.width();
    const palette::Result result =
        c.diffusion == Diffusion::kSelective
            ? palette::DitherPicture(raster.View(), &palette, c.source_bits, c.strength, Keep, &out)
            : palette::DiffusePicture(raster.View(), &palette, c.source_bits, Keep, &out);
    ASSERT_EQ(result.status, palette::Status::kOk);
    ASSERT_TRUE(out.in_order);
    ASSERT_EQ(out.indices.size(), size_t{c.width} * c.height);
    EXPECT_EQ(DigestOf(out.indices), c.digest);
  }
}

}  // namespace
}  // namespace palette_test
