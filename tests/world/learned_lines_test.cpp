// The robots' learned lines over the scene ("--super-debug"): white strips
// whose alpha falls with the distance from the eye.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/gfx/texture.h"
#include "base/ui/ui.h"
#include "support/gl_context.h"
#include "world/camera.h"
#include "world/gates.h"
#include "world/scene.h"

namespace {

constexpr int W = 128, H = 96;

// The brightest red in column x.
int column_peak(int x) {
  std::vector<uint8_t> rgb(H * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, 0, 1, H, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  int peak = 0;
  for (int y = 0; y < H; y++) peak = std::max(peak, static_cast<int>(rgb[y * 3]));
  return peak;
}

TEST(LearnedLines, FadeWithDistanceAndOnlyWhenAsked) {
  GlContext gl(W, H);
  ASSERT_TRUE(gl.ok());
  // One first-lap segment; slot 0 a level strip 10 ft ahead on the left,
  // slot 1 one 25 ft ahead on the right.
  std::vector<LineSlot> store(LINE_SLOTS);
  LinePoint near[3] = {{-4, -1, -10, 0, 0}, {-3, -1, -10, 0, 0}, {-2, -1, -10, 0, 0}};
  LinePoint far[3] = {{5, -2.5f, -25, 0, 0}, {7.5f, -2.5f, -25, 0, 0}, {10, -2.5f, -25, 0, 0}};
  store[0].points = near;
  store[0].count = 3;
  store[1].points = far;
  store[1].count = 3;
  g_line_store = store.data();
  g_gates.first_lap_switches = 1;
  const float eye[3] = {0, 0, 0};
  for (int level : {2, 1, 0}) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    scene_set_projection(W, H, 90);
    g_debug_level = level;
    learned_lines_draw(eye);
    // At depth z the view spans |z| to each side: x maps to W/2 (1 + x/|z|).
    int near_x = static_cast<int>(W / 2 * (1 - 3.0f / 10)), far_x = static_cast<int>(W / 2 * (1 + 7.5f / 25));
    // a = 1 - 0.001 d^2: d^2 = 9 + 1 + 100 and 56.25 + 6.25 + 625.
    int want_near = level == 2 ? static_cast<int>(255 * (1 - 0.110f)) : 0;
    int want_far = level == 2 ? static_cast<int>(255 * (1 - 0.6875f)) : 0;
    EXPECT_NEAR(column_peak(near_x), want_near, 8) << level;
    EXPECT_NEAR(column_peak(far_x), want_far, 8) << level;
  }
  g_debug_level = 0;
  g_line_store = nullptr;
  g_gates.first_lap_switches = 0;
}

}  // namespace
