// PNG, JPEG, GIF and TIFF on Windows, through the Windows Imaging Component
// (WIC, windowscodecs.dll), which every Windows since Vista has and Wine
// implements.  There are no builds of libpng, libjpeg, giflib or libtiff for
// the Windows tool, and the system's own codecs need none.
//
// duviza.exe imports only from KERNEL32, USER32, GDI32 and msvcrt (a bare
// system's DLLs, checked by the PE test), so COM is reached as the library
// is: ole32.dll is loaded at run time and its three entries are found by
// name.  The interfaces and their GUIDs are the system headers' (the GUIDs
// come from mingw's static libuuid, not from an import).
//
// What WIC cannot do, and the tool says so: WebP (Windows has a codec only
// as an optional extension, Wine none); --png-level (WIC's PNG encoder has
// no compression level); decoding row by row from the file's data (WIC's
// decoders decode the frame as they see fit), so on Windows a picture is
// limited by --max-pixels from its header only.  A GIF is read as its first
// frame at the frame's own size (WIC does not composite it on the screen);
// only a PNG's resolution is carried into the result.
//
// Decoding: an indexed frame is copied as indices and its palette (with the
// alpha of a transparent entry) applied here, so that the colour table and
// the entries used are known as the native readers know them; any other
// frame is converted by WIC to 32-bit BGRA and composited on the
// background.  Rows are copied kRowsPerReport at a time, with the progress
// hook and Ctrl-C between bands.  Encoding: the result's own depth (1, 4 or
// 8 bits) with its colour table, written in bands the same way.

#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/byte_order.h"
#include "formats/errors.h"
#include "formats/gif_io.h"
#include "formats/indexed_rows.h"
#include "formats/interrupt.h"
#include "formats/jpeg_io.h"
#include "formats/pixel_convert.h"
#include "formats/png_chunk_walk.h"
#include "formats/png_io.h"
#include "formats/row_store.h"
#include "formats/tiff_io.h"

