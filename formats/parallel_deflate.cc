#include "formats/parallel_deflate.h"

#include <zlib.h>
#include <zopfli/deflate.h>
#include <zopfli/zopfli.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "parallel/pieces.h"

namespace formats {

namespace {

// Deflate looks back this far; the dictionary of a piece is as much of the
// data before it.
constexpr uint64_t kWindow = 32 * 1024;

// What one piece came to: its deflate bytes and the Adler-32 of its data.
struct Piece {
  std::vector<uint8_t> bytes;
  uLong adler = 1;
};

// Compresses `length` bytes at `data` (with `dictionary` bytes before them
// in the same buffer) with zlib into piece->bytes; false when zlib or the
// output could not get memory.
bool ZlibPiece(const DeflateSettings& settings, const uint8_t* buffer, size_t dictionary, size_t length,
               bool last, Piece* piece) {
  z_stream zs{};
  zs.zalloc = settings.zalloc;
  zs.zfree = settings.zfree;
  zs.opaque = settings.opaque;
  const int level = std::clamp(settings.level, 0, 9);
  if (deflateInit2(&zs, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  bool ok = dictionary == 0 ||
            deflateSetDictionary(&zs, buffer, static_cast<uInt>(dictionary)) == Z_OK;
  zs.next_in = const_cast<Bytef*>(buffer + dictionary);
  zs.avail_in = static_cast<uInt>(length);
  size_t written = 0;
  try {
    piece->bytes.resize(deflateBound(&zs, static_cast<uLong>(length)) + 16);
    while (ok) {
      zs.next_out = piece->bytes.data() + written;
      zs.avail_out = static_cast<uInt>(piece->bytes.size() - written);
      const int result = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
      written = piece->bytes.size() - zs.avail_out;
      if (result == Z_STREAM_END || (!last && result == Z_OK && zs.avail_out != 0)) break;
      if (result != Z_OK && result != Z_BUF_ERROR) ok = false;
      else piece->bytes.resize(piece->bytes.size() * 2);
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  deflateEnd(&zs);
  if (ok) piece->bytes.resize(written);
  return ok;
}

// The same with zopfli, which looks back into the dictionary on its own
// (it warms its match finder from 32 KiB before the part it compresses).
// A piece that is not the last ends with an empty stored block, which
// brings the stream to a byte boundary as zlib's sync flush does.
bool ZopfliPiece(const uint8_t* buffer, size_t dictionary, size_t length, bool last, Piece* piece) {
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  unsigned char bit = 0;
  unsigned char* out = nullptr;
  size_t out_size = 0;
  ZopfliDeflatePart(&options, 2, last ? 1 : 0, buffer, dictionary, dictionary + length, &bit, &out,
                    &out_size);
  bool ok = true;
  try {
    piece->bytes.assign(out, out + out_size);
    if (!last) {
      // Three bits of block header (not final, stored) go into the byte
      // being filled, or into a new one when fewer than three are left;
      // the rest of that byte is the padding before the stored length.
      if (bit == 0 || bit > 5) piece->bytes.push_back(0);
      const uint8_t marker[] = {0x00, 0x00, 0xFF, 0xFF};
      piece->bytes.insert(piece->bytes.end(), marker, marker + 4);
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  std::free(out);
  return ok;
}

// zlib's two header bytes: deflate with a 32 KiB window, and the level's
// class (which no decoder acts on).
void PutHeader(int level, std::vector<uint8_t>* out) {
  const int flevel = level >= 7 ? 3 : level == 6 ? 2 : level >= 2 ? 1 : 0;
  const unsigned cmf = 0x78;
  unsigned flg = static_cast<unsigned>(flevel) << 6;
  flg += 31 - (cmf * 256 + flg) % 31;
  out->push_back(static_cast<uint8_t>(cmf));
  out->push_back(static_cast<uint8_t>(flg));
}

}  // namespace

DeflateOutcome ParallelDeflate(uint64_t size, const DeflateFill& fill, const DeflateSettings& settings,
                               const DeflateTick& tick, std::vector<uint8_t>* out) {
  out->clear();
  const uint64_t piece_bytes = std::max<uint64_t>(1, settings.piece_bytes);
  const uint32_t count = std::max<uint32_t>(1, parallel::PieceCount(size, piece_bytes));
  std::vector<Piece> pieces;
  try {
    pieces.resize(count);
  } catch (const std::bad_alloc&) {
    return DeflateOutcome::kNoMemory;
  }
  std::atomic<bool> no_memory{false};
  auto body = [&](int, uint32_t index) {
    const uint64_t begin = uint64_t{index} * piece_bytes;
    const uint64_t end = std::min(size, begin + piece_bytes);
    const uint64_t from = begin > kWindow ? begin - kWindow : 0;
    std::vector<uint8_t> buffer;
    try {
      buffer.resize(static_cast<size_t>(end - from));
    } catch (const std::bad_alloc&) {
      no_memory = true;
      return parallel::Step::kStop;
    }
    try {
      fill(from, end, buffer.data());
    } catch (const std::bad_alloc&) {
      no_memory = true;
      return parallel::Step::kStop;
    }
    const size_t dictionary = static_cast<size_t>(begin - from);
    const size_t length = static_cast<size_t>(end - begin);
    const bool last = index + 1 == count;
    Piece& piece = pieces[index];
    piece.adler = adler32(1, buffer.data() + dictionary, static_cast<uInt>(length));
    const bool ok = settings.level == kZopfliLevel
                        ? ZopfliPiece(buffer.data(), dictionary, length, last, &piece)
                        : ZlibPiece(settings, buffer.data(), dictionary, length, last, &piece);
    if (!ok) {
      no_memory = true;
      return parallel::Step::kStop;
    }
    return parallel::Step::kNext;
  };
  auto on_tick = [&](uint32_t finished) {
    return tick && tick(std::min(size, uint64_t{finished} * piece_bytes));
  };
  const parallel::Outcome outcome = parallel::ForEachPiece(settings.threads, count, body, on_tick);
  if (outcome == parallel::Outcome::kStopped) return DeflateOutcome::kStopped;
  if (outcome != parallel::Outcome::kDone || no_memory) return DeflateOutcome::kNoMemory;

  size_t total = 6;
  for (const Piece& piece : pieces) total += piece.bytes.size();
  try {
    out->reserve(total);
    PutHeader(settings.level, out);
    uLong adler = 1;
    for (uint32_t i = 0; i < count; ++i) {
      out->insert(out->end(), pieces[i].bytes.begin(), pieces[i].bytes.end());
      const uint64_t begin = uint64_t{i} * piece_bytes;
      const uint64_t length = std::min(size, begin + piece_bytes) - begin;
      adler = i == 0 ? pieces[i].adler
                     : adler32_combine(adler, pieces[i].adler, static_cast<z_off_t>(length));
      std::vector<uint8_t>().swap(pieces[i].bytes);
    }
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(adler >> shift));
  } catch (const std::bad_alloc&) {
    std::vector<uint8_t>().swap(*out);
    return DeflateOutcome::kNoMemory;
  }
  return DeflateOutcome::kDone;
}

}  // namespace formats
