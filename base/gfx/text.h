// Bitmap-font text. Glyph cells are marked out by marker pixels in the
// font image, so every glyph keeps the width its artist gave it. Text is
// measured and drawn in glyph-height units: each glyph quad is one unit
// high and its advance wide, at the current model-view origin.
#pragma once

#include <cstdint>

constexpr int FONT_GLYPHS = 256;
// What a glyph the font does not define measures.
constexpr float FONT_DEFAULT_ADVANCE = 2.0f / 3.0f;

struct Font {
  unsigned int texture;  // GL texture, 0 when none
  // The main font's ink without its dark rim, for dark text, which the
  // rim would only thicken (0: dark text uses the texture).
  unsigned int plain_texture;
  uint8_t* pixels;       // RGBA with its whole chain, null when none
  int width, height;     // base level
  float glyphs[FONT_GLYPHS][4];  // u0, v0, u1, v1 by byte value
  float advances[FONT_GLYPHS];   // cell width / cell height
};

// The main font (a texture, "!" to "~") and the two digit fonts kept as
// pixels for painting number plates.
extern Font g_font_main;
extern Font g_font_digits;
extern Font g_font_digits_condensed;

// Loads the three fonts; needs the GL context for the main font's upload.
void fonts_load();
// Fills one font from an image by data name; an image that does not load
// leaves the font empty (1 when it loaded).
int font_load(Font* font, const char* image_name, const char* glyph_list);
// Resets the font to empty and frees what it holds (not its texture).
void font_reset(Font* font);
// Reads the cells of an RGBA image (level 0, top row first) into the
// font's rectangles and advances and clears the markers in place.
void font_read_cells(Font* font, uint8_t* pixels, int width, int height,
                     const char* glyph_list);

// Width of the text's last line in glyph-height units (main font).
float text_width(const char* text);
// The same over the first count bytes (stopping early at the terminator).
float text_width_n(const char* text, int count);

void text_draw(float r, float g, float b, float a, const char* text);
void text_draw_white(const char* text);
void text_draw_shadowed(float r, float g, float b, float a, const char* text);
void text_draw_white_shadowed(const char* text);
void text_draw_centred(float r, float g, float b, float a, float x0, float x1,
                       const char* text);
void text_draw_centred_shadowed(float r, float g, float b, float a, float x0,
                                float x1, const char* text);
void text_draw_right_shadowed(float r, float g, float b, float a, float x,
                              const char* text);

// A drawn text's box in window pixels (y down, from the top) as the current
// matrices and viewport place it: every line's glyph height, out to its
// longest line.
struct TextBox {
  float x0, y0, x1, y1;
  const char* text;
};
// Layout tests: while on, every text drawn (its shadow pass not counted)
// puts its box into boxes, up to capacity, and *count counts them all;
// null boxes stops.
void text_boxes_record(TextBox* boxes, int capacity, int* count);

// Paints the text centred into an RGBA image with the digit font, or the
// condensed digits when the normal ones are too wide; r, g, b, a scale
// the glyphs' colour and alpha.
void text_into_image(uint8_t* pixels, int width, int height, float r, float g,
                     float b, float a, const char* text);
