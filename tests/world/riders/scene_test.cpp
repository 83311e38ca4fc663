// The whole scene drawn offscreen over a hand-made flat ground with one
// flat colour per sky face: the GL state it leaves, the sky's faces, fog,
// billboards and lens flares with their read-backs.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/gfx/glcaps.h"
#include "base/gfx/image.h"
#include "base/gfx/model.h"
#include "base/gfx/model_draw.h"
#include "base/gfx/shaders.h"
#include "base/gfx/texture.h"
#include "base/ui/settings.h"
#include "base/ui/ui.h"
#include "bike/bike.h"
#include "race/race.h"
#include "support/data_package.h"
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
    // A cached model keeps display lists of this context, which the next
    // case's context does not have: it would draw nothing there.
    model_reset_for_test();
    gl_.reset();
  }

  // Draws from the middle of the field, 10 ft up, unless told otherwise.
  void draw(float pitch, float yaw, const float* eye = EYE) {
    camera_from_angles(rotation_, pitch, yaw);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_draw(eye, rotation_, 90, -1);
    glFinish();
  }
  // Pixel (x, y) from the top left.
  static Rgb pixel(int x, int y) {
    uint8_t p[3];
    glReadPixels(x, H - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  static std::vector<uint8_t> frame() {
    std::vector<uint8_t> rgb(W * H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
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
  // Below the horizon, the ground, the same through vertex arrays and
  // through immediate mode.
  draw(0, PI);
  expect_near(pixel(W / 2, H - 10), GRASS, 40);
  std::vector<uint8_t> arrays = frame();
  g_no_vertex_arrays = 1;
  draw(0, PI);
  g_no_vertex_arrays = 0;
  EXPECT_EQ(frame(), arrays);
  // North of the field, looking north and steeply down, no ground covers
  // the box's open bottom: the faces' lowest rows fill it, nothing of the
  // cleared colour shows.
  const float beyond[3] = {128, 10, -400};
  draw(-1.0f, PI, beyond);
  expect_near(pixel(W / 2, H / 2), NORTH, 2);
  expect_near(pixel(W / 2, H / 2 + 20), NORTH, 2);
  draw(-1.2f, -PI / 2, beyond);
  expect_near(pixel(W / 2, H / 2), WEST, 2);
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

TEST_F(Scene, RiderAndChaseViewsDrawFromTheirCameraAndSetTheListener) {
  dInitODE2(0);
  dWorldID world = dWorldCreate();
  dBodyID body = dBodyCreate(world);
  dBodySetPosition(body, 120, 3, 130);
  dBodySetLinearVel(body, 4, 5, 6);
  // A rider off his bike: his view is carried from his body.
  Bike bike{};
  bike.bodies[BODY_RIDER] = bike.bodies[BODY_FRAME] = body;
  bike.crash_timer = 1;
  const float origin[3] = {120, 3, 130};
  Camera want;
  camera_first_person(body, origin, &want);
  camera_draw_first_person(&bike, -1);
  for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(g_camera.eye[k], want.eye[k]);
  EXPECT_FLOAT_EQ(g_listener_vel[0], 4);
  EXPECT_FLOAT_EQ(g_listener_vel[2], 6);
  dBodySetLinearVel(body, -7, 0, 1);
  camera_chase_reset();
  camera_draw_chase(body, RIDER_ROBOT, 0, 12, 4);
  EXPECT_FLOAT_EQ(g_camera.eye[2], 130 + 0.52f + 12);  // the orbit at angle 0 looks from +z
  EXPECT_FLOAT_EQ(g_listener_vel[0], -7);
  dWorldDestroy(world);
  dCloseODE();
}

// A direction flare where the sky is white, with one element across the
// screen centre from it.
class Flares : public Scene {
 protected:
  void SetUp() override {
    Scene::SetUp();
    g_lighting.sky_n = solid_texture({255, 255, 255});
    grow_array_init(&g_lens_flares, sizeof(LensFlare));
    LensFlare f{};
    f.position[1] = 0.2f, f.position[2] = -1;  // north, a little up
    f.direction = 1;
    f.element_count = 1;
    f.offsets[0][0] = 0.3f, f.offsets[0][1] = -1;  // a across, b along
    f.colors[0][0] = 1;
    f.sizes[0] = 0.05f;
    f.textures[0] = solid_texture({255, 255, 255});
    grow_array_push(&g_lens_flares, &f);
  }
  LensFlare* flare() { return static_cast<LensFlare*>(g_lens_flares.items); }
  // Top-left pixel of a point at eye-space depth -1.
  static Rgb at_view(float x, float y) {
    int px = static_cast<int>(W * (x + g_view_slope_x) / (2 * g_view_slope_x));
    int py = static_cast<int>(H * (g_view_slope_y - y) / (2 * g_view_slope_y));
    return pixel(px, py);
  }
};

TEST_F(Flares, VisibleOnBrightSkyWithTheElementAcrossTheCentre) {
  draw(0, PI);
  EXPECT_FLOAT_EQ(flare()->visibility, 1.0f);
  EXPECT_NEAR(flare()->screen[0], 0, 1e-5);
  EXPECT_NEAR(flare()->screen[1], 0.2f, 1e-5);
  // (b X + a Y, b Y - a X) = (0.06, -0.2): red over the ground.
  Rgb element = at_view(0.06f, -0.2f), beside = at_view(0.3f, -0.2f);
  EXPECT_GT(element.r, beside.r + 150);
  EXPECT_NEAR(element.g, beside.g, 8);
  g_setting_lens_flare.current = 0;
  draw(0, PI);
  Rgb off = at_view(0.06f, -0.2f);
  g_setting_lens_flare.current = 1;
  EXPECT_NEAR(off.r, beside.r, 8);
}

TEST_F(Flares, HiddenByWhatStandsInFrontAndOutsideTheView) {
  ASSERT_TRUE(test_use_data_package());
  // A statue (a ball of 1 ft) 5 ft along the flare's line.
  int texture = solid_texture({90, 90, 90});
  Statue statue{};
  statue.model = model_load("@models/sample.wm");
  ASSERT_NE(statue.model, nullptr);
  statue.texture = texture;
  float n = std::sqrt(1.04f);
  statue.x = 128, statue.y = 10 + 5 * 0.2f / n, statue.z = 128 - 5 / n;
  for (int i = 0; i < 9; i++) statue.orientation[i] = i % 4 == 0 ? 1.0f : 0.0f;
  grow_array_push(&g_statues, &statue);
  draw(0, PI);
  EXPECT_EQ(flare()->visibility, 0.0f);
  g_statues.count = 0;

  struct Case {
    const char* name;
    float direction[3];
    int point;
    float least, most;
  };
  // Looking north (sx = 1, sy = 0.75); the border band is 0.75 / 32 wide.
  const Case cases[] = {
      {"right edge", {1, 0.2f, -1}, 0, 0, 0},
      {"in the border band", {0.99f, 0.2f, -1}, 0, 0.05f, 0.95f},
      {"behind", {0, 0.2f, 1}, 0, 0, 0},
      {"no direction", {0, 0, 0}, 0, 0, 0},
      {"a point at the eye", {128, 10, 128}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k = 0; k < 3; k++) flare()->position[k] = c.direction[k];
    flare()->direction = !c.point;
    draw(0, PI);
    EXPECT_GE(flare()->visibility, c.least);
    EXPECT_LE(flare()->visibility, c.most);
    EXPECT_FALSE(std::isnan(flare()->visibility));
  }
}

TEST_F(Scene, StatuesCullByDetailTurnToTheEyeAndPickTheirPrograms) {
  ASSERT_TRUE(test_use_data_package());
  Statue s{};
  s.model = model_load("@models/sample.wm");
  ASSERT_NE(s.model, nullptr);
  s.texture = solid_texture({90, 90, 90});
  s.x = 100, s.y = 0, s.z = 100;
  for (int i = 0; i < 9; i++) s.orientation[i] = i % 4 == 0 ? 1.0f : 0.0f;
  scene_view_setup(EYE, rotation_, 90);
  struct Cull {
    double detail;
    float distance;
    bool drawn;
  };
  const Cull culls[] = {{0, 0, true},      {0, 0.5f, false},   {10, 1999, true},
                        {10, 2001, false}, {11, 1e6f, true},   {5, 499, true},
                        {5, 501, false}};
  for (const Cull& c : culls) {
    g_setting_model_detail.value = c.detail;
    g_stat_model_tris = 0;
    const float eye[3] = {s.x + c.distance, s.y, s.z};
    statue_draw(&s, eye, 0);
    EXPECT_EQ(g_stat_model_tris > 0, c.drawn) << c.detail << " at " << c.distance;
  }
  g_setting_model_detail.value = 50;

  // Facing 16 ft: from farther away its local z points level at the eye.
  s.facing_distance = 16;
  const float east[3] = {s.x + 30, 5, s.z};
  statue_draw(&s, east, 0);
  const float faced[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  for (int i = 0; i < 9; i++) EXPECT_NEAR(s.orientation[i], faced[i], 1e-6) << i;
  const float above[3] = {s.x, 50, s.z};
  statue_draw(&s, above, 0);
  for (int i = 0; i < 9; i++) EXPECT_NEAR(s.orientation[i], faced[i], 1e-6) << i;
  s.facing_distance = 0;

  if (!shader_programs_build()) GTEST_SKIP() << "no GLSL programs here";
  int normal = solid_texture({128, 128, 255}), specular = solid_texture({255, 255, 255});
  struct Programs {
    const char* name;
    int normal, specular;
    int switches, changes;
  };
  const Programs rows[] = {
      // lit, env, fixed; the texture once.
      {"plain", 0, 0, 3, 1},
      // lit, norm_lit, env, norm_env, fixed; texture, normal map, units 2
      // and 1 unbound, normal map again and unbound.
      {"normal map", normal, 0, 5, 6},
      // lit, norm_spec_lit, env, norm_env, fixed; and the specular map.
      {"normal and specular", normal, specular, 5, 7},
      // lit, norm_spec_lit, env, fixed; texture, specular map, unbound.
      {"specular alone", 0, specular, 4, 3},
  };
  for (const Programs& r : rows) {
    SCOPED_TRACE(r.name);
    g_statues.count = 0;
    s.normal_map = r.normal;
    s.specular_map = r.specular;
    grow_array_push(&g_statues, &s);
    shader_program_use(SHADER_FIXED);
    g_gl.program_switches = 0;
    g_stat_texture_changes = 0;
    statue_draw_all(EYE);
    EXPECT_EQ(g_gl.program_switches, r.switches);
    EXPECT_EQ(g_stat_texture_changes, r.changes);
    EXPECT_EQ(g_gl.current_program, SHADER_FIXED);
    for (int unit : {1, 2}) {  // nothing left on for what draws next
      rglActiveTextureARB(GL_TEXTURE0 + unit);
      EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << unit;
    }
    rglActiveTextureARB(GL_TEXTURE0);
  }
  shader_programs_delete();
}

}  // namespace
