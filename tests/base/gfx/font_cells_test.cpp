// Font cells from marker pixels, measuring, and painting digits.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/gfx/text.h"

namespace {

const uint8_t MARKER[4] = {255, 0, 255, 255};

// An RGBA picture with band tops and cell starts marked.
struct Picture {
  int width, height;
  std::vector<uint8_t> bytes;

  Picture(int w, int h, uint8_t fill = 0) : width(w), height(h), bytes(w * h * 4, fill) {}
  uint8_t* at(int x, int y) { return &bytes[(y * width + x) * 4]; }
  void set(int x, int y, const uint8_t* rgba) { memcpy(at(x, y), rgba, 4); }
  void band(int top, std::initializer_list<int> starts) {
    for (int x : starts) set(x, top, MARKER);
  }
};

void expect_glyph(const Font& f, char c, int x0, int y0, int x1, int y1, int w, int h) {
  const float* g = f.glyphs[static_cast<unsigned char>(c)];
  SCOPED_TRACE(testing::Message() << "glyph " << c);
  EXPECT_FLOAT_EQ(g[0], static_cast<float>(x0) / w);
  EXPECT_FLOAT_EQ(g[1], static_cast<float>(y0) / h);
  EXPECT_FLOAT_EQ(g[2], static_cast<float>(x1) / w);
  EXPECT_FLOAT_EQ(g[3], static_cast<float>(y1) / h);
  EXPECT_FLOAT_EQ(f.advances[static_cast<unsigned char>(c)],
                  static_cast<float>(x1 - x0) / (y1 - y0));
}

// Three bands 4, 5 and 6 rows high. Each band's last marker closes its
// last cell; what lies beyond it up to the right edge is no cell.
Picture three_bands() {
  Picture p(20, 15);
  p.band(0, {0, 3, 8, 12});
  p.band(4, {0, 5, 15});
  p.band(9, {0, 10});
  return p;
}

class FontCells : public testing::Test {
 protected:
  void SetUp() override {
    font_reset(&font_);
    font_reset(&g_font_main);
  }
  void TearDown() override {
    font_reset(&font_);
    font_reset(&g_font_main);
    font_reset(&g_font_digits);
    font_reset(&g_font_digits_condensed);
  }
  Font font_{};
};

TEST_F(FontCells, ThreeBandsGiveRectanglesAdvancesAndWrap) {
  Picture p = three_bands();
  font_read_cells(&font_, p.bytes.data(), p.width, p.height, "AB-DEFGH");
  expect_glyph(font_, 'A', 0, 0, 3, 4, 20, 15);
  expect_glyph(font_, 'B', 3, 0, 8, 4, 20, 15);
  expect_glyph(font_, '-', 8, 0, 12, 4, 20, 15);
  expect_glyph(font_, 'D', 0, 4, 5, 9, 20, 15);
  expect_glyph(font_, 'E', 5, 4, 15, 9, 20, 15);
  expect_glyph(font_, 'F', 0, 9, 10, 15, 20, 15);
  // The list runs past the last cell: back to the top band.
  expect_glyph(font_, 'G', 0, 0, 3, 4, 20, 15);
  expect_glyph(font_, 'H', 3, 0, 8, 4, 20, 15);
  // The space takes the advance of "-"; undefined glyphs keep the default.
  EXPECT_FLOAT_EQ(font_.advances[' '], 1.0f);
  EXPECT_FLOAT_EQ(font_.advances['z'], 2.0f / 3.0f);
  for (float v : font_.glyphs['z']) EXPECT_EQ(v, 0.0f);
}

TEST_F(FontCells, ImageWithoutMarkersIsOneCellPerBand) {
  // Only the reference pixel: one band, and its only cell reaches the edge,
  // so the list wraps onto the same band every time.
  Picture p(8, 4);
  p.set(0, 0, MARKER);
  font_read_cells(&font_, p.bytes.data(), p.width, p.height, "01");
  expect_glyph(font_, '0', 0, 0, 8, 4, 8, 4);
  expect_glyph(font_, '1', 0, 0, 8, 4, 8, 4);
}

TEST_F(FontCells, MarkersBecomeTransparentWhiteOnlyInBandTops) {
  Picture p = three_bands();
  const uint8_t ink[4] = {10, 20, 30, 40};
  p.set(1, 1, ink);
  p.set(2, 2, MARKER);  // marker colour inside a band, not in its top row
  p.set(6, 4, ink);     // an ordinary pixel in a band-top row
  font_read_cells(&font_, p.bytes.data(), p.width, p.height, "AB");
  const uint8_t cleared[4] = {255, 255, 255, 0};
  for (auto [x, y] : {std::pair{0, 0}, {3, 0}, {12, 0}, {0, 4}, {15, 4}, {0, 9}, {10, 9}}) {
    EXPECT_EQ(memcmp(p.at(x, y), cleared, 4), 0) << x << "," << y;
  }
  EXPECT_EQ(memcmp(p.at(1, 1), ink, 4), 0);
  EXPECT_EQ(memcmp(p.at(2, 2), MARKER, 4), 0);
  EXPECT_EQ(memcmp(p.at(6, 4), ink, 4), 0);
  // Column 0 of a band top is cleared even where it was not the marker.
  EXPECT_EQ(p.at(1, 0)[3], 0);
}

TEST_F(FontCells, HighBytesNeverIndexBackwards) {
  Picture p = three_bands();
  const char list[] = {'\xe9', 'A', '\0'};
  font_read_cells(&font_, p.bytes.data(), p.width, p.height, list);
  expect_glyph(font_, '\xe9', 0, 0, 3, 4, 20, 15);
  EXPECT_FLOAT_EQ(font_.advances[0xe9], 0.75f);
}

TEST_F(FontCells, WidthFollowsTabStopsAndLineResets) {
  // Space 0.5 gives tab stops every 4 units.
  g_font_main.advances[' '] = 0.5f;
  g_font_main.advances['A'] = 1.5f;
  g_font_main.advances['W'] = 1.0f;
  struct Case {
    const char* text;
    float width;
  } cases[] = {
      {"", 0.0f},
      {"A", 1.5f},
      {"A A", 3.5f},
      {"A\tA", 5.5f},         // a tab after a narrow glyph goes to 4
      {"WWWW\tA", 9.5f},      // a tab exactly on a stop goes to the next
      {"\t\t", 8.0f},
      {"AA\nA", 1.5f},        // the last line counts
      {"AAAA\rA", 1.5f},
      {"AA\n", 0.0f},
      {"z", 2.0f / 3.0f},     // not in the font
      {"\xc8", 2.0f / 3.0f},  // a byte above 127
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(text_width(c.text), c.width) << c.text;
  EXPECT_FLOAT_EQ(text_width_n("AAA", 2), 3.0f);
  EXPECT_FLOAT_EQ(text_width_n("A", 5), 1.5f);
}

// No fixture: the fonts as the program starts, before anything loads them.
TEST(FontsUnloaded, MeasureWithTheDefaultAdvance) {
  const float d = 2.0f / 3.0f;
  EXPECT_FLOAT_EQ(text_width("AB"), 2 * d);
  // The space measures d too, so tab stops lie every 8 d.
  EXPECT_FLOAT_EQ(text_width("A\tB"), 8 * d + d);
  EXPECT_FLOAT_EQ(text_width("\t\t"), 16 * d);
  for (const Font* f : {&g_font_main, &g_font_digits, &g_font_digits_condensed}) {
    EXPECT_FLOAT_EQ(f->advances['7'], d);
    EXPECT_FLOAT_EQ(f->advances[0xff], d);
    EXPECT_EQ(f->pixels, nullptr);
    EXPECT_EQ(f->texture, 0u);
  }
}

// ---- text_into_image ----

// A digit font of ten cells, each cell_w wide and 10 high, painted in one
// opaque colour below its marker row. The image is a power of two wide,
// as font images are, so that cell edges convert back exactly.
void make_digits(Font* font, int cell_w, const uint8_t* colour) {
  font_reset(font);
  int w = 16, h = 10;
  while (w <= cell_w * 10) w *= 2;
  Picture p(w, h);
  for (int i = 0; i <= 10; i++) p.set(i * cell_w, 0, MARKER);
  for (int y = 1; y < h; y++) {
    for (int x = 0; x < cell_w * 10; x++) p.set(x, y, colour);
  }
  font_read_cells(font, p.bytes.data(), w, h, "0123456789");
  font->pixels = static_cast<uint8_t*>(malloc(p.bytes.size()));
  memcpy(font->pixels, p.bytes.data(), p.bytes.size());
  font->width = w;
  font->height = h;
}

const uint8_t RED[4] = {200, 0, 0, 255};
const uint8_t BLUE[4] = {0, 0, 200, 255};
const uint8_t BACK[4] = {255, 255, 255, 0};

Picture plate(int w, int h) {
  Picture p(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) p.set(x, y, BACK);
  return p;
}

// The painted columns and rows of a plate (pixels that are not the back).
void painted_span(Picture& p, int* x0, int* x1, int* y0, int* y1) {
  *x0 = p.width, *x1 = -1, *y0 = p.height, *y1 = -1;
  for (int y = 0; y < p.height; y++) {
    for (int x = 0; x < p.width; x++) {
      if (memcmp(p.at(x, y), BACK, 4) == 0) continue;
      *x0 = std::min(*x0, x), *x1 = std::max(*x1, x);
      *y0 = std::min(*y0, y), *y1 = std::max(*y1, y);
    }
  }
}

TEST_F(FontCells, DigitsArePaintedCentredAndTouching) {
  make_digits(&g_font_digits, 4, RED);
  Picture p = plate(16, 16);
  text_into_image(p.bytes.data(), 16, 16, 1, 1, 1, 1, "12");
  // Sum 8, tallest 10: x from 8 - 4, y from 8 - 5; the marker row of the
  // cells is transparent, so paint starts one row lower.
  int x0, x1, y0, y1;
  painted_span(p, &x0, &x1, &y0, &y1);
  EXPECT_EQ(x0, 4);
  EXPECT_EQ(x1, 11);
  EXPECT_EQ(y0, 4);
  EXPECT_EQ(y1, 12);
  EXPECT_EQ(memcmp(p.at(8, 8), RED, 4), 0);
}

TEST_F(FontCells, WideNumbersSwitchToCondensedDigits) {
  make_digits(&g_font_digits, 4, RED);
  make_digits(&g_font_digits_condensed, 2, BLUE);
  // 4 digits of 4 pixels = 16 > 8 * 9 / 8 = 9: condensed, 8 pixels wide.
  Picture p = plate(8, 12);
  text_into_image(p.bytes.data(), 8, 12, 1, 1, 1, 1, "1234");
  int x0, x1, y0, y1;
  painted_span(p, &x0, &x1, &y0, &y1);
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(x1, 7);
  EXPECT_EQ(memcmp(p.at(3, 6), BLUE, 4), 0);
  // A number that fits 9/8 of the width keeps the normal digits.
  Picture q = plate(8, 12);
  text_into_image(q.bytes.data(), 8, 12, 1, 1, 1, 1, "12");
  EXPECT_EQ(memcmp(q.at(3, 6), RED, 4), 0);
}

TEST_F(FontCells, WithoutCondensedDigitsTheNumberIsClipped) {
  make_digits(&g_font_digits, 4, RED);
  Picture p = plate(8, 12);
  text_into_image(p.bytes.data(), 8, 12, 1, 1, 1, 1, "1234");
  int x0, x1, y0, y1;
  painted_span(p, &x0, &x1, &y0, &y1);
  EXPECT_EQ(x0, 0);  // started at 4 - 8 = -4, clipped on the left
  EXPECT_EQ(x1, 7);
  EXPECT_EQ(memcmp(p.at(0, 6), RED, 4), 0);
  // Nothing happens without digit pixels.
  font_reset(&g_font_digits);
  Picture q = plate(8, 12);
  text_into_image(q.bytes.data(), 8, 12, 1, 1, 1, 1, "1234");
  painted_span(q, &x0, &x1, &y0, &y1);
  EXPECT_EQ(x1, -1);
}

TEST_F(FontCells, GlyphsBlendOverTheImage) {
  const uint8_t half[4] = {200, 100, 50, 128};
  make_digits(&g_font_digits, 4, half);
  Picture p(4, 10);
  const uint8_t dest[4] = {10, 20, 30, 40};
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 4; x++) p.set(x, y, dest);
  text_into_image(p.bytes.data(), 4, 10, 1.0f, 0.5f, 1.0f, 1.0f, "7");
  // A = 128/255; d' = d(1 - A) + s c A; alpha A*A + d(1 - A).
  const uint8_t expected[4] = {105, 35, 40, 84};
  EXPECT_EQ(memcmp(p.at(1, 5), expected, 4), 0)
      << int(p.at(1, 5)[0]) << " " << int(p.at(1, 5)[1]) << " "
      << int(p.at(1, 5)[2]) << " " << int(p.at(1, 5)[3]);
  // The cleared marker row leaves the image exactly as it was.
  EXPECT_EQ(memcmp(p.at(1, 0), dest, 4), 0);
}

}  // namespace
