// What roost and erosion stand on in tests: g_terrain as a flat field of
// one tile with the given emitters, an ODE world, and a Bike record whose
// bodies are bare ODE bodies (no joints, no model).
#pragma once

#include <ode/ode.h>

#include <vector>

#include "bike/bike.h"
#include "world/terrain.h"

class RidersTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A field of 129 x 129 samples, 1 ft apart, every height 0 and every
  // cell of tile 0.
  std::vector<float> heights_;
  std::vector<uint8_t> tile_map_;
  dWorldID world_ = nullptr;
  Bike* bike_ = nullptr;
};