namespace formats {

namespace {

using CoInitializeExFunction = HRESULT(WINAPI*)(void*, DWORD);
using CoCreateInstanceFunction = HRESULT(WINAPI*)(REFCLSID, IUnknown*, DWORD, REFIID, void**);
using CreateStreamFunction = HRESULT(WINAPI*)(HGLOBAL, BOOL, IStream**);

struct Wic {
  IWICImagingFactory* factory = nullptr;
  CreateStreamFunction create_stream = nullptr;
  std::string failure;  // why there is no factory
};

std::string Hex(HRESULT hr) {
  char text[16];
  wsprintfA(text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

// The factory, made once for the process and kept (the process ends with it).
const Wic& TheWic() {
  static const Wic wic = [] {
    Wic w;
    HMODULE ole = LoadLibraryA("ole32.dll");
    if (ole == nullptr) {
      w.failure = "ole32.dll cannot be loaded";
      return w;
    }
    auto init = reinterpret_cast<CoInitializeExFunction>(
        reinterpret_cast<void*>(GetProcAddress(ole, "CoInitializeEx")));
    auto create = reinterpret_cast<CoCreateInstanceFunction>(
        reinterpret_cast<void*>(GetProcAddress(ole, "CoCreateInstance")));
    w.create_stream = reinterpret_cast<CreateStreamFunction>(
        reinterpret_cast<void*>(GetProcAddress(ole, "CreateStreamOnHGlobal")));
    if (init == nullptr || create == nullptr || w.create_stream == nullptr) {
      w.failure = "ole32.dll lacks CoInitializeEx, CoCreateInstance or CreateStreamOnHGlobal";
      return w;
    }
    // Already initialised in another mode is fine: the factory is free-threaded.
    init(nullptr, COINIT_MULTITHREADED);
    const HRESULT hr = create(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(&w.factory));
    if (FAILED(hr)) {
      w.factory = nullptr;
      w.failure = "the Windows Imaging Component is not available (error " + Hex(hr) + ")";
    }
    return w;
  }();
  return wic;
}

IWICImagingFactory* Factory(const std::string& name, const char* format) {
  const Wic& wic = TheWic();
  if (wic.factory == nullptr)
    throw ToolError(kExitInput, name + ": " + format + " pictures are read through the Windows Imaging "
                                "Component, and " + wic.failure);
  return wic.factory;
}

// A COM pointer released at the end of its scope.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_ != nullptr) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

struct Indexed {
  int bits = 0;  // 1, 2, 4 or 8; 0: not indexed
};

Indexed IndexedFormat(const WICPixelFormatGUID& f) {
  if (IsEqualGUID(f, GUID_WICPixelFormat1bppIndexed)) return {1};
  if (IsEqualGUID(f, GUID_WICPixelFormat2bppIndexed)) return {2};
  if (IsEqualGUID(f, GUID_WICPixelFormat4bppIndexed)) return {4};
  if (IsEqualGUID(f, GUID_WICPixelFormat8bppIndexed)) return {8};
  return {};
}

// What a pixel format says for `duviza info`: colour type, bits per sample.
void DescribeFormat(const WICPixelFormatGUID& f, std::string* type, int* sample_bits, int* channels) {
  struct Known {
    const GUID* guid;
    const char* type;
    int bits, channels;
  };
  const Known kKnown[] = {
      {&GUID_WICPixelFormat1bppIndexed, "palette", 1, 1}, {&GUID_WICPixelFormat2bppIndexed, "palette", 2, 1},
      {&GUID_WICPixelFormat4bppIndexed, "palette", 4, 1}, {&GUID_WICPixelFormat8bppIndexed, "palette", 8, 1},
      {&GUID_WICPixelFormatBlackWhite, "grey", 1, 1},     {&GUID_WICPixelFormat2bppGray, "grey", 2, 1},
      {&GUID_WICPixelFormat4bppGray, "grey", 4, 1},       {&GUID_WICPixelFormat8bppGray, "grey", 8, 1},
      {&GUID_WICPixelFormat16bppGray, "grey", 16, 1},     {&GUID_WICPixelFormat24bppBGR, "RGB", 8, 3},
      {&GUID_WICPixelFormat24bppRGB, "RGB", 8, 3},        {&GUID_WICPixelFormat48bppRGB, "RGB", 16, 3},
      {&GUID_WICPixelFormat32bppBGRA, "RGBA", 8, 4},      {&GUID_WICPixelFormat32bppRGBA, "RGBA", 8, 4},
      {&GUID_WICPixelFormat64bppRGBA, "RGBA", 16, 4},     {&GUID_WICPixelFormat32bppBGR, "RGB", 8, 3},
      {&GUID_WICPixelFormat32bppCMYK, "CMYK", 8, 4},
  };
  for (const Known& k : kKnown)
    if (IsEqualGUID(f, *k.guid)) {
      *type = k.type;
      *sample_bits = k.bits;
      *channels = k.channels;
      return;
    }
  *type = "another pixel format";
  *sample_bits = 8;
  *channels = 3;
}

struct WicDecoded {
  DecodedPicture picture;
  UINT frames = 0;
  std::string type;
  int sample_bits = 0, channels = 0;
};

// Decodes frame 0 of `file`.  Errors name `name`; `format` names the format
// in them ("PNG").
WicDecoded Decode(const ByteBuffer& file, const std::string& name, const char* format,
                  const ReadOptions& options) {
  IWICImagingFactory* factory = Factory(name, format);
  auto fail = [&](const char* what, HRESULT hr) {
    return InputError(name, std::string("broken ") + format + ": the Windows Imaging Component " + what +
                                " (error " + Hex(hr) + ")");
  };
  if (file.size() > 0xFFFFFFFFu) throw InputError(name, "larger than 4 GiB");
  Com<IWICStream> stream;
  HRESULT hr = factory->CreateStream(stream.out());
  if (FAILED(hr)) throw ToolError(kExitResources, name + ": no memory for a stream (error " + Hex(hr) + ")");
  hr = stream->InitializeFromMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()));
  if (FAILED(hr)) throw fail("cannot read it", hr);
  Com<IWICBitmapDecoder> decoder;
  hr = factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.out());
  if (FAILED(hr)) throw fail("has no decoder for it", hr);
  WicDecoded out;
  decoder->GetFrameCount(&out.frames);
  Com<IWICBitmapFrameDecode> frame;
  hr = decoder->GetFrame(0, frame.out());
  if (FAILED(hr)) throw fail("cannot find its first picture", hr);
  UINT width = 0, height = 0;
  hr = frame->GetSize(&width, &height);
  if (FAILED(hr)) throw fail("cannot tell its size", hr);
  CheckDeclaredSize(name, width, height, options);
  WICPixelFormatGUID pixel_format;
  hr = frame->GetPixelFormat(&pixel_format);
  if (FAILED(hr)) throw fail("cannot tell its pixel format", hr);
  DescribeFormat(pixel_format, &out.type, &out.sample_bits, &out.channels);

