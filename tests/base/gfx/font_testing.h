// A main font made in memory for drawing tests and benchmarks: one cell
// per glyph, each with its own pattern, uploaded as the game uploads it.
#pragma once

#include <cstdlib>
#include <cstring>

#include "base/gfx/image.h"
#include "base/gfx/text.h"
#include "base/gfx/texture.h"

// Cells cell_w x cell_h (marker row included) in one band; 1 when the
// font's texture was made.
inline int make_test_main_font(const char* glyphs, int cell_w, int cell_h) {
  static const uint8_t marker[4] = {255, 0, 255, 255};
  int n = static_cast<int>(strlen(glyphs));
  int w = 16, h = 2;
  while (w <= n * cell_w) w *= 2;
  while (h <= cell_h) h *= 2;
  uint8_t* px = static_cast<uint8_t*>(calloc(image_chain_bytes(w, h, 4), 1));
  auto at = [&](int x, int y) { return px + (static_cast<size_t>(y) * w + x) * 4; };
  for (int i = 0; i < n; i++) {
    for (int y = 1; y < cell_h; y++) {
      for (int x = 0; x < cell_w; x++) {
        uint8_t* p = at(i * cell_w + x, y);
        p[0] = p[1] = p[2] = 255;
        p[3] = (x + y + i) % 3 == 0 ? 255 : 0;
      }
    }
    memcpy(at(i * cell_w, 0), marker, 4);
  }
  memcpy(at(n * cell_w, 0), marker, 4);  // closes the last cell
  memcpy(at(0, cell_h), marker, 4);      // ends the band
  font_reset(&g_font_main);
  font_read_cells(&g_font_main, px, w, h, glyphs);
  image_mip_chain_rgba(px, w, h);
  g_font_main.texture = static_cast<unsigned>(tex_upload(px, w, h, 4));
  free(px);
  return g_font_main.texture != 0;
}
