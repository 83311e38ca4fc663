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

// The main font on screen at 12, 24 and 160 pixels per unit over a dark
// ground, and at the sizes of the race results' rows and titles (15.36,
// 9.6, 7.68 and 4.8) over a light one, where a neighbour's rim carried in
// would show as a dot, for a person to look at in test-output/fonts/.
TEST_F(FontData, PicturesAtSeveralSizes) {
  const int W = 1024, H = 400;
  GlContext gl(W, H);
  ASSERT_TRUE(gl.ok());
  fonts_load();
  ASSERT_NE(g_font_main.texture, 0u);
  std::string folder = std::string(getenv("RUTLINE_BIN_DIR")) + "/../test-output/fonts/";
  const char* const ALL = "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`";
  const struct {
    const char* name;
    std::vector<float> sizes;
    float ground;
    std::vector<const char*> lines;
  } pictures[] = {
      {"font-12", {12}, 0.2f,
       {ALL, "abcdefghijklmnopqrstuvwxyz{|}~", "The quick brown fox jumps over the lazy dog.",
        "ijkl [i] {j} |l| 1234567890 @ ~"}},
      {"font-24", {24}, 0.2f,
       {"!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEF", "GHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijk",
        "lmnopqrstuvwxyz{|}~  ijkl [i] {j} |l|"}},
      {"font-160", {160}, 0.2f, {"ijkl[]", "{j}|@"}},
      {"font-small-on-light", {15.36f, 9.6f, 7.68f, 4.8f}, 0.85f,
       {ALL, "abcdefghijklmnopqrstuvwxyz{|}~ 1 999 68 1:01.476 Pos. No. Lap Gap Best Time BLap"}},
  };
  for (const auto& picture : pictures) {
    // Each picture as high as its lines.
    float height = 0;
    for (float size : picture.sizes) height += picture.lines.size() * size * 1.2f;
    const int h = std::min(H, 16 + (int)height);
    glViewport(0, H - h, W, h);
    glClearColor(picture.ground * 0.75f, picture.ground * 0.9f, picture.ground, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, W, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    float y = h - 8.0f;
    for (float size : picture.sizes)
      for (const char* line : picture.lines) {
        y -= size * 1.2f;
        glLoadIdentity();
        glTranslatef(8, y, 0);
        glScalef(size, size, 1);
        // Over the light ground as the results rows are drawn: grey, shadowed.
        if (picture.ground > 0.5f) {
          text_draw_shadowed(0.75f, 0.75f, 0.75f, 1, line);
        } else {
          text_draw_white(line);
        }
      }
    std::vector<uint8_t> rgb(size_t(W) * h * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, H - h, W, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    std::string path = folder + picture.name + ".png";
    EXPECT_EQ(1, image_write_png_rgb(path.c_str(), rgb.data(), W, h)) << path;
  }
}

// Level 1 of the screen font's texture as uploaded (RGBA, top row first)
// and its size; empty when there is none.
std::vector<uint8_t> main_font_level_one(GLint* w, GLint* h) {
  glBindTexture(GL_TEXTURE_2D, g_font_main.texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_HEIGHT, h);
  std::vector<uint8_t> level(*w > 0 && *h > 0 ? size_t(*w) * *h * 4 : 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!level.empty()) glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return level;
}

// The screen font's level 1, as uploaded: every texel beside light ink of
// a cell is opaque rim of the same cell, so that the ground cannot show
// between a small glyph's strokes and its edge; no level past 2 is used.
TEST_F(FontData, LevelOneKeepsAWholeRimRoundTheInk) {
  GlContext gl;
  ASSERT_TRUE(gl.ok());
  fonts_load();
  ASSERT_NE(g_font_main.texture, 0u);
  GLint w = 0, h = 0, last = 0;
  glBindTexture(GL_TEXTURE_2D, g_font_main.texture);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &last);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(last, 2);
  std::vector<uint8_t> level = main_font_level_one(&w, &h);
  ASSERT_FALSE(level.empty());
  auto px = [&](int x, int y) { return &level[(size_t(y) * w + x) * 4]; };
  int lit = 0, open = 0;
  for (int c = '!'; c <= '~'; c++) {
    const float* g = g_font_main.glyphs[c];
    // The texels wholly inside the cell.
    int x0 = (int)std::ceil(g[0] * w), y0 = (int)std::ceil(g[1] * h);
    int x1 = (int)std::floor(g[2] * w), y1 = (int)std::floor(g[3] * h);
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        const uint8_t* p = px(x, y);
        if (p[3] < 250 || p[0] < 128) continue;
        lit++;
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          int nx = x + dx, ny = y + dy;
          if (nx < x0 || ny < y0 || nx >= x1 || ny >= y1) continue;
          open += px(nx, ny)[3] < 250;
        }
      }
  }
  EXPECT_GT(lit, 1000);
  EXPECT_EQ(open, 0) << "light texels beside a clear one";
}

// The rim of level 1 stays inside its own cell: a texel with nothing of
// its own cell's glyph (ink or rim of level 0) within the rim's reach of
// two texels is clear, whatever a neighbouring cell holds across the edge.
TEST_F(FontData, LevelOneRimStaysInItsOwnCell) {
  char printable['~' - '!' + 2] = {};
  for (int c = '!'; c <= '~'; c++) printable[c - '!'] = static_cast<char>(c);
  Font base = g_font_digits;
  ASSERT_EQ(font_load(&base, "@font.png", printable), 1);
  GlContext gl;
  ASSERT_TRUE(gl.ok());
  fonts_load();
  GLint w = 0, h = 0;
  std::vector<uint8_t> level = main_font_level_one(&w, &h);
  ASSERT_FALSE(level.empty());
  ASSERT_EQ(2 * w, base.width);
  ASSERT_EQ(2 * h, base.height);
  int far = 0, stray = 0;
  for (int c = '!'; c <= '~'; c++) {
    const float* g = g_font_main.glyphs[c];
    // Level 0's cell, and the texels of level 1 wholly inside it.
    int u0 = lround(g[0] * base.width), v0 = lround(g[1] * base.height);
    int u1 = lround(g[2] * base.width), v1 = lround(g[3] * base.height);
    int x0 = (int)std::ceil(g[0] * w), y0 = (int)std::ceil(g[1] * h);
    int x1 = (int)std::floor(g[2] * w), y1 = (int)std::floor(g[3] * h);
    auto marked = [&](int x, int y) {  // level 0 of this cell within two texels
      for (int v = std::max(v0, 2 * y - 4); v < std::min(v1, 2 * y + 6); v++)
        for (int u = std::max(u0, 2 * x - 4); u < std::min(u1, 2 * x + 6); u++)
          if (base.pixels[(size_t(v) * base.width + u) * 4 + 3]) return true;
      return false;
    };
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        if (marked(x, y)) continue;
        far++;
        stray += level[(size_t(y) * w + x) * 4 + 3] != 0;
      }
  }
  font_reset(&base);
  EXPECT_GT(far, 100);
  EXPECT_EQ(stray, 0) << "rim far from its own cell's glyph";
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