  const Rgb& b = options.background;
  PictureRows rows(width, height, PictureRows::Order::kTopFirst);
  const Indexed indexed = IndexedFormat(pixel_format);
  // The colours of an indexed frame, composited (or kept), and their use.
  PaletteLookup lookup;
  uint8_t entry_alpha[256];  // for options.keep_alpha
  std::memset(entry_alpha, 255, sizeof entry_alpha);
  // The alpha plane, when kept; a picture whose every alpha is 255 drops it.
  const bool keep = options.keep_alpha;
  AlphaPlane alpha(width, keep);
  Com<IWICBitmapSource> converted;
  IWICBitmapSource* source = frame.get();
  if (indexed.bits > 0) {
    Com<IWICPalette> palette;
    hr = factory->CreatePalette(palette.out());
    if (SUCCEEDED(hr)) hr = frame->CopyPalette(palette.get());
    UINT count = 0;
    if (SUCCEEDED(hr)) hr = palette->GetColorCount(&count);
    if (FAILED(hr)) throw fail("cannot give its colour table", hr);
    std::vector<WICColor> colors(std::max<UINT>(count, 1));
    hr = palette->GetColors(count, colors.data(), &count);
    if (FAILED(hr)) throw fail("cannot give its colour table", hr);
    uint8_t alphas[256];
    for (UINT i = 0; i < count && i < 256; ++i) {
      const WICColor c = colors[i];
      out.picture.palette.push_back(
          Rgb{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
      alphas[i] = static_cast<uint8_t>(c >> 24);
    }
    std::memcpy(entry_alpha, alphas, std::min<size_t>(count, 256));
    lookup = keep ? PaletteLookup(out.picture.palette) : PaletteLookup(out.picture.palette, alphas, b);
  } else {
    Com<IWICFormatConverter> converter;
    hr = factory->CreateFormatConverter(converter.out());
    if (SUCCEEDED(hr))
      hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                 WICBitmapPaletteTypeCustom);
    if (FAILED(hr)) throw fail("cannot convert its pixels to colours", hr);
    converter->QueryInterface(IID_IWICBitmapSource, reinterpret_cast<void**>(converted.out()));
    source = converted.get();
  }
  const uint64_t stride = indexed.bits > 0 ? (uint64_t{width} * indexed.bits + 7) / 8 : uint64_t{width} * 4;
  std::vector<uint8_t> band(static_cast<size_t>(stride) * kRowsPerReport);
  for (uint32_t y = 0; y < height; y += kRowsPerReport) {
    ReportRows(options.progress, y, height);
    const uint32_t count = std::min<uint32_t>(kRowsPerReport, height - y);
    const WICRect rect{0, static_cast<INT>(y), static_cast<INT>(width), static_cast<INT>(count)};
    hr = source->CopyPixels(&rect, static_cast<UINT>(stride), static_cast<UINT>(stride * count), band.data());
    if (FAILED(hr)) throw fail("cannot decode its pixels", hr);
    for (uint32_t k = 0; k < count; ++k) {
      const uint8_t* src = band.data() + stride * k;
      uint8_t* dst = rows.Row(y + k);
      uint8_t* alpha_row = alpha.Row(y + k);
      if (indexed.bits == 0) {
        TakeBgraRow(src, width, b, dst, alpha_row);
        continue;
      }
      const uint32_t per_byte = 8 / static_cast<uint32_t>(indexed.bits);
      const uint32_t mask = (1u << indexed.bits) - 1;
      for (uint32_t x = 0; x < width; ++x, dst += 3) {
        const uint32_t shift = 8 - static_cast<uint32_t>(indexed.bits) * (x % per_byte + 1);
        const uint32_t index = (src[x / per_byte] >> shift) & mask;
        lookup.PutOrThrow(index, dst, name);
        if (keep) alpha_row[x] = entry_alpha[index];
      }
    }
  }
  out.picture.picture = rows.Finish();
  out.picture.picture.SetAlphaPlane(alpha.Finish(height));
  out.picture.used_entries = lookup.UsedEntries();
  return out;
}

// What a PNG or JPEG carries beside its pixels, which the Imaging
// Component is not asked for here: named, so that the note can say it is
// not kept.  The chunks and segments are walked within the file's bytes.
std::string UnreadMetadata(const ByteBuffer& file) {
  std::vector<std::string> found;
  auto add = [&found](const std::string& what) {
    if (std::find(found.begin(), found.end(), what) == found.end()) found.push_back(what);
  };
  const uint8_t* d = file.data();
  const size_t size = file.size();
  if (size >= 8 && d[0] == 0x89 && d[1] == 'P') {
    static const char* const kKinds[] = {"iCCP", "sRGB", "gAMA", "cHRM", "tEXt", "zTXt", "iTXt", "eXIf"};
    WalkPngChunks(d, size, [&](const uint8_t* type, const uint8_t*, uint32_t) {
      for (const char* kind : kKinds)
        if (IsPngChunk(type, kind)) add(kind);
      return true;
    });
  } else if (size >= 4 && d[0] == 0xFF && d[1] == 0xD8) {
    for (size_t at = 2; size - at >= 4 && d[at] == 0xFF && d[at + 1] != 0xDA && d[at + 1] != 0xD9;) {
      const uint32_t length = GetBig16(d + at + 2);
      if (length < 2 || length > size - at - 2) break;
      const uint8_t marker = d[at + 1];
      const uint8_t* body = d + at + 4;
      const size_t body_size = length - 2;
      if (marker == 0xE1 && body_size >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0) add("EXIF");
      if (marker == 0xE1 && body_size >= 28 && std::memcmp(body, "http://ns.adobe.com/xap/1.0/", 28) == 0) add("XMP");
      if (marker == 0xE2 && body_size >= 12 && std::memcmp(body, "ICC_PROFILE\0", 12) == 0) add("ICC profile");
      if (marker == 0xFE) add("comment");
      at += 2 + size_t{length};
    }
  }
  if (found.empty()) return "";
  std::string list;
  for (size_t i = 0; i < found.size(); ++i) list += (i == 0 ? "" : i + 1 == found.size() ? " and " : ", ") + found[i];
  return "its " + list + " not kept: this build reads the pixels only (no colour conversion)";
}

DecodedPicture Described(WicDecoded decoded, const char* format) {
  DecodedPicture out = std::move(decoded.picture);
  out.format = std::string(format) + ", " + decoded.type + " (through the Windows Imaging Component)";
  out.depth = std::to_string(decoded.sample_bits * decoded.channels) + " bits per pixel";
  if (decoded.frames > 1)
    out.notes.push_back("the first of " + std::to_string(decoded.frames) + " frames was read");
  return out;
}

// An encoder of `container` writing into memory; the bytes at the end.
class Encoding {
 public:
  Encoding(const GUID& container, const char* format) : format_(format) {
    const Wic& wic = TheWic();
    if (wic.factory == nullptr)
      throw ToolError(kExitOutput, std::string(format) + " pictures are written through the Windows Imaging "
                                   "Component, and " + wic.failure);
    factory_ = wic.factory;
    Check(wic.create_stream(nullptr, TRUE, stream_.out()), "has no memory for it");
    Check(factory_->CreateEncoder(container, nullptr, encoder_.out()), "has no encoder for it");
    Check(encoder_->Initialize(stream_.get(), WICBitmapEncoderNoCache), "cannot start it");
    Com<IPropertyBag2> properties;
    Check(encoder_->CreateNewFrame(frame_.out(), properties.out()), "cannot start a frame");
    Check(frame_->Initialize(properties.get()), "cannot start a frame");
  }

