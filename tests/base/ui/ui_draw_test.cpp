// Widgets drawn into an offscreen GL context: what lands on screen is where
// the hit rectangles say.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/gfx/font_testing.h"
#include "base/gfx/text.h"
#include "base/ui/ui.h"
#include "support/gl_context.h"

namespace {

struct Window {
  int w, h;
  float sx, sy;
};

class UiDraw : public testing::TestWithParam<Window> {
 protected:
  void SetUp() override {
    const Window& win = GetParam();
    gl_ = new GlContext(win.w, win.h);
    ASSERT_TRUE(gl_->ok());
    g_window_width = win.w;
    g_window_height = win.h;
    g_view_slope_x = win.sx;
    g_view_slope_y = win.sy;
    glViewport(0, 0, win.w, win.h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // At depth -1 the view spans -sx..sx by -sy..sy.
    glFrustum(-win.sx / 2, win.sx / 2, -win.sy / 2, win.sy / 2, 0.5, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void TearDown() override { delete gl_; }

  // Red channel at a window pixel, top-left origin.
  static int red(int x, int y) {
    uint8_t px[4] = {};
    glReadPixels(x, g_window_height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return px[0];
  }
  static void expect_drawn_inside(const UiRect& r) {
    glFinish();
    int cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    EXPECT_GT(red(cx, cy), 0) << "centre " << cx << "," << cy;
    EXPECT_GT(red(r.x0 + 1, r.y0 + 1), 0);
    EXPECT_GT(red(r.x1 - 1, r.y1 - 1), 0);
    // The border adds an eighth of a unit; three pixels out is clear.
    EXPECT_EQ(red(r.x0 - 3, cy), 0);
    EXPECT_EQ(red(r.x1 + 3, cy), 0);
    EXPECT_EQ(red(cx, r.y0 - 3), 0);
    EXPECT_EQ(red(cx, r.y1 + 3), 0);
  }

  GlContext* gl_ = nullptr;
};

TEST_P(UiDraw, ButtonLandsOnItsHitRectangle) {
  UiCursor c;
  UiScale s;
  ui_begin_menu(8, 1, -2, &c, &s);
  UiButton b{nullptr, {}};
  ui_button(&b, 1, &c, &s, 4, 0);
  ui_end();
  EXPECT_FLOAT_EQ(s.x, -s.y);
  EXPECT_NEAR(b.rect.x1 - b.rect.x0, 4 * s.x, 1.0);
  EXPECT_NEAR(b.rect.y1 - b.rect.y0, -s.y, 1.0);
  expect_drawn_inside(b.rect);
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  EXPECT_FLOAT_EQ(m[14], 0.0f);  // ui_end restored the matrix
}

TEST_P(UiDraw, MovedWidgetsFollowTheCursor) {
  UiCursor c;
  UiScale s;
  ui_begin_menu(8, 0.5f, -1, &c, &s);
  ui_move(&c, &s, 1.5f, -3);
  UiButton b{nullptr, {}};
  ui_list_row(&b, 0, &c, &s, 3, 0, 1);
  ui_end();
  expect_drawn_inside(b.rect);
}

TEST_P(UiDraw, SliderBarAndDegenerateChoice) {
  UiCursor c;
  UiScale s;
  ui_begin_menu(8, 0.5f, -2, &c, &s);
  UiSlider sl{"Level", 10, 1, 0, 10, {}, 0, 0};
  ui_slider(&sl, 0, &c, &s, 10, 0, 0.5f);
  const char** none = nullptr;
  UiChoice ch{"Empty", none, 0, 0, {1, 2, 3, 4}};
  ui_move(&c, &s, 0, -2);
  ui_choice(&ch, 1, &c, &s, 10, 0, 0.5f);
  UiSlider flat{"Flat", 1, 1, 1, 1, {}, 0, 0};  // max equal to min
  ui_move(&c, &s, 0, -2);
  ui_slider(&flat, 0, &c, &s, 10, 0, 0.5f);
  ui_end();
  EXPECT_EQ(sl.bar_x0, static_cast<int>((c.x + 5.125f) * s.x));
  EXPECT_EQ(sl.bar_x1, static_cast<int>((c.x + 10) * s.x));
  EXPECT_EQ(sl.bar_x1, sl.rect.x1);
  glFinish();
  // The full bar is filled up to its right end.
  int y = (sl.rect.y0 + sl.rect.y1) / 2;
  EXPECT_GT(red(sl.bar_x1 - 2, y), 100);
  EXPECT_EQ(ch.rect.x0, -1);
  EXPECT_EQ(ch.rect.y1, -1);
  EXPECT_EQ(flat.bar_x1, flat.rect.x1);
}

TEST_P(UiDraw, SliderNumberKeepsRoomForAThousand) {
  // Glyphs half a unit wide: "1000.00" is 3.5 units.
  ASSERT_TRUE(make_test_main_font("0123456789.", 4, 8));
  struct Case {
    double max;
    float strip;  // left edge of the label's right border, in units
  } cases[] = {{10, 6 - 3.5f - 0.375f}, {999, 6 - 3.5f - 0.375f},
               {100000, 6 - 4.5f - 0.375f}};
  for (const Case& k : cases) {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    UiCursor c;
    UiScale s;
    ui_begin_menu(8, 0.5f, -2, &c, &s);
    UiSlider sl{nullptr, 5, 1, 0, k.max, {}, 0, 0};
    ui_slider(&sl, 0, &c, &s, 10, 0, 0.6f);
    ui_end();
    glFinish();
    // The label's right border and the number's left border meet in one
    // strip a quarter unit wide, twice as dense as the boxes' insides.
    int y = static_cast<int>((c.y + 0.5f) * s.y);
    auto at = [&](float units) { return red(static_cast<int>((c.x + units) * s.x), y); };
    EXPECT_NEAR(at(k.strip + 0.125f), 143, 3) << k.max;
    EXPECT_NEAR(at(k.strip - 0.5f), 191, 3) << k.max;
    EXPECT_NEAR(at(k.strip + 0.75f), 191, 3) << k.max;
  }
  font_reset(&g_font_main);
}

TEST_P(UiDraw, OverlayUnitsAreRowsOfTheWindowHeight) {
  ui_begin_overlay(8);
  ui_box(1, 0, 0, 1, 0, 0, 1, 1);  // the first unit cell, from the top-left
  ui_end();
  glFinish();
  int unit = g_window_height / 8;
  EXPECT_EQ(red(unit / 2, unit / 2), 255);
  EXPECT_EQ(red(1, 1), 255);
  EXPECT_EQ(red(unit / 2, unit + 2), 0);
  EXPECT_EQ(red(unit + 2, unit / 2), 0);
}

TEST_P(UiDraw, TextBoxAlignsTheTextInItsWidth) {
  ASSERT_TRUE(make_test_main_font("AB", 8, 9));
  const UiColour white{1, 1, 1, 1}, clear{0, 0, 0, 0};
  UiCursor c;
  UiScale s;
  for (float alignment : {0.0f, 0.5f, 1.0f}) {
    glClear(GL_COLOR_BUFFER_BIT);
    ui_begin_menu(8, 1, -2, &c, &s);
    ui_text_box("AB", &white, &clear, 6, alignment);
    ui_end();
    glFinish();
    // The lit columns of the row through the text's middle.
    int y = static_cast<int>((c.y + 0.5f) * s.y), first = -1, last = -1;
    for (int x = 0; x < g_window_width; x++) {
      if (red(x, y) == 0) continue;
      if (first < 0) first = x;
      last = x;
    }
    // "AB" is 16/9 units wide, moved right by (6 - 16/9) * alignment.
    float left = c.x + (6 - 16.0f / 9) * alignment;
    EXPECT_NEAR(first, left * s.x, 2.0) << alignment;
    EXPECT_LE(last, (left + 16.0f / 9) * s.x + 1) << alignment;
  }
  font_reset(&g_font_main);
}

TEST_P(UiDraw, CaretCoversItsCharacterOrASpaceAtTheEnd) {
  font_reset(&g_font_main);
  g_font_main.advances[' '] = 0.5f;
  g_font_main.advances['A'] = 1.0f;
  char text[9] = "AA";
  UiTextField f{"Name", 8, text, 2, 1, {}};
  UiCursor c;
  UiScale s;
  ui_begin_menu(8, 1, -2, &c, &s);
  ui_text_caret(&f, 1, 0, 0, 3);  // beyond the end: nothing
  ui_text_caret(&f, 1, 0, 0, 2);
  ui_end();
  glFinish();
  int y = static_cast<int>((c.y + 0.5f) * s.y);
  auto px = [&](float units) { return static_cast<int>((c.x + units) * s.x); };
  EXPECT_EQ(red(px(2.25f), y), 255);
  EXPECT_EQ(red(px(1.75f), y), 0);
  EXPECT_EQ(red(px(2.75f), y), 0);
  EXPECT_EQ(red(px(3.25f), y), 0);
  font_reset(&g_font_main);
}

TEST_P(UiDraw, FocusedTextFieldShowsItsCaretInTheValuePart) {
  font_reset(&g_font_main);
  g_font_main.advances['A'] = 1.0f;
  char text[9] = "AA";
  UiTextField f{"Name", 8, text, 1, 1, {}};
  UiCursor c;
  UiScale s;
  ui_begin_menu(8, 0.5f, -2, &c, &s);
  ui_text_field(&f, 1, &c, &s, 10, 0, 0.3f);
  ui_end();
  glFinish();
  EXPECT_EQ(f.rect.x1, static_cast<int>((c.x + 10) * s.x));
  // The value part starts at 3 + B; the caret covers its second character.
  int y = static_cast<int>((c.y + 0.5f) * s.y);
  auto px = [&](float units) { return static_cast<int>((c.x + 3.125f + units) * s.x); };
  EXPECT_NEAR(red(px(1.5f), y), 128, 2);
  EXPECT_NEAR(red(px(0.5f), y), 184, 3);  // the focused frame's inside
  EXPECT_NEAR(red(px(4.0f), y), 184, 3);
  font_reset(&g_font_main);
}

INSTANTIATE_TEST_SUITE_P(Windows, UiDraw,
                         testing::Values(Window{128, 96, 1.0f, 0.75f},
                                         Window{160, 90, 0.75f * 160 / 90, 0.75f},
                                         Window{120, 120, 1.0f, 1.0f}),
                         [](const testing::TestParamInfo<Window>& info) {
                           return std::to_string(info.param.w) + "x" +
                                  std::to_string(info.param.h);
                         });

}  // namespace
