// The texture windows as pure steps over made-up ids, the dirty marking
// and the shading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "world/decal_bins.h"
#include "world/ground_compose.h"
#include "world/ground_mesh.h"
#include "world/ground_fixture.h"
#include "world/ground_textures.h"
#include "world/lighting.h"
#include "world/terrain.h"

namespace {

// Made-up ids 1..96, every texture valid, stale stamps 100 + id.
void number_windows(Terrain* t) {
  for (int d = 0; d < CLIP_LEVELS; d++)
    for (int l = 0; l < 4; l++)
      for (int m = 0; m < 4; m++) {
        // Level 5, l = 3, m = 3 gives 1 + 80 + 12 + 3 = 96. The stamps are set to 0, which means
        // not stale, so a test stamps only the textures it needs.
        t->clip_textures[d][l][m] = 1 + 16 * d + 4 * l + m;
        t->clip_valid[d][l][m] = 1;
        t->clip_stale[d][l][m] = 0;
      }
}

void look_from(Terrain* t, float x, float z) {
  t->camera_eye[0] = x, t->camera_eye[1] = 20, t->camera_eye[2] = z;
  t->camera_forward[0] = 0, t->camera_forward[1] = -1, t->camera_forward[2] = 0;
}

int valid_count(const Terrain* t, int level) {
  int count = 0;
  for (int l = 0; l < 4; l++)
    for (int m = 0; m < 4; m++) count += t->clip_valid[level][l][m];
  return count;
}

TEST(GroundWindows, OneTextureMoveKeepsEveryArea) {
  struct Case {
    int dx, dz;
  } cases[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, -1}, {-2, 3}};
  for (const Case& c : cases) {
    int ids[4][4], valid[4][4], stale[4][4];
    for (int l = 0; l < 4; l++)
      for (int m = 0; m < 4; m++) ids[l][m] = 1 + 4 * l + m, valid[l][m] = 1, stale[l][m] = 10 + ids[l][m];
    // l counts along z and m along x. A move of dx = 1 brings id 2 from (0, 1) to (0, 0) and
    // leaves the column m = 3 to reused textures, which must come out invalid.
    ground_window_move(ids, valid, stale, c.dx, c.dz);
    std::vector<int> seen;
    for (int l = 0; l < 4; l++)
      for (int m = 0; m < 4; m++) {
        seen.push_back(ids[l][m]);
        int ol = l + c.dz, om = m + c.dx;
        if (ol >= 0 && ol < 4 && om >= 0 && om < 4) {
          // The texture now at (l, m) is the one that covered this area.
          EXPECT_EQ(ids[l][m], 1 + 4 * ol + om);
          EXPECT_EQ(valid[l][m], 1);
          EXPECT_EQ(stale[l][m], 10 + ids[l][m]);
        } else {
          EXPECT_EQ(valid[l][m], 0);
          EXPECT_EQ(stale[l][m], 0);
        }
      }
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 16; i++) EXPECT_EQ(seen[i], i + 1) << "ids are only permuted";
  }
}

TEST(GroundWindows, JumpInvalidatesAllThenFillsCoarsestFirst) {
  g_ground_texture_detail = 0;
  GroundFixture ground(8, 0, 64);  // mode 0: nothing is painted
  Terrain* t = ground.terrain();
  look_from(t, 10, 10);
  // One update makes one texture valid, so 6 levels of 16 take 96 frames.
  for (int frame = 0; frame < 96; frame++) ground_textures_update(t);
  for (int d = 0; d < 6; d++) ASSERT_EQ(valid_count(t, d), 16);
  look_from(t, 500, 490);
  ground_textures_update(t);
  // The jump is long enough that no window keeps a texture, the coarsest included. The one valid
  // texture is filled by the same update that moved the windows.
  for (int d = 0; d < 6; d++) EXPECT_EQ(valid_count(t, d), d == 5 ? 1 : 0) << d;
  for (int frame = 1; frame < 96; frame++) {
    ground_textures_update(t);
    // Frame 17, for example, is at level 5 - 1 = 4 with 17 % 16 + 1 = 2 valid textures.
    int level = 5 - frame / 16;
    EXPECT_EQ(valid_count(t, level), frame % 16 + 1) << "frame " << frame;
    if (level > 0) {
      EXPECT_EQ(valid_count(t, level - 1), 0);
    }
  }
}

