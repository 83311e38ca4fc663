// The riding harness end to end: bikes placed on a start grid, dropped,
// rolled into each other, stepped through the tick's physics order.
#include "tools/ride/ride.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bike/bike.h"
#include "bike/collide_bike.h"
#include "bike/physics.h"
#include "bike/shape.h"
#include "bike/sphere_contact.h"
#include "race/race.h"
#include "ride_fixture.h"
#include "support/data_package.h"
#include "support/race_fixture.h"
#include "support/physics_ground.h"
#include "world/gates.h"
#include "world/objects.h"

namespace {

// Bikes on a flat field built in memory, with start gates set by hand.
class RideFlat : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_use_data_package());
    ASSERT_EQ(ride_world_create(), 1);
    test_ground_make(&ground, 6, 1.0f, test_flat);  // 256 ft
    saved_terrain = g_terrain;
    g_terrain = ground.terrain.get();
    race_field_adopt_ground("flat");
    objects_create();
    saved_gates = g_gates;
  }
  void TearDown() override {
    ride_stop();
    objects_free();
    shape_reset_for_test();
    g_gates = saved_gates;
    g_terrain = saved_terrain;
    race_field_release_ground();
    ride_world_destroy();
  }
  static void gates(std::initializer_list<StartGate> list) {
    g_gates.start_gate_count = 0;
    for (const StartGate& g : list) g_gates.start_gates[g_gates.start_gate_count++] = g;
  }
  TestGround ground;
  Terrain* saved_terrain = nullptr;
  TimingGates saved_gates;
};

TEST_F(RideFlat, PlacedOnTheGridJustClearOfTheGround) {
  gates({{{100, 0, 100}, 0, -1}, {{103.5f, 0, 100}, 0, -1}});
  ASSERT_EQ(ride_start(3, "crf450(2011)"), 1);
  // Slot 2 stands in the second row of gate 0, 10.625 ft behind it.
  const dReal* f0 = dBodyGetPosition(g_bikes[0]->bodies[BODY_FRAME]);
  const dReal* f2 = dBodyGetPosition(g_bikes[2]->bodies[BODY_FRAME]);
  EXPECT_NEAR(f2[2] - f0[2], 10.0, 1e-4);
  EXPECT_NEAR(f2[0], f0[0], 1e-4);
  for (int slot = 0; slot < 3; slot++) {
    Bike* b = g_bikes[slot];
    EXPECT_EQ(collide_bike_terrain(b), 0);
    bike_translate(b, 0, -0.25f, 0);
    EXPECT_NE(collide_bike_terrain(b), 0) << "not the first free step";
  }
  EXPECT_EQ(g_tick, 0);
  EXPECT_GT(g_start_tick, 0);
}

TEST_F(RideFlat, DroppedTwoFeetItSettles) {
  gates({{{100, 0, 100}, 0.3f, -1}});
  ASSERT_EQ(ride_start(1, "crf450(2011)"), 1);
  ride_drop_and_settle(g_bikes[0], 2.0f);
}

TEST_F(RideFlat, HeadOnAtTwelveFeetPerSecond) {
  // Two gates facing each other 10 ft apart along the grid: about 6 ft
  // between the tyres.
  gates({{{100, 0, 105}, 0, -1}, {{100, 0, 95}, (float)M_PI, -1}});
  ASSERT_EQ(ride_start(2, "crf450(2011)"), 1);
  ride_head_on(g_bikes[0], g_bikes[1], 12.0f);
}

// A second of two rows rolled forward off the grid, the back row faster.
std::vector<char> roll_off_the_grid(bool early_out) {
  collide_set_early_outs(early_out);
  std::vector<StartGate> list;
  for (int g = 0; g < 8; g++) list.push_back({{90 + 3.5f * g, 0, 100}, 0, -1});
  g_gates.start_gate_count = 0;
  for (const StartGate& g : list) g_gates.start_gates[g_gates.start_gate_count++] = g;
  EXPECT_EQ(ride_start(16, "crf450(2011)"), 1);
  for (int slot = 0; slot < 16; slot++) {
    Bike* bike = g_bikes[slot];
    float v = slot < 8 ? 4.0f : 16.0f;
    const dReal* r = dBodyGetRotation(bike->bodies[BODY_FRAME]);
    for (dBodyID body : bike->bodies) dBodySetLinearVel(body, -r[2] * v, 0, -r[10] * v);
  }
  for (int tick = 0; tick < TICK_RATE; tick++) EXPECT_EQ(ride_tick(), 1);
  std::vector<char> state((char*)g_ride_trace.items,
                          (char*)g_ride_trace.items + g_ride_trace.count * sizeof(RideTraceRow));
  for (int slot = 0; slot < 16; slot++) {
    Bike* bike = g_bikes[slot];
    for (dBodyID body : bike->bodies) {
      const dReal* p = dBodyGetPosition(body);
      state.insert(state.end(), (const char*)p, (const char*)(p + 3));
    }
    state.insert(state.end(), (const char*)&bike->last_bike_contact_tick,
                 (const char*)(&bike->last_bike_contact_tick + 1));
  }
  collide_set_early_outs(1);
  return state;
}

