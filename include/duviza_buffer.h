/*
 * ZaDIR32E over plain buffers: colour reduction for callers whose pictures
 * are not packed DIBs in movable global memory (a Linux program, a decoded
 * PNG, another language through a C foreign-function interface).
 *
 * A picture is a caller's buffer of 24-bit pixels, red-green-blue or
 * blue-green-red, or of 32-bit pixels with alpha (RDB_ALPHA), rows a stride
 * apart, top row or bottom row first.  A
 * request writes the palette index of every pixel into the caller's index
 * rows and the colour table into the caller's RGBQUAD entries, by the same
 * methods, with the same progress hook and the same status codes as the DIB
 * entry points of zadir32e.h:
 *
 *   ZeDadavaBuffer_CB                    a MethodCode, as ZeDadavaDIB_CB
 *   ZeDadavaBufferFreePalette_CB         a caller's palette, as
 *                                        ZeDadavaFreePalette_CB
 *   ZeDadavaBufferOptimalPalette_CB      a palette chosen for the picture, as
 *                                        ZeDadavaOptimalPalette_CB
 *   ZeDadavaBufferFreePaletteDiffuse_CB  a caller's palette with error
 *                                        diffusion, as
 *                                        ZeDadavaFreePaletteDiffuse_CB
 *   ZeDadavaBufferFreePaletteDither_CB   a caller's palette with limited,
 *                                        selective diffusion, as
 *                                        ZeDadavaFreePaletteDither_CB
 *
 * The same picture gives the same indices and colour table as the DIB entry
 * point gives for its bottom-up 24-bit DIB, whatever the buffer's channel
 * and row order: the index rows are the DIB's rows in the buffer's own row
 * order, packed as in the DIB (8 bits a pixel; 4 bits, the first pixel in
 * the high nibble; 1 bit, the first pixel in bit 7; the bits that stand for
 * no pixel 0).
 *
 * On RDE_OK the colour table, every index row's bytes and the three result
 * fields of the ReductIndexBuffer are written; on every other status none of
 * the caller's memory is written.  Only a row's own bytes are written,
 * never those between rows, so the index rows may lie inside a larger
 * buffer.  The source buffer is only read.  Nothing stays allocated.
 *
 * Threads: as for zadir32e.h; these calls keep no state of their own
 * beyond what the methods share with the DIB entry points (method 255 reads
 * the caller-palette stack).  A request starts threads of its own only when
 * its source has RDB_THREADS (below).
 *
 * The exports are stdcall and are found by ordinal, like those of
 * zadir32e.h (zadir32e_exports.inc lists them).  This header compiles as C
 * and as C++, on Windows and over the native platform layer.
 */
#ifndef DUVIZA_BUFFER_H
#define DUVIZA_BUFFER_H

#include "zadir32e.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A picture's channel and row order (ReductBuffer.flags); the DIB's order,
   blue-green-red with the bottom row first, is 0. */
#define RDB_RGB 0x0001      /* each pixel red, green, blue; else blue, green, red */
#define RDB_TOP_DOWN 0x0002 /* the first row in memory is the top row; else the bottom row */
#define RDB_ALPHA 0x0004    /* four bytes a pixel, the fourth alpha: red, green, blue,
                               alpha with RDB_RGB, else blue, green, red, alpha */

