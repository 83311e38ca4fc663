#include <cmath>
#include <random>

#include "editor_fixture.h"
#include "world/ground_textures.h"

namespace {

using Brush = EditorTest;

constexpr float R = 64 * 1024 / (2 * 768.0f);  // 42.67 ft

// The Raise case: +8 within r * Focus, the smooth fade to r, nothing more
// while held.
TEST_F(Brush, RaiseShapeAndHolding) {
  load(true);
  point(512, 384);  // world (512, 512), sample (256, 256)
  int version = g_terrain->height_version;
  editor_key(KEY_CURSOR_LEFT, 1);
  for (int k = 0; k < 200; k++) editor_frame();
  editor_key(KEY_CURSOR_LEFT, 0);
  EXPECT_EQ(g_terrain->height_version - version, 7);  // steps 0, 32, ..., 192
  EXPECT_EQ(g_terrain->modified, 1);
  EXPECT_FLOAT_EQ(g_terrain->max_height, 8);
  for (int di = 0; di <= 24; di++) {
    float d = di * 2.0f;
    float expected = 0;
    if (d < R / 2) expected = 8;
    else if (d < R) {
      float t = (d - R / 2) / (R / 2);
      expected = 8 * (1 - 3 * t * t + 2 * t * t * t);
    }
    EXPECT_NEAR(at(256 + di, 256), expected, 1e-4) << d;
  }
  EXPECT_STREQ(g_editor.status, "OK");
}

TEST_F(Brush, CadenceSubModesAndLock) {
  load(true);
  point(512, 384);
  struct Case { int mode; int steps; int applications; };
  for (Case c : {Case{EDIT_RAISE, 65, 3}, Case{EDIT_SNAP, 33, 3}, Case{EDIT_SMOOTH, 1, 1}}) {
    mode(c.mode);
    int version = g_terrain->height_version;
    stroke(c.steps);
    EXPECT_EQ(g_terrain->height_version - version, c.applications) << c.mode;
  }
  editor_key(8, 1); editor_key(8, 1); editor_key(8, 1);
  std::vector<float> before = heights();
  mode(EDIT_RAISE);
  g_editor_panel.submode.current = EDIT_LOWER_ONLY;
  stroke();
  EXPECT_EQ(heights(), before);
  g_editor_panel.submode.current = EDIT_ASSIGN;
  // A gradient brush with no gradient to follow changes nothing, Paint
  // included (it would pull the ground to 0), and says why.
  for (size_t k = 0; k < count(); k++) g_terrain->heights[k] = 5;
  g_editor.changed = 1;
  editor_undo_snapshot();
  before = heights();
  for (int m : {EDIT_LINEAR_PAINT, EDIT_LINEAR_ADD, EDIT_RADIAL_PAINT, EDIT_RADIAL_ADD}) {
    mode(m);
    int version = g_terrain->height_version;
    stroke();
    EXPECT_EQ(heights(), before) << m;
    EXPECT_EQ(g_terrain->height_version, version) << m;
    EXPECT_STREQ(g_editor.status, "No gradient selected") << m;
  }
  g_terrain->edit_lock = 1;
  std::vector<uint8_t> shade = shading();
  mode(EDIT_RAISE);
  stroke();
  EXPECT_EQ(heights(), before);
  EXPECT_EQ(shading(), shade);  // recomputed from unchanged heights
  g_terrain->edit_lock = 0;
}

// A stroke dragged across keeps at each sample the largest change.
TEST_F(Brush, DraggedStrokeKeepsLargestChange) {
  load(true);
  point(512, 384);
  editor_key(KEY_CURSOR_LEFT, 1);
  editor_frame();
  point(560, 384);  // 32 ft on
  for (int k = 0; k < 32; k++) editor_frame();
  editor_key(KEY_CURSOR_LEFT, 0);
  EXPECT_FLOAT_EQ(at(256, 256), 8);
  EXPECT_FLOAT_EQ(at(272, 256), 8);
}

// A new gradient's profile lies flat at 0: its Paint brush pulls to 0.
TEST_F(Brush, PaintPullsToAFlatGradientAndGradientStrength) {
  load(true);
  for (size_t k = 0; k < count(); k++) g_terrain->heights[k] = 5;
  g_terrain->min_height = g_terrain->max_height = 5;
  g_editor.changed = 1;
  editor_undo_snapshot();
  point(512, 384);
  editor_gradient_new();
  mode(EDIT_LINEAR_PAINT);
  stroke();
  EXPECT_FLOAT_EQ(at(256, 256), 0);
  EXPECT_FLOAT_EQ(g_terrain->min_height, 0);  // the range widens down to the paint
  EXPECT_FLOAT_EQ(g_terrain->max_height, 5);
  editor_key(8, 1);
  g_editor_panel.strength.value = -2;  // a quarter of the way each time
  editor_key(KEY_CURSOR_LEFT, 1);
  float expected[] = {3.75f, 2.5f, 1.25f, 0, 0};
  for (int a = 0; a < 5; a++) {
    for (int k = 0; k < 32; k++) editor_frame();
    EXPECT_NEAR(at(256, 256), expected[a], 1e-5) << a;
  }
  editor_key(KEY_CURSOR_LEFT, 0);
}

TEST_F(Brush, ShadingFollowsTheVisitedRectangle) {
  load(false);
  point(600, 300);
  std::vector<uint8_t> before = shading();
  stroke();
  std::vector<uint8_t> after = shading();
  float x, z;
  editor_pointer_world(&x, &z);
  int U = g_terrain->samples;
  int x0 = (int)floorf((x - R) / 2), x1 = (int)ceilf((x + R) / 2);
  int z0 = (int)floorf((z - R) / 2), z1 = (int)ceilf((z + R) / 2);
  ground_shade_region(g_terrain, 0, 0, U - 1, U - 1);
  std::vector<uint8_t> whole = shading();
  int inside_changed = 0;
  for (int j = 0; j < U; j++)
    for (int i = 0; i < U; i++) {
      size_t k = ((size_t)j * U + i) * 3;
      bool inside = i >= x0 && i <= x1 && j >= z0 && j <= z1;
      for (int c = 0; c < 3; c++) {
        if (inside) ASSERT_EQ(after[k + c], whole[k + c]) << i << " " << j;
        else ASSERT_EQ(after[k + c], before[k + c]) << i << " " << j;
        inside_changed += inside && after[k + c] != before[k + c];
      }
    }
  EXPECT_GT(inside_changed, 0);
}

// Smooth equals a disc mean of clamped indices, summed afresh here.
TEST_F(Brush, SmoothEqualsBruteForceDisc) {
  load(true);
  int U = g_terrain->samples;
  std::mt19937 random(7);
  for (size_t k = 0; k < count(); k++) g_terrain->heights[k] = (float)(random() % 1000) * 0.01f;
  g_editor.changed = 1;
  editor_undo_snapshot();
  std::vector<float> ref = heights();
  auto disc = [&](int i, int j, int J) {
    double sum = 0;
    int n = 0;
    for (int k = -(J - 1); k <= J - 1; k++) {
      int w = (int)floor(sqrt((double)J * J - k * k));
      for (int c = i - w; c <= i + w; c++) {
        int ci = c < 0 ? 0 : c >= U ? U - 1 : c, cj = j + k < 0 ? 0 : j + k >= U ? U - 1 : j + k;
        sum += ref[(size_t)cj * U + ci];
        n++;
      }
    }
    return (float)(sum / n);
  };
  mode(EDIT_SMOOTH);
  g_editor_panel.focus.value = 1;
  struct Case { double strength; int J; int px, py; float centre; };
  for (Case c : {Case{-3, 1, 512, 384, 512}, Case{2, 4, 512, 384, 512}, Case{5, 32, 512, 384, 512},
                 Case{2, 4, 520, 459, 0}, Case{5, 32, 500, 380, 1024}}) {
    // The last two across an edge: the left one 5 ft inside it, where the
    // disc steps onto its first unclamped column; the other by the far corner.
    g_editor.centre[0] = g_editor.centre[1] = c.centre;
    g_editor_panel.strength.value = c.strength;
    point(c.px, c.py);
    stroke();
    float x, z;
    editor_pointer_to_world(c.px, c.py, &x, &z);
    int ci = (int)lroundf(x / 2), cj = (int)lroundf(z / 2), checked = 0;
    for (int dj = -3; dj <= 3; dj++)
      for (int di = -3; di <= 3; di++) {
        int i = ci + di, j = cj + dj;
        if (i < 0 || j < 0 || i >= U || j >= U) continue;
        EXPECT_NEAR(at(i, j), disc(i, j, c.J), 1e-4) << c.J << " " << i << " " << j;
        checked++;
      }
    EXPECT_GT(checked, 0) << c.J << " at " << x << " " << z;
    editor_key(8, 1);
  }
}

TEST_F(Brush, CoarseHeightsFollowTheGroundsTriangles) {
  load(false);
  std::mt19937 random(3);
  float size = g_terrain->world_size;
  for (int k = 0; k < 10000; k++) {
    float x = (float)(random() % 100000) / 100000 * size, z = (float)(random() % 100000) / 100000 * size;
    ASSERT_EQ(editor_coarse_height_world(x, z, g_terrain->size_log2), terrain_height(g_terrain, x, z));
  }
  // At level n - 2 the cells are 4 samples; at a corner the height is
  // the sample, at an edge's middle the mean of its two corners.
  int n = g_terrain->size_log2;
  const float* ref = g_editor.reference;
  int U = g_terrain->samples;
  EXPECT_EQ(editor_coarse_height(8, 12, n - 2), ref[12 * U + 8]);
  EXPECT_NEAR(editor_coarse_height(10, 12, n - 2), (ref[12 * U + 8] + ref[12 * U + 12]) / 2, 1e-4);
  // Snap takes them: the block of 2^Q samples gets the coarse plane.
  mode(EDIT_SNAP);
  g_editor_panel.strength.value = 3;  // s = 8, spacing 2: Q = 2
  EXPECT_EQ(editor_snap_level(), 2);
  point(512, 384);
  stroke();
  EXPECT_NEAR(at(258, 257), editor_coarse_height(258, 257, n - 2), 1e-5);
}

}  // namespace
