// Text rasterised through FreeType for the generated pictures: one line
// in a TrueType font as an anti-aliased coverage mask.
#pragma once

#include <cstdint>
#include <vector>

// DejaVu Bold, the face of the title and the HUD's numerals.
extern const char* const MKDATA_BOLD_FONT;

// The line's ink, tight around it. The pen starts at x 0 on the baseline
// at y 0; the mask's top-left pixel lies at (left, -top) from there, y down.
struct GlyphMask {
  int width = 0, height = 0;
  int left = 0, top = 0;
  int advance = 0;  // the pen's travel over the whole line
  std::vector<uint8_t> coverage;  // width x height, 0..255
};

// The text at pixels per em; false when the font or a glyph can't be had.
bool mkdata_text_mask(const char* font, int pixels, const char* text, GlyphMask* mask);
