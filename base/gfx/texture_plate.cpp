// Number plates: digits painted into a fresh texture that fades out at its
// edges. The caller owns the texture.
#include <cstdlib>
#include <cstring>

#include "base/gfx/image.h"
#include "base/gfx/text.h"
#include "base/gfx/texture.h"
#include "platform/glproc.h"

int tex_number_plate(const char* text, int width, int height, const uint8_t* colour_a,
                     const uint8_t* colour_b) {
  size_t bytes = image_chain_bytes(width, height, 4);
  if (!bytes || !orba_gl_context_current()) return 0;
  uint8_t* pixels = (uint8_t*)mem_alloc_or_die(bytes);
  for (size_t i = 0, n = (size_t)width * height; i < n; i++) {
    pixels[i * 4] = pixels[i * 4 + 1] = pixels[i * 4 + 2] = 255;
    pixels[i * 4 + 3] = 0;
  }
  text_into_image(pixels, width, height, 1, 1, 1, 1, text);
  tex_plate_finish(pixels, width, height, colour_a, colour_b);
  int id = tex_upload_ex(pixels, width, height, 4, 0);
  free(pixels);
  return id;
}
