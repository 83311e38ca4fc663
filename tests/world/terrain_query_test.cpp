// Height, normal and smoothed-height queries on a 3 x 3-sample field, and
// deformation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "world/terrain.h"

namespace {

// Heights H(i, j) = heights[i + 3 j]:
//   j = 0:  0 1 2
//   j = 1:  3 5 4
//   j = 2:  8 6 7
// with samples 2 ft apart.
struct SmallField {
  std::vector<float> heights = {0, 1, 2, 3, 5, 4, 8, 6, 7};
  Terrain t = {};
  SmallField() {
    t.heights = heights.data();
    t.samples = 3;
    t.spacing = 2;
    t.world_size = 4;
    t.min_height = 0;
    t.max_height = 8;
  }
};

const float NaN = std::numeric_limits<float>::quiet_NaN();

struct QueryCase {
  const char* what;
  float x, z;
  float height;
  float normal[3];
};

const QueryCase QUERIES[] = {
    {"even cell, below the diagonal", 1.0f, 0.5f, 1.5f, {-2, 4, -8}},
    {"even cell, above the diagonal", 0.5f, 1.0f, 2.0f, {-4, 4, -6}},
    {"even cell, on the diagonal", 1.0f, 1.0f, 2.5f, {-2, 4, -8}},
    {"odd cell, first triangle", 3.0f, 0.5f, 2.5f, {-2, 4, -8}},
    {"odd cell, second triangle", 3.5f, 1.5f, 3.75f, {2, 4, -4}},
    {"odd cell, second triangle off the diagonal", 3.5f, 1.25f, 3.5f, {2, 4, -4}},
    {"odd cell, on the diagonal", 3.0f, 1.0f, 3.5f, {-2, 4, -8}},
    {"before the field", -10.0f, -10.0f, 0.0f, {0, 4, 0}},
    {"beyond x, between rows", 100.0f, 1.0f, 3.0f, {0, 4, -4}},
    {"NaN", NaN, NaN, 0.0f, {0, 4, 0}},
    {"huge", 1e30f, 1e30f, 7.0f, {0, 4, 0}},
};

TEST(TerrainQuery, HeightAndNormalTable) {
  SmallField f;
  for (const QueryCase& c : QUERIES) {
    EXPECT_FLOAT_EQ(terrain_height(&f.t, c.x, c.z), c.height) << c.what;
    float n[3];
    terrain_normal(&f.t, c.x, c.z, n);
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(n[k], c.normal[k]) << c.what << " axis " << k;
  }
}

TEST(TerrainQuery, SmoothedHeight) {
  SmallField f;
  // Radius 1 on sample (1, 1): weight 1 there, 0.5 on the four edge
  // neighbours, (3 - 2 sqrt 2) / 2 on the corners.
  float corner = (3 - 2 * sqrtf(2)) / 2;
  float expected = (5 + 0.5f * (1 + 3 + 4 + 6) + corner * (0 + 2 + 8 + 7)) / (3 + 4 * corner);
  EXPECT_NEAR(terrain_height_smoothed(&f.t, 2, 2, 1), expected, 1e-4f);
  // A negative radius weighs nothing: the first sample of the range.
  EXPECT_EQ(terrain_height_smoothed(&f.t, 1, 1, -10), 7.0f);
  // Wild inputs give finite answers.
  EXPECT_TRUE(std::isfinite(terrain_height_smoothed(&f.t, NaN, 1, 4)));
  EXPECT_TRUE(std::isfinite(terrain_height_smoothed(&f.t, 1, 1, 1e30f)));
}

struct DeformCase {
  const char* what;
  float x, z, radius, amount;
  int lock;
  float change[9];  // per sample
};

constexpr float W1 = 0.5f;        // one sample off at half the radius
constexpr float W2 = 0.20710677f;  // a diagonal neighbour at half the radius

const DeformCase DEFORMS[] = {
    {"corner of the field", 0, 0, 4, 1, 0, {1, W1, 0, W1, W2, 0, 0, 0, 0}},
    {"locked", 0, 0, 4, 1, 1, {}},
    {"amount 0", 0, 0, 4, 0, 0, {}},
    {"huge radius", 2, 2, 1e30f, 2, 0, {2, 2, 2, 2, 2, 2, 2, 2, 2}},
    {"radius not finite", 2, 2, NaN, 2, 0, {}},
    {"amount not finite", 2, 2, 4, NaN, 0, {}},
    {"far outside", -1e30f, 5, 4, 1, 0, {}},
};

TEST(TerrainQuery, DeformTable) {
  for (const DeformCase& c : DEFORMS) {
    SmallField f;
    f.t.edit_lock = c.lock;
    std::vector<float> before = f.heights;
    terrain_deform(&f.t, c.x, c.z, c.radius, c.amount);
    bool changed = false;
    for (int k = 0; k < 9; k++) {
      EXPECT_NEAR(f.heights[k] - before[k], c.change[k], 1e-5f) << c.what << " sample " << k;
      changed |= c.change[k] != 0;
    }
    EXPECT_EQ(f.t.modified, changed ? 1 : 0) << c.what;
  }
}

TEST(TerrainQuery, DeformWidensTheRange) {
  SmallField f;
  terrain_deform(&f.t, 4, 4, 2, 3);
  EXPECT_FLOAT_EQ(f.t.max_height, 10);
  terrain_deform(&f.t, 0, 0, 2, -5);
  EXPECT_FLOAT_EQ(f.t.min_height, -5);
}

}  // namespace
