/*
 * Builds the ground, the loose body and the physics world that the contact tests share. The
 * terrain only points into the height and tile arrays held beside it in the ground, so the ground
 * must outlive its use.
 */
#include "contact_fixture.h"

#include "bike/physics.h"

void test_ground_make(TestGround* ground, int n, float spacing, HeightFunction height) {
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
  // One tile covers two cells each way: n = 5 gives 32 x 32 = 1024 entries, all of them tile 0.
  ground->tile_map.assign((size_t)1 << (2 * n), 0);
  t->heights = ground->heights.data();
  t->tile_map = ground->tile_map.data();
  t->tile_count = 1;
  t->tiles[0].friction[0] = {1.0f, 1.0f};
  t->tiles[0].roll_resist[0] = {0.0f, 0.0f, 1.0f};
}

float test_flat(float, float) { return 0.0f; }

dBodyID test_body(float x, float y, float z) {
  dBodyID body = dBodyCreate(g_world);
  dMass mass;
  dMassSetSphereTotal(&mass, 1.0, 0.5);
  dBodySetMass(body, &mass);
  dBodySetPosition(body, x, y, z);
  return body;
}

void PhysicsTest::SetUp() { ASSERT_EQ(physics_create(), 1); }
void PhysicsTest::TearDown() { physics_destroy(); }