  // `alphas` (null, or one for each colour of `palette`) go into the colour
  // table's entries, which the PNG encoder writes as a tRNS chunk.
  void Start(uint32_t width, uint32_t height, const GUID& pixels, const std::vector<Rgb>* palette,
             const std::vector<uint8_t>* alphas = nullptr) {
    Check(frame_->SetSize(width, height), "cannot take the size");
    WICPixelFormatGUID asked = pixels;
    Check(frame_->SetPixelFormat(&asked), "cannot take the pixel format");
    if (!IsEqualGUID(asked, pixels))
      throw ToolError(kExitOutput, std::string("cannot encode the ") + format_ +
                                       ": the Windows Imaging Component does not write this depth");
    if (palette != nullptr) {
      Com<IWICPalette> table;
      Check(factory_->CreatePalette(table.out()), "cannot make a colour table");
      std::vector<WICColor> colors;
      for (size_t i = 0; i < palette->size(); ++i) {
        const Rgb& c = (*palette)[i];
        const uint32_t a = alphas != nullptr && i < alphas->size() ? (*alphas)[i] : 255;
        colors.push_back(a << 24 | uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue);
      }
      if (colors.empty()) colors.push_back(0xFF000000u);
      Check(table->InitializeCustom(colors.data(), static_cast<UINT>(colors.size())), "cannot make a colour table");
      Check(frame_->SetPalette(table.get()), "cannot take the colour table");
    }
  }

