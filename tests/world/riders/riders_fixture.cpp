/*
 * Lends g_terrain a flat field held in the fixture's own vectors and gives each test a fresh ODE
 * world and bike; TearDown clears the lent pointers before the vectors are destroyed with the
 * fixture.
 */
#include <gtest/gtest.h>

#include "riders_fixture.h"

void RidersTest::SetUp() {
  // Each of the 64 cells a side takes two samples, and one more closes the edge: 2 x 64 + 1 = 129.
  const int n = 6, samples = 2 * (1 << n) + 1;
  heights_.assign(static_cast<size_t>(samples) * samples, 0.0f);
  tile_map_.assign(static_cast<size_t>(1 << n) * (1 << n), 0);
  Terrain* t = g_terrain;
  t->heights = heights_.data();
  t->tile_map = tile_map_.data();
  t->samples = samples;
  t->spacing = 1.0f;
  t->cell_size = 2.0f;
  t->size_log2 = n;
  t->world_size = static_cast<float>(samples - 1);
  t->min_height = t->max_height = 0;
  t->edit_lock = 0;
  for (RoostType& r : t->tiles[0].roost) r = RoostType{};
  dInitODE2(0);
  world_ = dWorldCreate();
  bike_ = new Bike{};
  for (dBodyID& body : bike_->bodies) body = dBodyCreate(world_);
  bike_->front_wheel.body = bike_->bodies[BODY_FRONT_WHEEL];
  bike_->rear_wheel.body = bike_->bodies[BODY_REAR_WHEEL];
}

void RidersTest::TearDown() {
  delete bike_;
  dWorldDestroy(world_);
  dCloseODE();
  Terrain* t = g_terrain;
  t->heights = nullptr;
  t->tile_map = nullptr;
  t->samples = 0;
  t->size_log2 = 0;
  t->world_size = 0;
}
