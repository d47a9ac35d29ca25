/*
 * TOVA32: the colour-mapping engine.
 *
 * The engine maps rows of 24-bit pixels (blue, green, red) to indices of a
 * palette.  A caller opens a job on a palette, hands it one row at a time and
 * closes it.  Every result is exact: the index written for a pixel is the
 * palette entry nearest to it by squared Euclidean distance in RGB, the lowest
 * index on a tie, the same as a brute-force search over every entry.  Speed
 * comes from a per-job cache, never from approximation.
 *
 * The four operations use the stdcall convention on Windows and are exported
 * from TOVA32.DLL by ordinal only:
 *   16 EngineOpen, 17 EngineMapRow, 18 EngineClose, 19 EngineStandardPalette.
 *
 * Every operation returns an engine code: 0 for success, otherwise one of the
 * ENGINE_E_ values below.
 *
 * The engine keeps no state between jobs other than the count of open jobs.
 * Jobs are independent: several threads may each use jobs of their own at
 * once (one job is used by one thread at a time).  Each thread may have
 * three jobs open at once, so a caller on one thread meets the same limit
 * of three as ever.
 * It is not thread-safe: one thread at a time.
 */
#ifndef TOVA32_TOVA32_H
#define TOVA32_TOVA32_H

#include <stdint.h>

#if defined(_WIN32)
#define TOVA32_API __stdcall
#else
#define TOVA32_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Engine codes. */
enum {
  ENGINE_OK = 0,
  ENGINE_E_BUSY = 4000,         /* a fourth job while the thread has three open */
  ENGINE_E_ARGUMENT = 4001,     /* null pointer, bad spec, bad count */
  ENGINE_E_NO_MEMORY = 4003,    /* the job's memory could not be had */
  ENGINE_E_HANDLE = 4011,       /* unknown or closed handle */
  ENGINE_E_WIDTH = 4012,        /* a row wider than ENGINE_MAX_WIDTH */
  ENGINE_E_STATE = 4020,        /* reserved: a job in an unusable state */
  ENGINE_E_INTERNAL = -1        /* an internal error */
};

enum {
  ENGINE_MAX_JOBS = 3,
  ENGINE_MAX_WIDTH = 16384,
  ENGINE_MAX_ENTRIES = 256      /* a byte cannot index more */
};

/*
 * The 20-byte parameter record: ten signed 16-bit words,
 * size (20), bits, 0, 255, 0, 255, 0, 255, 0, 0.
 * Only size and bits are read.  For the first record of EngineOpen, bits is
 * the source precision (1 to 8): each channel is taken as its top bits widened
 * back to 8 bits by repeating them.  For the second record, bits is the
 * resolution of the job's cache (1 to 8); it changes no result.  The engine
 * checks it and then works at its own resolution (6 bits per channel),
 * which keeps a job's memory bounded, under 11 MB, whatever it is asked.
 */
typedef struct EngineColorSpec {
  int16_t size;
  int16_t bits;
  int16_t red_min, red_max;
  int16_t green_min, green_max;
  int16_t blue_min, blue_max;
  int16_t reserved0, reserved1;
} EngineColorSpec;

/* One palette entry, in the byte order of a Windows RGBQUAD. */
typedef struct EngineRgbQuad {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t reserved;
} EngineRgbQuad;

/*
 * A palette record: a signed 32-bit count, then count entries.  The record
 * may be shorter than this declaration: only the entries the count names are
 * read (at most ENGINE_MAX_ENTRIES of them).
 */
typedef struct EnginePalette {
  int32_t count;
  EngineRgbQuad entries[ENGINE_MAX_ENTRIES];
} EnginePalette;

/*
 * An open job.  Null means no job.  A handle is a token that the engine
 * looks up among its open jobs, never an address it follows: any value that
 * names no open job answers ENGINE_E_HANDLE, and a closed handle keeps
 * answering so after new jobs are opened.
 */
typedef struct EngineJob* EngineHandle;

/*
 * Opens a job that maps to the first min(count, 256) entries of `palette`.
 * On success *handle names the job.  4001 for a null pointer, a spec whose
 * size word is not 20, bits outside 1 to 8, or a negative count; 4000 when
 * the calling thread has three jobs open already (or 192 jobs are open in
 * the process); 4003 when memory runs out.  On failure
 * *handle (when the pointer is not null) is set to null.
 * The palette is copied: the caller's record may go once EngineOpen returns.
 */
int32_t TOVA32_API EngineOpen(const EngineColorSpec* source_spec,
                              const EngineColorSpec* cache_spec,
                              const EnginePalette* palette,
                              EngineHandle* handle);

/*
 * Writes exactly `width` bytes at `dst`: for each pixel of `src` (3 bytes,
 * blue, green, red) the index of the nearest entry.  With no entries, 0.
 * 4011 for an unknown or closed handle, 4012 for a width above 16384 (the
 * width is taken as unsigned), 4001 for a null buffer with a width above 0.
 */
int32_t TOVA32_API EngineMapRow(EngineHandle handle, uint8_t* dst,
                                const uint8_t* src, int32_t width);

/* Ends a job.  A null handle does nothing and answers 0; an unknown one 4011. */
int32_t TOVA32_API EngineClose(EngineHandle handle);

/*
 * Writes the engine's standard palette of `count` colours (16 or 256) into
 * `palette`, count field included.  Any other count, or a null buffer: 4001.
 *
 * 16: the VGA colours in their usual order, (red, green, blue):
 *   0 (0,0,0) 1 (128,0,0) 2 (0,128,0) 3 (128,128,0) 4 (0,0,128)
 *   5 (128,0,128) 6 (0,128,128) 7 (192,192,192) 8 (128,128,128)
 *   9 (255,0,0) 10 (0,255,0) 11 (255,255,0) 12 (0,0,255) 13 (255,0,255)
 *   14 (0,255,255) 15 (255,255,255).
 * 256: entries 0-9 are the static colours black ... sky blue; entry
 *   10 + 36b + 6g + r (b, g, r from 0 to 5) has blue 51b, green 51g,
 *   red 51r; entries 226-245 are the greys k = 1 ... 20 of value
 *   floor((255k + 10) / 21); entries 246-255 are the static colours
 *   cream ... white.
 */
int32_t TOVA32_API EngineStandardPalette(int32_t count, EnginePalette* palette);

#ifdef __cplusplus
}
#endif

#endif /* TOVA32_TOVA32_H */
