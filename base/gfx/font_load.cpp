// Loading the three fonts from their images.
#include <GL/gl.h>

#include <cstdlib>

#include "base/gfx/image.h"
#include "base/gfx/text.h"
#include "base/gfx/texture.h"

namespace {

constexpr float FONT_LOD_BIAS = -0.5f;

}  // namespace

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

void fonts_load() {
  char printable['~' - '!' + 2];
  for (int c = '!'; c <= '~'; c++) printable[c - '!'] = static_cast<char>(c);
  printable['~' - '!' + 1] = '\0';
  if (font_load(&g_font_main, "@font.png", printable)) {
    // The main font lives on as a texture only.
    g_font_main.texture = tex_upload(g_font_main.pixels, g_font_main.width,
                                     g_font_main.height, 4);
    // Screen text is mostly drawn at a third to a half of the image's
    // size, where the nearest level's box filter would halve the strokes'
    // contrast: half a level sharper keeps lines of ten pixels readable.
    if (g_font_main.texture) {
      glBindTexture(GL_TEXTURE_2D, g_font_main.texture);
      glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, FONT_LOD_BIAS);
    }
    free(g_font_main.pixels);
    g_font_main.pixels = nullptr;
  }
  font_load(&g_font_digits, "@numbers.png", "0123456789");
  font_load(&g_font_digits_condensed, "@numbers-condensed.png", "0123456789");
}
