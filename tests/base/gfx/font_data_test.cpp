// The fonts of the generated data package, read as the game reads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <GL/gl.h>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/gfx/image.h"
#include "base/gfx/text.h"
#include "support/gl_context.h"
#include "support/data_package.h"

namespace {

class FontData : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_use_data_package());
  }
  void TearDown() override {
    font_reset(&g_font_main);
    font_reset(&g_font_digits);
    font_reset(&g_font_digits_condensed);
  }
};

TEST_F(FontData, MainFontHoldsEveryPrintableGlyph) {
  char printable['~' - '!' + 2] = {};
  for (int c = '!'; c <= '~'; c++) printable[c - '!'] = static_cast<char>(c);
  ASSERT_EQ(font_load(&g_font_main, "@font.png", printable), 1);
  float last_v0 = -1;
  for (int c = '!'; c <= '~'; c++) {
    const float* g = g_font_main.glyphs[c];
    EXPECT_GT(g[2], g[0]) << static_cast<char>(c);
    EXPECT_GT(g[3], g[1]) << static_cast<char>(c);
    EXPECT_GE(g[1], last_v0) << "bands run top to bottom";
    last_v0 = g[1];
    EXPECT_GT(g_font_main.advances[c], 0.1f);
    EXPECT_LT(g_font_main.advances[c], 1.5f);
  }
  EXPECT_GT(g_font_main.advances['W'], g_font_main.advances['i']);
  EXPECT_EQ(g_font_main.advances[' '], g_font_main.advances['-']);
  EXPECT_FLOAT_EQ(g_font_main.advances[0x80], FONT_DEFAULT_ADVANCE);
  // Every marker is gone: nothing in the picture is the marker colour.
  const uint8_t marker[4] = {255, 0, 255, 255};
  size_t n = static_cast<size_t>(g_font_main.width) * g_font_main.height;
  for (size_t i = 0; i < n; i++) ASSERT_NE(memcmp(g_font_main.pixels + i * 4, marker, 4), 0);
}

// The first and last columns of a 128 x 128 plate that the number paints.
void painted_columns(const char* number, int* first, int* last) {
  std::vector<uint8_t> plate(128 * 128 * 4, 0);
  text_into_image(plate.data(), 128, 128, 1, 1, 1, 1, number);
  *first = *last = -1;
  for (int x = 0; x < 128; x++) {
    bool any = false;
    for (int y = 0; y < 128 && !any; y++) any = plate[(y * 128 + x) * 4 + 3] != 0;
    if (!any) continue;
    if (*first < 0) *first = x;
    *last = x;
  }
}

TEST_F(FontData, PlatesFitTwoDigitsAndCondenseThree) {
  ASSERT_EQ(font_load(&g_font_digits, "@numbers.png", "0123456789"), 1);
  ASSERT_EQ(font_load(&g_font_digits_condensed, "@numbers-condensed.png", "0123456789"), 1);
  EXPECT_EQ(g_font_digits.texture, 0u);  // kept as pixels only
  int first, last;
  painted_columns("88", &first, &last);  // normal digits, inside the plate
  EXPECT_GT(first, 0);
  EXPECT_LT(last, 127);
  EXPECT_GT(last - first, 100);
  painted_columns("888", &first, &last);  // condensed: all three inside
  EXPECT_GT(first, 0);
  EXPECT_LT(last, 127);
  // Without the condensed digits the three are clipped at both edges.
  font_reset(&g_font_digits_condensed);
  painted_columns("888", &first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 127);
}

