// TIFF reading through libtiff, from memory.
//
// libtiff reports errors through handlers that return; each handle gets its
// own (TIFFOpenOptions), which keeps the first message for the tool's
// error, so nothing is printed and nothing global is changed.

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "formats/errors.h"
#include "formats/interrupt.h"
#include "formats/pixel_convert.h"
#include "formats/row_store.h"
#include "formats/metadata_budget.h"
#include "formats/tiff_io.h"

namespace formats {

namespace {

// Turns one page of an in-memory TIFF into rows of blue, green and red, with an optional alpha
// plane, metadata and notes. ReadTiff opens the handle, selects the page and gathers its fields
// into a Page, which decides between two decoders: ReadScanlines unpacks plain stripped samples
// itself, and ReadRgba lets libtiff convert the rest band by band. Both fill the same
// DecodedPicture, and the metadata is added afterwards from the same directory. libtiff's
// callbacks share one Source, which holds the read position and the first error message, so the
// file buffer and the name must outlive the handle.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t{256} << 20;
// Bounds the raster ReadRgba allocates for one band, at 4 bytes a pixel: a band of 8192 rows of
// 8192 pixels is exactly 256 MiB and still passes.
constexpr uint64_t kMaxBandBytes = uint64_t{256} << 20;

struct Source {
  const ByteBuffer* file = nullptr;
  uint64_t position = 0;
  char message[512] = "";
};

tmsize_t ReadProc(thandle_t handle, void* out, tmsize_t size) {
  Source* s = static_cast<Source*>(handle);
  // Both tests come before the unsigned arithmetic below: a negative size would turn huge when
  // cast, and a position past the end would wrap the subtraction. With 100 bytes in the file and
  // the position at 90, a request for 20 gives 10.
  if (size <= 0 || s->position >= s->file->size()) return 0;
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), s->file->size() - s->position);
  std::memcpy(out, s->file->data() + s->position, static_cast<size_t>(n));
  s->position += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  Source* s = static_cast<Source*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = s->position;
  else if (whence == SEEK_END) base = s->file->size();
  // The offset is unsigned, so a backward seek relies on wrapping: 10 before the end of a 100-byte
  // file arrives as 2^64 - 10 and gives 90. A position past the end is accepted here, and ReadProc
  // then returns 0.
  s->position = base + offset;
  return s->position;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<Source*>(handle)->file->size(); }
// Gives libtiff the buffer itself as its mapping, so it can read without copying through ReadProc.
// The const_cast only fits the callback's signature; the handle is opened for reading, and the
// buffer stays its owner's, so UnmapProc has nothing to release.
int MapProc(thandle_t handle, void** base, toff_t* size) {
  Source* s = static_cast<Source*>(handle);
  *base = const_cast<uint8_t*>(s->file->data());
  *size = s->file->size();
  return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char* module, const char* format, va_list args) {
  Source* s = static_cast<Source*>(user);
  // Later errors are often consequences of the first, so only an empty message is filled. Both
  // buffers are bounded, and a long text is cut short but still terminated.
  if (s->message[0] == '\0') {
    char text[400];
    std::vsnprintf(text, sizeof text, format, args);
    std::snprintf(s->message, sizeof s->message, "%s%s%s", module != nullptr ? module : "",
                  module != nullptr ? ": " : "", text);
  }
  // Nonzero tells libtiff the message is dealt with, so its global handler is not called as well.
  return 1;
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Owns the open TIFF and the Source its callbacks point into. libtiff keeps the address of
// source_, so the object must stay where it was built, which is why it cannot be copied.
class TiffHandle {
 public:
  TiffHandle(const ByteBuffer& file, const std::string& name) : name_(name) {
    source_.file = &file;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) throw ToolError(kExitResources, "libtiff could not start (out of memory)");
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);
    // Set before the open, so that a complaint about the header already reaches source_ and Fail
    // can quote it.
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &source_);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &source_);
    tiff_ = TIFFClientOpenExt(name.c_str(), "r", &source_, ReadProc, WriteProc, SeekProc, CloseProc,
                              SizeProc, MapProc, UnmapProc, options);
    // The options are needed only during the open, so they are freed before the result is tested
    // and the failing path does not leak them.
    TIFFOpenOptionsFree(options);
    if (tiff_ == nullptr) throw Fail("cannot open");
  }
  ~TiffHandle() {
    if (tiff_ != nullptr) TIFFClose(tiff_);
  }
  TiffHandle(const TiffHandle&) = delete;
  TiffHandle& operator=(const TiffHandle&) = delete;
  TIFF* get() { return tiff_; }
  // Builds the error without throwing it; callers write throw. libtiff's own first message wins,
  // and `what` is used only when libtiff said nothing.
  ToolError Fail(const std::string& what) const {
    return InputError(name_, "broken TIFF: " + (source_.message[0] != '\0' ? std::string(source_.message) : what));
  }

 private:
  // A reference, not a copy: the caller's string must live as long as the handle.
  const std::string& name_;
  Source source_;
  TIFF* tiff_ = nullptr;
};

