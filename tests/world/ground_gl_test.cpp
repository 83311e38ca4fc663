// The hardware render modes against the processor one, read back from GL.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/gfx/glcaps.h"
#include "base/ui/ui.h"
#include "base/util/msg.h"
#include "support/gl_context.h"
#include "support/track_fixture.h"
#include "world/ground_compose.h"
#include "world/ground_fixture.h"
#include "world/terrain.h"

namespace {

constexpr int T = 64;

// A ground where every mode must agree: one colour per tile, constant
// shading, one opaque decal on texel boundaries.
void agreeing_ground(GroundFixture& ground) {
  Terrain* t = ground.terrain();
  ground.set_tile_colour(0, 200, 40, 40);
  ground.set_tile_colour(1, 30, 160, 60);
  ground.set_tile_colour(2, 50, 70, 220);
  // With x = i % 128 and z = i / 128 the sum is 897 z + 7 x, and 897 is a multiple of 3, so the
  // tile is x % 3: stripes one cell wide.
  for (int i = 0; i < 128 * 128; i++) t->tile_map[i] = (uint8_t)((i * 7 + i / 128) % 3);
  std::vector<uint8_t> paint(8 * 8 * 4);
  for (size_t i = 0; i < paint.size(); i += 4) paint[i] = 250, paint[i + 1] = 250, paint[i + 2] = 10, paint[i + 3] = 255;
  // Texture (cells 8..11, 4..7) is 8 x 8 ft: 8 texels a foot.
  ground.add_decal(paint, 8, 8, 2 * 8 + 3.0f, 2 * 4 + 5.0f, 0, 2.0f, 1.5f);
  ground.make_gl();
}

// side must be the level's true side, since glGetTexImage writes the whole level into pixels. Pack
// alignment 1 keeps the rows unpadded, as the buffer's size assumes.
std::vector<uint8_t> read_level(int texture, int level, int side) {
  std::vector<uint8_t> pixels((size_t)side * side * 3);
  glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// b must be at least as long as a, whose size bounds the loop. The bytes widen to int, so a
// difference can go negative before abs.
int worst_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size(); i++) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

class GroundGl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.ok());
    gl_probe();
    // A frame larger than T on both sides, so that the copy mode has room to draw.
    g_window_width = g_window_height = 128;
    g_ati_workaround = 0;
  }
  void TearDown() override { g_window_width = g_window_height = 0; }
  // The texture over cells (8, 4) of size 4 composed in a mode.
  std::vector<uint8_t> compose(int mode, std::vector<uint8_t>* level1 = nullptr) {
    GroundFixture ground(7, mode, T);
    agreeing_ground(ground);
    Terrain* t = ground.terrain();
    int id = t->clip_textures[2][0][0];
    EXPECT_NE(id, 0);
    EXPECT_EQ(ground_texture_render(t, id, 8, 4, 4), 1);
    if (level1) *level1 = read_level(id, 1, T / 2);
    // Read before ground goes out of scope, since its destructor frees the terrain.
    return read_level(id, 0, T);
  }
  GlContext gl_{128, 128};
};

TEST_F(GroundGl, HardwareModesAgreeWithTheProcessor) {
  std::vector<uint8_t> one = compose(1);
  ASSERT_TRUE(g_gl.fbo);
  for (int mode : {2, 3}) {
    std::vector<uint8_t> level1;
    std::vector<uint8_t> pixels = compose(mode, &level1);
    EXPECT_LE(worst_difference(one, pixels), 3) << "mode " << mode;
    // Level 1 holds the composed ground too, not the placeholder.
    EXPECT_LE(std::abs(level1[0] - pixels[0]), 8) << "mode " << mode;
    // The last texel of both levels, green channel, so that the far corner of level 1 is checked
    // as well as its first texel.
    EXPECT_LE(std::abs(level1[(31 * 32 + 31) * 3 + 1] - pixels[(63 * 64 + 63) * 3 + 1]), 40);
  }
  // The decal lies where mode 1 put it: 8 texels a foot from (16, 8).
  const uint8_t* inside = &one[((5 * 8 + 1) * T + 3 * 8 + 1) * 3];
  // No tile has red 250 or blue 10, so these values tell the decal from the ground below it.
  EXPECT_EQ(inside[0], 250);
  EXPECT_EQ(inside[2], 10);
}