TEST(GroundWindows, OldestStaleFirstWhateverTheLevel) {
  g_ground_texture_detail = 0;
  GroundFixture ground(7, 0, 64);
  Terrain* t = ground.terrain();
  number_windows(t);
  // A lower stamp is older, so 10 goes before the two 12s.
  t->clip_stale[5][0][0] = 12;
  t->clip_stale[1][2][3] = 10;
  t->clip_stale[3][1][1] = 12;
  int d, l, m;
  // The return value tells the kind of work found: 1 for an invalid texture, 2 for a stale one.
  ASSERT_EQ(ground_texture_pick(t, &d, &l, &m), 2);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(l, 2);
  EXPECT_EQ(m, 3);
  t->clip_stale[1][2][3] = 0;
  ASSERT_EQ(ground_texture_pick(t, &d, &l, &m), 2);
  EXPECT_EQ(d, 3) << "the first found on a tie, finest level first";
  t->clip_valid[0][3][3] = 0;
  EXPECT_EQ(ground_texture_pick(t, &d, &l, &m), 1) << "an invalid texture goes before any stale one";
}

TEST(GroundWindows, DetailTwoNeverComposesTheFinestLevels) {
  g_ground_texture_detail = 2;
  GroundFixture ground(7, 0, 64);
  Terrain* t = ground.terrain();
  look_from(t, 60, 70);
  // Levels 2 to 5 need 64 frames, so 100 would leave time to reach the finer levels if the detail
  // setting did not hold them back.
  for (int frame = 0; frame < 100; frame++) ground_textures_update(t);
  EXPECT_EQ(valid_count(t, 0), 0);
  EXPECT_EQ(valid_count(t, 1), 0);
  EXPECT_EQ(valid_count(t, 2), 16);
  // Starts one past the last level, 5, so that the fans drawn bring it down.
  int finest = 6;
  ground_mesh_walk(
      t, [](Terrain*, const GroundFan* fan, void* user) {
        int* low = (int*)user;
        if (fan->level < *low) *low = fan->level;
      },
      &finest);
  EXPECT_EQ(finest, 2);
  g_ground_texture_detail = 0;
}

// A detail below 0 (a slider or option past its end) marks like 0: it
// never reaches in front of the finest level's flags.
TEST(GroundWindows, DetailBelowZeroMarksLikeZero) {
  GroundFixture ground(7, 1, 64);
  Terrain* t = ground.terrain();
  number_windows(t);
  // With the coarsest level's flags all off, a non-zero one afterwards can only have been written
  // by the marking.
  memset(t->clip_valid[5], 0, sizeof t->clip_valid[5]);
  // The marking stamps with the frame counter; 7 can be told from the 0 that number_windows left.
  t->frame_counter = 7;
  g_ground_texture_detail = -1;
  ground_mark_textures(t, 0, 0, t->samples - 1, t->samples - 1);
  g_ground_texture_detail = 0;
  EXPECT_EQ(valid_count(t, 5), 0);
  for (int d = 0; d < CLIP_LEVELS; d++) EXPECT_EQ(t->clip_stale[d][0][0], 7) << d;
}

TEST(GroundWindows, RebuildRecentresEveryWindow) {
  g_ground_texture_detail = 0;
  GroundFixture ground(7, 0, 64);
  Terrain* t = ground.terrain();
  look_from(t, 60, 70);
  for (int frame = 0; frame < 96; frame++) ground_textures_update(t);
  ground_lod_rebuild(t);
  EXPECT_EQ(t->camera_cell_x, TERRAIN_CELL_UNKNOWN);
  // The camera has not moved, but the unknown cell makes the windows count as moved: all 96
  // textures become invalid and this update fills one again.
  ground_textures_update(t);  // same camera
  int valid = 0;
  for (int d = 0; d < 6; d++) valid += valid_count(t, d);
  EXPECT_EQ(valid, 1);
}

bool far_dirty(const Terrain* t, int bx, int bz) {
  // An n = 8 ground has four blocks to a row, so block (1, 2) is bit 2 * 4 + 1 = 9.
  int i = bz * (1 << (t->size_log2 - 6)) + bx;
  return (t->far_dirty[i / 32] >> (i % 32)) & 1;
}

bool lowres_dirty(const Terrain* t, int i) { return (t->lowres_dirty[i / 32] >> (i % 32)) & 1; }

