// What the contact tests share: the physics world, small grounds built in
// memory (no files, no GL) with one material, and loose bodies.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <ode/ode.h>

#include "world/terrain.h"

// A ground of 2^(n+1) x 2^(n+1) cells of the given spacing whose samples
// follow height(x, z); every tile is tile 0, whose curves the test may set.
struct TestGround {
  std::unique_ptr<Terrain> terrain;
  std::vector<float> heights;
  std::vector<uint8_t> tile_map;
};
using HeightFunction = float (*)(float x, float z);
void test_ground_make(TestGround* ground, int n, float spacing, HeightFunction height);
float test_flat(float x, float z);

// A sphere body of mass 1 at p.
dBodyID test_body(float x, float y, float z);

// The physics world for each case.
class PhysicsTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};