/*
 * Alpha (RDB_ALPHA).  Alpha 0 is clear, 255 opaque; colours are straight
 * (not premultiplied).  With the flag, every RGBQUAD the call reads or
 * writes carries alpha in its fourth byte (rgbReserved): the caller's
 * palette of a free-palette request, the colour table written, the chosen
 * palette.  Without it the fourth byte is read as nothing and written as 0,
 * as always.
 *
 *  - A picture whose every alpha is 255, with a palette (if the request has
 *    one) whose every alpha is 255, is reduced exactly as its 24-bit
 *    colours are: the same indices and colours, every alpha written 255.
 *  - Otherwise colours are compared by what they show over black and over
 *    white: the distance of two colours is the sum over red, green and blue
 *    of the squared differences of both composites, in the exact integer
 *    form sum of (2 dp - da)^2 + 3 da^2, dp the difference of the
 *    premultiplied channels ((c a + 127) / 255), da of the alphas.  So every
 *    fully clear pixel is alike whatever its colour, and a faint one counts
 *    for what it shows.  On equal distances the nearer in plain (red,
 *    green, blue, alpha) wins, then the lower index.  The search is exact at
 *    eight bits a channel; the precision word is not applied.  A clear
 *    pixel goes to the first clear entry of
 *    the palette when it has one.  The chosen palette
 *    (ZeDadavaBufferOptimalPalette_CB) holds one clear entry (0, 0, 0, 0)
 *    when the picture has any clear pixel, its entries in ascending order of
 *    alpha, then red, green, blue, so that the translucent ones come first;
 *    a picture with at most that many colours gets exactly its own.  An
 *    entry chosen for pixels of which more are opaque than not is opaque
 *    (alpha 255), so an opaque pixel keeps its alpha wherever such an entry
 *    serves it.
 *    Diffusion carries the error of the premultiplied colour and of alpha
 *    alike, by the Floyd-Steinberg weights: all of it
 *    (ZeDadavaBufferFreePaletteDiffuse_CB), or strength / 100 of 9/16 of it
 *    (ZeDadavaBufferFreePaletteDither_CB; with alpha its limits and dither
 *    map are not applied, the share is); clear pixels take none and pass
 *    none on.
 *  - ZeDadavaBuffer_CB's methods have fixed palettes without alpha: a
 *    picture with any alpha below 255 is refused with RDE_NOT_24BIT
 *    (flatten it first), never flattened unasked.
 *  - A free-palette request with alpha needs at least one colour
 *    (RDE_BAD_METHOD for none).
 */

/*
 * Threads.  Without RDB_THREADS a request starts no thread: it runs on the
 * calling thread alone, as every DIB entry point does.  With it, a request
 * may spread its work over threads of its own, which have all ended when
 * it returns: the palette search (histogram, rounds) and nearest mapping
 * do; error diffusion stays on the calling thread.  The indices and
 * colour table are the same bytes for every thread count.  The hook is
 * called only from the calling thread, and a cancel stops every thread.
 * RDB_THREAD_COUNT(n) with RDB_THREADS asks for at most n threads, the
 * calling thread included (1 to 64; more counts as 64); 0, or no count,
 * one per processor the process may run on (its CPU affinity).  The dither map of ZeDadavaBufferFreePaletteDither_CB
 * runs on the threads too; its diffusion does with RDB_BANDS.
 */
#define RDB_THREADS 0x0008

/*
 * Banded diffusion (ZeDadavaBufferFreePaletteDither_CB only; the other
 * buffer entry points refuse the flag with RDE_BAD_DIB).  The limited,
 * selective diffusion is a chain from the first pixel to the last, so it
 * runs on one thread; with RDB_BANDS the rows are cut into bands whose
 * size follows from the picture's width alone (about 2^18 pixels each,
 * whole rows, at least one), and each band is diffused on its own, starting
 * two rows above itself (rows it diffuses again, from no error, only to
 * warm its errors, so that no seam shows where bands meet).  The bands run
 * on the request's threads (RDB_THREADS).  The indices differ from those
 * without the flag (and from the DIB entry point's); they are the same
 * bytes for every thread count, one thread included, and on every build.
 * Progress: 20 first, then 20 + ⌊80 × rows done ÷ height⌋ (the rows
 * of every band, as they finish), never 100.
 * A picture that keeps its alpha is diffused as without the flag.
 */
#define RDB_BANDS 0x0010
#define RDB_THREAD_COUNT(n) ((DWORD)((n) & 0xFF) << 24)
#define RDB_THREAD_COUNT_OF(flags) (((DWORD)(flags) >> 24) & 0xFF)