// The fields of the page that the scanline path needs.
struct Page {
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
  uint16_t compression = COMPRESSION_NONE;
  // `associated` is set only together with `alpha`, and means the colours are already multiplied
  // by it.
  bool alpha = false, associated = false;
};

// Sample i of a row of `bits`-bit samples, widened to 8 bits.
uint32_t Sample8(const uint8_t* row, uint64_t i, uint16_t bits) {
  switch (bits) {
    case 8: return row[i];
    case 16: {
      uint16_t v;
      std::memcpy(&v, row + 2 * i, 2);  // libtiff has put it in the machine's order
      return ScaleTo8(v, 65535);
    }
    default: {
      const uint64_t bit = i * bits;
      // Samples are packed from the high bit down. For 2-bit samples, i = 5 starts at bit 10: byte
      // 1, shifted right by 8 - 2 - 2 = 4, masked with 3. This reads one byte only, so `bits` must
      // divide 8; ScanlineReadable admits just 1, 2 and 4 here.
      const uint32_t v = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      return ScaleTo8(v, (1u << bits) - 1);
    }
  }
}

// Index i of a palette row.
uint32_t Index(const uint8_t* row, uint64_t i, uint16_t bits) {
  if (bits == 8) return row[i];
  const uint64_t bit = i * bits;
  return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

// Admits only layouts whose samples Sample8 and Index can unpack from a single interleaved row.
// Anything else, such as 12-bit grey or a palette with an extra sample, goes to ReadRgba.
bool ScanlineReadable(const Page& p) {
  if (p.planar != PLANARCONFIG_CONTIG) return false;
  switch (p.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      return (p.bits == 1 || p.bits == 2 || p.bits == 4 || p.bits == 8 || p.bits == 16) &&
             p.samples >= 1 && p.samples <= 2;
    case PHOTOMETRIC_RGB:
      return (p.bits == 8 || p.bits == 16) && p.samples >= 3;
    case PHOTOMETRIC_PALETTE:
      return (p.bits == 1 || p.bits == 2 || p.bits == 4 || p.bits == 8) && p.samples == 1;
    default:
      return false;
  }
}

void ReadScanlines(TiffHandle& handle, const Page& p, const std::string& name, const ReadOptions& options,
                   DecodedPicture* out) {
  TIFF* tiff = handle.get();
  std::vector<Rgb> colors;
  if (p.photometric == PHOTOMETRIC_PALETTE) {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue))
      throw InputError(name, "a palette picture without a colour map");
    const size_t entries = size_t{1} << p.bits;
    // Some writers store 8-bit values in the 16-bit map; libtiff's own
    // reader takes a map with no value above 255 to be such a one.
    bool eight = true;
    // The whole map is tested before any entry is converted, because a single value above 255 in
    // any channel means that all entries are 16-bit.
    for (size_t i = 0; i < entries; ++i) eight = eight && red[i] < 256 && green[i] < 256 && blue[i] < 256;
    for (size_t i = 0; i < entries; ++i) {
      auto to8 = [&](uint16_t v) { return eight ? static_cast<uint8_t>(v) : ScaleTo8(v, 65535); };
      colors.push_back(Rgb{to8(red[i]), to8(green[i]), to8(blue[i])});
    }
    out->palette = colors;
  }
  // For grey and RGB pages the colours are empty and the lookup is never asked for an index.
  PaletteLookup lookup(colors);
  const tmsize_t line_bytes = TIFFScanlineSize(tiff);
  if (line_bytes <= 0) throw handle.Fail("no scanline size");
  // libtiff sizes a row from fields of its own (subsampling among them),
  // and a hostile file can make that less than the samples this loop reads
  // for width × samples × bits; such a page is refused, never read past.
  const uint64_t needed = (uint64_t{p.width} * p.samples * p.bits + 7) / 8;
  if (static_cast<uint64_t>(line_bytes) < needed)
    throw InputError(name, "its rows are shorter (" + std::to_string(line_bytes) + " bytes) than its width, " +
                               "samples and bits need (" + std::to_string(needed) + ")");
  std::vector<uint8_t> line(static_cast<size_t>(line_bytes));
  std::vector<uint8_t> bgra(4 * static_cast<size_t>(p.width));
  PictureRows rows(p.width, p.height, PictureRows::Order::kTopFirst);
  // Alpha is kept only when the caller asks and the page has it; the rows are still blended with
  // the background either way.
  AlphaPlane alpha(p.width, options.keep_alpha && p.alpha);
  for (uint32_t y = 0; y < p.height; ++y) {
    if (y % kRowsPerReport == 0) ReportRows(options.progress, y, p.height);
    // Rows are asked for from the top down, the order in which compressed strips decode without
    // starting over. The last argument is the plane, 0 because samples are interleaved.
    if (TIFFReadScanline(tiff, line.data(), y, 0) < 0) throw handle.Fail("cannot read row " + std::to_string(y));
    uint8_t* dst = bgra.data();
    for (uint32_t x = 0; x < p.width; ++x, dst += 4) {
      uint32_t r, g, bl, a = 255;
      // Steps over all samples of a pixel, including unused ones: with 5 samples, pixel 2 starts
      // at sample 10, its alpha is sample 13, and sample 14 is ignored.
      const uint64_t first = uint64_t{x} * p.samples;
      if (p.photometric == PHOTOMETRIC_PALETTE) {
        // Every index of `bits` bits lies in the map's 2^bits entries.
        lookup.PutOrThrow(Index(line.data(), x, p.bits), dst, name);
        dst[3] = 255;
        continue;
      } else if (p.photometric == PHOTOMETRIC_RGB) {
        r = Sample8(line.data(), first, p.bits);
        g = Sample8(line.data(), first + 1, p.bits);
        bl = Sample8(line.data(), first + 2, p.bits);
        if (p.alpha) a = Sample8(line.data(), first + 3, p.bits);
      } else {
        r = g = bl = Sample8(line.data(), first, p.bits);
        // Inverted after widening, so that stored 0 becomes 255 at every depth. Alpha is read
        // separately and is not inverted.
        if (p.photometric == PHOTOMETRIC_MINISWHITE) r = g = bl = 255 - r;
        if (p.alpha) a = Sample8(line.data(), first + 1, p.bits);
      }
      dst[0] = static_cast<uint8_t>(bl);
      dst[1] = static_cast<uint8_t>(g);
      dst[2] = static_cast<uint8_t>(r);
      dst[3] = static_cast<uint8_t>(a);
    }
    // Associated alpha: the colour already carries its alpha.
    if (p.associated)
      TakePremultipliedBgraRow(bgra.data(), p.width, options.background, rows.Row(y), alpha.Row(y));
    else
      TakeBgraRow(bgra.data(), p.width, options.background, rows.Row(y), alpha.Row(y));
  }
  out->picture = rows.Finish();
  out->picture.SetAlphaPlane(alpha.Finish(p.height));
  out->used_entries = lookup.UsedEntries();
}

