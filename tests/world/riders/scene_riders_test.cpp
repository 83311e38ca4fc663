// The scene's rider passes with real bikes: the viewed rider drawn in both
// first-person modes, and a ghost within the fade distance drawn after the
// billboards with its fade as alpha.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/gfx/glcaps.h"
#include "base/gfx/model.h"
#include "base/gfx/model_draw.h"
#include "base/gfx/text.h"
#include "base/gfx/texture.h"
#include "base/ui/settings.h"
#include "base/ui/ui.h"
#include "bike/bike.h"
#include "bike/bike_draw.h"
#include "bike/bike_step.h"
#include "bike/physics.h"
#include "bike/shape.h"
#include "race/race.h"
#include "support/data_package.h"
#include "support/gl_context.h"
#include "world/camera.h"
#include "world/ground_fixture.h"
#include "world/lighting.h"
#include "world/objects.h"
#include "world/particles.h"
#include "world/riders/scene_draw.h"
#include "world/scene_rules.h"
#include "world/terrain.h"

namespace {

constexpr int W = 160, H = 120;

class SceneRiders : public testing::Test {
 protected:
  void SetUp() override {
    gl_ = std::make_unique<GlContext>(W, H);
    ASSERT_TRUE(gl_->ok());
    ASSERT_TRUE(test_use_data_package());
    gl_probe();
    fonts_load();
    g_window_width = W;
    g_window_height = H;
    ground_ = std::make_unique<GroundFixture>(7, 1, 64);
    ground_->set_tile_colour(0, 30, 120, 30);
    ground_->make_gl();
    saved_terrain_ = g_terrain;
    g_terrain = ground_->terrain();
    saved_lighting_ = g_lighting;
    lighting_read("@ridge/lighting");
    objects_create();
    particles_bind();
    particles_reset();
    ASSERT_TRUE(physics_create());
    saved_fade_ = g_setting_ghost_fade_distance.value;
    saved_hide_ = g_setting_hide_rider.current;
    own_ = add(0, RIDER_LOCAL, 128);
    ASSERT_NE(own_, nullptr);
  }
  // Bikes go before the physics they were made under, and ground, models and textures go while the
  // GL context holding their objects still exists. g_terrain gets its saved pointer back before
  // ground_ is freed, so it never points at a dead field.
  void TearDown() override {
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
      bike_destroy(g_bikes[slot]);
      g_bikes[slot] = nullptr;
      g_rider_kind[slot] = RIDER_REMOTE;
    }
    g_setting_ghost_fade_distance.value = saved_fade_;
    g_setting_hide_rider.current = saved_hide_;
    physics_destroy();
    objects_free();
    grow_array_free(&g_lens_flares);
    g_lighting = saved_lighting_;
    g_terrain = saved_terrain_;
    ground_.reset();
    model_reset_for_test();
    shape_reset_for_test();
    tex_purge();
    tex_reset_for_test();
    gl_.reset();
  }
  // Enters the bike in g_bikes, through which TearDown destroys it. Bikes share x = 128, so the
  // distance between two is the difference of their z.
  Bike* add(int slot, int kind, float z) {
    Bike* b = bike_create("crf450(2011)", slot + 1, "9", nullptr, nullptr, nullptr, nullptr);
    if (!b) return nullptr;
    bike_translate(b, 128, 0.1f, z);
    g_bikes[slot] = b;
    g_rider_kind[slot] = kind;
    return b;
  }
  // Model vertices of one scene from the eye, and its pixels.
  int scene(const float* eye, const float* rotation, int viewed_slot,
            std::vector<uint8_t>* pixels = nullptr) {
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_draw(eye, rotation, 90, viewed_slot);
    glFinish();
    if (pixels) {
      pixels->resize((size_t)W * H * 3);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, pixels->data());
    }
    // Unlike alone, this does not zero the counter first: scene_draw is expected to start it anew,
    // or a second scene would include the counts before it.
    return g_stat_model_verts;
  }
  // The same bike drawn alone in a mode, counted as the scene counts it.
  int alone(Bike* b, int mode, const float* eye) {
    g_stat_model_verts = 0;
    bikedraw_draw(b, mode, eye);
    return g_stat_model_verts;
  }
  std::unique_ptr<GlContext> gl_;
  std::unique_ptr<GroundFixture> ground_;
  Terrain* saved_terrain_ = nullptr;
  Lighting saved_lighting_;
  double saved_fade_ = 0;
  int saved_hide_ = 0;
  Bike* own_ = nullptr;
};

