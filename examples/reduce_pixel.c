/* Reduces a one-pixel 24-bit DIB by method 1 and prints the status. */
#include <stdio.h>
#include "include/zadir32e.h"

int main(void) {
  HGLOBAL dib = GlobalAlloc(GHND, sizeof(BITMAPINFOHEADER) + 4), result = NULL;
  BITMAPINFOHEADER header = {sizeof header, 1, 1, 1, 24, BI_RGB, 4, 0, 0, 0, 0};
  *(BITMAPINFOHEADER*)GlobalLock(dib) = header;
  GlobalUnlock(dib);
  StatusCode status = ZeDadavaDIB_CB(dib, &result, RDM_CUBE_DIFFUSE, NULL);
  printf("ZaDIR32E %s: status %04X, %lu bytes\n", ZADIR32E_VERSION_STRING, status,
         (unsigned long)(result ? GlobalSize(result) : 0));
  GlobalFree(result);
  GlobalFree(dib);
  return status == RDE_OK ? 0 : 1;
}