// Everything else, through libtiff's RGBA reader, one band of strips or
// tiles at a time.
void ReadRgba(TiffHandle& handle, const Page& p, const std::string& name, const ReadOptions& options,
              DecodedPicture* out) {
  TIFF* tiff = handle.get();
  char why[1024] = "";
  if (!TIFFRGBAImageOK(tiff, why)) throw InputError(name, std::string("a TIFF duviza cannot read: ") + why);
  uint32_t band = 0;
  if (TIFFIsTiled(tiff)) TIFFGetField(tiff, TIFFTAG_TILELENGTH, &band);
  else TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &band);
  // A single-strip file may give a huge rows-per-strip value, so the band is cut to the picture's
  // height. The lower bound of 1 keeps a stored 0 from leaving the loop below without progress.
  band = std::max<uint32_t>(1, std::min(band, p.height));
  if (uint64_t{band} * p.width * 4 > kMaxBandBytes)
    throw InputError(name, "strips or tiles of " + std::to_string(band) + " rows of " +
                               std::to_string(p.width) + " pixels, more than duviza decodes at once");
  TIFFRGBAImage image;
  // The argument 1 makes libtiff stop at a decoding error instead of carrying on with a partly
  // filled raster.
  if (!TIFFRGBAImageBegin(&image, tiff, 1, why)) throw InputError(name, std::string("broken TIFF: ") + why);
  // The rows as stored: the orientation is the caller's to apply (all
  // eight of them; libtiff would flip some and leave the turns).
  uint16_t stored_orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &stored_orientation);
  image.req_orientation = stored_orientation;
  std::vector<uint32_t> raster;
  std::vector<uint8_t> bgra(4 * static_cast<size_t>(p.width));
  PictureRows rows(p.width, p.height, PictureRows::Order::kTopFirst);
  AlphaPlane alpha(p.width, options.keep_alpha && p.alpha);
  bool ok = true;
  bool stopped = false;
  for (uint32_t y = 0; ok && y < p.height; y += band) {
    // Stopping is a flag here rather than an exception, so that TIFFRGBAImageEnd runs before
    // ThrowCancelled; a decoding failure leaves the loop through `ok` for the same reason.
    stopped = StopAtRow(options.progress, y, p.height);
    if (stopped) break;
    // The last band may be shorter: 100 rows in bands of 32 are read as 32, 32, 32 and 4.
    const uint32_t count = std::min(band, p.height - y);
    // Cleared for each band, so that no pixels of the previous one can remain.
    raster.assign(static_cast<size_t>(count) * p.width, 0);
    image.row_offset = static_cast<int>(y);
    image.col_offset = 0;
    ok = TIFFRGBAImageGet(&image, raster.data(), p.width, count) != 0;
    for (uint32_t k = 0; ok && k < count; ++k) {
      uint8_t* dst = rows.Row(y + k);
      const uint32_t* src = raster.data() + static_cast<size_t>(k) * p.width;
      uint8_t* pixel = bgra.data();
      for (uint32_t x = 0; x < p.width; ++x, pixel += 4) {
        const uint32_t v = src[x];
        pixel[0] = static_cast<uint8_t>(TIFFGetB(v));
        pixel[1] = static_cast<uint8_t>(TIFFGetG(v));
        pixel[2] = static_cast<uint8_t>(TIFFGetR(v));
        pixel[3] = static_cast<uint8_t>(TIFFGetA(v));
      }
      // The RGBA reader gives premultiplied colours.
      TakePremultipliedBgraRow(bgra.data(), p.width, options.background, dst, alpha.Row(y + k));
    }
  }
  TIFFRGBAImageEnd(&image);
  if (stopped) ThrowCancelled();
  if (!ok) throw handle.Fail("cannot decode the picture");
  out->picture = rows.Finish();
  out->picture.SetAlphaPlane(alpha.Finish(p.height));
}

}  // namespace