TEST_F(SceneRiders, ViewedRiderIsDrawnInBothFirstPersonModes) {
  Camera c;
  float origin[3];
  bike_rider_view_origin(own_, origin);
  camera_first_person(own_->bodies[BODY_RIDER], origin, &c);
  g_setting_hide_rider.current = 1;
  int hidden = scene(c.eye, c.rotation, 0);
  // Equality also shows that the viewed bike was the only model counted. Both sides use the same
  // eye, since bikedraw_draw takes it as an input.
  EXPECT_EQ(hidden, alone(own_, FIRST_PERSON_RIDER, c.eye));
  g_setting_hide_rider.current = 0;
  int shown = scene(c.eye, c.rotation, 0);
  EXPECT_EQ(shown, alone(own_, FIRST_PERSON_VISIBLE, c.eye));
  EXPECT_GT(shown, hidden);
  EXPECT_GT(alone(own_, FIRST_PERSON_NONE, c.eye), shown);
}

TEST_F(SceneRiders, GhostWithinTheFadeDistanceIsDrawnWithItsAlpha) {
  // A replayed rider 30 ft ahead of the player, seen from between the two:
  // half faded with a 40 ft fade distance, opaque without one.
  add(1, RIDER_REMOTE, 98);
  // Looking along -z from z = 112, the ghost at 98 is 14 ft ahead and the player at 128 is 16 ft
  // behind, so only the ghost can change the picture.
  const float eye[3] = {129, 4, 112};
  float rotation[9];
  camera_from_angles(rotation, -0.15f, 3.14159265f);
  g_setting_ghost_fade_distance.value = 40;
  RiderLooks looks;
  scene_rider_looks(-1, &looks);
  // 30 of 40 ft is three quarters of the distance, as 7.5 of 10 is in the rider looks test, where
  // the fade is 0.5. The bounds are strict because at 0 or 1 there would be no blending to look
  // for.
  ASSERT_GT(looks.fade[1], 0.0f);
  ASSERT_LT(looks.fade[1], 1.0f);
  std::vector<uint8_t> faded, opaque, without;
  int drawn = scene(eye, rotation, -1, &faded);
  // The player behind the eye is still counted, and the ghost just once, so its late pass must
  // replace the opaque drawing and not add to it.
  EXPECT_EQ(drawn, alone(own_, 0, eye) + alone(g_bikes[1], 0, eye));
  EXPECT_EQ(g_model_alpha, 1.0f);
  g_setting_ghost_fade_distance.value = 0;
  scene(eye, rotation, -1, &opaque);
  Bike* ghost = g_bikes[1];
  // Emptying the slot gives the picture of the bare background; the pointer is put back afterwards
  // so that TearDown can destroy the bike.
  g_bikes[1] = nullptr;
  scene(eye, rotation, -1, &without);
  g_bikes[1] = ghost;
  // Where the ghost shows, its faded pixels lie between the ground behind
  // it and its opaque self.
  int ghost_pixels = 0, between = 0;
  for (size_t i = 0; i < faded.size(); i += 3) {
    if (!memcmp(&opaque[i], &without[i], 3)) continue;
    ghost_pixels++;
    bool mixed = memcmp(&faded[i], &opaque[i], 3) && memcmp(&faded[i], &without[i], 3);
    between += mixed;
  }
  EXPECT_GT(ghost_pixels, 50);
  // Up to a quarter may miss, since rounding can make a blend equal to one side where the two
  // colours are close. With 100 ghost pixels at least 76 must be mixed.
  EXPECT_GT(between, ghost_pixels * 3 / 4);
}

}  // namespace