TEST_F(GroundGl, CopyModeWaitsForAFrameThatFits) {
  // 48 is less than the texture's 64 texels, so the copy has no room and the render returns 0.
  g_window_width = 48;
  GroundFixture ground(7, 2, T);
  agreeing_ground(ground);
  Terrain* t = ground.terrain();
  EXPECT_EQ(ground_texture_render(t, t->clip_textures[2][0][0], 8, 4, 4), 0);
}

// The copy mode's textures fit the frame's smaller side, as loaded.
TEST_F(GroundGl, CopyModeTexturesFitTheFrame) {
  std::string path = test_write_track(test_track_options(), nullptr, true);
  int saved = g_ground_texture_size;
  g_ground_texture_size = 256;
  // In mode 2 a 100 x 300 frame brings 256 down to 64, the largest power of two within 100, while
  // 640 x 480 leaves room for 256. Modes 1 and 3 keep 256 even in a 100 x 100 frame.
  struct Case {
    int mode, width, height, size;
  } cases[] = {{2, 100, 300, 64}, {2, 640, 480, 256}, {1, 100, 100, 256}, {3, 100, 100, 256}};
  for (const Case& c : cases) {
    g_window_width = c.width, g_window_height = c.height;
    ASSERT_TRUE(terrain_load(g_terrain, path.c_str(), c.mode));
    EXPECT_EQ(g_terrain->texture_size, c.size) << c.mode << " " << c.width << "x" << c.height;
    terrain_free(g_terrain);
  }
  g_ground_texture_size = saved;
}

TEST_F(GroundGl, IncompleteFramebufferIsToldAndChangesNothing) {
  GroundFixture ground(7, 3, T);
  agreeing_ground(ground);
  Terrain* t = ground.terrain();
  // A texture with no level 0 to draw into: only level 1 holds a picture.
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  std::vector<uint8_t> grey(T / 2 * T / 2 * 3, 77);
  glTexImage2D(GL_TEXTURE_2D, 1, GL_RGB, T / 2, T / 2, 0, GL_RGB, GL_UNSIGNED_BYTE, grey.data());
  // Empties the ring, so that the count below sees only what this render reports.
  msg_reset_for_test();
  // The render returns 1 here, unlike the copy mode in a frame that is too small; the failure is
  // told through the message ring.
  EXPECT_EQ(ground_texture_render(t, (int)id, 8, 4, 4), 1);
  int told = 0;
  for (const auto& line : g_msg_ring) told += strncmp(line, "Framebuffer error ", 18) == 0;
  EXPECT_EQ(told, 1);
  EXPECT_EQ(read_level((int)id, 1, T / 2), grey);
  glDeleteTextures(1, &id);
}

TEST_F(GroundGl, AtiCutOfALargeDecalLooksTheSame) {
  for (int mode : {2, 3}) {
    std::vector<uint8_t> pictures[2];
    for (int cut : {0, 1}) {
      g_ati_workaround = cut;
      GroundFixture ground(7, mode, T);
      Terrain* t = ground.terrain();
      ground.set_tile_colour(0, 90, 90, 90);
      std::vector<uint8_t> ramp(64 * 64 * 4);
      for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
          uint8_t* p = &ramp[(y * 64 + x) * 4];
          // Red and green rise by 4 per texel, so a piece shifted by one image texel would differ
          // by 4, over the limit of 2. The top value, 63 * 4 = 252, still fits a byte.
          p[0] = (uint8_t)(x * 4), p[1] = (uint8_t)(y * 4), p[2] = 128, p[3] = 255;
        }
      // At 300 ft the decal is wider than the 256 ft field, and it is turned by 0.4 radians.
      ground.add_decal(ramp, 64, 64, 128, 128, 0.4f, 300, 1);
      ground.make_gl();
      int id = t->far_textures[0];
      ASSERT_EQ(ground_texture_render(t, id, 0, 0, 64), 1);
      pictures[cut] = read_level(id, 0, T);
    }
    EXPECT_LE(worst_difference(pictures[0], pictures[1]), 2) << "mode " << mode;
  }
  g_ati_workaround = 0;
}

TEST_F(GroundGl, GroundTexturesClampToTheEdge) {
  GroundFixture ground(7, 1, T);
  ground.make_gl();
  Terrain* t = ground.terrain();
  // An n = 7 ground has 2 x 2 far textures, so index 3 is the last.
  for (int id : {t->clip_textures[0][0][0], t->far_textures[3]}) {
    glBindTexture(GL_TEXTURE_2D, (GLuint)id);
    GLint s = 0, tt = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &tt);
    EXPECT_EQ(s, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(tt, GL_CLAMP_TO_EDGE);
  }
}

}  // namespace