  // Marks `index` transparent in the frame's graphic control extension.
  void SetGifTransparency(uint8_t index) {
    Com<IWICMetadataQueryWriter> writer;
    Check(frame_->GetMetadataQueryWriter(writer.out()), "cannot write GIF transparency");
    PROPVARIANT flag;
    PropVariantInit(&flag);
    flag.vt = VT_BOOL;
    flag.boolVal = VARIANT_TRUE;
    Check(writer->SetMetadataByName(L"/grctlext/TransparencyFlag", &flag), "cannot write GIF transparency");
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_UI1;
    value.bVal = index;
    Check(writer->SetMetadataByName(L"/grctlext/TransparentColorIndex", &value), "cannot write GIF transparency");
  }

  void Rows(uint32_t count, size_t stride, const uint8_t* rows) {
    Check(frame_->WritePixels(count, static_cast<UINT>(stride), static_cast<UINT>(stride * count),
                              const_cast<BYTE*>(rows)),
          "cannot take the rows");
  }

  std::vector<uint8_t> Finish() {
    Check(frame_->Commit(), "cannot finish the frame");
    Check(encoder_->Commit(), "cannot finish the file");
    STATSTG stat;
    Check(stream_->Stat(&stat, STATFLAG_NONAME), "lost what it wrote");
    const uint64_t size = stat.cbSize.QuadPart;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    LARGE_INTEGER start;
    start.QuadPart = 0;
    Check(stream_->Seek(start, STREAM_SEEK_SET, nullptr), "lost what it wrote");
    ULONG got = 0;
    if (size > 0) Check(stream_->Read(bytes.data(), static_cast<ULONG>(size), &got), "lost what it wrote");
    if (got != size) throw ToolError(kExitOutput, std::string("cannot encode the ") + format_ + ": short read");
    return bytes;
  }

