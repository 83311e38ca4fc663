// Loading the ground with a GL context (offscreen; llvmpipe runs all three
// render modes): the mode's message, the placeholder and low-detail
// textures, freeing, and that a headless load gives the same ground.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/gfx/glcaps.h"
#include "base/gfx/texture.h"
#include "base/util/msg.h"
#include "support/data_package.h"
#include "support/gl_context.h"
#include "support/track_fixture.h"
#include "world/terrain.h"

namespace {

// Loads a generated track through terrain_load inside an offscreen GL context, once per row of
// MODES, and reads textures back with texel_blue and width_of to see what the loader made. The
// fixture creates the context before gl_probe and writes the track before a test loads "@fixture".
// The loads share g_terrain, so a test ends with terrain_free. A separate test loads one track
// twice, with and without a context, and compares the two results.
struct ModeCase {
  int mode;
  const char* line;
  int texture_size;  // with g_ground_texture_size 512
};

// With 512 asked for, modes 1 and 2 are expected to settle on 256 while mode 3 keeps the full
// size.
const ModeCase MODES[] = {
    {1, "Terrain texture rendering with TexSubImage", 256},
    {2, "Terrain texture rendering with CopyTexSubImage", 256},
    {3, "Terrain texture rendering with framebuffer objects", 512},
};

// gtest finds this by argument-dependent lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo(const ModeCase& c, std::ostream* out) { *out << "mode " << c.mode; }

std::string last_line() { return g_msg_head > 0 ? g_msg_ring[g_msg_head - 1] : ""; }

// Reads back the whole of level 0, so side must be the texture's real width: a smaller one would
// let GL write past the buffer.
int texel_blue(int id, int side) {
  std::vector<uint8_t> rgb((size_t)side * side * 3);
  glBindTexture(GL_TEXTURE_2D, (GLuint)id);
  // The buffer has no room for row padding, which the default alignment of 4 adds when a row's
  // bytes are not a multiple of 4.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return rgb[2];
}

int width_of(int id) {
  GLint width = 0;
  glBindTexture(GL_TEXTURE_2D, (GLuint)id);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glBindTexture(GL_TEXTURE_2D, 0);
  return width;
}

class TerrainGl : public ::testing::TestWithParam<ModeCase> {
 protected:
  void SetUp() override {
    gl_ = std::make_unique<GlContext>();
    ASSERT_TRUE(gl_->ok());
    gl_probe();
    ASSERT_TRUE(test_use_data_package());  // the tile pictures
    tex_reset_for_test();
    msg_reset_for_test();
    // The sizes in MODES and the low-detail counts below are worked out from this value.
    g_ground_texture_size = 512;
    // The n = 8 fixture: two low-detail blocks per side.
    TrackOptions options = test_track_options();
    options.size_log2 = 8;
    options.spacing = 4;
    test_write_track(options, &ground_);
  }
  void TearDown() override {
    g_ground_texture_size = 64;
    // The context has to be gone before the probe, so that later tests start from a headless
    // state.
    gl_.reset();
    gl_probe();
  }
  std::unique_ptr<GlContext> gl_;
  TrackGround ground_;
};

TEST_P(TerrainGl, LoadsAndFrees) {
  const ModeCase& c = GetParam();
  ASSERT_EQ(terrain_load(g_terrain, "@fixture", c.mode), 1);
  const Terrain* t = g_terrain;
  EXPECT_EQ(last_line(), c.line);
  EXPECT_EQ(t->render_mode, c.mode);
  EXPECT_EQ(t->texture_size, c.texture_size);
  EXPECT_EQ(t->framebuffer != 0, c.mode == 3);
  // Placeholders: level 1 is white scaled to 212 at its first texel.
  ASSERT_NE(t->clip_textures[1][2][3], 0);
  EXPECT_EQ(texel_blue(t->clip_textures[1][2][3], t->texture_size), 212);
  EXPECT_EQ(texel_blue(t->clip_textures[0][0][0], t->texture_size), 255);
  // With size_log2 8 this is 1 << 2 = 4 per side, so 16 far textures.
  int far = 1 << (t->size_log2 - 6);
  for (int i = 0; i < far * far; i++) ASSERT_NE(t->far_textures[i], 0);
  // Low-detail blocks in the hardware modes: L = (512 / 64 + 6) / 7 = 2,
  // the first 512 texels wide, the last 128 (512 - 448 + 64).
  std::vector<int> ground_ids;
  for (int d = 0; d < CLIP_LEVELS; d++)
    for (int l = 0; l < CLIP_WINDOW; l++)
      for (int m = 0; m < CLIP_WINDOW; m++) ground_ids.push_back(t->clip_textures[d][l][m]);
  for (int i = 0; i < far * far; i++) ground_ids.push_back(t->far_textures[i]);
  if (c.mode == 1) {
    EXPECT_EQ(t->lowres_textures, nullptr);
  } else {
    // The count is per side, hence four ids (2 x 2) below.
    ASSERT_EQ(t->lowres_count, 2);
    EXPECT_EQ(width_of(t->lowres_textures[0]), 512);
    EXPECT_EQ(width_of(t->lowres_textures[1]), 128);
    EXPECT_EQ(t->lowres_scale, 1.0f / 128);
    for (int i = 0; i < 4; i++) ground_ids.push_back(t->lowres_textures[i]);
  }
  // Read before terrain_free, like ground_ids, because the terrain's own fields can't be relied on
  // afterwards.
  int tile = c.mode == 1 ? 0 : t->tiles[0].tile_texture;
  terrain_free(g_terrain);
  for (int id : ground_ids) EXPECT_FALSE(glIsTexture((GLuint)id)) << id;
  if (tile) {
    // Tile pictures outlive the terrain: terrain_free deletes the ground's own textures but leaves
    // these.
    EXPECT_TRUE(glIsTexture((GLuint)tile));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, TerrainGl, ::testing::ValuesIn(MODES),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                           return "Mode" + std::to_string(info.param.mode);
                         });

// With and without a context the ground is the same; without one, mode 3
// falls to mode 1 and every id stays 0.
TEST(TerrainHeadless, SameGroundAsWithGl) {
  TrackGround ground;
  test_write_track(test_track_options(), &ground);
  std::vector<float> heights;
  std::vector<uint8_t> map, shading;
  {
    GlContext gl;
    ASSERT_TRUE(gl.ok());
    gl_probe();
    ASSERT_EQ(terrain_load(g_terrain, "@fixture", 3), 1);
    int U = g_terrain->samples;
    // Copied out because the second load reuses g_terrain.
    heights.assign(g_terrain->heights, g_terrain->heights + U * U);
    map.assign(g_terrain->tile_map, g_terrain->tile_map + 128 * 128);
    shading.assign(g_terrain->shading, g_terrain->shading + U * U * 3);
    terrain_free(g_terrain);
  }
  // The context died with the block above; probing again lets the loader find that out and fall
  // back.
  gl_probe();
  msg_reset_for_test();
  ASSERT_EQ(terrain_load(g_terrain, "@fixture", 3), 1);
  EXPECT_EQ(last_line(), "Terrain texture rendering with TexSubImage");
  EXPECT_EQ(g_terrain->render_mode, 1);
  EXPECT_EQ(g_terrain->framebuffer, 0u);
  EXPECT_EQ(g_terrain->clip_textures[0][0][0], 0);
  EXPECT_EQ(std::vector<float>(g_terrain->heights, g_terrain->heights + heights.size()), heights);
  EXPECT_EQ(0, memcmp(g_terrain->tile_map, map.data(), map.size()));
  EXPECT_EQ(0, memcmp(g_terrain->shading, shading.data(), shading.size()));
  terrain_free(g_terrain);
}

}  // namespace
