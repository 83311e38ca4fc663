// The pixel side of the fonts: cells from marker pixels, measuring, and
// painting digits into images on the processor.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/gfx/text.h"

namespace {

// A font that holds nothing yet measures every glyph with the default
// advance, as a font whose image did not load does; zero advances would
// put tab stops at 0 and make every tab measure as not-a-number.
constexpr Font empty_font() {
  Font font{};
  for (float& advance : font.advances) advance = FONT_DEFAULT_ADVANCE;
  return font;
}

}  // namespace

constinit Font g_font_main = empty_font();
constinit Font g_font_digits = empty_font();
constinit Font g_font_digits_condensed = empty_font();

namespace {

const uint8_t* pixel_at(const uint8_t* pixels, int width, int x, int y) {
  return pixels + (static_cast<size_t>(y) * width + x) * 4;
}

bool is_marker(const uint8_t* pixels, int width, int x, int y, const uint8_t* marker) {
  return memcmp(pixel_at(pixels, width, x, y), marker, 4) == 0;
}

// First column from x whose pixel in row y is the marker, else the width.
int next_marker_column(const uint8_t* pixels, int width, int x, int y,
                       const uint8_t* marker) {
  while (x < width && !is_marker(pixels, width, x, y, marker)) x++;
  return x < width ? x : width;
}

// First row from y whose column-0 pixel is the marker, else the height.
int next_band_top(const uint8_t* pixels, int width, int height, int y,
                  const uint8_t* marker) {
  while (y < height && !is_marker(pixels, width, 0, y, marker)) y++;
  return y < height ? y : height;
}

void clear_pixel(uint8_t* p) {
  p[0] = p[1] = p[2] = 255;
  p[3] = 0;
}

// Turns every marker in the band-top rows into transparent white; the
// top-left pixel goes last, since every comparison reads it.
void clear_markers(uint8_t* pixels, int width, int height) {
  uint8_t marker[4];
  memcpy(marker, pixels, 4);
  for (int y = 0; y < height; y++) {
    if (y > 0 && !is_marker(pixels, width, 0, y, marker)) continue;
    for (int x = 0; x < width; x++) {
      if (x == 0 && y == 0) continue;
      uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * 4;
      if (x == 0 || memcmp(p, marker, 4) == 0) clear_pixel(p);
    }
  }
  clear_pixel(pixels);
}

float tab_stop(const Font* font, float x) {
  float stop = 8.0f * font->advances[static_cast<unsigned char>(' ')];
  return (std::floor(x / stop) + 1.0f) * stop;
}

}  // namespace

void font_reset(Font* font) {
  free(font->pixels);
  font->texture = 0;
  font->plain_texture = 0;
  font->pixels = nullptr;
  font->width = font->height = 0;
  for (int c = 0; c < FONT_GLYPHS; c++) {
    for (float& f : font->glyphs[c]) f = 0.0f;
    font->advances[c] = FONT_DEFAULT_ADVANCE;
  }
}

void font_read_cells(Font* font, uint8_t* pixels, int width, int height,
                     const char* glyph_list) {
  if (!pixels || width < 1 || height < 1) return;
  uint8_t marker[4];
  memcpy(marker, pixels, 4);
  int x0 = 0, y0 = 0;
  int x1 = next_marker_column(pixels, width, 1, 0, marker);
  int y1 = next_band_top(pixels, width, height, 1, marker);
  for (const char* p = glyph_list; *p; p++) {
    if (x1 == width) {  // the band is used up: the next one, or the top again
      y0 = y1 == height ? 0 : y1;
      x0 = 0;
      x1 = next_marker_column(pixels, width, 1, y0, marker);
      y1 = next_band_top(pixels, width, height, y0 + 1, marker);
    }
    unsigned char c = static_cast<unsigned char>(*p);
    float* g = font->glyphs[c];
    g[0] = static_cast<float>(x0) / width;
    g[1] = static_cast<float>(y0) / height;
    g[2] = static_cast<float>(x1) / width;
    g[3] = static_cast<float>(y1) / height;
    font->advances[c] = static_cast<float>(x1 - x0) / static_cast<float>(y1 - y0);
    x0 = x1;
    x1 = next_marker_column(pixels, width, x0 + 1, y0, marker);
  }
  font->advances[static_cast<unsigned char>(' ')] =
      font->advances[static_cast<unsigned char>('-')];
  clear_markers(pixels, width, height);
}

