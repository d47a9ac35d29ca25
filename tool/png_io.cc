// PNG reading and writing through libpng.
//
// libpng reports errors by longjmp.  Each function that calls libpng keeps
// no object with a destructor in its own frame: the pictures, buffers and
// libpng structures belong to the caller, so a longjmp skips nothing, and
// the caller turns the failure into an error with libpng's message.

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "tool/errors.h"
#include "tool/png_io.h"

namespace tool {

namespace {

// What the callbacks share with the code that set them up.
struct IoState {
  // Borrowed from the caller of ReadPng; set for reading only, as output is for writing only.
  const ByteBuffer* input = nullptr;
  // Never exceeds the input's size, which keeps the subtraction in ReadBytes from wrapping.
  size_t position = 0;
  std::vector<uint8_t>* output = nullptr;
  char message[256] = "";
};

// libpng requires that an error handler does not return. The message is copied first, cut to 255
// characters if need be, because the jump abandons the frames that raised it.
void OnError(png_structp png, png_const_charp message) {
  IoState* state = static_cast<IoState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  std::longjmp(png_jmpbuf(png), 1);
}

// An empty handler keeps libpng from printing its warnings to stderr, as it does when given none.
void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep out, size_t count) {
  IoState* state = static_cast<IoState*>(png_get_io_ptr(png));
  if (count > state->input->size() - state->position)
    png_error(png, "the file ends early (truncated)");
  std::memcpy(out, state->input->data() + state->position, count);
  state->position += count;
}

void WriteBytes(png_structp png, png_bytep data, size_t count) {
  IoState* state = static_cast<IoState*>(png_get_io_ptr(png));
  // The exception is caught here so that it does not travel through libpng's C frames. png_error
  // is called after the handler has ended, since a longjmp out of a catch block would skip the
  // exception's cleanup.
  bool stored = true;
  try {
    state->output->insert(state->output->end(), data, data + count);
  } catch (const std::bad_alloc&) {
    stored = false;
  }
  if (!stored) png_error(png, "out of memory");
}

// The output is in memory, so there is nothing to flush. With a null pointer libpng would use its
// default, which treats the io pointer as a FILE.
void Flush(png_structp) {}

// Owns libpng's two read structures and frees them on return and on exceptions alike. info is
// created only when png was, so a null info tells the caller that either step failed.
class ReadStructs {
 public:
  explicit ReadStructs(IoState* state) {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, OnError, OnWarning);
    if (png != nullptr) info = png_create_info_struct(png);
  }
  ~ReadStructs() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
  png_structp png = nullptr;
  png_infop info = nullptr;
};

class WriteStructs {
 public:
  explicit WriteStructs(IoState* state) {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, OnError, OnWarning);
    if (png != nullptr) info = png_create_info_struct(png);
  }
  ~WriteStructs() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
  png_structp png = nullptr;
  png_infop info = nullptr;
};

// The decoded samples before they become a picture.
struct Samples {
  std::vector<uint8_t> bytes;
  // Pointers into bytes, one per row: bytes must not be resized once they are set, and a copied
  // Samples would still point into the original.
  std::vector<png_bytep> rows;
  int channels = 0;      // 1 (palette index), 3 (RGB) or 4 (RGBA)
  uint8_t trns[256];     // per palette entry alpha
  int x_per_metre = 0, y_per_metre = 0;
};

std::string ColorTypeName(int type) {
  switch (type) {
    case PNG_COLOR_TYPE_GRAY: return "grey";
    case PNG_COLOR_TYPE_GRAY_ALPHA: return "grey + alpha";
    case PNG_COLOR_TYPE_RGB: return "RGB";
    case PNG_COLOR_TYPE_RGB_ALPHA: return "RGBA";
    case PNG_COLOR_TYPE_PALETTE: return "palette";
    default: return "colour type " + std::to_string(type);
  }
}

