// Power-of-two fitting, detail drop, border colour and plate colouring:
// the processor-side work of the texture manager.
#include <cstdlib>
#include <cstring>

#include "base/gfx/image.h"
#include "base/gfx/texture.h"

// The pictures handled here are mip chains in one buffer, the base level first and the halved
// levels right behind it. Fitting finds power-of-two sides, resamples when a side is not one, and
// drops top levels by stepping forward in the buffer. A size of 0 from image_chain_bytes() means
// refusal and is passed on to the caller. The remaining routines pick a border colour from the
// edge pixels and colour a plate that was painted in white.
static bool is_pow2(int side) { return side > 0 && (side & (side - 1)) == 0; }

// 300 gives 512, 256 stays 256, and 0 gives 1.
int tex_pow2_above(int side) {
  int p = 1;
  while (p < side && p < IMAGE_SIDE_MAX) p <<= 1;
  return p;
}

void tex_fit_drop(int* width, int* height, int depth, int detail, size_t* offset) {
  *offset = 0;
  // Both sides must be above 128: 1024 x 256 with detail 3 drops one level to 512 x 128 and stops.
  for (int i = 0; i < detail && *width > 128 && *height > 128; i++) {
    *offset += (size_t)*width * *height * depth;
    *width = image_half(*width);
    *height = image_half(*height);
  }
}

int tex_pow2_fit(int width, int height, int depth, int* fitted_width, int* fitted_height) {
  if (!image_chain_bytes(width, height, depth)) return 0;
  int w = tex_pow2_above(width), h = tex_pow2_above(height);
  if (!image_chain_bytes(w, h, depth)) return 0;
  *fitted_width = w;
  *fitted_height = h;
  return 1;
}

uint8_t* tex_resample(const uint8_t* pixels, int width, int height, int depth, int new_width,
                      int new_height) {
  size_t bytes = image_chain_bytes(new_width, new_height, depth);
  if (!bytes) return nullptr;
  uint8_t* out = (uint8_t*)mem_alloc_or_die(bytes);
  for (int y = 0; y < new_height; y++) {
    int sy = (int)((int64_t)y * height / new_height);
    for (int x = 0; x < new_width; x++) {
      int sx = (int)((int64_t)x * width / new_width);
      memcpy(out + ((size_t)y * new_width + x) * depth,
             pixels + ((size_t)sy * width + sx) * depth, depth);
    }
  }
  // Only the source's base level was sampled; the smaller levels are made anew.
  image_mip_chain(out, new_width, new_height, depth, 0);
  return out;
}

uint8_t* tex_image_fit(uint8_t* pixels, int* width, int* height, int depth, int detail) {
  int w = *width, h = *height, pw, ph;
  // Refused as the texture upload refuses it, whatever the detail.
  if (!tex_pow2_fit(w, h, depth, &pw, &ph)) {
    free(pixels);
    return nullptr;
  }
  size_t offset;
  tex_fit_drop(&w, &h, depth, detail, &offset);
  const uint8_t* level = pixels + offset;
  uint8_t* out;
  if (is_pow2(w) && is_pow2(h)) {
    if (offset == 0) return pixels;
    size_t bytes = image_chain_bytes(w, h, depth);
    // The kept levels need a buffer of their own, because the owner could not pass a pointer into
    // the middle of the old one to free().
    out = (uint8_t*)mem_alloc_or_die(bytes);
    memcpy(out, level, bytes);
  } else {
    // Here the levels are dropped before resampling: 300 x 300 with detail 1 becomes 150 x 150,
    // then 256 x 256.
    pw = tex_pow2_above(w);
    ph = tex_pow2_above(h);
    out = tex_resample(level, w, h, depth, pw, ph);
    w = pw;
    h = ph;
  }
  free(pixels);
  *width = w;
  *height = h;
  return out;
}

void tex_border_colour(const uint8_t* pixels, int width, int height, float* rgba) {
  int bins[512] = {};
  auto count = [&](int x, int y) {
    const uint8_t* p = pixels + ((size_t)y * width + x) * 3;
    // Channels shrink to 0..7, so pure red falls in bin 7 * 64 = 448. Corners are counted twice,
    // by both loops.
    bins[(p[0] * 7 / 255) * 64 + (p[1] * 7 / 255) * 8 + p[2] * 7 / 255]++;
  };
  for (int x = 0; x < width; x++) {
    count(x, 0);
    count(x, height - 1);
  }
  for (int y = 0; y < height; y++) {
    count(0, y);
    count(width - 1, y);
  }
  // Of equally common bins the first (darkest red, then green, then blue).
  int best = 0;
  for (int i = 1; i < 512; i++)
    if (bins[i] > bins[best]) best = i;
  rgba[0] = (float)(best / 64) / 7.0f;
  rgba[1] = (float)(best / 8 % 8) / 7.0f;
  rgba[2] = (float)(best % 8) / 7.0f;
  rgba[3] = 0.0f;
}

void tex_plate_finish(uint8_t* pixels, int width, int height, const uint8_t* colour_a,
                      const uint8_t* colour_b) {
  for (size_t i = 0, n = (size_t)width * height; i < n; i++)
    for (int c = 0; c < 3; c++) {
      // White (255) becomes colour_a and 0 becomes colour_b. The difference can be negative, hence
      // int.
      int a = colour_a[c], b = colour_b[c];
      pixels[i * 4 + c] = (uint8_t)(b + (a - b) * pixels[i * 4 + c] / 255);
    }
  // The chain is built after the colouring but before the rims are cleared, so the clear rim is
  // not averaged into smaller levels.
  image_mip_chain_rgba(pixels, width, height);
  // The rim of every level is transparent white, so the plate fades out.
  static const uint8_t CLEAR[4] = {255, 255, 255, 0};
  uint8_t* level = pixels;
  int w = width, h = height;
  for (;;) {
    for (int x = 0; x < w; x++) {
      memcpy(level + (size_t)x * 4, CLEAR, 4);
      memcpy(level + ((size_t)(h - 1) * w + x) * 4, CLEAR, 4);
    }
    for (int y = 0; y < h; y++) {
      memcpy(level + (size_t)y * w * 4, CLEAR, 4);
      memcpy(level + ((size_t)y * w + w - 1) * 4, CLEAR, 4);
    }
    if (w == 1 && h == 1) break;
    level += (size_t)w * h * 4;
    w = image_half(w);
    h = image_half(h);
  }
}