/*
 * A palette chosen for the eye.  With RDB_PERCEPTUAL a request that
 * chooses a palette (ZeDadavaBufferOptimalPalette_CB) counts every pixel by
 * how much its error shows: a pixel of a smooth area or a gradient up to 16
 * times as much as one inside noise or texture, edges in between (a
 * measure of second differences over the pixel's neighbourhood); then it
 * counts the colours the palette serves worst up to 8 times more and
 * refines again, so that entries reach out to the edges of the picture's
 * colours, where error diffusion needs them to mix from.  So the colours
 * go where a wrong shade is seen, at the cost of some squared error where
 * it is not.  A picture with alpha is weighted alike.  The palette is still
 * a set of distinct entries in the order described for the chosen palette,
 * a picture with few enough colours still gets exactly its own, and the
 * same picture gets the same palette for every thread count and layout;
 * the mapping of a picture to it is unchanged (the exact nearest).  A
 * picture of more than 0x0FFFFFFF pixels is chosen for unweighted.  Without
 * the flag the palette is the one of least squared error, as ever.  The
 * other entry points choose no palette and ignore the flag.
 */
#define RDB_PERCEPTUAL 0x0020

/*
 * Rows written in place.  A request writes its index rows into a block of
 * its own and copies them into the result once it has succeeded, so that a
 * request that fails or is cancelled leaves the caller's buffers as they
 * were; the block is the size of the result.  With RDB_ROWS_IN_PLACE the
 * caller lets the rows be written straight into `result->indices` as they
 * are made, and the request takes no such block, when the result is laid
 * out as the request makes it: the source's rows bottom row first (no
 * RDB_TOP_DOWN), and the result's stride the DIB's at the depth the
 * request writes (⌈bits per pixel × width ÷ 32⌉ × 4 bytes), with room for
 * that many bytes in every row, the last one too (its padding is written,
 * as zeros).  A request with any other layout copies, as without the flag.
 * On a status other than RDE_OK the rows then hold whatever had been
 * written; the colour table and the last three fields of the result are
 * written only on RDE_OK, as ever.  The indices are the same bytes with the
 * flag or without.  ZeDadavaBufferOptimalPalette_CB writes no rows and
 * ignores the flag.
 */
#define RDB_ROWS_IN_PLACE 0x0040

/*
 * A picture of 24-bit pixels in the caller's memory, read only.  Row r in
 * memory starts at pixels + r × stride; stride is at least 3 × width (4 ×
 * width with RDB_ALPHA).  A
 * picture with no pixel (width or height 0) may have null pixels.  The
 * source is refused with RDE_BAD_DIB when it is null, has flags other than
 * those above (a thread count without RDB_THREADS among them), a height above
 * 0x7FFFFFFF, null pixels with pixels to read, a stride below 3 (4 with
 * RDB_ALPHA) × width or above 0xFFFFFFFF, or spans more bytes
 * than the process can address.
 */
typedef struct ReductBuffer {
  const void* pixels;
  DWORD width;
  DWORD height;
  SIZE_T stride;
  DWORD flags;
} ReductBuffer;

/*
 * Where a request puts its result.  The caller fills the first four
 * fields: `height` index rows in the source's row order, `stride` bytes
 * apart, each of at least ⌈bits per pixel × width ÷ 8⌉ bytes (`width`
 * bytes are always enough), and a colour table with room for
 * `colors_capacity` entries (256 are enough for every method; a caller's
 * palette needs as many as it has colours).  A request whose result does not
 * fit (null indices or colours where there is something to write, a stride
 * too small or above 0xFFFFFFFF, too little room in the table) answers
 * RDE_BAD_METHOD, the code of a bad argument of the caller's.
 *
 * On RDE_OK the request sets the last three fields: the indices' bits per
 * pixel (8, 4 or 1), the colour-table entries written (a DIB's biClrUsed)
 * and the colours important (biClrImportant).
 */
typedef struct ReductIndexBuffer {
  void* indices;
  SIZE_T stride;
  RGBQUAD* colors;
  DWORD colors_capacity;
  DWORD bits_per_pixel;
  DWORD colors_used;
  DWORD colors_important;
} ReductIndexBuffer;

