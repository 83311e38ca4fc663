// The main track from the data package: it loads headless without a
// warning, its course holds what a rider needs, and pictures of its
// height field, tile map and shading go to test-output/terrain/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/gfx/image.h"
#include "base/gfx/texture.h"
#include "base/util/constants.h"
#include "base/util/msg.h"
#include "support/data_package.h"
#include "tools/trackgen/trackgen.h"
#include "world/ground_textures.h"
#include "world/lighting.h"
#include "world/terrain.h"

namespace {

constexpr float PI = 3.14159265f;

class MainTrack : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(test_use_data_package());
    msg_reset_for_test();
    tex_reset_for_test();
    loaded_ = terrain_load(g_terrain, (std::string("@") + TRACKGEN_FOLDER).c_str(), 1);
    course_build(&course_, COURSE_FIELD);
  }
  static void TearDownTestSuite() { terrain_free(g_terrain); }
  static float height(float x, float z) { return terrain_height(g_terrain, x, z); }
  static int loaded_;
  static Course course_;
};
int MainTrack::loaded_ = 0;
Course MainTrack::course_;

// Every line told to the player since the ring was emptied.
std::vector<std::string> told() {
  std::vector<std::string> lines;
  for (int i = 0; i < g_msg_head; i++) lines.push_back(g_msg_ring[i]);
  return lines;
}

TEST_F(MainTrack, LoadsHeadlessWithoutWarning) {
  ASSERT_EQ(loaded_, 1);
  EXPECT_EQ(g_terrain->size_log2, 10);
  EXPECT_EQ(g_terrain->spacing, 1.0f);
  EXPECT_GE(g_terrain->tile_count, 4 + 14);
  std::vector<std::string> lines = told();
  ASSERT_EQ(lines.size(), 1u) << lines.back();
  EXPECT_EQ(lines[0], "Terrain texture rendering with TexSubImage");
  EXPECT_TRUE(g_terrain->has_decals);
  for (int i = 0; i < g_terrain->tile_count; i++)
    EXPECT_NE(g_terrain->tiles[i].tile_image.pixels, nullptr) << "tile " << i;
}

TEST_F(MainTrack, CourseIsAClosedLoopOfRideableLength) {
  const auto& st = course_.loop.stations;
  float lap = course_lap_length(course_);
  EXPECT_GE(lap, 3500);
  EXPECT_LE(lap, 5000);
  // Closes: the last station runs into the first one step on.
  float gap = hypotf(st.front().x - st.back().x, st.front().z - st.back().z);
  EXPECT_LT(gap, 1.5f * COURSE_STEP);
  for (const CoursePath* path : {&course_.loop, &course_.spur})
    for (const CourseStation& s : path->stations) {
      EXPECT_GE(s.x - s.width / 2, COURSE_FIELD / 8);
      EXPECT_LE(s.x + s.width / 2, COURSE_FIELD * 7 / 8);
      EXPECT_GE(s.z - s.width / 2, COURSE_FIELD / 8);
      EXPECT_LE(s.z + s.width / 2, COURSE_FIELD * 7 / 8);
    }
  for (const CourseStation& s : st) {
    EXPECT_GE(s.width, 24);
    EXPECT_LE(s.width, 36);
  }
}

