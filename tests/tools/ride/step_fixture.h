// What the bike-step tests share: a bike from bike_create in the physics
// world over a flat ground built in memory, and readers of the joints the
// step made on a body.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include <ode/ode.h>

#include "bike/bike.h"
#include "bike/shape.h"
#include "race/race.h"
#include "support/data_package.h"
#include "support/physics_ground.h"
#include "tools/ride/ride.h"
#include "world/gates.h"

class StepTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_use_data_package());
    ASSERT_EQ(ride_world_create(), 1);
    test_ground_make(&ground, 6, 1.0f, test_flat);
    saved_terrain = g_terrain;
    g_terrain = ground.terrain.get();
    saved_gates = g_gates;
    g_tick = 1000;
    g_start_tick = 0;
    bike = bike_create("450sxf(2011)", 1, "1", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(bike, nullptr);
    bike_translate(bike, 64, 0, 64);
  }
  void TearDown() override {
    bike_destroy(bike);
    shape_reset_for_test();
    g_gates = saved_gates;
    g_terrain = saved_terrain;
    g_tick = g_start_tick = 0;
    ride_world_destroy();
  }
  void clear_accumulators() {
    for (dBodyID body : bike->bodies) {
      dBodySetForce(body, 0, 0, 0);
      dBodySetTorque(body, 0, 0, 0);
    }
  }

 public:
  // The joints of a type on a body, optionally only those to other.
  static std::vector<dJointID> joints(dBodyID body, int type, dBodyID other = nullptr) {
    std::vector<dJointID> out;
    for (int i = 0; i < dBodyGetNumJoints(body); i++) {
      dJointID j = dBodyGetJoint(body, i);
      if (dJointGetType(j) != type) continue;
      if (other && dJointGetBody(j, 0) != other && dJointGetBody(j, 1) != other) continue;
      out.push_back(j);
    }
    return out;
  }
  static void set_velocity(dBodyID body, float x, float y, float z) {
    dBodySetLinearVel(body, x, y, z);
  }
  void set_all_velocities(float x, float y, float z) {
    for (dBodyID body : bike->bodies) dBodySetLinearVel(body, x, y, z);
  }
  // The swingarm of a bike at rest compressed by turning it and the rear
  // wheel about the pivot.
  static void compress_swingarm(Bike* bike, float angle) {
    const float* pivot = bike->model.swingarm_pivot;
    dMatrix3 r;
    dRFromAxisAndAngle(r, 1, 0, 0, angle);
    for (int b : {BODY_SWINGARM, BODY_REAR_WHEEL}) {
      dBodyID body = bike->bodies[b];
      const dReal* p = dBodyGetPosition(body);
      dReal d[3] = {p[0] - pivot[0], p[1] - pivot[1], p[2] - pivot[2]};
      dBodySetPosition(body, pivot[0] + r[0] * d[0] + r[1] * d[1] + r[2] * d[2],
                       pivot[1] + r[4] * d[0] + r[5] * d[1] + r[6] * d[2],
                       pivot[2] + r[8] * d[0] + r[9] * d[1] + r[10] * d[2]);
      dBodySetRotation(body, r);
    }
  }
 protected:
  TestGround ground;
  Terrain* saved_terrain = nullptr;
  TimingGates saved_gates;
  Bike* bike = nullptr;
};