// Every cell of every font image keeps two columns inside its left and
// right edges and two rows inside its top and bottom free of ink, so that
// neither filtering nor mip levels carry a neighbour's ink into a glyph:
// transparent, or in the screen font black, its rim.
TEST_F(FontData, EveryCellKeepsATransparentMargin) {
  char printable['~' - '!' + 2] = {};
  for (int c = '!'; c <= '~'; c++) printable[c - '!'] = static_cast<char>(c);
  const struct {
    const char* image;
    const char* glyphs;
    bool dark_rim;
  } fonts[] = {{"@font.png", printable, true},
               {"@numbers.png", "0123456789", false},
               {"@numbers-condensed.png", "0123456789", false}};
  for (const auto& f : fonts) {
    Font font = g_font_digits;
    ASSERT_EQ(font_load(&font, f.image, f.glyphs), 1) << f.image;
    auto inked = [&](int x, int y) {
      const uint8_t* p = font.pixels + (size_t(y) * font.width + x) * 4;
      return p[3] != 0 && !(f.dark_rim && p[0] == 0);
    };
    for (const char* p = f.glyphs; *p; p++) {
      const float* g = font.glyphs[static_cast<unsigned char>(*p)];
      int x0 = lround(g[0] * font.width), y0 = lround(g[1] * font.height);
      int x1 = lround(g[2] * font.width), y1 = lround(g[3] * font.height);
      int inked_edges = 0;
      for (int y = y0; y < y1; y++)
        for (int x : {x0, x0 + 1, x1 - 2, x1 - 1}) inked_edges += inked(x, y);
      for (int x = x0; x < x1; x++)
        for (int y : {y0, y0 + 1, y1 - 2, y1 - 1}) inked_edges += inked(x, y);
      EXPECT_EQ(inked_edges, 0) << f.image << " '" << *p << "'";
    }
    font_reset(&font);
  }
}

// The main font on screen at 12, 24 and 160 pixels per unit, for a person
// to look at in test-output/fonts/.
TEST_F(FontData, PicturesAtThreeSizes) {
  const int W = 1024, H = 400;
  GlContext gl(W, H);
  ASSERT_TRUE(gl.ok());
  fonts_load();
  ASSERT_NE(g_font_main.texture, 0u);
  std::string folder = std::string(getenv("RUTLINE_BIN_DIR")) + "/../test-output/fonts/";
  const struct {
    int size;
    std::vector<const char*> lines;
  } pictures[] = {
      {12, {"!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`",
            "abcdefghijklmnopqrstuvwxyz{|}~", "The quick brown fox jumps over the lazy dog.",
            "ijkl [i] {j} |l| 1234567890 @ ~"}},
      {24, {"!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEF", "GHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijk",
            "lmnopqrstuvwxyz{|}~  ijkl [i] {j} |l|"}},
      {160, {"ijkl[]", "{j}|@"}},
  };
  for (const auto& picture : pictures) {
    // Each picture as high as its lines.
    const int h = std::min(H, 16 + (int)(picture.lines.size() * picture.size * 1.2f));
    glViewport(0, H - h, W, h);
    glClearColor(0.15f, 0.2f, 0.25f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, W, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    for (size_t i = 0; i < picture.lines.size(); i++) {
      glLoadIdentity();
      glTranslatef(8, h - 8 - (float)(i + 1) * picture.size * 1.2f, 0);
      glScalef((float)picture.size, (float)picture.size, 1);
      text_draw_white(picture.lines[i]);
    }
    std::vector<uint8_t> rgb(size_t(W) * h * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, H - h, W, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    std::string path = folder + "font-" + std::to_string(picture.size) + ".png";
    EXPECT_EQ(1, image_write_png_rgb(path.c_str(), rgb.data(), W, h)) << path;
  }
}

TEST_F(FontData, StartUpLoadKeepsTheMainFontAsATextureOnly) {
  GlContext gl;
  ASSERT_TRUE(gl.ok());
  fonts_load();
  EXPECT_NE(g_font_main.texture, 0u);
  EXPECT_EQ(g_font_main.pixels, nullptr);
  EXPECT_GT(text_width("Rutline"), 2.0f);
  EXPECT_NE(g_font_digits.pixels, nullptr);
  EXPECT_NE(g_font_digits_condensed.pixels, nullptr);
  EXPECT_EQ(g_font_digits.texture, 0u);
}

}  // namespace