TEST_F(MainTrack, FeaturesAreThere) {
  int count[COURSE_FUNNEL + 1] = {};
  for (const CoursePath* path : {&course_.loop, &course_.spur})
    for (const CourseFeature& f : path->features) {
      count[f.kind]++;
      if (f.kind == COURSE_WHOOPS) {
        EXPECT_GE(f.end - f.start, 150);
        // Low enough to skim at speed, tall enough to feel.
        EXPECT_GE(f.height, 0.5f);
        EXPECT_LE(f.height, 1.0f);
        EXPECT_GE(f.spacing, 8);
        EXPECT_LE(f.spacing, 12);
        // The steepest face of the bumps' cosine, under 24 degrees.
        EXPECT_LE(3.14159265f * f.height / f.spacing, 0.45f);
      }
      if (f.kind == COURSE_RHYTHM) {
        // Rollers the whole bike follows: faces under 14 degrees.
        EXPECT_LE(3.14159265f * f.height / f.spacing, 0.25f);
      }
      if (f.kind == COURSE_FUNNEL) {
        EXPECT_GE(f.end - f.start, 300);
      }
    }
  EXPECT_GE(count[COURSE_TABLETOP] + count[COURSE_DOUBLE] + count[COURSE_STEP_UP], 3);
  EXPECT_GE(count[COURSE_TABLETOP], 1);
  EXPECT_GE(count[COURSE_DOUBLE], 1);
  EXPECT_GE(count[COURSE_STEP_UP], 1);
  EXPECT_GE(count[COURSE_WHOOPS], 1);
  EXPECT_GE(count[COURSE_RHYTHM], 1);
  EXPECT_GE(count[COURSE_BERM], 4);
  EXPECT_GE(count[COURSE_FLAT_TURN], 1);
  EXPECT_GE(count[COURSE_CLIMB], 1);
}

// Along and across the bed of both paths, as the ground holds it.
TEST_F(MainTrack, BedIsNowhereSteeperThanFortyDegrees) {
  float limit = tanf(40 * PI / 180);
  for (const CoursePath* path : {&course_.loop, &course_.spur})
    for (const CourseStation& s : path->stations)
      for (float l = -s.width / 2 + 1; l <= s.width / 2 - 1; l += 2) {
        float x = s.x + s.dz * l, z = s.z - s.dx * l;
        float along = height(x + s.dx, z + s.dz) - height(x, z);
        float across = height(x + s.dz, z - s.dx) - height(x, z);
        ASSERT_LE(fabsf(along), limit) << "along at " << s.distance << " offset " << l;
        ASSERT_LE(fabsf(across), limit) << "across at " << s.distance << " offset " << l;
      }
}

// Nowhere a cliff: no two neighbouring samples of the whole field differ
// by more than 45 degrees (the steepest faces are the jumps' at 38).
TEST_F(MainTrack, NoCliffAnywhere) {
  const Terrain* t = g_terrain;
  int U = t->samples, steep = 0;
  float limit = t->spacing;
  for (int z = 0; z + 1 < U; z++)
    for (int x = 0; x + 1 < U; x++) {
      float h = t->heights[x + U * z];
      steep += fabsf(t->heights[x + 1 + U * z] - h) > limit || fabsf(t->heights[x + U * (z + 1)] - h) > limit;
    }
  EXPECT_EQ(steep, 0);
}

// A banked turn rises from its inside edge toward the berm: the inside is
// at the level of the track's same side before and after the turn (where
// the bank still eases in or out), not a ditch.
TEST_F(MainTrack, TheInsideOfATurnIsNoDitch) {
  int berms = 0;
  for (const CourseFeature& f : course_.loop.features) {
    if (f.kind != COURSE_BERM) continue;
    berms++;
    const float side = course_station_at(course_.loop, (f.start + f.end) / 2).curvature > 0 ? 1.0f : -1.0f;
    auto inside = [&](float d) {
      const CourseStation& s = course_station_at(course_.loop, d);
      float l = s.width / 2 - 1;
      return height(s.x + side * s.dz * l, s.z - side * s.dx * l);
    };
    const float ends = std::min(inside(f.start - 40), inside(f.end + 40));
    for (float d = f.start; d <= f.end; d += 2) EXPECT_GE(inside(d), ends - 1.0f) << "turn at " << d;
  }
  EXPECT_GE(berms, 4);
}

