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
#include "support/data_package.h"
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
    objects_create();
    saved_gates = g_gates;
  }
  void TearDown() override {
    ride_stop();
    objects_free();
    shape_reset_for_test();
    g_gates = saved_gates;
    g_terrain = saved_terrain;
    ride_world_destroy();
  }
  static void gates(std::initializer_list<StartGate> list) {
    g_gates.start_gate_count = 0;
    for (const StartGate& g : list) g_gates.start_gates[g_gates.start_gate_count++] = g;
  }
  // Every body moving forward (along the frame's -z) at v, the wheels
  // rolling without slip.
  static void roll(Bike* bike, float v) {
    const dReal* r = dBodyGetRotation(bike->bodies[BODY_FRAME]);
    float fx = (float)-r[2], fz = (float)-r[10];
    for (dBodyID body : bike->bodies) dBodySetLinearVel(body, fx * v, 0, fz * v);
    for (const WheelContact* w : {&bike->front_wheel, &bike->rear_wheel}) {
      float spin = -v / (w->major_radius + w->tube_radius);
      dBodySetAngularVel(w->body, r[0] * spin, r[4] * spin, r[8] * spin);
    }
  }
  static double kinetic_energy(const Bike* bike) {
    double e = 0;
    for (dBodyID body : bike->bodies) {
      dMass m;
      dBodyGetMass(body, &m);
      const dReal* v = dBodyGetLinearVel(body);
      const dReal* w = dBodyGetAngularVel(body);
      dVector3 lw;  // angular velocity in body coordinates
      dBodyVectorFromWorld(body, w[0], w[1], w[2], lw);
      double spin = 0;
      for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) spin += lw[i] * m.I[4 * i + j] * lw[j];
      e += 0.5 * m.mass * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) + 0.5 * spin;
    }
    return e;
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
  Bike* b = g_bikes[0];
  bike_translate(b, 0, 2, 0);
  double impact = -1;
  int impact_tick = -1;
  for (int tick = 0; impact_tick < 0 || tick <= impact_tick + 5 * TICK_RATE; tick++) {
    ASSERT_LT(tick, 7 * TICK_RATE);
    ASSERT_EQ(ride_tick(), 1) << "tick " << tick;
    for (const WheelContact* w : {&b->front_wheel, &b->rear_wheel})
      ASSERT_LE(w->contact.depth, w->tube_radius) << "tick " << tick;
    if (impact_tick < 0 && (b->front_wheel.contact.depth > 0 || b->rear_wheel.contact.depth > 0))
      impact = kinetic_energy(b), impact_tick = tick;
  }
  EXPECT_GT(impact, 0);
  EXPECT_LT(kinetic_energy(b), 0.01 * impact);
}

// The deepest overlap of any sphere pair of the two bikes' shapes, as a
// share of the smaller sphere's radius.
float worst_overlap(Bike* a, Bike* b) {
  Shape* Bike::*parts[] = {&Bike::frame_shape,     &Bike::fork_upper_shape,
                           &Bike::fork_lower_shape, &Bike::swingarm_shape,
                           &Bike::front_wheel_shape, &Bike::rear_wheel_shape,
                           &Bike::rider_shape};
  int bodies[] = {BODY_FRAME,       BODY_STEERING,   BODY_FORK_LOWER, BODY_SWINGARM,
                  BODY_FRONT_WHEEL, BODY_REAR_WHEEL, BODY_RIDER};
  auto place = [&](Bike* bike, int k) {
    float p[3], r[9];
    const dReal* dp = dBodyGetPosition(bike->bodies[bodies[k]]);
    const dReal* dr = dBodyGetRotation(bike->bodies[bodies[k]]);
    for (int i = 0; i < 3; i++) {
      p[i] = (float)dp[i];
      for (int j = 0; j < 3; j++) r[3 * i + j] = (float)dr[4 * i + j];
    }
    shape_place(bike->*parts[k], p, r);
  };
  float worst = 0;
  for (int i = 0; i < 7; i++)
    for (int j = 0; j < 7; j++) {
      place(a, i);
      place(b, j);
      const Shape* sa = a->*parts[i];
      const Shape* sb = b->*parts[j];
      for (int m = 0; m < sa->count; m++)
        for (int n = 0; n < sb->count; n++) {
          const ShapeSphere &x = sa->spheres[m], &y = sb->spheres[n];
          Vec3 d = vec3_load(y.centre) - vec3_load(x.centre);
          float overlap = x.radius + y.radius - length(d);
          worst = std::max(worst, overlap / std::min(x.radius, y.radius));
        }
    }
  return worst;
}

int joints_between(const Bike* a, const Bike* b) {
  int n = 0;
  for (dBodyID body : a->bodies)
    for (int k = 0; k < dBodyGetNumJoints(body); k++) {
      dJointID j = dBodyGetJoint(body, k);
      if (dJointGetType(j) != dJointTypeContact) continue;
      for (dBodyID other : b->bodies)
        n += dJointGetBody(j, 0) == other || dJointGetBody(j, 1) == other;
    }
  return n;
}

TEST_F(RideFlat, HeadOnAtTwelveFeetPerSecond) {
  // Two gates facing each other 10 ft apart: about 6 ft between the tyres.
  // Not square to the grid: a bike exactly square to a flat grid, its fork
  // exactly at its stop, makes the physics library's solver fail once the
  // rider springs act.
  const float turn = 0.3f, dx = 5 * std::sin(turn), dz = 5 * std::cos(turn);
  gates({{{100 + dx, 0, 100 + dz}, turn, -1}, {{100 - dx, 0, 100 - dz}, turn + (float)M_PI, -1}});
  ASSERT_EQ(ride_start(2, "crf450(2011)"), 1);
  Bike *a = g_bikes[0], *b = g_bikes[1];
  roll(a, 12);
  roll(b, 12);
  int met = 0;
  float worst = 0, timer_a = 0, timer_b = 0;
  for (int tick = 0; tick < 2 * TICK_RATE; tick++) {
    ride_collide();
    if (!met && joints_between(a, b) > 0) met = tick;
    // The hit sets the timers; the bike step then lets them decay.
    timer_a = std::max(timer_a, a->contact_timer);
    timer_b = std::max(timer_b, b->contact_timer);
    ASSERT_EQ(ride_step(), 1) << "tick " << tick;
    worst = std::max(worst, worst_overlap(a, b));
  }
  EXPECT_GT(met, 0);
  EXPECT_LE(worst, 1.0f);
  printf("head-on: met at tick %d, deepest overlap %.2f of the smaller radius\n", met, worst);
  EXPECT_EQ(timer_a, CONTACT_HEAD_ON);
  EXPECT_EQ(timer_b, CONTACT_HEAD_ON);
  EXPECT_LT(a->contact_timer, CONTACT_HEAD_ON);
}

// A second of two rows rolled forward off the grid, the back row faster.
std::vector<char> roll_off_the_grid(bool early_out) {
  collide_set_pair_early_out(early_out);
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
  collide_set_pair_early_out(1);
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

}  // namespace
