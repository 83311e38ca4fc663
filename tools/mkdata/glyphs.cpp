/*
 * Rasterises one line of text into a tight coverage mask by walking its characters twice with a
 * single FreeType face. The first walk measures the ink's box and the pen's travel; the second
 * renders the same glyphs again into a buffer of that size, so both have to place the pen alike.
 * Text is taken byte by byte as character codes, with no kerning and no UTF-8 decoding.
 */
#include "tools/mkdata/glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cstdio>

const char* const MKDATA_BOLD_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

namespace {

// Advances come in 64ths of a pixel, and adding 32 rounds to the nearest: 610 gives 642 >> 6 = 10.
int advance_pixels(FT_GlyphSlot g) { return static_cast<int>((g->advance.x + 32) >> 6); }

// Walks the glyphs of the line, each with its pen position.
template <typename Visit>
bool each_glyph(FT_Face face, const char* text, Visit visit) {
  int pen = 0;
  for (const char* p = text; *p; p++) {
    // The next load overwrites the face's one glyph slot, so visit has to take what it needs
    // before it returns.
    if (FT_Load_Char(face, static_cast<unsigned char>(*p), FT_LOAD_RENDER)) return false;
    visit(face->glyph, pen);
    pen += advance_pixels(face->glyph);
  }
  return true;
}

}  // namespace

bool mkdata_text_mask(const char* font, int pixels, const char* text, GlyphMask* mask) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return false;
  FT_Face face;
  if (FT_New_Face(lib, font, 0, &face)) {
    fprintf(stderr, "can't open font %s\n", font);
    FT_Done_FreeType(lib);
    return false;
  }
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
  // First the ink's box, then the ink itself, the glyphs combined by their
  // larger coverage where they overlap.
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN, advance = 0;
  bool ok = each_glyph(face, text, [&](FT_GlyphSlot g, int pen) {
    advance = pen + advance_pixels(g);
    // A space has no bitmap but still moves the pen, hence the advance is stored first.
    if (!g->bitmap.width || !g->bitmap.rows) return;
    x0 = std::min(x0, pen + g->bitmap_left);
    y0 = std::min(y0, -g->bitmap_top);
    x1 = std::max(x1, pen + g->bitmap_left + static_cast<int>(g->bitmap.width));
    y1 = std::max(y1, -g->bitmap_top + static_cast<int>(g->bitmap.rows));
  });
  *mask = GlyphMask();
  mask->advance = advance;
  // Without ink x0 is still INT_MAX, so an empty or blank line succeeds with a 0 x 0 mask.
  if (ok && x0 < x1) {
    mask->left = x0, mask->top = -y0;
    mask->width = x1 - x0, mask->height = y1 - y0;
    mask->coverage.assign(static_cast<size_t>(mask->width) * mask->height, 0);
    ok = each_glyph(face, text, [&](FT_GlyphSlot g, int pen) {
      for (unsigned r = 0; r < g->bitmap.rows; r++)
        for (unsigned c = 0; c < g->bitmap.width; c++) {
          int x = pen + g->bitmap_left + static_cast<int>(c) - x0;
          int y = -g->bitmap_top + static_cast<int>(r) - y0;
          uint8_t& cell = mask->coverage[static_cast<size_t>(y) * mask->width + x];
          cell = std::max(cell, g->bitmap.buffer[r * g->bitmap.pitch + c]);
        }
    });
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return ok;
}
