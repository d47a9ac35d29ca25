/*
 * Encodes small test pictures as complete JPEG, GIF, TIFF, WebP and PPM files and returns their
 * bytes. JPEG, GIF and WebP are encoded in memory by their libraries, PPM is written by hand, and
 * TIFF goes through a temporary file that is read back and removed. The calls share no state, so
 * they can be made in any order. Within each one the order is fixed by the codec: settings first,
 * then metadata, then pixels, and the output is taken once the encoder has finished.
 */
#include "tests/formats/format_fixtures.h"

#include <stdio.h>

#include <gif_lib.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace format_test {

formats::ByteBuffer Buffer(const Bytes& bytes) {
  formats::ByteBuffer buffer(bytes.size());
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(buffer.data(), bytes.data(), bytes.size());
  return buffer;
}

// Builds a 26-byte TIFF structure with a single directory entry, the orientation tag 0x0112, in
// either byte order. mm selects big-endian.
Bytes ExifBlock(int orientation, bool mm) {
  auto u16 = [mm](uint32_t v) { return mm ? Bytes{uint8_t(v >> 8), uint8_t(v)} : Bytes{uint8_t(v), uint8_t(v >> 8)}; };
  auto u32 = [&](uint32_t v) {
    // A 32-bit value is two 16-bit halves, each already in the right byte order, so only their
    // sequence depends on mm: 8 becomes 00 00 00 08 or 08 00 00 00.
    Bytes hi = u16(v >> 16), lo = u16(v & 0xFFFF);
    Bytes out = mm ? hi : lo;
    const Bytes& second = mm ? lo : hi;
    out.insert(out.end(), second.begin(), second.end());
    return out;
  };
  Bytes exif = {uint8_t(mm ? 'M' : 'I'), uint8_t(mm ? 'M' : 'I')};
  // After the byte order mark come 42, the directory offset 8, one entry of type SHORT and count
  // 1, and a zero for no next directory. The value sits in the first two bytes of its four-byte
  // field in both byte orders, so the zero padding follows it.
  for (const Bytes& part : {u16(42), u32(8), u16(1), u16(0x0112), u16(3), u32(1),
                            u16(static_cast<uint32_t>(orientation)), u16(0), u32(0)})
    exif.insert(exif.end(), part.begin(), part.end());
  return exif;
}

