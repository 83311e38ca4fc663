// What the contact tests share: the physics world, small grounds built in
// memory (no files, no GL) with one material, and loose bodies.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <ode/ode.h>

#include "bike/physics.h"
#include "world/terrain.h"

// A ground of 2^(n+1) x 2^(n+1) cells of the given spacing whose samples
// follow height(x, z); every tile is tile 0, whose curves the test may set.
struct TestGround {
  std::unique_ptr<Terrain> terrain;
  std::vector<float> heights;
  std::vector<uint8_t> tile_map;
};
using HeightFunction = float (*)(float x, float z);

inline void test_ground_make(TestGround* ground, int n, float spacing, HeightFunction height) {
  ground->terrain = std::make_unique<Terrain>();
  Terrain* t = ground->terrain.get();
  t->size_log2 = n;
  t->samples = 2 * (1 << n) + 1;
  t->spacing = spacing;
  t->cell_size = 2 * spacing;
  t->world_size = (float)(2 << n) * spacing;
  ground->heights.resize((size_t)t->samples * t->samples);
  for (int j = 0; j < t->samples; j++)
    for (int i = 0; i < t->samples; i++)
      ground->heights[i + (size_t)t->samples * j] = height(i * spacing, j * spacing);
  ground->tile_map.assign((size_t)1 << (2 * n), 0);
  t->heights = ground->heights.data();
  t->tile_map = ground->tile_map.data();
  t->tile_count = 1;
  t->tiles[0].friction[0] = {1.0f, 1.0f};
  t->tiles[0].roll_resist[0] = {0.0f, 0.0f, 1.0f};
}

inline float test_flat(float, float) { return 0.0f; }

// A sphere body of mass 1 at (x, y, z).
inline dBodyID test_body(float x, float y, float z) {
  dBodyID body = dBodyCreate(g_world);
  dMass mass;
  dMassSetSphereTotal(&mass, 1.0, 0.5);
  dBodySetMass(body, &mass);
  dBodySetPosition(body, x, y, z);
  return body;
}

// The physics world for each case.
class PhysicsTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(physics_create(), 1); }
  void TearDown() override { physics_destroy(); }
};
