// JPEG reading through libjpeg-turbo.
//
// libjpeg reports errors through error_exit, which must not return; it
// longjmps back to the one function that set the jump, which holds no
// object with a destructor: the decoder's state and the rows belong to the
// caller.  Warnings come through emit_message; the two that mean "the data
// ended before the picture did" end the decoding the same way, because
// libjpeg would otherwise make up the missing rows, and a 200-byte file could
// then stand for a 16384 x 16384 picture of grey.

#include <stdio.h>

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "formats/errors.h"
#include "formats/interrupt.h"
#include "formats/jpeg_io.h"
#include "formats/metadata_budget.h"
#include "formats/row_store.h"
#include "formats/srgb_conversion.h"

namespace formats {

namespace {

constexpr long kMinCoefficientBytes = 64l << 20;
constexpr long kCoefficientBytesPerFileByte = 512;
constexpr int kMaxScans = 1000;

struct ErrorState {
  jpeg_error_mgr manager;  // first, so that the manager's address is the state's
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "";
  bool cancelled = false;
  const RowProgress* progress = nullptr;
};

ErrorState* StateOf(j_common_ptr cinfo) { return reinterpret_cast<ErrorState*>(cinfo->err); }

void OnErrorExit(j_common_ptr cinfo) {
  ErrorState* state = StateOf(cinfo);
  if (cinfo->err->msg_code == JERR_NO_BACKING_STORE)
    std::snprintf(state->message, sizeof state->message,
                  "a progressive picture that needs more memory than a file of this size can "
                  "justify (a decompression bomb?)");
  else
    (*cinfo->err->format_message)(cinfo, state->message);
  std::longjmp(state->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) {
    ErrorState* state = StateOf(cinfo);
    (*cinfo->err->format_message)(cinfo, state->message);
    std::strncat(state->message, " (the file is truncated or corrupt)",
                 sizeof state->message - std::strlen(state->message) - 1);
    std::longjmp(state->jump, 1);
  }
  // Other warnings (extraneous bytes before a marker, and the like) are
  // common in files from cameras and are passed over, as viewers do.
}

// libjpeg's passes: for a progressive picture, the scans it takes in during
// jpeg_start_decompress, then the pass that hands out the rows; for a
// baseline one, that pass alone.  The share of them done is what the hook is
// told, in rows of every pass (the picture's height a pass), as the other
// readers tell theirs.
void OnProgress(j_common_ptr cinfo) {
  ErrorState* state = StateOf(cinfo);
  const jpeg_progress_mgr* p = cinfo->progress;
  const j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
  const uint64_t rows = d->image_height > 0 ? d->image_height : 1;
  const uint64_t limit = p->pass_limit > 0 ? static_cast<uint64_t>(p->pass_limit) : 1;
  const uint64_t counter = std::min<uint64_t>(static_cast<uint64_t>(std::max(0L, p->pass_counter)), limit);
  const uint64_t passes = static_cast<uint64_t>(std::max(1, p->total_passes));
  const uint64_t done = static_cast<uint64_t>(std::max(0, p->completed_passes)) * rows + counter * rows / limit;
  if (StopAtRow(*state->progress, std::min(done, passes * rows), passes * rows)) {
    state->cancelled = true;
    std::longjmp(state->jump, 1);
  }
  if (d->input_scan_number > kMaxScans) {
    std::snprintf(state->message, sizeof state->message,
                  "more than %d scans (a decompression bomb?)", kMaxScans);
    std::longjmp(state->jump, 1);
  }
}

const char* ColorSpaceName(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE: return "grey";
    case JCS_YCbCr: return "YCbCr";
    case JCS_RGB: return "RGB";
    case JCS_CMYK: return "CMYK";
    case JCS_YCCK: return "YCCK";
    default: return "unknown colour space";
  }
}

struct Decoding {
  jpeg_decompress_struct cinfo;
  ErrorState error;
  jpeg_progress_mgr progress;
  bool created = false;
  const ByteBuffer* file = nullptr;
  const std::string* name = nullptr;
  const ReadOptions* options = nullptr;
  PictureRows rows{0, 0, PictureRows::Order::kTopFirst};
  std::vector<uint8_t> cmyk;  // one row of CMYK samples
  DecodedPicture* out = nullptr;
  JOCTET* icc = nullptr;      // the profile, from its APP2 pieces (malloc'd by libjpeg)
  unsigned int icc_bytes = 0;
  CmykTransform* through_profile = nullptr;  // CMYK to sRGB by the file's own profile
  MetadataBudget* budget = nullptr;
  ~Decoding() {
    if (created) jpeg_destroy_decompress(&cinfo);
    std::free(icc);
    CloseCmykTransform(through_profile);
  }
};

void TakeMarkers(Decoding* d, MetadataBudget* budget);

// The decoder; false when libjpeg stopped it (the reason in the state).
// Throws only between libjpeg calls.
bool Decode(Decoding* d) {
  j_decompress_ptr cinfo = &d->cinfo;
  if (setjmp(d->error.jump)) return false;
  jpeg_create_decompress(cinfo);
  d->created = true;
  cinfo->progress = &d->progress;
  jpeg_mem_src(cinfo, d->file->data(), static_cast<unsigned long>(d->file->size()));
  // EXIF and XMP (APP1), the profile's pieces (APP2) and comments are kept
  // for the writer; their size is bounded by the file's.
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_save_markers(cinfo, JPEG_COM, 0xFFFF);
  jpeg_read_header(cinfo, TRUE);
  if (!jpeg_read_icc_profile(cinfo, &d->icc, &d->icc_bytes)) d->icc_bytes = 0;
  TakeMarkers(d, d->budget);
  CheckDeclaredSize(*d->name, cinfo->image_width, cinfo->image_height, *d->options);
  cinfo->mem->max_memory_to_use =
      std::max<long>(kMinCoefficientBytes,
                     static_cast<long>(std::min<uint64_t>(d->file->size(), 1u << 30)) *
                         kCoefficientBytesPerFileByte);
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  // No local with a destructor here: a longjmp would skip it.
  d->out->format = std::string("JPEG, ") + (cinfo->progressive_mode ? "progressive" : "baseline") +
                   ", " + ColorSpaceName(cinfo->jpeg_color_space);
  if (cinfo->num_components == 3)
    d->out->format += " " + std::to_string(cinfo->comp_info[0].h_samp_factor) + "x" +
                      std::to_string(cinfo->comp_info[0].v_samp_factor) + ",1x1,1x1";
  d->out->depth = std::to_string(8 * cinfo->num_components) + " bits per pixel";
  jpeg_start_decompress(cinfo);
  const uint32_t width = cinfo->output_width, height = cinfo->output_height;
  CheckDeclaredSize(*d->name, width, height, *d->options);
  d->rows = PictureRows(width, height, PictureRows::Order::kTopFirst);
  if (cmyk) d->cmyk.resize(4 * static_cast<size_t>(width));
  // Adobe's CMYK JPEGs store the inks inverted; others as they are.
  const bool inverted = cinfo->saw_Adobe_marker;
  // A CMYK picture with a profile is turned into colours by it: inks
  // printed are not the formula's complement of light, and the formula
  // below is for a picture that says nothing.
  if (cmyk && d->icc_bytes > 0) {
    d->through_profile = OpenCmykTransform(d->icc, d->icc_bytes, inverted);
  }
  while (cinfo->output_scanline < height) {
    // The progress monitor, called for every row, looks at Ctrl-C.
    const uint32_t y = cinfo->output_scanline;
    if (!cmyk) {
      JSAMPROW row = d->rows.Row(y);
      jpeg_read_scanlines(cinfo, &row, 1);
      continue;
    }
    JSAMPROW row = d->cmyk.data();
    jpeg_read_scanlines(cinfo, &row, 1);
    uint8_t* dst = d->rows.Row(y);
    if (d->through_profile != nullptr) {
      CmykRowToSrgb(d->through_profile, d->cmyk.data(), dst, width);
      continue;
    }
    for (uint32_t x = 0; x < width; ++x, dst += 3) {
      const uint8_t* s = d->cmyk.data() + 4 * static_cast<size_t>(x);
      uint32_t c = s[0], m = s[1], yel = s[2], k = s[3];
      if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        yel = 255 - yel;
        k = 255 - k;
      }
      // Inverted samples: (255 - ink); the colour is what the paper keeps.
      dst[0] = static_cast<uint8_t>((yel * k + 127) / 255);
      dst[1] = static_cast<uint8_t>((m * k + 127) / 255);
      dst[2] = static_cast<uint8_t>((c * k + 127) / 255);
    }
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

// The segments kept beside the pixels, taken as soon as the header is read:
// libjpeg frees them with the picture's memory when the decoding ends.
// Nothing here calls libjpeg, so no longjmp crosses it.
void TakeMarkers(Decoding* d, MetadataBudget* budget) {
  PictureMetadata& m = d->out->metadata;
  static const char kExif[] = "Exif\0";
  static const char kXmp[] = "http://ns.adobe.com/xap/1.0/";
  for (jpeg_saved_marker_ptr marker = d->cinfo.marker_list; marker != nullptr; marker = marker->next) {
    const uint8_t* data = marker->data;
    const size_t size = marker->data_length;
    if (marker->marker == JPEG_COM) {
      if (budget->Take(size, "a comment")) m.comments.emplace_back(reinterpret_cast<const char*>(data), size);
    } else if (marker->marker == JPEG_APP0 + 1 && size > 6 && std::memcmp(data, kExif, 6) == 0) {
      if (m.exif.empty() && budget->Take(size - 6, "the EXIF block")) m.exif.assign(data + 6, data + size);
    } else if (marker->marker == JPEG_APP0 + 1 && size > sizeof kXmp && std::memcmp(data, kXmp, sizeof kXmp) == 0) {
      if (m.xmp.empty() && budget->Take(size - sizeof kXmp, "the XMP packet"))
        m.xmp.assign(reinterpret_cast<const char*>(data) + sizeof kXmp, size - sizeof kXmp);
    }
  }
}

// The profile: a CMYK picture's was used to read it (its colours are now
// sRGB's) and is not kept; one that could not be used is named in a note
// (the plain formula read the inks).
void TakeProfile(Decoding* d, MetadataBudget* budget) {
  DecodedPicture* out = d->out;
  if (d->icc_bytes == 0) return;
  const bool cmyk = d->cinfo.jpeg_color_space == JCS_CMYK || d->cinfo.jpeg_color_space == JCS_YCCK;
  if (cmyk && d->through_profile != nullptr) {
    out->metadata.srgb_intent = 0;
    std::string description, space;
    DescribeProfile(std::vector<uint8_t>(d->icc, d->icc + d->icc_bytes), &description, &space);
    out->notes.push_back("its CMYK inks were turned into sRGB colours by its own profile \"" + description + "\"");
  } else if (cmyk) {
    out->notes.push_back("its CMYK colour profile could not be used; its inks were turned into colours by "
                         "the plain formula");
  } else if (budget->Take(d->icc_bytes, "the colour profile")) {
    out->metadata.icc_profile.assign(d->icc, d->icc + d->icc_bytes);
  }
}

}  // namespace

bool JpegSupported() { return true; }

DecodedPicture ReadJpeg(const ByteBuffer& file, const std::string& name, const ReadOptions& options) {
  if (!LooksLikeJpeg(file)) throw InputError(name, "not a JPEG file (no start-of-image marker)");
  DecodedPicture out;
  Decoding d;
  d.cinfo.err = jpeg_std_error(&d.error.manager);
  d.error.manager.error_exit = OnErrorExit;
  d.error.manager.emit_message = OnMessage;
  d.progress.progress_monitor = OnProgress;
  d.file = &file;
  d.name = &name;
  d.options = &options;
  d.out = &out;
  MetadataBudget budget(&out.notes);
  d.budget = &budget;
  d.error.progress = &options.progress;
  if (!Decode(&d)) {
    if (d.error.cancelled) ThrowCancelled();
    throw InputError(name, std::string("broken JPEG: ") + d.error.message);
  }
  out.picture = d.rows.Finish();
  TakeProfile(&d, &budget);
  if (d.cinfo.density_unit == 1 || d.cinfo.density_unit == 2) {
    // Dots per inch or per centimetre, to pixels per metre.
    const double per_metre = d.cinfo.density_unit == 1 ? 10000.0 / 254.0 : 100.0;
    out.picture.SetResolution(static_cast<int32_t>(d.cinfo.X_density * per_metre + 0.5),
                              static_cast<int32_t>(d.cinfo.Y_density * per_metre + 0.5));
  }
  return out;
}

}  // namespace formats