Bytes JpegFile(const Picture& picture, const JpegLayout& layout) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  // A null buffer of size 0 makes the library allocate the output with malloc and grow it, which
  // is why it is released with free at the end.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = picture.width();
  cinfo.image_height = picture.height();
  cinfo.input_components = layout.grey ? 1 : layout.cmyk ? 4 : 3;
  cinfo.in_color_space = layout.grey ? JCS_GRAYSCALE : layout.cmyk ? JCS_CMYK : JCS_RGB;
  // The defaults depend on the input colour space and overwrite the other parameters, so the
  // colour space is set before this call and quality, sampling and progression after it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, layout.quality, TRUE);
  // Sampling factors of 1 for all three components keep chroma at full resolution, so neighbouring
  // pixels do not share colour.
  if (!layout.grey && !layout.cmyk)
    for (int c = 0; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  if (layout.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  if (layout.orientation != 0) {
    // The Exif prefix is not part of the TIFF structure: the offset 8 inside the block counts from
    // the byte order mark after it.
    Bytes exif = {'E', 'x', 'i', 'f', 0, 0};
    const Bytes block = ExifBlock(layout.orientation, layout.big_endian_exif);
    exif.insert(exif.end(), block.begin(), block.end());
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
  }
  // Markers have to be written after jpeg_start_compress and before the first scanline.
  if (!layout.icc_profile.empty())
    jpeg_write_icc_profile(&cinfo, layout.icc_profile.data(), static_cast<unsigned>(layout.icc_profile.size()));
  if (!layout.comment.empty())
    jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(layout.comment.data()),
                      static_cast<unsigned>(layout.comment.size()));
  // Four bytes a pixel is the widest layout, CMYK; grey and RGB rows use just the front of the
  // buffer.
  std::vector<uint8_t> row(4 * static_cast<size_t>(picture.width()));
  for (uint32_t y = 0; y < picture.height(); ++y) {
    for (uint32_t x = 0; x < picture.width(); ++x) {
      const dib::Rgb& c = picture.at(x, y);
      if (layout.cmyk) {
        row[4 * x] = c.red;
        row[4 * x + 1] = c.green;
        row[4 * x + 2] = c.blue;
        // The channels are stored as raw ink samples, not converted from RGB. K is the mean of red
        // and blue, so red 100 and blue 51 give 75.
        row[4 * x + 3] = static_cast<uint8_t>((c.red + c.blue) / 2);
      } else if (layout.grey) {
        row[x] = c.red;
      } else {
        row[3 * x] = c.red;
        row[3 * x + 1] = c.green;
        row[3 * x + 2] = c.blue;
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // Finishing flushes the last data and sets buffer and size, so the copy below must come after
  // it. Destroying the compressor does not free the buffer.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

namespace {

// Output callback for giflib: UserData is the vector given to EGifOpen, and returning the full
// count tells the library that the write succeeded.
int PutBytes(GifFileType* gif, const GifByteType* data, int count) {
  Bytes* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + count);
  return count;
}

}  // namespace

Bytes GifFile(uint32_t width, uint32_t height, const std::vector<dib::Rgb>& palette,
              const std::vector<GifFrame>& frames, int loop) {
  Bytes bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, PutBytes, &error);
  std::vector<GifColorType> colors;
  for (const dib::Rgb& c : palette) colors.push_back(GifColorType{c.red, c.green, c.blue});
  // giflib makes a colour map only for a power of two from 2 to 256, so palettes, local ones
  // included, need such a size.
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
  // The version goes into the header that EGifPutScreenDesc writes, so it has to be chosen first.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, static_cast<int>(width), static_cast<int>(height), 8, 0, map);
  // A negative loop leaves the extension out, while 0 is written and means repeating forever. The
  // count is stored low byte first: 300 becomes 1, 44, 1. The block length 11 drops the
  // terminating zero of the name.
  if (loop >= 0) {
    const GifByteType name[] = "NETSCAPE2.0";
    const GifByteType count[3] = {1, static_cast<GifByteType>(loop & 0xFF), static_cast<GifByteType>(loop >> 8)};
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, 11, name);
    EGifPutExtensionBlock(gif, 3, count);
    EGifPutExtensionTrailer(gif);
  }
  for (const GifFrame& f : frames) {
    // The control block applies to the image that follows, so it precedes the image descriptor. A
    // frame with a delay but transparent -1 gets a block without the transparency flag.
    if (f.transparent >= 0 || f.delay != 0 || f.disposal != 0) {
      GraphicsControlBlock control = {};
      control.TransparentColor = f.transparent;
      control.DelayTime = f.delay;
      control.DisposalMode = f.disposal;
      GifByteType block[4];
      EGifGCBToExtension(&control, block);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block);
    }
    std::vector<GifColorType> local;
    for (const dib::Rgb& c : f.local) local.push_back(GifColorType{c.red, c.green, c.blue});
    ColorMapObject* local_map = local.empty() ? nullptr : GifMakeMapObject(static_cast<int>(local.size()), local.data());
    EGifPutImageDesc(gif, static_cast<int>(f.left), static_cast<int>(f.top), static_cast<int>(f.width),
                     static_cast<int>(f.height), f.interlaced, local_map);
    // The library keeps its own copy of the map, so this one can go at once.
    if (local_map != nullptr) GifFreeMapObject(local_map);
    std::vector<uint32_t> order;
    // The flag alone does not reorder anything: EGifPutLine stores lines as they come, so the rows
    // must be passed in interlace order. For height 10 that is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    if (f.interlaced) {
      const uint32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (uint32_t y = start[pass]; y < f.height; y += step[pass]) order.push_back(y);
    } else {
      for (uint32_t y = 0; y < f.height; ++y) order.push_back(y);
    }
    for (uint32_t y : order) {
      // The row is copied because EGifPutLine takes a pointer to mutable pixels. The indices are
      // row by row and must hold width * height values.
      std::vector<GifPixelType> line(f.indices.begin() + static_cast<long>(y * f.width),
                                     f.indices.begin() + static_cast<long>((y + 1) * f.width));
      EGifPutLine(gif, line.data(), static_cast<int>(f.width));
    }
  }
  // Closing writes the trailer through PutBytes, so bytes is complete only after this and must
  // outlive the handle.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return bytes;
}

