/*
 * Collects giflib's output in memory: the vector given at opening travels as giflib's user data,
 * and the write callback appends to it.
 */
#include "formats/gif_encoder.h"

#include <new>
#include <string>

namespace formats {

namespace {

int WriteBytes(GifFileType* gif, const GifByteType* data, int count) {
  std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  try {
    out->insert(out->end(), data, data + count);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return count;
}

}  // namespace

GifFileType* OpenGifEncoder(std::vector<uint8_t>* bytes) {
  int error = 0;
  GifFileType* gif = EGifOpen(bytes, WriteBytes, &error);
  if (gif == nullptr) throw ToolError(kExitResources, "giflib could not start (out of memory)");
  return gif;
}

ColorMapObject* GifColourMap(const std::vector<Rgb>& palette, int* bits) {
  // Five colours take entries from 2 through 4 to 8 and power to 3; an empty palette stays at 2
  // and 1.
  int entries = 2, power = 1;
  while (entries < static_cast<int>(palette.size())) {
    entries *= 2;
    ++power;
  }
  if (bits != nullptr) *bits = power;
  std::vector<GifColorType> colors(static_cast<size_t>(entries), GifColorType{0, 0, 0});
  for (size_t i = 0; i < palette.size(); ++i) colors[i] = GifColorType{palette[i].red, palette[i].green, palette[i].blue};
  // giflib copies the colours, so the local vector may go; the caller frees the map.
  return GifMakeMapObject(entries, colors.data());
}

ToolError GifEncodeError(int error) {
  const char* why = GifErrorString(error);
  // GifErrorString gives null for a code it does not know, which must not reach the string.
  return ToolError(kExitOutput, std::string("cannot encode the GIF: ") + (why != nullptr ? why : "unknown error"));
}

}  // namespace formats
