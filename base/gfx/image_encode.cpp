// The predictive encoder, for the data tools and tests.
#include <cstdio>
#include <cstring>

#include "base/gfx/image.h"
#include "base/util/core.h"

// Stores each byte as its difference from the prediction, modulo 256, which image_read_predictive
// adds back: 10 predicted as 250 is stored as 16, and 250 + 16 wraps to 10. The caller frees the
// block.
uint8_t* image_encode_predictive(const uint8_t* pixels, int width, int height, int channels,
                                 size_t* bytes) {
  char header[64];
  int head = snprintf(header, sizeof header, "%s\n%d %d\n", channels == 4 ? "W7" : "W6",
                      width, height);
  size_t body = (size_t)width * height * channels;
  uint8_t* out = (uint8_t*)mem_alloc_or_die(head + body);
  memcpy(out, header, head);
  for (int y = 0; y < height; y++) {
    const uint8_t* row = pixels + (size_t)y * width * channels;
    // The top row has none above it; image_predict does not read above when y is 0.
    const uint8_t* above = y ? row - (size_t)width * channels : row;
    uint8_t* dst = out + head + (size_t)y * width * channels;
    for (int x = 0; x < width; x++)
      for (int c = 0; c < channels; c++)
        dst[x * channels + c] = (uint8_t)(row[x * channels + c] -
                                          image_predict(row, above, x, y, c, channels));
  }
  *bytes = head + body;
  return out;
}
