// Drawing text into an offscreen GL context.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/gfx/font_testing.h"
#include "support/gl_context.h"

namespace {

constexpr int W = 256, H = 64;

class TextDraw : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.ok());
    ASSERT_TRUE(make_test_main_font("AB-", 8, 9));
    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // 64 units across, 16 lines down from the top.
    glOrtho(0, 64, -15, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void TearDown() override { font_reset(&g_font_main); }

  static std::vector<uint8_t> frame() {
    std::vector<uint8_t> px(W * H * 4);
    glFinish();
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  static void clear() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  GlContext gl_{W, H};
};

TEST_F(TextDraw, BlankTextDrawsNothingAndLeavesState) {
  clear();
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
  std::vector<uint8_t> before = frame();
  for (const char* text : {"", " ", " \t\r\n\v\f ", "\n\n"}) text_draw(1, 1, 1, 1, text);
  EXPECT_EQ(frame(), before);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_FLOAT_EQ(colour[0], 0.1f);
  EXPECT_FLOAT_EQ(colour[3], 0.4f);
  // A visible glyph does draw, and leaves blending and texturing on.
  text_draw(1, 1, 1, 1, "A");
  EXPECT_NE(frame(), before);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(TextDraw, LongTextInBatchesMatchesLineByLine) {
  // Three lines of 100 glyphs with spaces and tabs: more than 256 quads.
  std::string line;
  for (int i = 0; i < 100; i++) {
    line += (i % 3) ? 'A' : 'B';
    if (i % 17 == 0) line += ' ';
    if (i % 41 == 0) line += '\t';
  }
  std::string all = line + "\n" + line + "\n" + line;
  clear();
  text_draw(1, 1, 1, 1, all.c_str());
  std::vector<uint8_t> one_call = frame();
  clear();
  for (int i = 0; i < 3; i++) {
    glPushMatrix();
    glTranslatef(0, -static_cast<float>(i), 0);
    text_draw(1, 1, 1, 1, line.c_str());
    glPopMatrix();
  }
  std::vector<uint8_t> by_line = frame();
  EXPECT_EQ(one_call, by_line);
  // Something of the third line (y -2..-1, 4 pixels a unit) is on screen.
  bool lit = false;
  for (int x = 0; x < W && !lit; x++) lit = by_line[((H - 11) * W + x) * 4] > 0;
  EXPECT_TRUE(lit);
}

TEST_F(TextDraw, AlignedFormsMoveByTheLastLineWidth) {
  // "AB" is 16/9 units wide; the first line's width plays no part.
  const char* text = "BBBAAA\nAB";
  const float w = 16.0f / 9.0f;
  struct Case {
    float dx;
    void (*draw)(const char*);
    void (*reference)(const char*);
  } cases[] = {
      {10 + (10 - w) / 2, [](const char* t) { text_draw_centred(1, 1, 1, 1, 10, 20, t); },
       [](const char* t) { text_draw(1, 1, 1, 1, t); }},
      {10 + (10 - w) / 2,
       [](const char* t) { text_draw_centred_shadowed(1, 1, 1, 1, 10, 20, t); },
       [](const char* t) { text_draw_shadowed(1, 1, 1, 1, t); }},
      {30 - w, [](const char* t) { text_draw_right_shadowed(1, 1, 1, 1, 30, t); },
       [](const char* t) { text_draw_shadowed(1, 1, 1, 1, t); }},
  };
  for (const Case& c : cases) {
    clear();
    glPushMatrix();
    glTranslatef(c.dx, 0, 0);
    c.reference(text);
    glPopMatrix();
    std::vector<uint8_t> expected = frame();
    clear();
    c.draw(text);
    EXPECT_EQ(frame(), expected) << c.dx;
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_FLOAT_EQ(m[12], 0.0f);  // the matrix is restored
  }
}

// Small upright text stands on whole pixels: a glyph moved by less than
// half a pixel draws the same pixels, and moved by 10.4 pixels the same
// shape 10 pixels on; large or turned text is not moved.
TEST_F(TextDraw, SmallTextStandsOnWholePixels) {
  const float PIXEL = 0.25f;  // units, at 4 pixels a unit
  auto drawn = [&](float dx, float dy, float scale, float turn) {
    clear();
    glPushMatrix();
    glTranslatef(4 + dx, -4 + dy, 0);
    glRotatef(turn, 0, 0, 1);
    glScalef(scale, scale, 1);
    text_draw(1, 1, 1, 1, "A");
    glPopMatrix();
    return frame();
  };
  std::vector<uint8_t> at_pixel = drawn(0, 0, 1, 0);
  EXPECT_EQ(drawn(0.3f * PIXEL, -0.4f * PIXEL, 1, 0), at_pixel);
  std::vector<uint8_t> on = drawn(10.4f * PIXEL, 0, 1, 0), back(on.size(), 0);
  for (int y = 0; y < H; y++)
    for (int x = 0; x + 10 < W; x++) memcpy(&back[(y * W + x) * 4], &on[(y * W + x + 10) * 4], 4);
  for (int y = 0; y < H; y++)  // the columns that came in from the right
    for (int x = W - 10; x < W; x++) memcpy(&back[(y * W + x) * 4], &at_pixel[(y * W + x) * 4], 4);
  EXPECT_EQ(back, at_pixel);
  // At 36 pixels a unit, or turned, a third of a pixel shows.
  EXPECT_NE(drawn(0.3f * PIXEL, 0, 9, 0), drawn(0, 0, 9, 0));
  EXPECT_NE(drawn(0.3f * PIXEL, 0, 1, 10), drawn(0, 0, 1, 10));
}

}  // namespace
