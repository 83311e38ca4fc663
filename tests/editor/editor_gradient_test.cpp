#include <cmath>

#include "editor_fixture.h"

namespace {

using Gradients = EditorTest;

Gradient* make(float sx, float sz, float ex, float ez,
               std::initializer_list<std::pair<float, float>> points, int type) {
  Gradient* g = editor_gradient_add();
  g->start[0] = sx, g->start[1] = sz, g->end[0] = ex, g->end[1] = ez;
  for (auto [d, h] : points) editor_gradient_push_point(g, d, h, type);
  return g;
}

TEST_F(Gradients, ProfilesAndDistances) {
  load(true);
  EXPECT_EQ(editor_gradient_linear(1, 1), 0);  // none selected
  for (int type : {0, 1}) {
    make(100, 100, 150, 100, {{0, 0}, {50, 10}}, type);
    EXPECT_NEAR(editor_gradient_profile_value(25), 5, 1e-5) << type;
    EXPECT_FLOAT_EQ(editor_gradient_profile_value(80), 10);
    EXPECT_FLOAT_EQ(editor_gradient_profile_value(-5), 0);
    EXPECT_NEAR(editor_gradient_profile_value(10), 2, 1e-5);  // the curve is the line
    EXPECT_NEAR(editor_gradient_linear(125, 300), 5, 1e-5);
    EXPECT_FLOAT_EQ(editor_gradient_linear(90, 100), 0);      // signed: behind the start
    EXPECT_NEAR(editor_gradient_radial(100, 125), 5, 1e-5);   // the distance to the start
    EXPECT_NEAR(editor_gradient_radial(60, 125), 5, 1e-5);    // behind: to the axis line
  }
  // Slopes at an inner point: a line and a curve take the line's; two
  // curves take the mean.
  Gradient* g = make(0, 0, 100, 0, {{0, 0}, {10, 10}, {30, 0}}, 1);
  EXPECT_FLOAT_EQ(editor_gradient_slope(g, 1), (1.0f + -0.5f) / 2);
  ((uint8_t*)g->types.items)[0] = 0;
  EXPECT_FLOAT_EQ(editor_gradient_slope(g, 1), 1);
  ((uint8_t*)g->types.items)[0] = 1;
  ((uint8_t*)g->types.items)[1] = 0;
  EXPECT_FLOAT_EQ(editor_gradient_slope(g, 1), -0.5f);
}

TEST_F(Gradients, PlacementAndEdit) {
  load(true);
  mode(EDIT_GRADIENT_PLACEMENT);
  point(512, 384);
  editor_key(KEY_CURSOR_LEFT, 1);  // nothing selected: nothing happens
  editor_key(KEY_CURSOR_LEFT, 0);
  EXPECT_EQ(g_editor.gradients.count, 0);
  editor_gradient_new();  // at (512, 512) to (562, 512)
  Gradient* g = editor_gradient_selected();
  EXPECT_FLOAT_EQ(g->start[0], 512);
  // Flat: the end moves freely and the profile follows on release.
  point(512 + 75, 384);  // the end: 50 ft = 75 px at 2/3 ft a pixel
  editor_key(KEY_CURSOR_LEFT, 1);
  EXPECT_EQ(g_editor.drag, EDIT_DRAG_HANDLE);
  point(512, 384 + 150);
  editor_frame();
  editor_key(KEY_CURSOR_LEFT, 0);
  EXPECT_FLOAT_EQ(g->end[1], 612);
  EXPECT_FLOAT_EQ(((ProfilePoint*)g->points.items)[1].distance, 100);
  // Shaped: the end keeps the profile's length.
  ((ProfilePoint*)g->points.items)[1].height = 5;
  editor_key(KEY_CURSOR_LEFT, 1);  // pointer on the end
  point(512 + 300, 384);
  editor_frame();
  editor_key(KEY_CURSOR_LEFT, 0);
  EXPECT_FLOAT_EQ(g->end[0], 612);
  EXPECT_NEAR(g->end[1], 512, 1e-4);
  // Moving a shaped gradient by its start carries the end.
  point(512, 384);
  editor_key(KEY_CURSOR_LEFT, 1);
  point(512 + 15, 384 + 30);
  editor_frame();
  editor_key(KEY_CURSOR_LEFT, 0);
  EXPECT_FLOAT_EQ(g->start[0], 522);
  EXPECT_FLOAT_EQ(g->end[0], 622);
  EXPECT_FLOAT_EQ(g->end[1], 532);

  // Edit: insert strictly between two points; a drag past a neighbour
  // deletes; Granularity rounds.
  mode(EDIT_GRADIENT_EDIT);
  g->start[0] = 512, g->start[1] = 512, g->end[0] = 612, g->end[1] = 512;
  point(512 + 60, 384 - 6);  // distance 40, height 4
  editor_key(KEY_CURSOR_LEFT, 1);
  ASSERT_EQ(g->points.count, 3);
  EXPECT_EQ(g_editor.selected_point, 1);
  g_editor_panel.granularity.value = 0.5;
  point(512 + 61, 384 - 7);  // 40.67, 4.67 rounds to 40.5, 4.5
  editor_frame();
  EXPECT_FLOAT_EQ(((ProfilePoint*)g->points.items)[1].distance, 40.5f);
  EXPECT_FLOAT_EQ(((ProfilePoint*)g->points.items)[1].height, 4.5f);
  point(512 + 160, 384);  // past the last point
  editor_frame();
  editor_key(KEY_CURSOR_LEFT, 0);
  EXPECT_EQ(g->points.count, 2);
  EXPECT_EQ(g_editor.selected_point, -1);
  point(512 - 30, 384);  // before the first point: no insertion
  editor_key(KEY_CURSOR_LEFT, 1);
  editor_key(KEY_CURSOR_LEFT, 0);
  EXPECT_EQ(g->points.count, 2);
}

TEST_F(Gradients, PanelActions) {
  load(true);
  editor_gradient_copy();
  EXPECT_STREQ(g_editor.status, "No gradient selected");
  make(100, 100, 103, 104, {{0, 0}, {5, 2}}, 1);
  editor_gradient_copy();
  ASSERT_EQ(g_editor.gradients.count, 2);
  Gradient* c = editor_gradient_selected();
  EXPECT_FLOAT_EQ(c->start[0], 100 + 8);  // 10 * (az, -ax) / |a|
  EXPECT_FLOAT_EQ(c->start[1], 100 - 6);
  EXPECT_EQ(c->points.count, 2);

  // Set From Terrain: flat ground gives two points, a ramp keeps its ends.
  editor_gradient_set_from_terrain();
  EXPECT_EQ(c->points.count, 2);
  int U = g_terrain->samples;
  for (int j = 0; j < U; j++)
    for (int i = 0; i < U; i++) g_terrain->heights[(size_t)j * U + i] = (float)i * 0.5f;
  g_editor.changed = 1;
  editor_undo_snapshot();
  Gradient* r = make(20, 50, 220, 50, {}, 0);
  editor_gradient_set_from_terrain();
  ASSERT_EQ(r->points.count, 2);
  EXPECT_NEAR(((ProfilePoint*)r->points.items)[1].height - ((ProfilePoint*)r->points.items)[0].height, 50, 1e-3);
}

// Zero-length axes and a huge profile: every value finite, the work bounded.
TEST_F(Gradients, DegenerateAxesStayFinite) {
  load(true);
  point(512, 384);
  make(512, 512, 512, 512, {{0, 0}, {0, 3}, {40, 8}}, 1);
  for (int m = EDIT_RAISE; m <= EDIT_GRADIENT_EDIT; m++) {
    if (m == EDIT_GRADIENT_EDIT) continue;
    mode(m);
    g_editor.selected_gradient = 0;
    editor_key(KEY_CURSOR_LEFT, 1);
    editor_frame();
    editor_key(KEY_CURSOR_LEFT, 0);
  }
  editor_gradient_copy();
  Gradient* c = editor_gradient_selected();
  EXPECT_FLOAT_EQ(c->start[1], 512 + 10);
  editor_gradient_set_from_terrain();
  EXPECT_EQ(c->points.count, 1);
  make(0, 0, 1e6f, 0, {}, 0);
  editor_gradient_set_from_terrain();
  EXPECT_LE(editor_gradient_selected()->points.count, 65537);
  for (size_t k = 0; k < count(); k++) ASSERT_TRUE(std::isfinite(g_terrain->heights[k]));
  for (int i = 0; i < g_editor.gradients.count; i++) {
    Gradient& g = ((Gradient*)g_editor.gradients.items)[i];
    for (int k = 0; k < g.points.count; k++)
      ASSERT_TRUE(std::isfinite(((ProfilePoint*)g.points.items)[k].height));
  }
}

}  // namespace
