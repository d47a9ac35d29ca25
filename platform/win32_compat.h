/*
 * The few Win32 types, constants and calls that the reduction core needs,
 * for the native (non-Windows) build.  On Windows the real <windows.h> is
 * used instead and this file is never included.
 *
 * The global-memory calls behave as the core expects of them: movable blocks
 * that are locked to get an address, a lock count per block, and a size.  See
 * platform/testing.h for the controls the tests use (blocks that really move,
 * failure injection, live-block and lock counts).
 */
#ifndef PLATFORM_WIN32_COMPAT_H
#define PLATFORM_WIN32_COMPAT_H

#include <stddef.h>
#include <stdint.h>

#define WINAPI
#define CALLBACK

typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef unsigned int UINT;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef size_t SIZE_T;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef void* HANDLE;
typedef void* HGLOBAL;
typedef struct PlatformWindow* HWND;
typedef struct PlatformInstance* HINSTANCE;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

#define BI_RGB 0L

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER;

#ifdef __cplusplus
extern "C" {
#endif

/* A new block of `bytes` bytes (GMEM_MOVEABLE; GMEM_ZEROINIT fills it with
   zeros), or null.  A block of 0 bytes is allocated but cannot be locked. */
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
/* The block's address, raising its lock count; null for a null, unknown or
   0-byte block. */
LPVOID GlobalLock(HGLOBAL block);
/* Lowers the lock count; TRUE while the block stays locked. */
BOOL GlobalUnlock(HGLOBAL block);
/* Frees the block; null on success, the handle itself on failure. */
HGLOBAL GlobalFree(HGLOBAL block);
/* The block's size in bytes, 0 for a null or unknown handle. */
SIZE_T GlobalSize(HGLOBAL block);

/* Copies string `id` of the module's string table into `buffer` (at most
   size - 1 characters, then a NUL) and answers its length; 0 when the table
   has no such string. */
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_WIN32_COMPAT_H */