// Runs the decoder; false on a libpng error (the message is in the state).
// Throws for pictures the tool refuses.
bool Decode(const std::string& name, ReadStructs& s, DecodedPng* out, Samples* samples) {
  png_structp png = s.png;
  png_infop info = s.info;
  // An error in any libpng call below comes back here with a nonzero value. png and info are set
  // before this line and not changed after it, so they remain valid after the jump.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, type = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
  // Refuses a bad size before the pixel buffer is allocated from it.
  CheckPictureSize(name, width, height);
  out->info.width = width;
  out->info.height = height;
  // These fields describe the file as stored; the conversions requested below do not alter them.
  out->info.bit_depth = depth;
  out->info.color_type = ColorTypeName(type);
  out->info.interlaced = interlace != PNG_INTERLACE_NONE;
  out->info.transparency = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);

  png_uint_32 res_x = 0, res_y = 0;
  int unit = 0;
  // A resolution without a unit gives only a pixel ratio, so it is ignored, as are values too
  // large for an int.
  if (png_get_pHYs(png, info, &res_x, &res_y, &unit) && unit == PNG_RESOLUTION_METER &&
      res_x <= 0x7FFFFFFF && res_y <= 0x7FFFFFFF) {
    samples->x_per_metre = static_cast<int>(res_x);
    samples->y_per_metre = static_cast<int>(res_y);
  }

  // A tRNS chunk may list fewer entries than the palette; those it leaves out stay opaque. With 2
  // alphas for 16 colours, entries 2 to 15 keep 255.
  std::memset(samples->trns, 255, sizeof samples->trns);
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    int count = 0;
    if (!png_get_PLTE(png, info, &entries, &count)) png_error(png, "palette picture without PLTE");
    out->palette.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      out->palette[i] = Rgb{entries[i].red, entries[i].green, entries[i].blue};
    png_bytep alphas = nullptr;
    int alpha_count = 0;
    if (png_get_tRNS(png, info, &alphas, &alpha_count, nullptr) && alphas != nullptr)
      std::memcpy(samples->trns, alphas, static_cast<size_t>(std::min(alpha_count, 256)));
    png_set_packing(png);  // one byte per index at every depth
  } else {
    // Together these leave 8-bit RGB or RGBA whatever the file holds, so Compose needs just one
    // branch for pictures without a palette.
    png_set_expand(png);  // grey below 8 bits to 8, tRNS to an alpha channel
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
  }
  png_set_interlace_handling(png);
  // Must follow the conversions above: the channel count and row size read next describe the
  // converted rows.
  png_read_update_info(png, info);
  samples->channels = png_get_channels(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  samples->bytes.resize(row_bytes * height);
  samples->rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) samples->rows[y] = samples->bytes.data() + y * row_bytes;
  png_read_image(png, samples->rows.data());
  png_read_end(png, nullptr);  // the chunks after the pixels are checked too
  return true;
}

// Blends one channel, rounding to nearest by adding 127 before the division. Value 200 at alpha
// 128 over 255 gives (25600 + 32385 + 127) / 255 = 227.
uint8_t Over(uint32_t value, uint32_t alpha, uint32_t background) {
  return static_cast<uint8_t>((value * alpha + background * (255 - alpha) + 127) / 255);
}

// Builds the picture from the samples.
void Compose(const std::string& name, const Samples& samples, Rgb background, DecodedPng* out) {
  const uint32_t width = out->info.width, height = out->info.height;
  out->picture = TruePicture(width, height);
  // Empty for a picture without a palette, which makes used_entries 0.
  std::vector<bool> used(out->palette.size(), false);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* src = samples.rows[y];
    uint8_t* dst = out->picture.Row(y);
    for (uint32_t x = 0; x < width; ++x, dst += 3) {
      Rgb c;
      uint32_t alpha = 255;
      if (samples.channels == 1) {
        const uint32_t index = src[x];
        // A file can hold indices beyond its palette, for example 9 at 4 bits with 5 entries.
        // Checking here protects the lookups in used, palette and trns below.
        if (index >= out->palette.size())
          throw InputError(name, "a pixel uses colour " + std::to_string(index) + " of a " +
                                     std::to_string(out->palette.size()) + "-entry palette");
        used[index] = true;
        c = out->palette[index];
        alpha = samples.trns[index];
      } else {
        const uint8_t* p = src + static_cast<size_t>(x) * samples.channels;
        c = Rgb{p[0], p[1], p[2]};
        if (samples.channels == 4) alpha = p[3];
      }
      if (alpha != 255) {
        c.red = Over(c.red, alpha, background.red);
        c.green = Over(c.green, alpha, background.green);
        c.blue = Over(c.blue, alpha, background.blue);
      }
      // The picture's rows are stored blue first, the reverse of the decoded samples.
      dst[0] = c.blue;
      dst[1] = c.green;
      dst[2] = c.red;
    }
  }
  out->used_entries = static_cast<uint32_t>(std::count(used.begin(), used.end(), true));
  out->picture.SetResolution(samples.x_per_metre, samples.y_per_metre);
}

