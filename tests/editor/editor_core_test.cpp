/*
 * Drives the editor core as a user would: the pointer is placed with point, codes go in through
 * editor_key, editor_frame advances held presses, and the results are read back from g_editor,
 * g_editor_panel and the terrain arrays. Each test begins by loading a generated track, either
 * with its own heights or flattened to zero. The pointer has to be set before a press, because the
 * press acts where g_mouse_x and g_mouse_y stand. All of this state is global, so the fixture
 * saves and restores the panel, the keys and the window values around each test.
 */
#include <cmath>

#include "editor_fixture.h"

namespace {

using Core = EditorTest;

TEST_F(Core, UndoRingAndStrokeBoundaries) {
  load(false);
  point(700, 384);
  // One level right after loading is the ground as loaded. It is the state being shown, so there
  // is nothing earlier to return to and undo has to refuse.
  EXPECT_EQ(g_editor.undo.levels, 1);
  editor_key(8, 1);
  EXPECT_STREQ(g_editor.status, "No more undo levels!");

  std::vector<float> loaded = heights();
  std::vector<uint8_t> shade = shading();
  stroke();
  EXPECT_NE(heights(), loaded);
  editor_key(8, 1);
  EXPECT_EQ(heights(), loaded);
  EXPECT_EQ(shading(), shade);
  EXPECT_EQ(g_editor.undo.levels, 1);
  EXPECT_STREQ(g_editor.status, "Undo!");

  std::vector<float> after_two;
  // Nine strokes overfill the undo ring. Seven undos succeed and the eighth is refused, so the
  // ring holds the present state and seven earlier ones. 9 - 7 = 2, which is why the heights after
  // the second stroke (k == 1) are the ones kept for comparison.
  for (int k = 0; k < 9; k++) {
    point(600 + 20 * k, 384);
    stroke();
    if (k == 1) after_two = heights();
  }
  for (int k = 0; k < 7; k++) {
    editor_key(8, 1);
    EXPECT_STREQ(g_editor.status, "Undo!") << k;
  }
  EXPECT_EQ(heights(), after_two);
  editor_key(8, 1);
  EXPECT_STREQ(g_editor.status, "No more undo levels!");
  EXPECT_EQ(heights(), after_two);

  // Switching to the current mode takes no snapshot and keeps the status.
  int levels = g_editor.undo.levels;
  editor_mode_switch(g_editor.mode);
  EXPECT_EQ(g_editor.undo.levels, levels);
  EXPECT_STREQ(g_editor.status, "No more undo levels!");
}

TEST_F(Core, ModeSwitchAndUEndAStroke) {
  load(true);
  point(512, 384);
  editor_key(KEY_CURSOR_LEFT, 1);
  editor_frame();  // the press's application: +8 at the centre
  EXPECT_FLOAT_EQ(at(256, 256), 8);
  editor_key('u', 1);              // new reference: the next application adds again
  // Holding for 32 frames adds 8 once, not 32 times: 8 + 8 = 16. The brush works from its
  // reference heights, so a longer hold does not pile up.
  for (int k = 0; k < 32; k++) editor_frame();
  EXPECT_FLOAT_EQ(at(256, 256), 16);
  editor_key(KEY_CURSOR_LEFT, 0);
}

TEST_F(Core, KeysAndView) {
  load(true);
  point(700, 384);
  for (int k = 0; k < 20; k++) editor_key('=', 1);
  EXPECT_DOUBLE_EQ(g_editor_panel.zoom.value, 11);  // no upper bound
  for (int k = 0; k < 40; k++) editor_key('-', 1);
  EXPECT_DOUBLE_EQ(g_editor_panel.zoom.value, -3);
  for (int k = 0; k < 60; k++) editor_key(']', 1);
  EXPECT_DOUBLE_EQ(g_editor_panel.strength.value, 5);
  for (int k = 0; k < 60; k++) editor_key('[', 1);
  EXPECT_DOUBLE_EQ(g_editor_panel.strength.value, -5);
  // The view checks below are worked out for zoom 1, where the window's 768 pixels cover 1024 / 2
  // = 512 ft. An arrow key moves the centre by a quarter of that, 128 ft.
  g_editor_panel.zoom.value = 1;
  editor_key('x', 1);
  EXPECT_STREQ(g_editor.status, "Pressed 0x78 ('x')");
  editor_key(1, 1);
  EXPECT_STREQ(g_editor.status, "Pressed 0x01");
  EXPECT_EQ(editor_key(9, 1), 0);
  point(5, 5);
  EXPECT_EQ(editor_key(9, 1), 0);  // over the panel too

  point(700, 384);
  float cx = g_editor.centre[0], cz = g_editor.centre[1];
  editor_key(KEY_RIGHT, 1);
  EXPECT_FLOAT_EQ(g_editor.centre[0], cx + 1024 / 2.0f * 0.25f);
  editor_key(KEY_UP, 1);
  EXPECT_FLOAT_EQ(g_editor.centre[1], cz - 128);
  cx = g_editor.centre[0], cz = g_editor.centre[1];
  editor_key(KEY_CURSOR_RIGHT, 1);
  point(730, 374);  // 30 right, 10 up
  editor_frame();
  editor_key(KEY_CURSOR_RIGHT, 0);
  // Feet per pixel: 1024 / 1536 = 2/3. Dragging 30 pixels right and 10 up moves the centre by -20
  // ft in x and +6.67 ft in z, so the ground stays under the pointer.
  float f = 1024 / (768 * 2.0f);
  EXPECT_FLOAT_EQ(g_editor.centre[0], cx - 30 * f);
  EXPECT_FLOAT_EQ(g_editor.centre[1], cz + 10 * f);

  // The digits are not a plain offset into the modes: '1' gives 2 and '2' gives 4, so mode 3 is
  // skipped.
  const int modes[9] = {2, 4, 5, 6, 7, 8, 9, 10, 11};
  for (int k = 0; k < 9; k++) {
    editor_key('1' + k, 1);
    EXPECT_EQ(g_editor.mode, modes[k]);
  }

  g_editor.centre[0] = g_editor.centre[1] = 512;
  struct { int px, py; float x, z; } corners[] = {
      {0, 0, 512 - 512 * 512.0f / 768, 512 - 256}, {512, 384, 512, 512},
      {1024, 768, 512 + 512 * 512.0f / 768, 512 + 256}};
  for (auto& c : corners) {
    float x, z;
    editor_pointer_to_world(c.px, c.py, &x, &z);
    EXPECT_FLOAT_EQ(x, c.x);
    EXPECT_FLOAT_EQ(z, c.z);
  }
  g_window_height = 0;  // counts as one pixel high: nothing divides by zero
  float x, z;
  editor_pointer_to_world(3, 3, &x, &z);
  EXPECT_TRUE(std::isfinite(x) && std::isfinite(z));
}

UiRect* rect(int item) { return editor_panel_rect(item); }
// Needs editor_panel_layout to have run for the current mode, since the layout sets the rectangles
// and gives a hidden item x0 = -1.
void centre_of(int item, int* x, int* y) {
  *x = (rect(item)->x0 + rect(item)->x1) / 2;
  *y = (rect(item)->y0 + rect(item)->y1) / 2;
}

TEST_F(Core, PanelItemsPerMode) {
  load(true);
  std::vector<int> shown_by_mode[EDIT_MODES];
  shown_by_mode[EDIT_BILLBOARDS] = {ITEM_SPACING, ITEM_HEIGHT};
  shown_by_mode[EDIT_GRADIENT_PLACEMENT] = {ITEM_NEW_GRADIENT, ITEM_COPY_GRADIENT};
  shown_by_mode[EDIT_GRADIENT_EDIT] = {ITEM_SEGMENT_TYPE, ITEM_GRANULARITY, ITEM_SET_FROM_TERRAIN,
                                       ITEM_FLATTEN};
  shown_by_mode[EDIT_TIMING_GATE] = {ITEM_SET_SWITCH, ITEM_CLEAR_SWITCH};
  shown_by_mode[EDIT_TILEMAP] = {ITEM_TILE};
  shown_by_mode[EDIT_DECALS] = {ITEM_DECAL_SPACING, ITEM_ORIENTATION, ITEM_HIDE_DIFFERENT};
  for (int m = 0; m < EDIT_MODES; m++) {
    mode(m);
    PanelLayout layout;
    editor_panel_layout(&layout);
    for (int item = 0; item < ITEM_DUMMY; item++) {
      bool common = item <= ITEM_RADIUS;
      bool shown = common;
      for (int s : shown_by_mode[m]) shown = shown || s == item;
      if (shown) {
        int x, y;
        centre_of(item, &x, &y);
        point(x, y);
        editor_hover();
        EXPECT_EQ(g_editor.hovered, item) << "mode " << m;
      } else {
        EXPECT_EQ(rect(item)->x0, -1) << "mode " << m << " item " << item;
      }
    }
  }
  // A press on empty panel space changes nothing.
  mode(EDIT_RAISE);
  std::vector<float> before = heights();
  point(100, 700);
  editor_hover();
  EXPECT_EQ(g_editor.hovered, ITEM_DUMMY);
  editor_key(KEY_CURSOR_LEFT, 1);
  editor_frame();
  editor_key(KEY_CURSOR_LEFT, 0);
  EXPECT_EQ(heights(), before);
  EXPECT_EQ(g_editor.mode, EDIT_RAISE);
}

TEST_F(Core, HeldPanelPressesAndSliderDrag) {
  load(true);
  mode(EDIT_GRADIENT_PLACEMENT);
  PanelLayout layout;
  editor_panel_layout(&layout);
  int x, y;
  centre_of(ITEM_NEW_GRADIENT, &x, &y);
  point(x, y);
  editor_key(KEY_CURSOR_LEFT, 1);
  // A button acts once for each press: 64 held frames still leave a single new gradient.
  for (int k = 0; k < 64; k++) editor_frame();
  editor_key(KEY_CURSOR_LEFT, 0);
  EXPECT_EQ(g_editor.gradients.count, 1);
  editor_key('q', 1);  // a key typed over a button does not press it
  EXPECT_EQ(g_editor.gradients.count, 1);

  // The Focus slider follows the pointer every step of a drag.
  UiSlider& focus = g_editor_panel.focus;
  centre_of(ITEM_FOCUS, &x, &y);
  point(focus.bar_x0 + 1, y);
  editor_key(KEY_CURSOR_LEFT, 1);
  EXPECT_NEAR(focus.value, 0, 0.04);
  point(focus.bar_x1 - 1, y);
  editor_frame();
  EXPECT_NEAR(focus.value, 1, 0.04);
  point((focus.bar_x0 + focus.bar_x1) / 2, y);
  editor_frame();
  EXPECT_NEAR(focus.value, 0.5, 0.04);
  editor_key(KEY_CURSOR_LEFT, 0);
}

}  // namespace
