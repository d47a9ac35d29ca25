// The two kinds of picture the tool handles.
//
// A TruePicture is what every reader produces and what the library takes: a
// packed 24-bit DIB (40-byte BITMAPINFOHEADER, then bottom-up rows of blue,
// green, red padded to four bytes).  Holding the picture in the library's own
// layout from the start means a request needs no conversion.
//
// An IndexedPicture is a checked view of a packed DIB of 1, 4 or 8 bits per
// pixel with its colour table: the library's results.
#ifndef FORMATS_PICTURE_H
#define FORMATS_PICTURE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "colour/rgb.h"
#include "formats/byte_buffer.h"

namespace formats {

// The library's one colour type: a picture's and a palette's colours are
// the same colours the library and its tests hand each other.
using Rgb = colour::Rgb;

// The largest picture the tool accepts from any file: beyond it a header is
// taken to be lying rather than a real picture, or the picture could not be
// handed to the library: 2^30 pixels are a 3 GiB 24-bit DIB, about the most
// a DIB's 32-bit sizes describe; a 32-bit process, whose address space
// holds far less, keeps to 2^28 (768 MiB).  --max-pixels may be set above
// it; such a picture is then refused as too large for the tool.
constexpr uint32_t kMaxSide = 1u << 20;
constexpr uint64_t kMaxPixels = sizeof(void*) >= 8 ? uint64_t{1} << 30 : uint64_t{1} << 28;

// Throws an input error naming `file` unless width × height is a sensible
// picture size.
void CheckPictureSize(const std::string& file, uint64_t width, uint64_t height);

// Bytes per stored row of `width` pixels at `bits` bits, padded to 4 bytes.
inline uint64_t DibStride(uint64_t width, uint32_t bits) { return (bits * width + 31) / 32 * 4; }

class TruePicture {
 public:
  TruePicture() = default;
  // A picture of the given size, every pixel `fill`.
  TruePicture(uint32_t width, uint32_t height, Rgb fill = Rgb());
  // Takes over `bytes`, which hold a packed 24-bit bottom-up DIB of the
  // given size from `offset` on (a BMP file, say, with the DIB behind its
  // file header), so that no pixel is copied.  The header is rewritten to
  // the form the tool hands the library.
  TruePicture(ByteBuffer bytes, size_t offset, uint32_t width, uint32_t height);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  bool empty() const { return width_ == 0; }

  // The pixels of row y, counted from the top as the picture is shown:
  // width × (blue, green, red).
  uint8_t* Row(uint32_t y) { return Dib() + RowOffset(y); }
  const uint8_t* Row(uint32_t y) const { return Dib() + RowOffset(y); }

  Rgb At(uint32_t x, uint32_t y) const {
    const uint8_t* p = Row(y) + 3 * static_cast<size_t>(x);
    return Rgb{p[2], p[1], p[0]};
  }
  void Set(uint32_t x, uint32_t y, Rgb c) {
    uint8_t* p = Row(y) + 3 * static_cast<size_t>(x);
    p[0] = c.blue;
    p[1] = c.green;
    p[2] = c.red;
  }

  // Pixels per metre, carried into the header (0 when unknown).
  void SetResolution(int32_t x_per_metre, int32_t y_per_metre);

  // Alpha, for a picture that keeps it: the colours are then straight
  // (not composited) and each pixel has an alpha, 0 clear to 255 opaque.
  // A picture without a plane is opaque.
  bool has_alpha() const { return !alpha_.empty(); }
  uint8_t Alpha(uint32_t x, uint32_t y) const {
    return alpha_.empty() ? 255 : alpha_[static_cast<size_t>(y) * width_ + x];
  }
  // Takes `plane` (width × height values, row 0 the top row); a plane whose
  // every value is 255 is dropped, so an opaque picture stays one.
  void SetAlphaPlane(std::vector<uint8_t> plane);
  const std::vector<uint8_t>& alpha_plane() const { return alpha_; }
  // Composites every pixel onto `background` and drops the plane.
  void Flatten(Rgb background);

  // The packed DIB: header and rows.
  const uint8_t* dib_data() const { return Dib(); }
  size_t dib_size() const { return 40 + stride_ * height_; }

 private:
  uint8_t* Dib() { return bytes_.data() + offset_; }
  const uint8_t* Dib() const { return bytes_.data() + offset_; }
  size_t RowOffset(uint32_t y) const {
    return 40 + static_cast<size_t>(height_ - 1 - y) * stride_;
  }
  void WriteHeader();
  uint32_t width_ = 0, height_ = 0;
  size_t stride_ = 0;
  size_t offset_ = 0;
  ByteBuffer bytes_;
  std::vector<uint8_t> alpha_;
};

class IndexedPicture {
 public:
  // Checks that `dib` is a packed DIB with a 40-byte header, 1, 4 or 8 bits
  // per pixel, at most 256 table entries and every row present, and keeps
  // it.  Throws a ToolError(kExitUnexpected) naming `what` otherwise: the
  // library's answers are checked like any other input.
  IndexedPicture(ByteBuffer dib, const std::string& what);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t bits() const { return bits_; }
  const std::vector<Rgb>& palette() const { return palette_; }

  // The palette index of pixel (x, y), y counted from the top.
  uint32_t Index(uint32_t x, uint32_t y) const {
    const uint8_t* row = pixels_ + RowOffset(y);
    switch (bits_) {
      case 8: return row[x];
      case 4: return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
      default: return (row[x / 8] >> (7 - x % 8)) & 1;
    }
  }
  // Its colour; a pixel whose index lies beyond the table reads as black.
  Rgb ColorAt(uint32_t x, uint32_t y) const {
    const uint32_t i = Index(x, y);
    return i < palette_.size() ? palette_[i] : Rgb();
  }

  int32_t x_per_metre() const;
  int32_t y_per_metre() const;

  // The alpha of each colour-table entry, for a result that keeps alpha
  // (as many as palette()); empty for an opaque one.
  const std::vector<uint8_t>& alphas() const { return alphas_; }
  bool has_alpha() const { return !alphas_.empty(); }
  uint8_t AlphaOf(uint32_t index) const { return index < alphas_.size() ? alphas_[index] : 255; }
  // Sets them (as many as palette(); none at all makes the result opaque).
  void SetAlphas(std::vector<uint8_t> alphas);
  // The picture with every entry composited onto `background` and no
  // alpha: for outputs that hold none.
  IndexedPicture Flattened(Rgb background) const;

  // The DIB's own bytes: header, colour table and rows, without whatever
  // followed them in the block it came from.
  const uint8_t* dib_data() const { return bytes_.data(); }
  size_t dib_size() const { return bytes_.size(); }

 private:
  size_t RowOffset(uint32_t y) const {
    return static_cast<size_t>(top_down_ ? y : height_ - 1 - y) * stride_;
  }
  ByteBuffer bytes_;
  std::vector<Rgb> palette_;
  std::vector<uint8_t> alphas_;
  const uint8_t* pixels_ = nullptr;
  uint32_t width_ = 0, height_ = 0, bits_ = 0;
  size_t stride_ = 0;
  bool top_down_ = false;
};

}  // namespace formats

#endif  // FORMATS_PICTURE_H
