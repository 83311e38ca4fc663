// The fonts of the generated data package, read as the game reads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/data/folders.h"
#include "base/data/index.h"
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