// The rows of a palette picture, one index byte per pixel.
bool EncodeIndexed(WriteStructs& s, const IndexedPicture& picture, std::vector<png_color>* plte,
                   std::vector<uint8_t>* row) {
  // plte and row come from IndexedPng because a longjmp out of libpng would skip their destructors
  // if they lived in this frame.
  png_structp png = s.png;
  png_infop info = s.info;
  if (setjmp(png_jmpbuf(png))) return false;
  const size_t entries = picture.palette().size();
  // 5 to 16 entries take 4 bits per pixel, and 17 or more take 8.
  int depth = 8;
  if (entries <= 2) depth = 1;
  else if (entries <= 4) depth = 2;
  else if (entries <= 16) depth = 4;
  png_set_IHDR(png, info, picture.width(), picture.height(), depth, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, plte->data(), static_cast<int>(plte->size()));
  // Resolution is written only when both directions are known.
  if (picture.x_per_metre() > 0 && picture.y_per_metre() > 0)
    png_set_pHYs(png, info, static_cast<png_uint_32>(picture.x_per_metre()),
                 static_cast<png_uint_32>(picture.y_per_metre()), PNG_RESOLUTION_METER);
  png_write_info(png, info);
  // Lets the loop supply one byte per pixel while libpng packs them to the chosen depth: at depth
  // 1, eight bytes become one.
  png_set_packing(png);
  for (uint32_t y = 0; y < picture.height(); ++y) {
    for (uint32_t x = 0; x < picture.width(); ++x) (*row)[x] = static_cast<uint8_t>(picture.Index(x, y));
    png_write_row(png, row->data());
  }
  png_write_end(png, nullptr);
  return true;
}

bool EncodeTrue(WriteStructs& s, const TruePicture& picture) {
  png_structp png = s.png;
  png_infop info = s.info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, picture.width(), picture.height(), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);  // the picture's rows are blue, green, red
  for (uint32_t y = 0; y < picture.height(); ++y)
    png_write_row(png, const_cast<png_bytep>(picture.Row(y)));
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool PngSupported() { return true; }

// The size test comes first because png_sig_cmp reads eight bytes.
bool LooksLikePng(const ByteBuffer& file) {
  return file.size() >= 8 && png_sig_cmp(file.data(), 0, 8) == 0;
}

DecodedPng ReadPng(const ByteBuffer& file, const std::string& name, Rgb background) {
  if (!LooksLikePng(file)) throw InputError(name, "not a PNG file (no PNG signature)");
  // Declared before structs and so destroyed after it: libpng holds a pointer to the state for as
  // long as its structures exist.
  IoState state;
  state.input = &file;
  ReadStructs structs(&state);
  if (structs.info == nullptr) throw ToolError(kExitResources, "libpng could not start (out of memory)");
  png_set_read_fn(structs.png, &state, ReadBytes);
  DecodedPng out;
  Samples samples;
  // Decode returns false only for libpng errors; a refused size leaves it as an exception.
  if (!Decode(name, structs, &out, &samples))
    throw InputError(name, std::string("broken PNG: ") + state.message);
  Compose(name, samples, background, &out);
  return out;
}

// Sets libpng up to write into a byte string and runs `encode` on it.
template <typename Encode>
std::vector<uint8_t> WritePng(Encode encode) {
  // Filled by WriteBytes through the state, and discarded if encoding fails.
  std::vector<uint8_t> bytes;
  IoState state;
  state.output = &bytes;
  WriteStructs structs(&state);
  if (structs.info == nullptr) throw ToolError(kExitResources, "libpng could not start (out of memory)");
  png_set_write_fn(structs.png, &state, WriteBytes, Flush);
  if (!encode(structs))
    throw ToolError(kExitOutput, std::string("cannot encode the PNG: ") + state.message);
  return bytes;
}

std::vector<uint8_t> IndexedPng(const IndexedPicture& picture) {
  std::vector<png_color> plte;
  for (const Rgb& c : picture.palette()) plte.push_back(png_color{c.red, c.green, c.blue});
  // One index byte per pixel, reused for every row.
  std::vector<uint8_t> row(picture.width());
  return WritePng([&](WriteStructs& structs) { return EncodeIndexed(structs, picture, &plte, &row); });
}

std::vector<uint8_t> TruePng(const TruePicture& picture) {
  return WritePng([&](WriteStructs& structs) { return EncodeTrue(structs, picture); });
}

}  // namespace tool