TEST(GroundUpkeep, MarkingAndShading) {
  g_ground_texture_detail = 0;
  // A far block spans 128 samples and shares its edge samples with the next: x = 128 belongs to
  // blocks 0 and 1, while z = 300 lies in block 2 alone. Sample 512 would give block 4 and is held
  // to 3.
  struct Case {
    const char* what;
    int mode;
    int x0, z0, x1, z1;
    std::vector<std::pair<int, int>> far;  // far blocks marked (n = 8: 4 x 4)
    bool clip;                             // some clip texture stamped
  } cases[] = {
      {"inside one block", 1, 10, 10, 20, 20, {{0, 0}}, false},
      {"on a block edge", 1, 128, 300, 128, 300, {{0, 2}, {1, 2}}, false},
      {"last row and column", 1, 512, 512, 512, 512, {{3, 3}}, false},
      {"past the field", 1, 500, -40, 900, 3, {{3, 0}}, true},
      {"hardware", 2, 500, 0, 512, 10, {}, false},
  };
  for (const Case& c : cases) {
    GroundFixture ground(8, c.mode, 64);
    Terrain* t = ground.terrain();
    look_from(t, 505, 5);
    t->frame_counter = 7;
    // The fixture starts with the far blocks dirty. This update clears those flags and the next
    // line the stamps, so what is found later comes from ground_mark_dirty.
    ground_textures_update(t);  // composes every far block; windows in a corner
    memset(t->clip_stale, 0, sizeof t->clip_stale);
    ground_mark_dirty(t, c.x0, c.z0, c.x1, c.z1);
    for (int bz = 0; bz < 4; bz++)
      for (int bx = 0; bx < 4; bx++) {
        bool want = false;
        for (auto [x, z] : c.far) want |= x == bx && z == bz;
        EXPECT_EQ(far_dirty(t, bx, bz), want) << c.what << " block " << bx << " " << bz;
      }
    int stamped = 0;
    for (int d = 0; d < 6; d++)
      for (int l = 0; l < 4; l++)
        for (int m = 0; m < 4; m++) stamped += t->clip_stale[d][l][m] != 0;
    if (c.mode == 1) {
      // Of the processor cases only the last lies near the camera at (505, 5), so it alone stamps
      // clip textures.
      EXPECT_EQ(stamped > 0, c.clip) << c.what;
      continue;
    }
    // Hardware: the low-detail block alone, until one step passes it on.
    EXPECT_EQ(stamped, 0) << c.what;
    ASSERT_EQ(t->lowres_count, 2);
    // There are two low-detail blocks a side, so index 1 is the second block of the first row,
    // where x = 500 to 512 falls.
    EXPECT_TRUE(lowres_dirty(t, 1));
    EXPECT_FALSE(lowres_dirty(t, 0));
    t->lowres_next = 0;
    // One step clears the low-detail flag and passes the change on to far block (3, 0) and to the
    // clip textures near the camera.
    ground_lod_step(t);
    EXPECT_FALSE(lowres_dirty(t, 1));
    EXPECT_TRUE(far_dirty(t, 3, 0));
    EXPECT_GT(t->clip_stale[0][0][3], 0);
  }

  // Shading at the default ambient under a vertical sun.
  Lighting saved = g_lighting;
  g_lighting.sun_vector[0] = 0, g_lighting.sun_vector[1] = 1, g_lighting.sun_vector[2] = 0;
  for (int i = 0; i < 3; i++) g_lighting.sun_color[i] = 1, g_lighting.ambient[i] = 0.5f;
  GroundFixture ground(7, 1, 64);
  Terrain* t = ground.terrain();
  int U = t->samples;
  t->shadows[40 * U + 40] = 255;
  // 0.5 * 200 = 100, so the slope joins the flat part without a step.
  ground.set_heights([](int x, int) { return x >= 200 ? 0.5f * (float)x : 100.0f; });
  // The region runs past the field on every side, so it has to be cut to the samples that exist.
  ground_shade_region(t, -5, -5, U + 5, U + 5);
  auto shade = [&](int x, int z) { return t->shading[((size_t)z * U + x) * 3]; };
  // Three quarters of 255 is 191.25, cut to 191. The full shadow at (40, 40) takes away the sun's
  // half and leaves 63.75, cut to 63.
  EXPECT_EQ(shade(20, 20), 191);
  EXPECT_EQ(t->shading[(20 * U + 20) * 3 + 2], 191);
  EXPECT_EQ(shade(40, 40), 63);
  // A slope of 1 in 2 faces the sun less; the last column sees half of it
  // through its clamped neighbours.
  int slope = shade(230, 100), edge = shade(U - 1, 100);
  EXPECT_LT(slope, 191);
  EXPECT_GT(edge, slope);
  EXPECT_LT(edge, 191);
  EXPECT_EQ(shade(0, 100), 191);
  g_lighting = saved;
}

}  // namespace