/*
 * Reduces `source` by `method` into `result`; `hook` may be null.  The
 * statuses of ZeDadavaDIB_CB: a null `result` or method 255 with no palette
 * on the stack (RDE_BAD_METHOD) before the source is looked at, then the
 * source (RDE_BAD_DIB), the result's room and an unknown method
 * (RDE_BAD_METHOD), work memory (RDE_NO_MEMORY), and the method's own
 * statuses (RDE_CANCELED, the engine's limits and codes).
 */
StatusCode WINAPI ZeDadavaBuffer_CB(const ReductBuffer* source, ReductIndexBuffer* result,
                                    MethodCode method, ReductCallback* hook);

/*
 * Reduces `source` to the caller's 256-colour palette, as ZeDadava256_CB
 * does (method 255, 8 bits per pixel, a colour table of 256 entries), with
 * the palette given here rather than through the palette stack: requests
 * on several threads each use their own.  The record is read whole, its
 * count and all 256 entries, whatever the count says: the pixels map to the
 * first `count` colours, and the colour table gets all 256.  A null
 * `result` or a null `palette`: RDE_BAD_METHOD before the source is looked
 * at; then the statuses of ZeDadavaBuffer_CB.  Ordinal 17.
 */
StatusCode WINAPI ZeDadavaBuffer256_CB(const ReductBuffer* source, ReductIndexBuffer* result,
                                       const ReductPalette* palette, ReductCallback* hook);

/*
 * Reduces `source` to the caller's palette `palette` of 0 to 65535 colours,
 * at 1, 4 or 8 bits per pixel chosen from `bits` and the count, as
 * ZeDadavaFreePalette_CB does; `precision` as there.  The colour table gets
 * the palette's count entries.  A null `result`: RDE_BAD_METHOD; a null
 * source or one with unknown flags: RDE_BAD_DIB; a null palette or a count
 * outside 0 ... 65535: RDE_BAD_METHOD; then the rest as ZeDadavaBuffer_CB.
 */
StatusCode WINAPI ZeDadavaBufferFreePalette_CB(const ReductBuffer* source,
                                               ReductIndexBuffer* result, WORD precision,
                                               const ReductPalette* palette, WORD bits,
                                               ReductCallback* hook);

/*
 * Chooses at most `colours` (1 to 256) colours for the picture in `source`,
 * as ZeDadavaOptimalPalette_CB does, and writes the count and 256 entries
 * (zeros past the count) into `*palette`, which has room for 256.  The same
 * picture gets the same palette whatever the buffer's layout.  A null or
 * malformed source: RDE_BAD_DIB; a null record or `colours` outside 1 ...
 * 256: RDE_BAD_METHOD; RDE_NO_MEMORY; RDE_CANCELED.  `*palette` is written
 * only on RDE_OK.
 */
StatusCode WINAPI ZeDadavaBufferOptimalPalette_CB(const ReductBuffer* source, WORD colours,
                                                  ReductPalette* palette, ReductCallback* hook);

/*
 * As ZeDadavaBufferFreePalette_CB, with Floyd-Steinberg error diffusion in
 * place of nearest mapping, as ZeDadavaFreePaletteDiffuse_CB does: for
 * palettes of 1 to 256 colours (other counts: RDE_BAD_METHOD).
 */
StatusCode WINAPI ZeDadavaBufferFreePaletteDiffuse_CB(const ReductBuffer* source,
                                                      ReductIndexBuffer* result, WORD precision,
                                                      const ReductPalette* palette, WORD bits,
                                                      ReductCallback* hook);

/*
 * As ZeDadavaBufferFreePalette_CB, with the limited, selective diffusion of
 * ZeDadavaFreePaletteDither_CB: palettes of 1 to 256 colours and `strength`
 * 0 to 100 (other values: RDE_BAD_METHOD).
 */
StatusCode WINAPI ZeDadavaBufferFreePaletteDither_CB(const ReductBuffer* source,
                                                     ReductIndexBuffer* result, WORD precision,
                                                     const ReductPalette* palette, WORD bits,
                                                     WORD strength, ReductCallback* hook);

#ifdef __cplusplus
}
#endif

#endif /* DUVIZA_BUFFER_H */
