// The integer box filter behind every picture: each level is made from the
// one before, so one buffer holds the whole chain and an upload needs no
// further allocation.
#include "base/gfx/image.h"

#include <cstdint>

size_t image_chain_pixels(int width, int height) {
  if (!image_sides_ok(width, height)) return 0;
  size_t w = (size_t)width, h = (size_t)height, total = w * h;
  while (w > 1 || h > 1) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    total += w * h;
  }
  return total;
}

size_t image_chain_bytes(int width, int height, int depth) {
  if (depth < 1 || depth > 4) return 0;
  return image_chain_pixels(width, height) * (size_t)depth;
}

// Alpha-weighted mean of n texels (n 2 or 4) at src[0], src[step], ...
// written to dst. Fully transparent or fully opaque groups take the plain
// mean, which is cheaper and keeps the colour of cut-out edges defined.
static void filter_rgba(const uint8_t* const* src, int n, uint8_t* dst, int flags) {
  int total = 0, top = 0;
  for (int i = 0; i < n; i++) {
    total += src[i][3];
    if (src[i][3] > top) top = src[i][3];
  }
  int shift = n == 4 ? 2 : 1;
  bool plain = total == 0 || total == 255 * n;
  for (int c = 0; c < 3; c++) {
    int sum = 0;
    if (plain) {
      for (int i = 0; i < n; i++) sum += src[i][c];
      dst[c] = (uint8_t)(sum >> shift);
    } else {
      for (int i = 0; i < n; i++) sum += src[i][c] * src[i][3];
      dst[c] = (uint8_t)(sum / total);
    }
  }
  dst[3] = (uint8_t)((flags & IMAGE_MIP_MAX_ALPHA) ? top : total >> shift);
}

void image_mip_line(uint8_t* pixels, int length, int flags) {
  int out = image_half(length);
  uint8_t* dst = pixels + (size_t)length * 4;
  for (int i = 0; i < out; i++) {
    const uint8_t* src[2] = {pixels + (size_t)i * 8, pixels + (size_t)i * 8 + 4};
    if (length == 1) src[1] = src[0];
    filter_rgba(src, 2, dst + (size_t)i * 4, flags);
  }
}

void image_mip_level(uint8_t* pixels, int width, int height, int depth, int flags) {
  if (depth == 4 && (width == 1 || height == 1)) {
    image_mip_line(pixels, width > height ? width : height, flags);
    return;
  }
  int nw = image_half(width), nh = image_half(height);
  size_t row = (size_t)width * depth;
  uint8_t* dst = pixels + row * height;
  if (width == 1 || height == 1) {
    // One pixel wide or high: pairs along the line, which lie back to back.
    int length = width > height ? width : height, out = nw > nh ? nw : nh;
    for (int i = 0; i < out; i++) {
      const uint8_t* a = pixels + (size_t)i * 2 * depth;
      const uint8_t* b = length > 1 ? a + depth : a;
      for (int c = 0; c < depth; c++) dst[(size_t)i * depth + c] = (uint8_t)((a[c] + b[c]) >> 1);
    }
    return;
  }
  for (int y = 0; y < nh; y++) {
    const uint8_t* r0 = pixels + (size_t)y * 2 * row;
    const uint8_t* r1 = r0 + row;
    uint8_t* d = dst + (size_t)y * nw * depth;
    for (int x = 0; x < nw; x++) {
      const uint8_t* p[4] = {r0 + (size_t)x * 2 * depth, r0 + ((size_t)x * 2 + 1) * depth,
                             r1 + (size_t)x * 2 * depth, r1 + ((size_t)x * 2 + 1) * depth};
      if (depth == 4) {
        filter_rgba(p, 4, d + (size_t)x * 4, flags);
      } else {
        for (int c = 0; c < depth; c++)
          d[(size_t)x * depth + c] = (uint8_t)((p[0][c] + p[1][c] + p[2][c] + p[3][c]) >> 2);
      }
    }
  }
}

void image_mip_chain(uint8_t* pixels, int width, int height, int depth, int flags) {
  while (width > 1 || height > 1) {
    image_mip_level(pixels, width, height, depth, flags);
    pixels += (size_t)width * height * depth;
    width = image_half(width);
    height = image_half(height);
  }
}

void image_mip_chain_rgb(uint8_t* pixels, int width, int height) {
  image_mip_chain(pixels, width, height, 3, 0);
}

void image_mip_chain_rgba(uint8_t* pixels, int width, int height) {
  image_mip_chain(pixels, width, height, 4, 0);
}
