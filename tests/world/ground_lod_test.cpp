// The refine-radius pass: budgeted passes resumed to the end, the flat
// field, the order the radii keep, and a change during a pass.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/gfx/texture.h"
#include "support/data_package.h"
#include "support/track_fixture.h"
#include "world/ground_lod.h"
#include "world/terrain.h"

namespace {

// A small linear congruential generator for the budgets.
struct Budgets {
  uint32_t state;
  int next(int most) {
    state = state * 1664525u + 1013904223u;
    return 1 + (int)((state >> 8) % (uint32_t)most);
  }
};

// Runs a new pass to its end in random budgets; the calls it took.
int run_budgeted(Terrain* t, uint32_t seed, int most) {
  Budgets budgets = {seed};
  t->height_version++;
  int calls = 1;
  while (!ground_lod_errors(t, budgets.next(most))) calls++;
  return calls;
}

void expect_same_as_one_pass(Terrain* t, int most) {
  int nodes = terrain_node_count(t->size_log2);
  std::vector<float> whole(t->lod_radius, t->lod_radius + nodes);
  int calls = run_budgeted(t, 12345, most);
  EXPECT_GT(calls, 10);
  EXPECT_EQ(t->radius_version, t->height_version);
  for (int k = 0; k < nodes; k++) ASSERT_EQ(t->lod_radius[k], whole[k]) << "node " << k;
}

TEST(GroundLod, BudgetedPassesGiveTheRadiiOfOnePassOnAFixture) {
  test_write_track(test_track_options());
  ASSERT_EQ(terrain_load(g_terrain, "@fixture", 1), 1);
  expect_same_as_one_pass(g_terrain, 3000);
  terrain_free(g_terrain);
}

TEST(GroundLod, BudgetedPassesGiveTheRadiiOfOnePassOnTheMainTrack) {
  ASSERT_TRUE(test_use_data_package());
  tex_reset_for_test();
  ASSERT_EQ(terrain_load(g_terrain, "@ridge", 1), 1);
  expect_same_as_one_pass(g_terrain, 2000000);
  terrain_free(g_terrain);
}

// An n = 7 field of flat ground, radii computed.
struct FlatField {
  std::vector<float> heights, radius, next;
  Terrain t = {};
  explicit FlatField(float height = 3) {
    t.size_log2 = 7;
    t.samples = 257;
    t.spacing = 2;
    t.world_size = 512;
    t.ground_detail = 0.125f / 70;
    heights.assign(257 * 257, height);
    radius.assign(terrain_node_count(7), 0);
    next = radius;
    t.heights = heights.data();
    t.lod_radius = radius.data();
    t.lod_radius_next = next.data();
    t.height_version = 1;
    t.lod_resume = {7, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ground_lod_errors(&t, TERRAIN_BUDGET_ALL), 1);
  }
  float at(int level, int x, int z) const { return t.lod_radius[terrain_node_index(level, x, z)]; }
};

TEST(GroundLod, AFlatFieldHoldsTheHalfDiagonalAtTheFinestLevel) {
  FlatField f;
  float r = 512 * 0.70710677f / 128;
  for (int z = 0; z < 128; z++)
    for (int x = 0; x < 128; x++) ASSERT_EQ(f.at(7, x, z), r * r);
  EXPECT_EQ(ground_lod_errors(&f.t, 1), 1);  // nothing to do: up to date
}

// A parent is at least each child and the reach from its neighbours'
// children, over the whole tree of a rough field.
TEST(GroundLod, ParentsCoverChildrenAndTheirNeighboursChildren) {
  FlatField f;
  for (int k = 0; k < 257 * 257; k++) f.heights[k] = (float)((k * 7919) % 101) * 0.05f;
  f.t.height_version++;
  ASSERT_EQ(ground_lod_errors(&f.t, TERRAIN_BUDGET_ALL), 1);
  static const int AROUND[8][2] = {{0, -1}, {1, -1}, {2, 0}, {2, 1}, {1, 2}, {0, 2}, {-1, 1}, {-1, 0}};
  for (int level = 0; level < 7; level++) {
    int side = 1 << level;
    float reach = 512.0f / (2 << level) * 3.1622777f * 0.50048828125f;
    for (int z = 0; z < side; z++)
      for (int x = 0; x < side; x++) {
        float parent = f.at(level, x, z);
        for (int c = 0; c < 4; c++) ASSERT_GE(parent, f.at(level + 1, 2 * x + (c & 1), 2 * z + (c >> 1)));
        for (const auto& d : AROUND) {
          int cx = 2 * x + d[0], cz = 2 * z + d[1];
          if (cx < 0 || cz < 0 || cx >= 2 * side || cz >= 2 * side) continue;
          float term = sqrtf(f.at(level + 1, cx, cz)) + reach;
          ASSERT_GE(parent, term * term * 0.9999f) << level << " " << x << " " << z;
        }
      }
  }
}

TEST(GroundLod, AChangeDuringAPassIsCaughtByTheNextCall) {
  FlatField f;
  std::vector<float> flat = f.radius;
  f.t.height_version = 2;
  EXPECT_EQ(ground_lod_errors(&f.t, 500), 0);  // the pass for version 2 runs
  f.heights[128 + 257 * 128] = 40;             // a spike in the middle, version 3
  f.t.height_version = 3;
  // The pass for version 2 finishes (it may or may not have seen the spike).
  while (!ground_lod_errors(&f.t, 5000)) {
  }
  EXPECT_EQ(f.t.radius_version, 2);
  // The next call starts over for version 3, and its radii see the spike.
  EXPECT_EQ(ground_lod_errors(&f.t, 5000), 0);
  EXPECT_EQ(f.t.radius_version, -3);
  while (!ground_lod_errors(&f.t, 5000)) {
  }
  EXPECT_EQ(f.t.radius_version, 3);
  EXPECT_GT(f.at(0, 0, 0), flat[0]);
  EXPECT_GT(f.at(7, 64, 64), flat[terrain_node_index(7, 64, 64)]);
}

}  // namespace
