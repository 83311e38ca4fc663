// A bike's seven part shapes in the order of its bodies, each placed where
// its body stands now, for tests that measure spheres in world space.
#pragma once

#include <ode/ode.h>

#include "bike/bike.h"
#include "bike/sphere_contact.h"

constexpr int TEST_BIKE_PARTS = 7;

inline Shape* Bike::*const TEST_PART_SHAPES[TEST_BIKE_PARTS] = {
    &Bike::frame_shape,       &Bike::fork_upper_shape, &Bike::fork_lower_shape,
    &Bike::swingarm_shape,    &Bike::front_wheel_shape, &Bike::rear_wheel_shape,
    &Bike::rider_shape};
inline const int TEST_PART_BODIES[TEST_BIKE_PARTS] = {
    BODY_FRAME,       BODY_STEERING,   BODY_FORK_LOWER, BODY_SWINGARM,
    BODY_FRONT_WHEEL, BODY_REAR_WHEEL, BODY_RIDER};

// Places part k's shape at its body's pose and returns it (null when the
// bike has none for that part).
inline Shape* test_place_bike_part(Bike* bike, int k) {
  Shape* s = bike->*TEST_PART_SHAPES[k];
  if (!s) return nullptr;
  float p[3], r[9];
  const dReal* dp = dBodyGetPosition(bike->bodies[TEST_PART_BODIES[k]]);
  const dReal* dr = dBodyGetRotation(bike->bodies[TEST_PART_BODIES[k]]);
  for (int i = 0; i < 3; i++) {
    p[i] = (float)dp[i];
    for (int j = 0; j < 3; j++) r[3 * i + j] = (float)dr[4 * i + j];
  }
  shape_place(s, p, r);
  return s;
}