TEST_F(RideFlat, BoundingSpheresChangeNothing) {
  std::vector<char> with = roll_off_the_grid(true);
  int contacts = 0;
  for (int slot = 0; slot < 16; slot++) contacts += g_bikes[slot]->last_bike_contact_tick >= 0;
  ride_stop();
  ride_world_destroy();
  ASSERT_EQ(ride_world_create(), 1);
  std::vector<char> without = roll_off_the_grid(false);
  EXPECT_GE(contacts, 8);  // the back row ran into the front row
  ASSERT_EQ(with.size(), without.size());
  EXPECT_EQ(memcmp(with.data(), without.data(), with.size()), 0);
}

// Moves the fork's lower leg and the front wheel along the fork so that
// the slider sits at position x, at rest.
void set_fork(Bike* bike, double x) {
  dJointID fork = bike->joints[JOINT_FORK];
  dVector3 axis;
  dJointGetSliderAxis(fork, axis);
  const double move = dJointGetSliderPosition(fork) - x;  // the lower leg's body is the second
  for (int b : {BODY_FORK_LOWER, BODY_FRONT_WHEEL}) {
    const dReal* p = dBodyGetPosition(bike->bodies[b]);
    dBodySetPosition(bike->bodies[b], p[0] + axis[0] * move, p[1] + axis[1] * move,
                     p[2] + axis[2] * move);
  }
  ASSERT_NEAR(dJointGetSliderPosition(fork), x, 1e-6);
}

TEST_F(RideFlat, AJointPastItsStopIsAFaultOnlyWhenItStaysThereOrGoesFar) {
  gates({{{100, 0, 100}, 0, -1}});
  ASSERT_EQ(ride_start(1, "crf450(2011)"), 1);
  Bike* bike = g_bikes[0];
  const double bottom = dJointGetSliderParam(bike->joints[JOINT_FORK], dParamLoStop);
  struct Case {
    double past;  // beyond the stop
    int ticks;    // held there, tick after tick
    int fault_from;  // the first tick (from 0) that is a fault, -1 none
  };
  // The slack is 0.25; a hit on the stop may overshoot it for 7 ticks.
  const Case cases[] = {{0.2, 40, -1}, {0.3, 7, -1}, {0.3, 12, 8}, {1.1, 2, 0}};
  for (const Case& c : cases) {
    set_fork(bike, bottom - c.past);
    const int start = g_tick += 100;  // a fresh run of ticks
    for (int k = 0; k < c.ticks; k++) {
      g_tick = start + k;
      float by = 0;
      int joint = ride_joint_past_stops(bike, 0, &by);
      bool fault = c.fault_from >= 0 && k >= c.fault_from;
      EXPECT_EQ(joint, fault ? JOINT_FORK : -1) << c.past << " tick " << k;
      if (joint >= 0) {
        EXPECT_NEAR(by, c.past, 1e-4);
      }
    }
  }
  // A tick back within the slack starts the count again.
  set_fork(bike, bottom - 0.3);
  float by = 0;
  for (int k = 0; k < 6; k++, g_tick++) EXPECT_EQ(ride_joint_past_stops(bike, 0, &by), -1);
  set_fork(bike, bottom);
  EXPECT_EQ(ride_joint_past_stops(bike, 0, &by), -1);
  g_tick++;
  set_fork(bike, bottom - 0.3);
  for (int k = 0; k < 6; k++, g_tick++) EXPECT_EQ(ride_joint_past_stops(bike, 0, &by), -1);
}

}  // namespace
