/*
 * ZaDIR32E: colour reduction of 24-bit packed DIBs.
 *
 * An application hands the library a packed device-independent bitmap of 24
 * bits per pixel in a movable global-memory block and a choice of method; the
 * library answers with a new packed DIB, in a new movable block, whose pixels
 * index a colour table of 256 or 16 colours (8 or 4 bits per pixel), or a
 * palette the caller supplies (1, 4 or 8 bits per pixel).
 *
 * Every reducing entry point returns a StatusCode.  On any status but RDE_OK
 * the caller's result handle is null (RDE_BUSY alone leaves it untouched),
 * nothing is left allocated and the source is left unlocked and unchanged.
 *
 * The exports are stdcall and are found by ordinal; zadir32e_exports.inc,
 * beside this header, lists them (ordinal 1 ReductionDlgProcDLL to
 * 10 ZeDadavaFreePaletteDiffuse_CB, and 15 ZeDadavaFreePaletteDither_CB;
 * the entry points over plain pixel buffers of duviza_buffer.h are 11 to 14
 * and 16).
 *
 * The library runs on the caller's thread and keeps process-wide state (the
 * caller-palette stack): two threads must not use it at the same time.
 *
 * This header compiles as C and as C++, on Windows and over the native
 * platform layer.
 */
#ifndef ZADIR32E_H
#define ZADIR32E_H

#if defined(_WIN32)
#include <windows.h>
#else
#include "platform/win32_compat.h"
#endif

/* ZADIR32E_VERSION_MAJOR, _MINOR, _PATCH and ZADIR32E_VERSION_STRING.  Named
   beside this header, not by folder, so that a caller who copies the two
   files into a folder of its own can include "zadir32e.h" from there. */
#include "zadir32e_version.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * An unsigned 16-bit result: 0 done, 1 cancelled by the caller's progress
 * procedure.  The failures lie in blocks of sixteen by where the trouble
 * lies, so that the block alone tells a caller whom to blame:
 *   0x10-0x1F  the caller's arguments (the source DIB, the method)
 *   0x20-0x2F  the system's resources (memory, the progress dialog)
 *   0x30-0x3F  the library's state and the data (a full palette stack, a
 *              source that is not 24 bits per pixel)
 *   0x40-0x4F  the colour-mapping library TOVA32.DLL and its limits
 * RDE_ENGINE_LOAD and RDE_ENGINE_ENTRY are never returned (TOVA32.DLL is
 * bound when this library loads); they exist for their texts.
 */
typedef WORD StatusCode;

#define RDE_OK 0x0000              /* carried out */
#define RDE_CANCELED 0x0001        /* the progress procedure answered 1 */
#define RDE_BAD_DIB 0x0010         /* the source handle is null, cannot be
                                      locked, or is not a well-formed DIB */
#define RDE_BAD_METHOD 0x0011      /* unknown method, or method 255 with no
                                      palette on the stack; a bad argument */
#define RDE_NO_MEMORY 0x0020       /* no memory for the result or a buffer */
#define RDE_NO_DIALOG 0x0021       /* the progress dialog could not be made */
#define RDE_BUSY 0x0030            /* the caller-palette stack is full */
#define RDE_NOT_24BIT 0x0031       /* the source is not 24 bits per pixel */
#define RDE_ENGINE_LOAD 0x0040     /* text only: TOVA32.DLL could not load */
#define RDE_ENGINE_ENTRY 0x0041    /* text only: an engine entry is missing */
#define RDE_ENGINE_BUSY 0x0042     /* the engine runs three jobs already */
#define RDE_WIDTH_LIMIT 0x0043     /* wider than 16384 pixels */
#define RDE_HEIGHT_LIMIT 0x0044    /* higher than 65534 rows */
#define RDE_ENGINE_ERROR 0x0045    /* the engine reported an error */
#define RDE_ENGINE_INTERNAL 0x0046 /* the engine reported an internal error */

/* The "Decrease Color Method" selector. */
typedef BYTE MethodCode;