namespace {

Bytes ReadAndRemove(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration. A file that
  // cannot be opened yields empty bytes.
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  return bytes;
}

// Returns the first match, and 0 for a colour that is not in the palette, so such a pixel is drawn
// with entry 0.
size_t IndexOf(const std::vector<dib::Rgb>& palette, const dib::Rgb& c) {
  for (size_t i = 0; i < palette.size(); ++i)
    if (palette[i] == c) return i;
  return 0;
}

}  // namespace

Bytes TiffFile(const Picture& picture, TiffKind kind, const std::vector<dib::Rgb>& palette,
               const std::vector<uint8_t>& alpha, int pages, int orientation) {
  // mkstemp replaces the X characters in place, so the path has to be a writable array. The
  // descriptor is closed because TIFFOpen opens the file again by name.
  char path[] = "/tmp/duviza-tiff-XXXXXX";
  const int fd = mkstemp(path);
  close(fd);
  TIFF* tiff = TIFFOpen(path, "w");
  const uint32_t w = picture.width(), h = picture.height();
  // Each page repeats the whole picture. TIFFWriteDirectory ends a page and starts an empty
  // directory, so the tags are set anew every time.
  for (int page = 0; page < pages; ++page) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h);
    if (orientation != 0) TIFFSetField(tiff, TIFFTAG_ORIENTATION, static_cast<uint16_t>(orientation));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    uint16_t samples = 3, bits = 8, photometric = PHOTOMETRIC_RGB;
    if (kind == TiffKind::kRgba) samples = 4;
    if (kind == TiffKind::kGrey16) samples = 1, bits = 16, photometric = PHOTOMETRIC_MINISBLACK;
    if (kind == TiffKind::kPalette4) samples = 1, bits = 4, photometric = PHOTOMETRIC_PALETTE;
    if (kind == TiffKind::kMinIsWhite1) samples = 1, bits = 1, photometric = PHOTOMETRIC_MINISWHITE;
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    if (kind == TiffKind::kRgba) {
      uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
      TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    // A 4-bit colour map always has 16 entries per channel, and those beyond the palette stay
    // black. Multiplying by 257 stretches 8 bits to 16: 255 becomes 65535 and 128 becomes 32896.
    std::vector<uint16_t> map_r(16), map_g(16), map_b(16);
    if (kind == TiffKind::kPalette4) {
      for (size_t i = 0; i < palette.size() && i < 16; ++i) {
        map_r[i] = static_cast<uint16_t>(palette[i].red * 257);
        map_g[i] = static_cast<uint16_t>(palette[i].green * 257);
        map_b[i] = static_cast<uint16_t>(palette[i].blue * 257);
      }
      TIFFSetField(tiff, TIFFTAG_COLORMAP, map_r.data(), map_g.data(), map_b.data());
    }
    if (pages > 1) TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    // Rounded up to whole bytes: 5 pixels of 4 bits are 20 bits, so 3 bytes.
    const size_t row_bytes = (static_cast<size_t>(w) * samples * bits + 7) / 8;
    auto fill_row = [&](uint32_t y, uint8_t* row) {
      // The 4-bit and 1-bit kinds OR their pixels into the row, which would mix with the previous
      // row if it were not cleared.
      std::fill(row, row + row_bytes, 0);
      for (uint32_t x = 0; x < w; ++x) {
        const dib::Rgb& c = picture.at(x, y);
        switch (kind) {
          case TiffKind::kRgb:
          case TiffKind::kTiledRgb:
            row[3 * x] = c.red, row[3 * x + 1] = c.green, row[3 * x + 2] = c.blue;
            break;
          case TiffKind::kRgba:
            row[4 * x] = c.red, row[4 * x + 1] = c.green, row[4 * x + 2] = c.blue;
            row[4 * x + 3] = alpha[static_cast<size_t>(y) * w + x];
            break;
          case TiffKind::kGrey16: {
            const uint16_t v = static_cast<uint16_t>(c.red * 257);
            // libtiff takes 16-bit samples in the machine's own byte order, so the value is copied
            // as it is.
            std::memcpy(row + 2 * x, &v, 2);
            break;
          }
          case TiffKind::kPalette4:
            row[x / 2] |= static_cast<uint8_t>(IndexOf(palette, c) << (x % 2 ? 0 : 4));
            break;
          case TiffKind::kMinIsWhite1:
            if (c.red < 128) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));  // black is 1
            break;
        }
      }
    };
    std::vector<uint8_t> row(row_bytes);
    if (kind == TiffKind::kTiledRgb) {
      // TIFF tile sides must be multiples of 16.
      const uint32_t tile = 16;
      TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
      TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
      std::vector<uint8_t> data(static_cast<size_t>(tile) * tile * 3);
      for (uint32_t ty = 0; ty < h; ty += tile)
        for (uint32_t tx = 0; tx < w; tx += tile) {
          // Tiles at the right and bottom edges are written whole, so the part outside the picture
          // is zero. At width 20 the second tile has 4 columns of pixels and 12 of padding.
          std::fill(data.begin(), data.end(), 0);
          for (uint32_t y = ty; y < std::min(h, ty + tile); ++y)
            for (uint32_t x = tx; x < std::min(w, tx + tile); ++x) {
              const dib::Rgb& c = picture.at(x, y);
              uint8_t* p = data.data() + 3 * (static_cast<size_t>(y - ty) * tile + (x - tx));
              p[0] = c.red, p[1] = c.green, p[2] = c.blue;
            }
          TIFFWriteTile(tiff, data.data(), tx, ty, 0, 0);
        }
    } else {
      // Three rows a strip split taller pictures into several strips: 7 rows make strips of 3, 3
      // and 1.
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 3);
      for (uint32_t y = 0; y < h; ++y) {
        fill_row(y, row.data());
        TIFFWriteScanline(tiff, row.data(), y, 0);
      }
    }
    TIFFWriteDirectory(tiff);
  }
  // Closing flushes the file, so it must happen before the file is read back.
  TIFFClose(tiff);
  return ReadAndRemove(path);
}

