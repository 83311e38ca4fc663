// Loading the three fonts from their images.
#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

#include "base/gfx/image.h"
#include "base/gfx/text.h"
#include "base/gfx/texture.h"

int font_load(Font* font, const char* image_name, const char* glyph_list) {
  font_reset(font);
  uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  if (!image_load_rgba(image_name, &pixels, &width, &height)) return 0;
  font_read_cells(font, pixels, width, height, glyph_list);
  // The chain is built again over the cleared markers.
  image_mip_chain_rgba(pixels, width, height);
  font->pixels = pixels;
  font->width = width;
  font->height = height;
  return 1;
}

namespace {

// The font's level 0 with its rim made clear, its chain built: white ink
// whose alpha is the ink's share of each pixel. Null when out of memory.
uint8_t* plain_ink(const Font* font) {
  size_t bytes = image_chain_bytes(font->width, font->height, 4);
  uint8_t* plain = bytes ? static_cast<uint8_t*>(malloc(bytes)) : nullptr;
  if (!plain) return nullptr;
  memcpy(plain, font->pixels, bytes);
  size_t n = static_cast<size_t>(font->width) * font->height;
  for (size_t i = 0; i < n; i++) {
    uint8_t* p = plain + i * 4;
    p[3] = static_cast<uint8_t>(p[3] * p[0] / 255);
    p[0] = p[1] = p[2] = 255;
  }
  image_mip_chain_rgba(plain, font->width, font->height);
  return plain;
}

constexpr float FONT_LOD_BIAS = -0.5f;

// Screen text is mostly drawn at a third to a half of the image's size,
// where the nearest level's box filter would halve the strokes' contrast:
// half a level sharper keeps lines of ten pixels readable.
unsigned int upload_sharper(const uint8_t* pixels, int width, int height) {
  unsigned int texture = tex_upload(pixels, width, height, 4);
  if (texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, FONT_LOD_BIAS);
  }
  return texture;
}

}  // namespace

void fonts_load() {
  char printable['~' - '!' + 2];
  for (int c = '!'; c <= '~'; c++) printable[c - '!'] = static_cast<char>(c);
  printable['~' - '!' + 1] = '\0';
  if (font_load(&g_font_main, "@font.png", printable)) {
    // The main font lives on as a texture only.
    g_font_main.texture = upload_sharper(g_font_main.pixels, g_font_main.width, g_font_main.height);
    if (uint8_t* plain = plain_ink(&g_font_main)) {
      g_font_main.plain_texture = upload_sharper(plain, g_font_main.width, g_font_main.height);
      free(plain);
    }
    free(g_font_main.pixels);
    g_font_main.pixels = nullptr;
  }
  font_load(&g_font_digits, "@numbers.png", "0123456789");
  font_load(&g_font_digits_condensed, "@numbers-condensed.png", "0123456789");
}