float text_width_n(const char* text, int count) {
  if (!text) return 0.0f;
  const Font* font = &g_font_main;
  float x = 0.0f;
  for (int i = 0; i < count && text[i]; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\t') {
      x = tab_stop(font, x);
    } else if (c == '\r' || c == '\n') {
      x = 0.0f;
    } else {
      x += font->advances[c];
    }
  }
  return x;
}

float text_width(const char* text) {
  return text ? text_width_n(text, static_cast<int>(strlen(text))) : 0.0f;
}

// ---- painting digits into an image ----

namespace {

struct Cell {
  int x, y, w, h;
};

Cell glyph_cell(const Font* font, unsigned char c) {
  const float* g = font->glyphs[c];
  int fw = font->width, fh = font->height;
  int x0 = static_cast<int>(g[0] * fw), x1 = static_cast<int>(g[2] * fw);
  int y0 = static_cast<int>(g[1] * fh), y1 = static_cast<int>(g[3] * fh);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Sum of the cell widths and the tallest cell, in pixels.
void measure_pixels(const Font* font, const char* text, int* sum, int* tallest) {
  *sum = 0;
  *tallest = 0;
  for (const char* p = text; *p; p++) {
    Cell cell = glyph_cell(font, static_cast<unsigned char>(*p));
    *sum += cell.w;
    if (cell.h > *tallest) *tallest = cell.h;
  }
}

uint8_t to_byte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

void blend_glyph(const Font* font, Cell cell, uint8_t* pixels, int width, int height,
                 int dx, int dy, const float* colour) {
  // Clip against the font image, then against the destination.
  int sx = cell.x, sy = cell.y, w = cell.w, h = cell.h;
  if (sx < 0) { w += sx; dx -= sx; sx = 0; }
  if (sy < 0) { h += sy; dy -= sy; sy = 0; }
  if (sx + w > font->width) w = font->width - sx;
  if (sy + h > font->height) h = font->height - sy;
  if (dx < 0) { w += dx; sx -= dx; dx = 0; }
  if (dy < 0) { h += dy; sy -= dy; dy = 0; }
  if (dx + w > width) w = width - dx;
  if (dy + h > height) h = height - dy;
  if (w < 1 || h < 1) return;
  for (int y = 0; y < h; y++) {
    const uint8_t* s = pixel_at(font->pixels, font->width, sx, sy + y);
    uint8_t* d = pixels + (static_cast<size_t>(dy + y) * width + dx) * 4;
    for (int x = 0; x < w; x++, s += 4, d += 4) {
      // In byte units: the same as scaling to 0..1 and back, but exact
      // where the glyph is transparent.
      float alpha = s[3] / 255.0f * colour[3];
      float keep = 1.0f - alpha;
      for (int k = 0; k < 3; k++) d[k] = to_byte(d[k] * keep + s[k] * colour[k] * alpha);
      d[3] = to_byte(alpha * alpha * 255.0f + d[3] * keep);
    }
  }
}

}  // namespace

void text_into_image(uint8_t* pixels, int width, int height, float r, float g,
                     float b, float a, const char* text) {
  const Font* font = &g_font_digits;
  if (!font->pixels || !pixels || !text) return;
  int sum, tallest;
  measure_pixels(font, text, &sum, &tallest);
  if ((width * 9) / 8 < sum && g_font_digits_condensed.pixels) {
    font = &g_font_digits_condensed;
    measure_pixels(font, text, &sum, &tallest);
  }
  const float colour[4] = {r, g, b, a};
  int x = width / 2 - sum / 2;
  int y = height / 2 - tallest / 2;
  for (const char* p = text; *p; p++) {
    Cell cell = glyph_cell(font, static_cast<unsigned char>(*p));
    blend_glyph(font, cell, pixels, width, height, x, y, colour);
    x += cell.w;
  }
}
