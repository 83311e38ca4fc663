// The ground mesh without GL: every fan of a frame collected as sample
// indices.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/util/random.h"
#include "world/ground_fixture.h"
#include "world/ground_lod.h"
#include "world/ground_mesh.h"
#include "world/terrain.h"

namespace {

// The direction must not be zero, as it is divided by its length. The walk also leaves its split
// flags in t->lod_split, which split() reads, so the tests that use split() call this first.
std::vector<GroundFan> walk(Terrain* t, float x, float y, float z, float fx, float fy, float fz) {
  t->camera_eye[0] = x, t->camera_eye[1] = y, t->camera_eye[2] = z;
  float length = sqrtf(fx * fx + fy * fy + fz * fz);
  t->camera_forward[0] = fx / length, t->camera_forward[1] = fy / length;
  t->camera_forward[2] = fz / length;
  std::vector<GroundFan> fans;
  ground_mesh_walk(
      t, [](Terrain*, const GroundFan* fan, void* user) { ((std::vector<GroundFan>*)user)->push_back(*fan); },
      &fans);
  return fans;
}

// One bit per node in 32-bit words: node 37 is bit 5 of word 1.
bool split(const Terrain* t, int level, int x, int z) {
  int i = terrain_node_index(level, x, z);
  return (t->lod_split[i >> 5] >> (i & 31)) & 1;
}

// Dropping 8 bits leaves a 24-bit number, which a float holds exactly; divided by 2^24 it is a
// fraction below 1.
float uniform(float low, float high) { return low + (high - low) * (float)(mt_next() >> 8) / 16777216.0f; }

// Rough ground: bumps of several sizes.
float rough(int x, int z) {
  return 6.0f * sinf(x * 0.05f) * cosf(z * 0.07f) + 1.5f * sinf(x * 0.9f + z * 0.4f) +
         0.7f * (float)(((x * 7919) ^ (z * 104729)) % 5);
}

// Every interior edge in two triangles, every border edge in one, all
// turning the same way, their areas summing to the field.
void expect_watertight(const Terrain* t, const std::vector<GroundFan>& fans, const char* what) {
  // A crack shows up as a long edge on one side and its two halves on the other, each of them seen
  // once where an interior edge needs two triangles.
  std::vector<uint64_t> edges;
  int side = 2 << t->size_log2;
  double area = 0;
  int positive = 0, negative = 0;
  for (const GroundFan& fan : fans)
    for (int k = 1; k + 1 < fan.count; k++) {
      int v[3] = {fan.samples[0], fan.samples[k], fan.samples[k + 1]};
      int ax = fixture_sample_x(t, v[1]) - fixture_sample_x(t, v[0]);
      int az = fixture_sample_z(t, v[1]) - fixture_sample_z(t, v[0]);
      int bx = fixture_sample_x(t, v[2]) - fixture_sample_x(t, v[0]);
      int bz = fixture_sample_z(t, v[2]) - fixture_sample_z(t, v[0]);
      // Twice the signed area in sample units. The sign gives the turning direction, and a zero
      // counts as negative.
      int cross = ax * bz - az * bx;
      (cross > 0 ? positive : negative)++;
      area += std::abs(cross) / 2.0;
      for (int e = 0; e < 3; e++) {
        int a = v[e], b = v[(e + 1) % 3];
        // The smaller index goes in the high half, so two triangles that share an edge give the
        // same key whichever way they run along it.
        edges.push_back((uint64_t)(a < b ? a : b) << 32 | (uint32_t)(a < b ? b : a));
      }
    }
  // The terms are wholes and halves, which a double sums exactly, so plain equality works: 65536
  // for n = 7.
  EXPECT_EQ(area, (double)side * side) << what;
  EXPECT_TRUE(positive == 0 || negative == 0) << what;
  std::sort(edges.begin(), edges.end());
  int bad = 0;
  for (size_t i = 0, j; i < edges.size(); i = j) {
    for (j = i; j < edges.size() && edges[j] == edges[i]; j++) {
    }
    int a = (int)(edges[i] >> 32), b = (int)(uint32_t)edges[i], count = (int)(j - i);
    int x0 = fixture_sample_x(t, a), z0 = fixture_sample_z(t, a);
    int x1 = fixture_sample_x(t, b), z1 = fixture_sample_z(t, b);
    // Both ends must lie on the same outer line; an edge that cuts across a corner of the field is
    // interior.
    bool border = (x0 == x1 && (x0 == 0 || x0 == side)) || (z0 == z1 && (z0 == 0 || z0 == side));
    if (count != (border ? 1 : 2)) bad++;
  }
  EXPECT_EQ(bad, 0) << what;
}

TEST(GroundMesh, NoCrackFromAnyCamera) {
  for (bool bumpy : {false, true}) {
    GroundFixture ground(7, 1, 64);
    Terrain* t = ground.terrain();
    if (bumpy) ground.set_heights(rough);
    float w = t->world_size;
    // A fixed seed for each field, so that a failing camera comes up again on the next run.
    mt_seed(bumpy ? 7 : 3);
    std::vector<std::pair<float, float>> spots = {{0, 0}, {w, 0}, {0, w}, {w, w}, {-40, -25}, {w + 30, -70}};
    for (int i = 0; i < 18; i++) spots.push_back({uniform(-60, w + 60), uniform(-60, w + 60)});
    for (auto [x, z] : spots) {
      for (float y : {3.0f, 40.0f}) {
        char what[96];
        snprintf(what, sizeof what, "%s field, camera at %.1f %.1f %.1f", bumpy ? "rough" : "flat", x, y, z);
        // Above the highest sample and looking straight down, the camera has the whole field ahead
        // of it, so the area check can ask for all of it.
        expect_watertight(t, walk(t, x, y + t->max_height, z, 0, -1, 0), what);
      }
    }
  }
}

TEST(GroundMesh, CornerWindowsHoldTheFirstFourNodes) {
  GroundFixture ground(7, 1, 64);
  Terrain* t = ground.terrain();
  for (float at : {0.5f, -80.0f}) {
    walk(t, at, 10, at, 0, -1, 0);
    // Level 2 is the first with four nodes a side.
    for (int level = 2; level <= 7; level++)
      for (int z = 0; z < 4; z++)
        for (int x = 0; x < 4; x++) EXPECT_TRUE(split(t, level, x, z)) << level << " " << x << " " << z;
    // At the finest level the flat field's radii reach no further.
    for (int z = 0; z < 8; z++)
      for (int x = 0; x < 8; x++) EXPECT_EQ(split(t, 7, x, z), x < 4 && z < 4) << x << " " << z;
  }
}

TEST(GroundMesh, CoarseLevelsAlwaysSplit) {
  GroundFixture ground(9, 1, 64);
  Terrain* t = ground.terrain();
  walk(t, 9000, 10, -5000, 0, -1, 0);  // far away: no node refines, windows in a corner
  for (int level = 0; level <= 3; level++)
    for (int z = 0; z < (1 << level); z++)
      for (int x = 0; x < (1 << level); x++) EXPECT_TRUE(split(t, level, x, z));
  // Level 4 is the first where the split is no longer given: the corner node is split, the one
  // beside it is not.
  EXPECT_TRUE(split(t, 4, 0, 0));
  EXPECT_FALSE(split(t, 4, 1, 0));
  EXPECT_FALSE(split(t, 4, 15, 15));
}

TEST(GroundMesh, NothingBehindTheCameraIsDrawn) {
  GroundFixture ground(7, 1, 64);
  Terrain* t = ground.terrain();
  ground.set_heights(rough);
  for (float x : {0.0f, 64.0f, 130.5f}) {
    std::vector<GroundFan> fans = walk(t, x, t->max_height + 5, 100, 1, 0, 0);
    ASSERT_FALSE(fans.empty());
    for (const GroundFan& fan : fans) {
      int low = 1 << 30, high = -1;
      for (int k = 0; k < fan.count; k++) {
        int sx = fixture_sample_x(t, fan.samples[k]);
        low = sx < low ? sx : low;
        high = sx > high ? sx : high;
      }
      // A fan lies inside a node no wider than twice the fan's extent.
      EXPECT_GE(high + (high - low), (int)x) << "fan at " << low << ".." << high;
    }
  }
}

// Each fan's edge midpoints: there exactly where the neighbour across is
// split or the field ends.
TEST(GroundMesh, MidpointsWhereTheNeighbourIsSplitOrAtTheBorder) {
  GroundFixture ground(7, 1, 64);
  Terrain* t = ground.terrain();
  ground.set_heights(rough);
  std::vector<GroundFan> fans = walk(t, 70, t->max_height + 2, 50, 0, -1, 0);
  int seen[3] = {0, 0, 0};  // border, split neighbour, unsplit neighbour
  int n = t->size_log2;
  for (const GroundFan& fan : fans) {
    int cx = fixture_sample_x(t, fan.samples[0]), cz = fixture_sample_z(t, fan.samples[0]);
    // A node's centre is an odd multiple of its half width f, so the lowest set bit of cx is f. A
    // centre at 24 gives f = 8, level 7 - 3 = 4 and x = (3 - 1) / 2 = 1.
    int f = cx & -cx, level = n - __builtin_ctz(f);
    int x = (cx / f - 1) / 2, z = (cz / f - 1) / 2;
    const int dirs[4][2] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}};
    auto has = [&](int dx, int dz) {
      int s = (cx + dx * f) + t->samples * (cz + dz * f);
      for (int k = 1; k < fan.count; k++)
        if (fan.samples[k] == s) return true;
      return false;
    };
    // All four corners present means that the fan covers the whole node. In a partial fan a
    // missing midpoint proves nothing, as its quadrants may be left to children, so there only the
    // midpoints present are checked.
    bool full = has(-1, -1) && has(1, -1) && has(-1, 1) && has(1, 1);
    for (const auto& d : dirs) {
      bool present = has(d[0], d[1]);
      int nx = x + d[0], nz = z + d[1];
      bool outside = nx < 0 || nz < 0 || nx >= (1 << level) || nz >= (1 << level);
      // outside is tested first, so split() gets no index off the grid.
      bool want = outside || split(t, level, nx, nz);
      if (full) {
        EXPECT_EQ(present, want) << "level " << level << " node " << x << " " << z;
      }
      if (present) {
        EXPECT_TRUE(want) << "level " << level << " node " << x << " " << z;
      }
      if (full) seen[present ? (outside ? 0 : 1) : 2]++;
    }
  }
  // Each kind must occur, or the checks above could pass without having been tried.
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
}

TEST(GroundMesh, OldRadiiUntilThePassCompletes) {
  GroundFixture ground(7, 1, 64);
  Terrain* t = ground.terrain();
  auto samples_of = [&] {
    std::vector<int> all;
    // Sample indices carry no heights, so two lists differ only when the subdivision does.
    for (const GroundFan& fan : walk(t, 100, 5, 100, 0, -1, 0))
      all.insert(all.end(), fan.samples, fan.samples + fan.count);
    return all;
  };
  std::vector<int> before = samples_of();
  // A sharp ridge far from the camera, as an editor brush would raise it.
  for (int z = 0; z < t->samples; z++)
    for (int x = 20; x < 24; x++) t->heights[z * t->samples + x] = 30;
  t->max_height = 30;
  // The heights are written directly because set_heights would finish the radii at once. Raising
  // the version gives the step below a pass to start.
  t->height_version++;
  ground_lod_step(t);
  EXPECT_EQ(samples_of(), before);
  ground_lod_errors(t, TERRAIN_BUDGET_ALL);
  EXPECT_NE(samples_of(), before);
}

}  // namespace
