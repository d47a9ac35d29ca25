/* Reduces a one-pixel 24-bit DIB by method 1 and prints the status. */
#include <stdio.h>
#include <duviza/zadir32e.h>

int main(void) {
  BITMAPINFOHEADER header = {sizeof header, 1, 1, 1, 24, BI_RGB, 4, 0, 0, 0, 0};
  HGLOBAL dib = GlobalAlloc(GHND, sizeof header + 4), result = NULL;
  if (dib == NULL) return 1;
  *(BITMAPINFOHEADER*)GlobalLock(dib) = header; /* the pixel stays black */
  GlobalUnlock(dib);
  StatusCode status = ZeDadavaDIB_CB(dib, &result, RDM_CUBE_DIFFUSE, NULL);
  printf("ZaDIR32E %s: status %04X\n", ZADIR32E_VERSION_STRING, status);
  if (result != NULL) GlobalFree(result);
  GlobalFree(dib);
  return status == RDE_OK ? 0 : 1;
}
