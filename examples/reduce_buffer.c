/* Reduces a 2 x 2 RGB picture, top row first, to the standard 256 colours. */
#include <stdio.h>
#include <duviza/duviza_buffer.h>

int main(void) {
  const unsigned char rgb[] = {255, 0, 0, 0, 255, 0, /* top row */ 0, 0, 255, 255, 255, 255};
  ReductBuffer picture = {rgb, 2, 2, 2 * 3, RDB_RGB | RDB_TOP_DOWN};
  unsigned char indices[2 * 2]; /* one byte a pixel, rows 2 bytes apart */
  RGBQUAD colors[256];
  ReductIndexBuffer result = {indices, 2, colors, 256, 0, 0, 0};
  StatusCode status = ZeDadavaBuffer_CB(&picture, &result, RDM_ENGINE_256, NULL);
  if (status != RDE_OK) return printf("status %04X\n", status), 1;
  RGBQUAD top_left = colors[indices[0]];
  printf("ZaDIR32E %s: %lu colours, top-left %d %d %d\n", ZADIR32E_VERSION_STRING,
         (unsigned long)result.colors_used, top_left.rgbRed, top_left.rgbGreen, top_left.rgbBlue);
  return 0;
}
