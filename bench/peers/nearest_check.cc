// Counts the pixels of a reduced picture that are not the palette colour
// nearest to the original pixel (squared Euclidean RGB distance; any colour
// at the smallest distance counts as nearest).
//
// nearest_check ORIGINAL.ppm REDUCED.ppm PALETTE.gpl
// prints: <pixels not nearest> <pixels>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Ppm {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// Gives back a complete picture or ends the program with status 2, so callers have no failure to
// handle.
Ppm ReadPpm(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic;
  int values[3];
  for (int& v : values) {
    in >> std::ws;
    // Comment lines may stand before any of the three header numbers, and several may follow each
    // other, so each is dropped together with the white space after it.
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    in >> v;
  }
  // Exactly one white space byte separates the header from the pixels. Skipping more would swallow
  // a first sample that happens to be 10 or 32.
  in.get();
  Ppm p;
  p.width = values[0];
  p.height = values[1];
  if (magic != "P6" || values[2] != 255 || p.width <= 0 || p.height <= 0) {
    std::fprintf(stderr, "%s: not an 8-bit binary PPM\n", path);
    std::exit(2);
  }
  p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
  in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
  if (!in) {
    std::fprintf(stderr, "%s: truncated\n", path);
    std::exit(2);
  }
  return p;
}

// A file that cannot be opened yields an empty list, which main reports.
std::vector<int> ReadGimpPalette(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::vector<int> colors;  // r, g, b triples
  // The first line is the format's heading and is dropped without being looked at.
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("Name:", 0) == 0 || line.rfind("Columns:", 0) == 0) continue;
    std::istringstream fields(line);
    int r, g, b;
    // Text after the three numbers, such as a colour's name, is ignored, and a line that does not
    // start with three numbers adds nothing.
    if (fields >> r >> g >> b) colors.insert(colors.end(), {r, g, b});
  }
  return colors;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: nearest_check ORIGINAL.ppm REDUCED.ppm PALETTE.gpl\n");
    return 2;
  }
  const Ppm original = ReadPpm(argv[1]), reduced = ReadPpm(argv[2]);
  const std::vector<int> palette = ReadGimpPalette(argv[3]);
  if (original.width != reduced.width || original.height != reduced.height || palette.empty()) {
    std::fprintf(stderr, "the pictures differ in size, or the palette is empty\n");
    return 2;
  }
  // The smallest distance for each colour met, found by brute force once.
  std::vector<int32_t> nearest(1u << 24, -1);
  uint64_t off = 0;
  const size_t pixels = original.rgb.size() / 3;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* o = &original.rgb[3 * i];
    const uint8_t* r = &reduced.rgb[3 * i];
    // Packs the colour into 24 bits, one slot of the table each: (1, 2, 3) gives 66051. A slot of
    // -1 means not yet searched, as no distance is negative.
    const uint32_t key = static_cast<uint32_t>(o[0]) << 16 | o[1] << 8 | o[2];
    if (nearest[key] < 0) {
      // Above the largest possible distance between byte colours, 3 * 255 * 255 = 195075, so the
      // first entry always replaces it.
      int best = 1 << 30;
      for (size_t k = 0; k < palette.size(); k += 3) {
        const int dr = o[0] - palette[k], dg = o[1] - palette[k + 1], db = o[2] - palette[k + 2];
        const int d = dr * dr + dg * dg + db * db;
        if (d < best) best = d;
      }
      nearest[key] = best;
    }
    const int dr = o[0] - r[0], dg = o[1] - r[1], db = o[2] - r[2];
    // Distances are compared, not colours. For (10, 10, 10) with (12, 10, 10) and (10, 10, 8) in
    // the palette, both lie at 4 and either passes. An unlisted (10, 10, 10) in the reduced
    // picture has distance 0 and is counted as off.
    if (dr * dr + dg * dg + db * db != nearest[key]) ++off;
  }
  std::printf("%llu %zu\n", static_cast<unsigned long long>(off), pixels);
  return 0;
}
