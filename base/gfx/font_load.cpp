// Loading the three fonts from their images.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// Text smaller than this level's glyphs samples it minified rather than
// a level whose cells are too few texels wide to keep their margins: past
// it a neighbour's rim would show as a dot beside a glyph.
constexpr int FONT_LAST_LEVEL = 2;
// Level 1 serves lines of about 8 to 16 pixels, where the rim must stay
// a whole pixel wide: it is made again from level 0 with a rim this many
// of its texels wide round the ink.
constexpr float LEVEL1_RIM = 2.0f;
// Ink shares below this are drawn as rim, so that a small counter stays
// dark rather than grey.
constexpr float INK_FLOOR = 0.1f;

// Level 0's cell of every pixel, -1 outside every cell.
std::vector<int16_t> base_cells(const Font* font) {
  std::vector<int16_t> cells(static_cast<size_t>(font->width) * font->height, -1);
  for (int c = 0; c < FONT_GLYPHS; c++) {
    const float* g = font->glyphs[c];
    int x0 = static_cast<int>(std::lround(g[0] * font->width));
    int y0 = static_cast<int>(std::lround(g[1] * font->height));
    int x1 = static_cast<int>(std::lround(g[2] * font->width));
    int y1 = static_cast<int>(std::lround(g[3] * font->height));
    for (int y = std::max(y0, 0); y < std::min(y1, font->height); y++)
      for (int x = std::max(x0, 0); x < std::min(x1, font->width); x++)
        cells[static_cast<size_t>(y) * font->width + x] = static_cast<int16_t>(c);
  }
  return cells;
}

// Level 1 of light ink in a dark rim, made from level 0: the ink is the
// mean of the ink beneath, and every texel within LEVEL1_RIM of ink of its
// own cell is opaque rim, so that at a few pixels a line each glyph keeps a
// whole dark edge against bright ground; the box filter's rim of one and a
// half texels, sampled minified, lets the ground through. A texel across
// two cells' edge keeps the box filter's mean, and no rim reaches into
// another cell.
void rimmed_level1(const Font* font, const uint8_t* base, uint8_t* out) {
  int w = font->width / 2, h = font->height / 2;
  std::vector<int16_t> owner = base_cells(font), cells(static_cast<size_t>(w) * h);
  std::vector<float> ink(cells.size()), cover(cells.size());
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      size_t k = static_cast<size_t>(y) * w + x;
      float sum_ink = 0, sum_cover = 0;
      int16_t cell = owner[static_cast<size_t>(2 * y) * font->width + 2 * x];
      for (int sy = 2 * y; sy < 2 * y + 2; sy++)
        for (int sx = 2 * x; sx < 2 * x + 2; sx++) {
          size_t i = static_cast<size_t>(sy) * font->width + sx;
          sum_cover += base[i * 4 + 3];
          sum_ink += base[i * 4] * base[i * 4 + 3];
          if (owner[i] != cell) cell = -1;
        }
      cells[k] = cell;
      ink[k] = sum_ink / (4 * 255.0f * 255.0f);
      cover[k] = sum_cover / (4 * 255.0f);
    }
  int reach = static_cast<int>(std::ceil(LEVEL1_RIM + 0.5f));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      size_t k = static_cast<size_t>(y) * w + x;
      float rim = cover[k], light = rim > 0 ? ink[k] / rim : 0;
      if (cells[k] >= 0) {
        // Half a texel of ink is reason enough for a whole rim round it;
        // the rim's last half texel fades.
        for (int dy = -reach; dy <= reach; dy++)
          for (int dx = -reach; dx <= reach; dx++) {
            int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            size_t m = static_cast<size_t>(ny) * w + nx;
            if (cells[m] != cells[k]) continue;
            float near = LEVEL1_RIM + 0.5f - std::sqrt(static_cast<float>(dx * dx + dy * dy));
            rim = std::max(rim, std::clamp(near, 0.0f, 1.0f) * std::min(1.0f, 2.0f * ink[m]));
          }
        light = rim > 0 ? std::clamp((ink[k] / rim - INK_FLOOR) / (1 - INK_FLOOR), 0.0f, 1.0f) : 0;
      }
      uint8_t* p = out + k * 4;
      p[0] = p[1] = p[2] = rim > 0 ? static_cast<uint8_t>(std::lround(255 * std::min(light, 1.0f))) : 255;
      p[3] = static_cast<uint8_t>(std::lround(255 * std::min(rim, 1.0f)));
    }
}

// The plain ink's box-filtered levels halve a stroke's contrast at a third
// to a half of the image's size: half a level sharper keeps lines of ten
// pixels readable, in both textures.
constexpr float FONT_LOD_BIAS = -0.5f;

// The texture of a main font, sampled no further than FONT_LAST_LEVEL.
unsigned int upload_font(const uint8_t* pixels, int width, int height) {
  unsigned int texture = tex_upload(pixels, width, height, 4);
  if (texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, FONT_LOD_BIAS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, FONT_LAST_LEVEL);
    glBindTexture(GL_TEXTURE_2D, 0);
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
    const Font* f = &g_font_main;
    if (f->width >= 2 && f->height >= 2)
      rimmed_level1(f, f->pixels, f->pixels + static_cast<size_t>(f->width) * f->height * 4);
    g_font_main.texture = upload_font(f->pixels, f->width, f->height);
    if (uint8_t* plain = plain_ink(&g_font_main)) {
      g_font_main.plain_texture = upload_font(plain, g_font_main.width, g_font_main.height);
      free(plain);
    }
    free(g_font_main.pixels);
    g_font_main.pixels = nullptr;
  }
  font_load(&g_font_digits, "@numbers.png", "0123456789");
  font_load(&g_font_digits_condensed, "@numbers-condensed.png", "0123456789");
}