TEST_F(MainTrack, StartPadIsFlatWithFortyGatesAndFourRows) {
  const CourseStart& s = course_.start;
  for (int g = 0; g < COURSE_GATES; g++) {
    if (g > 0) {
      EXPECT_NEAR(hypotf(s.gate_x[g] - s.gate_x[g - 1], s.gate_z[g] - s.gate_z[g - 1]),
                  COURSE_GATE_GAP, 0.01f);
    }
    for (int row = 0; row < COURSE_ROWS; row++) {
      float x, z;
      course_start_place(course_, g, row, &x, &z);
      EXPECT_NEAR(height(x, z), s.pad_height, 0.01f) << "gate " << g << " row " << row;
      float n[3];
      terrain_normal(g_terrain, x, z, n);
      EXPECT_EQ(n[0], 0.0f);
      EXPECT_EQ(n[2], 0.0f);
    }
  }
  float x0, z0, x1, z1;
  course_start_place(course_, 0, 0, &x0, &z0);
  course_start_place(course_, 0, 3, &x1, &z1);
  EXPECT_NEAR(hypotf(x1 - x0, z1 - z0), 3 * COURSE_ROW_GAP, 0.01f);
}

// The editor's re-shading of untouched ground, with the sun of the track's
// own "lighting" file, gives back the bytes the generator baked.
TEST_F(MainTrack, ReshadingGivesTheSameBytes) {
  lighting_read((std::string("@") + TRACKGEN_FOLDER + "/lighting").c_str());
  Terrain* t = g_terrain;
  int U = t->samples;
  std::vector<uint8_t> baked(t->shading, t->shading + (size_t)U * U * 3);
  // A stretch of the bottom straight with the spur, and a jump's shadow.
  const CourseStation& join = course_.loop.stations[0];
  int x0 = (int)join.x - 300, z0 = (int)join.z - 100;
  ground_shade_region(t, x0, z0, x0 + 400, z0 + 300);
  int differ = 0;
  for (int z = z0; z <= z0 + 300; z++)
    for (int x = x0; x <= x0 + 400; x++)
      differ += memcmp(&t->shading[((size_t)z * U + x) * 3], &baked[((size_t)z * U + x) * 3], 3) != 0;
  EXPECT_EQ(differ, 0);
  memcpy(t->shading, baked.data(), baked.size());
}

// Tile pictures repeat with the tile's period (224 texels) across their
// margins, and a transition's edge shows the plain tile its corners name.
TEST_F(MainTrack, TilePicturesAreSeamless) {
  const Terrain* t = g_terrain;
  for (int i = 0; i < t->tile_count; i++) {
    const TileImage& image = t->tiles[i].tile_image;
    ASSERT_EQ(image.width, 256);
    ASSERT_EQ(image.height, 256);
    for (int y = 0; y < 256; y += 5)
      for (int x = 0; x < 32; x++) {
        const uint8_t* a = image.pixels + ((size_t)y * 256 + x) * 4;
        const uint8_t* b = image.pixels + ((size_t)y * 256 + x + 224) * 4;
        ASSERT_EQ(0, memcmp(a, b, 3)) << "tile " << i << " row " << y << " column " << x;
        const uint8_t* c = image.pixels + ((size_t)x * 256 + y) * 4;
        const uint8_t* d = image.pixels + ((size_t)(x + 224) * 256 + y) * 4;
        ASSERT_EQ(0, memcmp(c, d, 3)) << "tile " << i << " column " << y << " row " << x;
      }
  }
  // Loam with grass at its higher-z corners: its lower-z edge row is loam.
  int loam = trackgen_plain_tile(MATERIAL_LOAM, 0);
  int half = trackgen_transition_tile(MATERIAL_LOAM, MATERIAL_GRASS, 3);
  const uint8_t* plain = t->tiles[loam].tile_image.pixels;
  const uint8_t* mixed = t->tiles[half].tile_image.pixels;
  EXPECT_EQ(0, memcmp(plain + 16 * 256 * 4, mixed + 16 * 256 * 4, 256 * 4));
  EXPECT_NE(0, memcmp(plain + 200 * 256 * 4, mixed + 200 * 256 * 4, 256 * 4));
  // The variants are pictures of their own.
  int alt = trackgen_plain_tile(MATERIAL_LOAM, 1);
  EXPECT_NE(0, memcmp(plain, t->tiles[alt].tile_image.pixels, 256 * 256 * 4));
  EXPECT_EQ(t->tiles[alt].transition_code, t->tiles[loam].transition_code);
}