 private:
  void Check(HRESULT hr, const char* what) {
    if (FAILED(hr))
      throw ToolError(kExitOutput, std::string("cannot encode the ") + format_ +
                                       ": the Windows Imaging Component " + what + " (error " + Hex(hr) + ")");
  }
  const char* format_;
  IWICImagingFactory* factory_ = nullptr;
  Com<IStream> stream_;
  Com<IWICBitmapEncoder> encoder_;
  Com<IWICBitmapFrameEncode> frame_;
};

// A reduced picture at its own depth (1, 4 or 8 bits; `eight` forces 8),
// written in bands with the hook between them.
std::vector<uint8_t> EncodeIndexedWith(const GUID& container, const char* format, const IndexedPicture& picture,
                                       bool eight, const RowProgress& progress, bool gif = false) {
  Encoding encoding(container, format);
  const uint32_t bits = eight ? 8 : picture.bits();
  const GUID& pixels = bits == 1 ? GUID_WICPixelFormat1bppIndexed
                       : bits == 4 ? GUID_WICPixelFormat4bppIndexed
                                   : GUID_WICPixelFormat8bppIndexed;
  encoding.Start(picture.width(), picture.height(), pixels, &picture.palette(),
                 picture.has_alpha() && !gif ? &picture.alphas() : nullptr);
  // A GIF's one transparent index goes into its graphic control extension.
  const int transparent = gif ? GifTransparentIndex(picture) : -1;
  if (transparent >= 0) encoding.SetGifTransparency(static_cast<uint8_t>(transparent));
  const size_t stride = (static_cast<size_t>(picture.width()) * bits + 7) / 8;
  std::vector<uint8_t> band(stride * kRowsPerReport);
  for (uint32_t y = 0; y < picture.height(); y += kRowsPerReport) {
    ReportRows(progress, y, picture.height());
    const uint32_t count = std::min<uint32_t>(kRowsPerReport, picture.height() - y);
    for (uint32_t k = 0; k < count; ++k) {
      uint8_t* row = band.data() + stride * k;
      if (transparent >= 0) UnpackGifRow(picture, y + k, row);
      else if (bits == picture.bits()) std::memcpy(row, PackedRow(picture, y + k), stride);
      else UnpackRow(picture, y + k, row);
    }
    encoding.Rows(count, stride, band.data());
  }
  return encoding.Finish();
}

}  // namespace

// The pHYs chunk of a PNG in pixels per metre, read from the chunks: WIC
// answers 96 dpi for a file that says nothing, which a reader cannot tell
// from a file that says 96 dpi.
void PngResolution(const ByteBuffer& file, TruePicture* picture) {
  auto big32 = [&](size_t at) { return GetBig32(file.data() + at); };
  for (size_t at = 8; at + 8 <= file.size();) {
    const uint32_t length = big32(at);
    if (length > file.size() - at - 8) return;
    const uint8_t* type = file.data() + at + 4;
    if (std::memcmp(type, "IDAT", 4) == 0) return;
    if (std::memcmp(type, "pHYs", 4) == 0 && length == 9) {
      const uint32_t x = big32(at + 8), y = big32(at + 12);
      if (file[at + 16] == 1 && x <= 0x7FFFFFFF && y <= 0x7FFFFFFF)
        picture->SetResolution(static_cast<int32_t>(x), static_cast<int32_t>(y));
      return;
    }
    if (file.size() - at - 8 - length < 4) return;
    at += 12 + length;
  }
}

// PNG.

bool PngSupported() { return TheWic().factory != nullptr; }

bool LooksLikePng(const ByteBuffer& file) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return file.size() >= 8 && std::memcmp(file.data(), kSignature, 8) == 0;
}

