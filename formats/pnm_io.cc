/*
 * Turns the bytes of a Netpbm picture into 24-bit rows. One scanner reads the header numbers;
 * binary samples are then taken straight from the buffer after the header, while plain ones keep
 * coming through the same scanner. The declared size and the maxval are checked before the row
 * storage is made, and each sample is held against the maxval before it is scaled to 8 bits.
 */
#include "formats/pnm_io.h"

#include "formats/byte_order.h"
#include "formats/errors.h"
#include "formats/interrupt.h"
#include "formats/pixel_convert.h"
#include "formats/row_store.h"

namespace formats {

namespace {

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Holds references to the file and its name, so both must outlive it.
class Scanner {
 public:
  Scanner(const ByteBuffer& file, const std::string& name) : file_(file), name_(name) {}
  // A decimal number after blanks and comments ("#" to the end of the line).
  uint64_t Number(const char* what) {
    for (;;) {
      while (at_ < file_.size() && IsBlank(file_[at_])) ++at_;
      if (at_ < file_.size() && file_[at_] == '#') {
        while (at_ < file_.size() && file_[at_] != '\n') ++at_;
        // Blanks or another comment may follow this one, so the skipping starts over.
        continue;
      }
      break;
    }
    if (at_ >= file_.size() || file_[at_] < '0' || file_[at_] > '9')
      throw InputError(name_, std::string("truncated or malformed: expected the ") + what);
    uint64_t v = 0;
    while (at_ < file_.size() && file_[at_] >= '0' && file_[at_] <= '9') {
      v = v * 10 + (file_[at_] - '0');
      // Tested after each digit, so v is at most 4294967295 before the next multiplication by ten
      // and cannot wrap; callers may also narrow the result to 32 bits without loss.
      if (v > 0xFFFFFFFFu) throw InputError(name_, std::string("the ") + what + " is too large");
      ++at_;
    }
    return v;
  }
  size_t at() const { return at_; }
  void Skip(size_t n) { at_ += n; }

 private:
  const ByteBuffer& file_;
  const std::string& name_;
  size_t at_ = 0;
};

}  // namespace

bool LooksLikePnm(const ByteBuffer& file) {
  return file.size() >= 3 && file[0] == 'P' &&
         (file[1] == '2' || file[1] == '3' || file[1] == '5' || file[1] == '6') && IsBlank(file[2]);
}

DecodedPicture ReadPnm(const ByteBuffer& file, const std::string& name, const ReadOptions& options) {
  if (!LooksLikePnm(file)) throw InputError(name, "not a PPM or PGM file");
  const char kind = static_cast<char>(file[1]);
  const bool colour = kind == '3' || kind == '6', binary = kind == '5' || kind == '6';
  Scanner scan(file, name);
  scan.Skip(2);
  const uint64_t width = scan.Number("width"), height = scan.Number("height");
  const uint64_t maxval = scan.Number("maxval");
  CheckDeclaredSize(name, width, height, options);
  if (maxval == 0 || maxval > 65535) throw InputError(name, "maxval " + std::to_string(maxval));
  const uint32_t channels = colour ? 3 : 1;
  const uint32_t sample_bytes = maxval > 255 ? 2 : 1;
  const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  PictureRows rows(w, h, PictureRows::Order::kTopFirst);
  // Just one byte is skipped, since the first sample may itself equal a blank. In "P6 2 1 255" and
  // a newline the scanner stops at 10 and the samples start at 11.
  size_t at = scan.at() + 1;  // one blank ends the header of a binary file
  const uint64_t row_bytes = uint64_t{w} * channels * sample_bytes;
  // The position is tested first because the unsigned subtraction would wrap. The division cannot
  // be by zero, as a width of 0 was refused above, and passing here keeps the unchecked sample
  // reads below within the buffer.
  if (binary && (at > file.size() || (file.size() - at) / row_bytes < h))
    throw InputError(name, "truncated: the rows need " + std::to_string(row_bytes * h) + " bytes");
  for (uint32_t y = 0; y < h; ++y) {
    if (y % kRowsPerReport == 0) ReportRows(options.progress, y, h);
    uint8_t* dst = rows.Row(y);
    for (uint32_t x = 0; x < w; ++x, dst += 3) {
      uint32_t v[3];
      for (uint32_t c = 0; c < channels; ++c) {
        uint64_t s;
        if (binary) {
          s = sample_bytes == 2 ? GetBig16(file.data() + at) : file[at];
          at += sample_bytes;
        } else {
          s = scan.Number("sample");
        }
        if (s > maxval) throw InputError(name, "a sample above the maxval " + std::to_string(maxval));
        v[c] = ScaleTo8(static_cast<uint32_t>(s), static_cast<uint32_t>(maxval));
      }
      if (!colour) v[1] = v[2] = v[0];
      // The file stores red first, the rows blue first.
      dst[0] = static_cast<uint8_t>(v[2]);
      dst[1] = static_cast<uint8_t>(v[1]);
      dst[2] = static_cast<uint8_t>(v[0]);
    }
  }
  DecodedPicture out;
  out.picture = rows.Finish();
  out.format = std::string(colour ? "PPM" : "PGM") + (binary ? ", binary" : ", plain") +
               ", maxval " + std::to_string(maxval);
  // This is the file's depth, not the decoded one: a PPM with maxval 65535 gives 3 * 8 * 2 = 48.
  out.depth = std::to_string(channels * 8 * sample_bytes) + " bits per pixel";
  return out;
}

}  // namespace formats
