// Loading the three fonts from their images.
#include <cstdlib>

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

void fonts_load() {
  char printable['~' - '!' + 2];
  for (int c = '!'; c <= '~'; c++) printable[c - '!'] = static_cast<char>(c);
  printable['~' - '!' + 1] = '\0';
  if (font_load(&g_font_main, "@font.png", printable)) {
    // The main font lives on as a texture only.
    g_font_main.texture = tex_upload(g_font_main.pixels, g_font_main.width,
                                     g_font_main.height, 4);
    free(g_font_main.pixels);
    g_font_main.pixels = nullptr;
  }
  font_load(&g_font_digits, "@numbers.png", "0123456789");
  font_load(&g_font_digits_condensed, "@numbers-condensed.png", "0123456789");
}