DecodedPng ReadPng(const ByteBuffer& file, const std::string& name, const ReadOptions& options) {
  if (!LooksLikePng(file)) throw InputError(name, "not a PNG file (no PNG signature)");
  WicDecoded decoded = Decode(file, name, "PNG", options);
  DecodedPng out;
  out.info.width = decoded.picture.picture.width();
  out.info.height = decoded.picture.picture.height();
  out.info.bit_depth = decoded.sample_bits;
  out.info.color_type = decoded.type;
  out.info.transparency = decoded.type == "RGBA";
  out.picture = std::move(decoded.picture.picture);
  PngResolution(file, &out.picture);
  out.palette = std::move(decoded.picture.palette);
  out.used_entries = decoded.picture.used_entries;
  const std::string unread = UnreadMetadata(file);
  if (!unread.empty()) out.notes.push_back(unread);
  return out;
}

DecodedPng ReadPng(const ByteBuffer& file, const std::string& name, Rgb background) {
  ReadOptions options;
  options.background = background;
  return ReadPng(file, name, options);
}

std::vector<uint8_t> IndexedPng(const IndexedPicture& picture, const PngWriteOptions& options,
                                const RowProgress& progress) {
  // As the native writer: the entries that are not opaque first, so that
  // the tRNS chunk is short, unless the table's order is to be kept.
  if (!options.keep_order && TranslucentEntries(picture) > 0)
    return EncodeIndexedWith(GUID_ContainerFormatPng, "PNG", TranslucentFirst(picture), false, progress);
  return EncodeIndexedWith(GUID_ContainerFormatPng, "PNG", picture, false, progress);
}

std::vector<uint8_t> TruePng(const TruePicture& picture, const PngWriteOptions&, const RowProgress& progress) {
  Encoding encoding(GUID_ContainerFormatPng, "PNG");
  encoding.Start(picture.width(), picture.height(), GUID_WICPixelFormat24bppBGR, nullptr);
  const size_t stride = 3 * static_cast<size_t>(picture.width());
  for (uint32_t y = 0; y < picture.height(); ++y) {
    if (y % kRowsPerReport == 0) ReportRows(progress, y, picture.height());
    encoding.Rows(1, stride, picture.Row(y));
  }
  return encoding.Finish();
}

// JPEG, GIF and TIFF.

bool JpegSupported() { return TheWic().factory != nullptr; }
bool GifSupported() { return TheWic().factory != nullptr; }
bool TiffSupported() { return TheWic().factory != nullptr; }

DecodedPicture ReadJpeg(const ByteBuffer& file, const std::string& name, const ReadOptions& options) {
  if (!LooksLikeJpeg(file)) throw InputError(name, "not a JPEG file (no start-of-image marker)");
  DecodedPicture out = Described(Decode(file, name, "JPEG", options), "JPEG");
  const std::string unread = UnreadMetadata(file);
  if (!unread.empty()) out.notes.push_back(unread);
  return out;
}

DecodedPicture ReadGif(const ByteBuffer& file, const std::string& name, const ReadOptions& options) {
  if (!LooksLikeGif(file)) throw InputError(name, "not a GIF file (no GIF87a or GIF89a signature)");
  return Described(Decode(file, name, "GIF", options), "GIF");
}

DecodedPicture ReadTiff(const ByteBuffer& file, const std::string& name, const ReadOptions& options) {
  if (!LooksLikeTiff(file)) throw InputError(name, "not a TIFF file (no II or MM header)");
  DecodedPicture out = Described(Decode(file, name, "TIFF", options), "TIFF");
  // A TIFF's later frames are pages, not an animation.
  for (std::string& note : out.notes)
    if (note.rfind("the first of ", 0) == 0) note.replace(note.find("frames"), 6, "pages");
  return out;
}

// WIC's GIF encoder is given no comments: the tool says they are not kept.
std::vector<uint8_t> IndexedGif(const IndexedPicture& picture, const RowProgress& progress,
                                const std::vector<std::string>&) {
  if (picture.width() > 65535 || picture.height() > 65535)
    throw UsageError("a GIF holds at most 65535 x 65535 pixels; the picture is " +
                     std::to_string(picture.width()) + " x " + std::to_string(picture.height()));
  // WIC's GIF encoder takes 8-bit indices only.
  return EncodeIndexedWith(GUID_ContainerFormatGif, "GIF", picture, true, progress, true);
}

}  // namespace formats