bool TiffSupported() { return true; }

DecodedPicture ReadTiff(const ByteBuffer& file, const std::string& name, const ReadOptions& options) {
  if (!LooksLikeTiff(file)) throw InputError(name, "not a TIFF file (no TIFF header)");
  TiffHandle handle(file, name);
  TIFF* tiff = handle.get();
  // Counting walks the directories but leaves the first one current, so page 0 needs no
  // TIFFSetDirectory below.
  const tdir_t pages = TIFFNumberOfDirectories(tiff);
  if (options.page >= pages)
    throw InputError(name, "there is no page " + std::to_string(options.page) + " (--frame): the TIFF holds " +
                               std::to_string(pages) + (pages == 1 ? " page" : " pages") + ", counted from 0");
  if (options.page > 0 && TIFFSetDirectory(tiff, static_cast<tdir_t>(options.page)) != 1)
    throw handle.Fail("page " + std::to_string(options.page) + " cannot be read");
  Page p;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &p.width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &p.height))
    throw handle.Fail("no picture size");
  // Must come before either reader, since both size their buffers from these numbers.
  CheckDeclaredSize(name, p.width, p.height, options);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &p.bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &p.planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &p.compression);
  // Without the tag the sample count decides: three or more are taken as RGB, fewer as grey with 0
  // as black.
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &p.photometric))
    p.photometric = p.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  uint16_t extra_count = 0;
  uint16_t* extra = nullptr;
  // The alpha sample follows the colour samples; a file may declare one
  // that its samples per pixel leave no room for, and then it is ignored.
  const uint16_t colour_samples = p.photometric == PHOTOMETRIC_RGB ? 3 : 1;
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) && extra_count > 0 &&
      p.samples > colour_samples &&
      (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA)) {
    p.alpha = true;
    p.associated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  DecodedPicture out;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  // Values outside 1 to 8 are dropped and out.orientation keeps its default. The pixels are not
  // turned here.
  if (TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 && orientation <= 8)
    out.orientation = orientation;
  if (!TIFFIsTiled(tiff) && ScanlineReadable(p) && p.compression != COMPRESSION_OJPEG)
    ReadScanlines(handle, p, name, options, &out);
  else
    ReadRgba(handle, p, name, options, &out);
  // The profile and the XMP packet, as libtiff read them (within the file).
  // EXIF in a TIFF is a directory of tags, not a block: it is not kept, and
  // a note says so.
  MetadataBudget budget(&out.notes);
  toff_t exif_directory = 0;
  if (TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exif_directory))
    out.notes.push_back("its EXIF directory is not kept (a TIFF's EXIF is a directory of tags, not a block)");
  uint32_t bytes = 0;
  void* data = nullptr;
  // The data belongs to libtiff, so it is copied out while the handle is open. The budget is asked
  // last, so that an absent or empty profile takes nothing from it.
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &bytes, &data) && data != nullptr && bytes > 0 &&
      budget.Take(bytes, "the colour profile")) {
    const uint8_t* profile = static_cast<const uint8_t*>(data);
    out.metadata.icc_profile.assign(profile, profile + bytes);
  }
  if (TIFFGetField(tiff, TIFFTAG_XMLPACKET, &bytes, &data) && data != nullptr && bytes > 0 &&
      budget.Take(bytes, "the XMP packet"))
    out.metadata.xmp.assign(static_cast<const char*>(data), bytes);
  float x_resolution = 0, y_resolution = 0;
  uint16_t unit = RESUNIT_INCH;
  if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x_resolution) &&
      TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y_resolution)) {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Pixels per metre: 300 per inch becomes about 11811.02, stored as 11811. A file without an
    // absolute unit gives 0, which the test below turns away, leaving the resolution unset.
    const double per_metre = unit == RESUNIT_CENTIMETER ? 100.0 : unit == RESUNIT_INCH ? 10000.0 / 254.0 : 0.0;
    const double xr = x_resolution * per_metre, yr = y_resolution * per_metre;
    // The upper bound keeps the casts within int32_t, and a NaN fails the comparisons too. This
    // must follow the readers, because they replace out.picture as a whole.
    if (xr > 0 && yr > 0 && xr < 1e9 && yr < 1e9)
      out.picture.SetResolution(static_cast<int32_t>(xr + 0.5), static_cast<int32_t>(yr + 0.5));
  }
  out.format = std::string("TIFF, ") + (TIFFIsTiled(tiff) ? "tiled, " : "") + "photometric " +
               std::to_string(p.photometric) + ", compression " + std::to_string(p.compression);
  // Describes the stored form, not the decoded one: three 16-bit samples are reported as 48 bits
  // per pixel although the rows hold 8 bits a sample.
  out.depth = std::to_string(p.bits * p.samples) + " bits per pixel (" + std::to_string(p.bits) +
              " bits per sample)";
  if (pages > 1)
    out.notes.push_back(options.page == 0 ? "the first of " + std::to_string(pages) + " pages was read"
                                          : "page " + std::to_string(options.page) + " of " + std::to_string(pages) +
                                                " (counted from 0) was read");
  return out;
}

}  // namespace formats