#define RDM_CUBE_PATTERN 0      /* 2x2 block pattern onto the 6x6x6 cube */
#define RDM_CUBE_DIFFUSE 1      /* row error carry onto the 6x6x6 cube */
#define RDM_488_DIFFUSE 2       /* row error carry onto a 4x8x8 palette */
#define RDM_ENGINE_256 16       /* the engine's standard 256 colours */
#define RDM_PRESET_A 17         /* preset palette A */
#define RDM_PRESET_B 18         /* preset palette B */
#define RDM_PRESET_C 19         /* preset palette C */
#define RDM_ENGINE_16 32        /* the engine's 16 colours, 8 bits a pixel */
#define RDM_ENGINE_16_4BIT 33   /* the engine's 16 colours, 4 bits a pixel */
#define RDM_CALLER_PALETTE 255  /* the caller's 256 colours (ZeDadava256) */

/*
 * Progress procedure of the caller: called with the hook's user word, the
 * phase and the number of phases of the request, and a percentage from 1 to
 * 100, only when it has grown.  A request is one phase, so `phase` and
 * `phases` are always 1.  Answer exactly 1 to cancel the request; any other
 * answer lets it go on.
 */
typedef LONG(WINAPI* ReductProgressProc)(LONG_PTR user, LONG phase, LONG phases,
                                         ULONG percentage);

/* The progress hook: a user word handed back unchanged, and the procedure
   (may be null: then no progress is reported). */
typedef struct ReductCallback {
  LONG_PTR user;
  ReductProgressProc proc;
} ReductCallback;

/*
 * A palette: a signed 32-bit colour count followed by that many RGBQUAD
 * entries (the record is as long as its count needs; one entry is declared,
 * as BITMAPINFO does).  A palette for ZeDadava256 always holds 256 entries,
 * 1028 bytes, whatever its count says.
 */
typedef struct ReductPalette {
  LONG count;
  RGBQUAD entries[1];
} ReductPalette;

/*
 * Reduces the 24-bit packed DIB in `source` by `method`.  On RDE_OK *result
 * holds a new, unlocked movable block with the reduced DIB; on every other
 * status *result is null.  `hook` may be null.
 */
StatusCode WINAPI ZeDadavaDIB_CB(HGLOBAL source, HGLOBAL* result,
                                 MethodCode method, ReductCallback* hook);

/*
 * Reduces to the caller's palette `palette` of 0 to 65535 colours, at 1, 4 or
 * 8 bits per pixel chosen from `bits` and the count.  `precision` of 256 or
 * more maps at full precision, less at 7 bits a channel.  A null palette or a
 * count outside 0 ... 65535 answers RDE_BAD_METHOD.
 */
StatusCode WINAPI ZeDadavaFreePalette_CB(HGLOBAL source, HGLOBAL* result,
                                         WORD precision,
                                         const ReductPalette* palette,
                                         WORD bits, ReductCallback* hook);

/*
 * Chooses at most `colours` (1 to 256) colours for the 24-bit packed DIB in
 * `source`: the set with the least squared RGB error that the library finds
 * (a colour histogram, variance-minimising box splits, then k-means rounds
 * with exact nearest colours).  Writes the count and then 256 entries, those
 * past the count as zeros, into `palette`, which must have room for 256
 * entries (1028 bytes).  A picture with at most `colours` distinct colours
 * gets exactly those colours; one with no pixels gets a count of 0.  The
 * entries are distinct, in ascending order of red, then green, then blue.
 * The same picture gives the same palette on every run and in every build.
 *
 * No result DIB is made and no engine size limit applies.  RDE_BAD_DIB and
 * RDE_NOT_24BIT for the source as for a reduction; `colours` outside
 * 1 ... 256 or a null `palette`: RDE_BAD_METHOD; RDE_NO_MEMORY; a cancel
 * through `hook`: RDE_CANCELED.  On every status but RDE_OK the record is
 * left as it was.  Progress is whole percentages that only grow, up to 100.
 */
StatusCode WINAPI ZeDadavaOptimalPalette_CB(HGLOBAL source, WORD colours,
                                            ReductPalette* palette,
                                            ReductCallback* hook);