Bytes WebpLossless(const Picture& picture, const std::vector<uint8_t>& alpha) {
  const uint32_t w = picture.width(), h = picture.height();
  // An empty alpha selects RGB; otherwise it needs one value per pixel, row by row.
  const int channels = alpha.empty() ? 3 : 4;
  std::vector<uint8_t> samples(static_cast<size_t>(w) * h * channels);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = samples.data() + (static_cast<size_t>(y) * w + x) * channels;
      const dib::Rgb& c = picture.at(x, y);
      p[0] = c.red, p[1] = c.green, p[2] = c.blue;
      if (channels == 4) p[3] = alpha[static_cast<size_t>(y) * w + x];
    }
  uint8_t* out = nullptr;
  // With the library's default settings the colour of fully transparent pixels may change even in
  // lossless mode; other pixels keep theirs.
  const size_t size =
      channels == 4 ? WebPEncodeLosslessRGBA(samples.data(), static_cast<int>(w), static_cast<int>(h),
                                             static_cast<int>(w) * 4, &out)
                    : WebPEncodeLosslessRGB(samples.data(), static_cast<int>(w), static_cast<int>(h),
                                            static_cast<int>(w) * 3, &out);
  Bytes bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

Bytes PpmFile(const Picture& picture, bool binary, int maxval) {
  std::string text = std::string(binary ? "P6" : "P3") + "\n# made by the tests\n" +
                     std::to_string(picture.width()) + " " + std::to_string(picture.height()) + "\n" +
                     std::to_string(maxval) + "\n";
  Bytes bytes(text.begin(), text.end());
  for (uint32_t y = 0; y < picture.height(); ++y)
    for (uint32_t x = 0; x < picture.width(); ++x) {
      const dib::Rgb& c = picture.at(x, y);
      for (uint8_t v : {c.red, c.green, c.blue}) {
        // Scales 0..255 to 0..maxval, rounded to nearest: 128 at maxval 15 gives (1920 + 127) /
        // 255 = 8.
        const int s = (v * maxval + 127) / 255;
        if (!binary) {
          const std::string n = std::to_string(s) + " ";
          bytes.insert(bytes.end(), n.begin(), n.end());
        } else if (maxval > 255) {
          // Above 255 a binary sample takes two bytes, high byte first: 128 at maxval 1023 scales
          // to 514, written as 02 02.
          bytes.push_back(static_cast<uint8_t>(s >> 8));
          bytes.push_back(static_cast<uint8_t>(s));
        } else {
          bytes.push_back(static_cast<uint8_t>(s));
        }
      }
    }
  return bytes;
}

}  // namespace format_test
