// The whole scene drawn offscreen over a hand-made flat ground with one
// flat colour per sky face: the GL state it leaves, the sky's faces, fog,
// billboards and lens flares with their read-backs.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/gfx/glcaps.h"
#include "base/gfx/image.h"
#include "base/gfx/texture.h"
#include "base/ui/settings.h"
#include "base/ui/ui.h"
#include "support/gl_context.h"
#include "world/camera.h"
#include "world/gates.h"
#include "world/ground_fixture.h"
#include "world/lighting.h"
#include "world/objects.h"
#include "world/particles.h"
#include "world/riders/scene_draw.h"
#include "world/scene.h"

namespace {

constexpr int W = 160, H = 120;
constexpr float PI = 3.14159265f;

struct Rgb {
  int r, g, b;
};
const Rgb NORTH = {200, 40, 40}, EAST = {40, 200, 40}, SOUTH = {40, 40, 200},
          WEST = {200, 200, 40}, UP = {40, 200, 200}, GRASS = {30, 120, 30};

int solid_texture(Rgb c) {
  std::vector<uint8_t> px(image_chain_bytes(4, 4, 3));
  for (size_t i = 0; i < px.size(); i += 3) px[i] = c.r, px[i + 1] = c.g, px[i + 2] = c.b;
  return tex_upload(px.data(), 4, 4, 3);
}

class Scene : public testing::Test {
 protected:
  void SetUp() override {
    gl_ = std::make_unique<GlContext>(W, H);
    ASSERT_TRUE(gl_->ok());
    gl_probe();
    g_window_width = W;
    g_window_height = H;
    ground_ = std::make_unique<GroundFixture>(7, 1, 64);
    ground_->set_tile_colour(0, GRASS.r, GRASS.g, GRASS.b);
    ground_->make_gl();
    saved_terrain_ = g_terrain;
    g_terrain = ground_->terrain();
    saved_lighting_ = g_lighting;
    g_lighting.sky_n = solid_texture(NORTH);
    g_lighting.sky_e = solid_texture(EAST);
    g_lighting.sky_s = solid_texture(SOUTH);
    g_lighting.sky_w = solid_texture(WEST);
    g_lighting.sky_u = solid_texture(UP);
    g_lighting.fog_density = 0;
    objects_create();
    particles_bind();
    particles_reset();
  }
  void TearDown() override {
    objects_free();
    grow_array_free(&g_lens_flares);
    g_lighting = saved_lighting_;
    g_terrain = saved_terrain_;
    g_fugly = 0;
    ground_.reset();
    tex_purge();
    tex_reset_for_test();
    gl_.reset();
  }

  // Draws from the middle of the field, 10 ft up.
  void draw(float pitch, float yaw) {
    camera_from_angles(rotation_, pitch, yaw);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_draw(EYE, rotation_, 90, -1);
    glFinish();
  }
  // Pixel (x, y) from the top left.
  static Rgb pixel(int x, int y) {
    uint8_t p[3];
    glReadPixels(x, H - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  static void expect_near(Rgb got, Rgb want, int tolerance) {
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
  }

  static constexpr float EYE[3] = {128, 10, 128};
  float rotation_[9];
  std::unique_ptr<GlContext> gl_;
  std::unique_ptr<GroundFixture> ground_;
  Terrain* saved_terrain_ = nullptr;
  Lighting saved_lighting_;
};

TEST_F(Scene, LeavesItsStateAndPutsTheSkyFacesInTheirCompassPlaces) {
  struct Look {
    const char* name;
    float pitch, yaw;
    Rgb sky;
  };
  // Yaw 0 looks along +z (south), pi/2 along +x (east).
  const Look looks[] = {{"north", 0.02f, PI, NORTH}, {"east", 0.02f, PI / 2, EAST},
                        {"south", 0.02f, 0, SOUTH},  {"west", 0.02f, -PI / 2, WEST},
                        {"up", PI / 2, PI, UP}};
  for (const Look& l : looks) {
    SCOPED_TRACE(l.name);
    draw(l.pitch, l.yaw);
    expect_near(pixel(W / 2, H / 2 - 4), l.sky, 2);
  }
  float mv[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, mv);
  for (int i = 0; i < 16; i++) EXPECT_EQ(mv[i], i % 5 == 0 ? 1.0f : 0.0f);
  GLint depth = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &depth);
  EXPECT_EQ(depth, GL_ALWAYS);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  // Below the horizon, the ground.
  draw(0, PI);
  expect_near(pixel(W / 2, H - 10), GRASS, 40);
}

TEST_F(Scene, FuglyClearsInsteadOfTheSkyAndFogVeilsTheFarGround) {
  g_fugly = 1;
  draw(0.3f, PI);
  expect_near(pixel(W / 2, 3), {255, 0, 255}, 0);
  g_fugly = 0;
  const float fog[4] = {0.6f, 0.6f, 0.7f, 1};
  glFogi(GL_FOG_MODE, GL_EXP);
  glFogf(GL_FOG_DENSITY, 0.03f);
  glFogfv(GL_FOG_COLOR, fog);
  g_lighting.fog_density = 0.03f;
  draw(0, PI);
  // Eight rows below the horizon the ground is about 100 ft away; the
  // bottom row about 13 ft.
  Rgb far = pixel(W / 2, H / 2 + 8), near = pixel(W / 2, H - 2);
  expect_near(far, {153, 153, 178}, 30);
  EXPECT_LT(near.r, far.r - 40);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
}

TEST_F(Scene, BillboardsFaceTheViewAndVanishStraightUpOrDown) {
  int red = solid_texture({220, 30, 30}), blue = solid_texture({30, 30, 220});
  // Far left red, blue ahead, near right red: the near red can be drawn
  // right after the far one, past the blue it does not cover.
  billboard_add(110, 0, 80, 6, 0.5f, nullptr);
  billboard_add(128, 0, 90, 6, 0.5f, nullptr);
  billboard_add(145, 0, 100, 6, 0.5f, nullptr);
  Billboard* b = static_cast<Billboard*>(g_billboards.items) + PARTICLE_POOL;
  b[0].texture = red, b[1].texture = blue, b[2].texture = red;
  // Exact frames: straight down and straight up have no level back axis.
  const float down[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
  const float up[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  float north[9];
  camera_from_angles(north, 0, PI);
  struct Look {
    const char* name;
    const float* rotation;
    int drawn, changes;
  };
  const Look looks[] = {
      {"north", north, 3, 2},
      {"straight down", down, 0, 0},
      {"straight up", up, 0, 0},
  };
  for (const Look& l : looks) {
    SCOPED_TRACE(l.name);
    scene_draw(EYE, l.rotation, 90, -1);
    EXPECT_EQ(g_stat_billboards, l.drawn);
    EXPECT_EQ(g_stat_texture_changes, l.changes);
  }
  // Looking down the ground is still there.
  glClear(GL_COLOR_BUFFER_BIT);
  scene_draw(EYE, down, 90, -1);
  expect_near(pixel(W / 2, H / 2), GRASS, 40);
  g_setting_billboard_optimize_lookahead = 1;
  draw(0, PI);
  EXPECT_EQ(g_stat_texture_changes, 3);  // the depth order: red, blue, red
  g_setting_billboard_optimize_lookahead = 8;
}

}  // namespace