/*
 * ZeDadavaFreePalette_CB with Floyd-Steinberg error diffusion in place of
 * plain nearest mapping: the same arguments, depths and result layout, for
 * palettes of 1 to 256 colours (any other count, or a null palette:
 * RDE_BAD_METHOD).  Rows run in storage order, even rows (from 0) left to
 * right and odd rows right to left; each pixel's colour plus the error
 * carried to it goes to its nearest entry, exactly as the engine maps it,
 * and the difference is carried on 7/16 along the row and 3/16, 5/16, 1/16
 * to the row after.  The error is carried in whole sixteenths, so the result
 * is the same on every run and in every build.  The engine's limits apply
 * (RDE_WIDTH_LIMIT, RDE_HEIGHT_LIMIT, so a top-down source is refused).
 */
StatusCode WINAPI ZeDadavaFreePaletteDiffuse_CB(HGLOBAL source, HGLOBAL* result,
                                                WORD precision,
                                                const ReductPalette* palette,
                                                WORD bits, ReductCallback* hook);

/*
 * ZeDadavaFreePaletteDiffuse_CB with limited, selective error diffusion (the
 * library's better-looking dither; ordinal 10 keeps its plain diffusion
 * byte for byte): the same arguments, depths, result layout, counts (1 to
 * 256) and engine limits, and `strength`, 0 to 100 (any other value:
 * RDE_BAD_METHOD), where 100 is the library's own tuning and 0 maps every
 * pixel to its own nearest colour.  Rows run in storage order, serpentine
 * as in ordinal 10, with two differences:
 *   - a first, undithered pass sets each pixel's share of diffusion: less
 *     at edges and in fine texture (large second differences of the
 *     colours), full in flat areas and smooth gradients (long runs of one
 *     nearest entry along the row and the column);
 *   - the error carried to a pixel is limited before its colour is chosen:
 *     its length to twice the amount by which the pixel's own distance
 *     from its nearest entry exceeds one colour value (so a pixel within a
 *     value of an entry stays on it), and so that the pixel plus the error
 *     stays within 0 ... 255, with one ratio for all three channels so
 *     that its hue is kept; a sixteenth of every error leaks away, and an
 *     error below one colour value in every channel is dropped.
 * Each pixel's colour plus its limited error still goes to its nearest
 * entry exactly as the engine maps it.  Fixed-point arithmetic throughout:
 * the result is the same on every run, in every build and in both DLL
 * widths.  Progress: the first pass is 20 %, then one step per row.
 */
StatusCode WINAPI ZeDadavaFreePaletteDither_CB(HGLOBAL source, HGLOBAL* result,
                                               WORD precision,
                                               const ReductPalette* palette,
                                               WORD bits, WORD strength,
                                               ReductCallback* hook);

/* Reduces to the caller's 256-colour palette (method 255). */
StatusCode WINAPI ZeDadava256_CB(HGLOBAL source, HGLOBAL* result,
                                 const ReductPalette* palette,
                                 ReductCallback* hook);

/*
 * The dialog-wrapped requests.  `dialog_mode` 0 shows no progress dialog, 2
 * one with a Cancel button, any other value one without; `error_display` 1
 * shows the status (nothing for RDE_OK) before the dialog closes.
 */
StatusCode WINAPI ZeDadavaDIB(HWND owner, HGLOBAL source, HGLOBAL* result,
                              MethodCode method, int dialog_mode,
                              int error_display);
StatusCode WINAPI ZeDadava256(HWND owner, HGLOBAL source, HGLOBAL* result,
                              const ReductPalette* palette, int dialog_mode,
                              int error_display);
StatusCode WINAPI ZeDadavaFreePalette(HGLOBAL source, HGLOBAL* result,
                                      WORD precision,
                                      const ReductPalette* palette, WORD bits,
                                      HWND owner, int dialog_mode,
                                      int error_display);

/* Shows what `status` means: nothing for 0, the cancel notice for 1, the
   error dialog titled `caption` for any other value. */
void WINAPI ZeDadavaDispError(HWND owner, StatusCode status, LPCSTR caption);

#ifdef __cplusplus
}
#endif

#endif /* ZADIR32E_H */