// Corner materials of a tile from its transition code.
void corners_of(const Terrain* t, int cx, int cz, int out[4]) {
  int code = t->tiles[t->tile_map[cx + (cz << t->size_log2)]].transition_code;
  int a = code >> 16 & 255, b = code >> 8 & 255;
  static const int BITS[4] = {8, 4, 2, 1};
  for (int k = 0; k < 4; k++) out[k] = code & BITS[k] ? b : a;
}

TEST_F(MainTrack, NeighbouringTilesAgreeAtSharedCorners) {
  const Terrain* t = g_terrain;
  int cells = 1 << t->size_log2, transitions = 0, wrong = 0;
  for (int cz = 0; cz < cells; cz++)
    for (int cx = 0; cx < cells; cx++) {
      int c[4], right[4], below[4];
      corners_of(t, cx, cz, c);
      transitions += c[0] != c[3] || c[1] != c[2] || c[0] != c[1];
      if (cx + 1 < cells) {
        corners_of(t, cx + 1, cz, right);
        wrong += c[1] != right[0] || c[3] != right[2];
      }
      if (cz + 1 < cells) {
        corners_of(t, cx, cz + 1, below);
        wrong += c[2] != below[0] || c[3] != below[1];
      }
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(transitions, 1000);
}

// Pictures for people: the relief, the tile map and the shading.
void write_rgb(const char* name, const std::vector<uint8_t>& top_first, int side) {
  // The writer takes the bottom row first.
  std::vector<uint8_t> rows(top_first.size());
  for (int y = 0; y < side; y++)
    memcpy(&rows[(size_t)(side - 1 - y) * side * 3], &top_first[(size_t)y * side * 3], (size_t)side * 3);
  ASSERT_TRUE(image_write_png_rgb((std::string("test-output/terrain/") + name).c_str(), rows.data(), side, side));
}

TEST_F(MainTrack, Pictures) {
  const Terrain* t = g_terrain;
  int U = t->samples, side = (U - 1) / 2;
  std::vector<uint8_t> relief((size_t)side * side * 3), tiles(relief.size()), shading(relief.size());
  float range = t->max_height - t->min_height;
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) {
      float wx = 2 * x * t->spacing, wz = 2 * y * t->spacing;
      float n[3];
      terrain_normal(t, wx, wz, n);
      float length = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      float light = (-0.6f * n[0] + 0.7f * n[1] - 0.4f * n[2]) / length;
      float h = (terrain_height(t, wx, wz) - t->min_height) / range;
      float base[3] = {90 + 120 * h, 120 + 60 * h, 70 + 40 * h};
      uint8_t* p = &relief[((size_t)y * side + x) * 3];
      for (int c = 0; c < 3; c++) p[c] = (uint8_t)std::min(255.0f, base[c] * (0.3f + 0.9f * std::max(0.0f, light)));
      // Each tile's picture at the cell's middle.
      const TileImage& image = t->tiles[t->tile_map[x + (y << t->size_log2)]].tile_image;
      uint8_t* q = &tiles[((size_t)y * side + x) * 3];
      if (image.pixels) {
        int px = 16 + (x * 7) % 224, py = 16 + (y * 7) % 224;
        memcpy(q, image.pixels + ((size_t)py * image.width + px) * 4, 3);
      }
      const uint8_t* s = &t->shading[((size_t)(2 * y) * U + 2 * x) * 3];
      uint8_t* r = &shading[((size_t)y * side + x) * 3];
      for (int c = 0; c < 3; c++) r[c] = (uint8_t)std::min(255, 2 * s[c]);
    }
  // A close look at the start's funnel meeting the loop, 4 pixels a foot:
  // each tile's picture where it lies, under the shading.
  const int CLOSE = 512;
  std::vector<uint8_t> close((size_t)CLOSE * CLOSE * 3);
  float x0 = course_.loop.stations[0].x - 110, z0 = course_.loop.stations[0].z - 40;
  for (int y = 0; y < CLOSE; y++)
    for (int x = 0; x < CLOSE; x++) {
      float wx = x0 + x / 4.0f, wz = z0 + y / 4.0f;
      int cx = (int)(wx / t->cell_size), cz = (int)(wz / t->cell_size);
      const TileImage& image = t->tiles[t->tile_map[cx + (cz << t->size_log2)]].tile_image;
      int px = 16 + (int)((wx / t->cell_size - cx) * 224), py = 16 + (int)((wz / t->cell_size - cz) * 224);
      int sx = (int)(wx / t->spacing + 0.5f), sz = (int)(wz / t->spacing + 0.5f);
      const uint8_t* s = &t->shading[((size_t)sz * U + sx) * 3];
      uint8_t* q = &close[((size_t)y * CLOSE + x) * 3];
      for (int c = 0; c < 3; c++)
        q[c] = image.pixels ? (uint8_t)std::min(255, image.pixels[((size_t)py * image.width + px) * 4 + c] * s[c] / 128) : 0;
    }
  write_rgb("close-up.png", close, CLOSE);
  write_rgb("relief.png", relief, side);
  write_rgb("tiles.png", tiles, side);
  write_rgb("shading.png", shading, side);

  // What they must show. Ground of the bed (redder than green) where the
  // course lies and grass (greener) away from it, in the tile map and the
  // close-up; the start pad flat and level, one colour at every grid spot
  // in the relief and the shading.
  static CourseIndex index;
  course_index_build(&index, &course_, 200);
  struct Tally {
    int bed = 0, bed_wrong = 0, off = 0, off_wrong = 0;
    void add(const uint8_t* p, float x, float z) {
      CourseHit hit = course_locate(index, x, z);
      float edge = hit.path ? hit.edge : 1e9f;
      bool earth = p[0] > p[1];
      if (edge < -2) bed++, bed_wrong += !earth;
      if (edge > 4) off++, off_wrong += earth;
    }
  } map, near;
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++)
      map.add(&tiles[((size_t)y * side + x) * 3], (2 * x + 1) * t->spacing, (2 * y + 1) * t->spacing);
  for (int y = 0; y < CLOSE; y++)
    for (int x = 0; x < CLOSE; x++) near.add(&close[((size_t)y * CLOSE + x) * 3], x0 + x / 4.0f, z0 + y / 4.0f);
  for (const Tally& tally : {map, near}) {
    EXPECT_GT(tally.bed, 1000);
    EXPECT_EQ(tally.bed_wrong, 0);
    EXPECT_GT(tally.off, 1000);
    EXPECT_LE(tally.off_wrong, tally.off / 50);  // room for other ground off the course
  }
  auto pixel = [&](const std::vector<uint8_t>& picture, float x, float z) {
    int px = (int)lroundf(x / (2 * t->spacing)), pz = (int)lroundf(z / (2 * t->spacing));
    const uint8_t* p = &picture[((size_t)pz * side + px) * 3];
    return p[0] << 16 | p[1] << 8 | p[2];
  };
  float x, z;
  course_start_place(course_, 0, 0, &x, &z);
  const int pad_relief = pixel(relief, x, z), pad_shading = pixel(shading, x, z);
  for (int g = 0; g < COURSE_GATES; g++)
    for (int row = 0; row < COURSE_ROWS; row++) {
      course_start_place(course_, g, row, &x, &z);
      EXPECT_EQ(pixel(relief, x, z), pad_relief) << "gate " << g << " row " << row;
      EXPECT_EQ(pixel(shading, x, z), pad_shading) << "gate " << g << " row " << row;
    }
}

}  // namespace
