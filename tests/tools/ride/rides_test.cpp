// Whole rides through the harness: at rest, dropped, steered, accelerated,
// crashed and recovered, and the same ride twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "base/util/msg.h"
#include "bike/bike.h"
#include "bike/bike_state.h"
#include "bike/body_vec.h"
#include "bike/collide_bike.h"
#include "bike/drivetrain.h"
#include "bike/rider.h"
#include "bike/shape.h"
#include "bike/sphere_contact.h"
#include "race/race.h"
#include "ride_fixture.h"
#include "support/data_package.h"
#include "support/race_fixture.h"
#include "support/files.h"
#include "support/physics_ground.h"
#include "tools/ride/plot.h"
#include "tools/ride/ride.h"
#include "world/gates.h"
#include "world/objects.h"

namespace {

constexpr float PI = (float)M_PI;
constexpr const char* DEFAULT_BIKE = "450sxf(2011)";

// A flat field of 512 ft with one firm material, the bikes in its middle.
class Ride : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_use_data_package());
    ASSERT_EQ(ride_world_create(), 1);
    test_ground_make(&ground, 8, 1.0f, test_flat);
    saved_terrain = g_terrain;
    g_terrain = ground.terrain.get();
    race_field_adopt_ground("flat");
    objects_create();
    saved_gates = g_gates;
    // Turned off the grid's axes, so that no ride leans on exact sums;
    // SquareToTheGridItRestsCleanly rides the square case.
    g_gates.start_gate_count = 1;
    g_gates.start_gates[0] = {{256, 0, 256}, 0.3f, -1};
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
  Bike* start(const char* model = DEFAULT_BIKE, int count = 1) {
    EXPECT_EQ(ride_start(count, model), 1);
    return g_bikes[0];
  }
  // Ticks until the function says stop; false when the harness failed.
  template <typename F>
  bool ride(int ticks, F each_tick) {
    for (int i = 0; i < ticks; i++) {
      if (!ride_tick()) return false;
      if (!each_tick()) break;
    }
    return true;
  }
  bool ride(int ticks) {
    return ride(ticks, [] { return true; });
  }
  static float speed(const Bike* bike) { return length(body_velocity(bike->bodies[BODY_FRAME])); }
  static float lean(const Bike* bike) { return bike_lean_angle(bike->bodies[BODY_FRAME]); }
  static float heading(const Bike* bike) {
    const dReal* r = dBodyGetRotation(bike->bodies[BODY_FRAME]);
    return (float)std::atan2(-r[2], r[10]);
  }
  static bool seated(const Bike* bike) {
    return dJointGetBody(bike->joints[JOINT_RIDER], 0) == bike->bodies[BODY_RIDER];
  }
  // At rest: both wheels in the ground by no more than the tube, fork and
  // swingarm sagging between their stops.
  static void expect_resting_on_wheels(const Bike* bike) {
    for (const WheelContact* w : {&bike->front_wheel, &bike->rear_wheel}) {
      EXPECT_GT(w->contact.depth, 0);
      EXPECT_LE(w->contact.depth, w->tube_radius);
    }
    float fork = (float)dJointGetSliderPosition(bike->joints[JOINT_FORK]);
    float arm = (float)dJointGetHingeAngle(bike->joints[JOINT_SWINGARM]);
    EXPECT_LT(fork, -0.01f);
    EXPECT_GT(fork, -bike->model.fork_travel + 0.01f);
    EXPECT_LT(arm, -0.01f);
    EXPECT_GT(arm, -bike->model.rear_travel + 0.01f);
  }
  TestGround ground;
  Terrain* saved_terrain = nullptr;
  TimingGates saved_gates;
};

TEST_F(Ride, RestsOnItsWheelsWithTheFootDown) {
  Bike* bike = start();
  RideEvent events[] = {{0, -1, RIDE_SIT_DAB, 1}, {0, -1, RIDE_CLUTCH, 1}};
  ride_set_script(events, 2);
  ASSERT_TRUE(ride(5 * TICK_RATE, [&] {
    EXPECT_LT(std::fabs(lean(bike)), PI / 16) << g_tick;
    return std::fabs(lean(bike)) < PI / 16;
  }));
  EXPECT_LT(speed(bike), 0.1f);
  expect_resting_on_wheels(bike);
  // Nothing but the wheels touches the ground.
  for (int b : {BODY_FRAME, BODY_STEERING, BODY_FORK_LOWER, BODY_SWINGARM, BODY_RIDER}) {
    Shape* shapes[] = {bike->frame_shape, nullptr, nullptr, bike->fork_upper_shape,
                       bike->fork_lower_shape, bike->swingarm_shape, bike->rider_shape};
    float p[3], r[9];
    body_pose_float(bike->bodies[b], p, r);
    if (shapes[b]) {
      EXPECT_EQ(collide_shape_terrain(shapes[b], nullptr, p, r, g_terrain), 0) << b;
    }
  }
}

int g_solver_messages = 0;
void count_message(int, const char*, va_list) { g_solver_messages++; }

// Standing exactly square to the grid, or on the spot of a track without
// start gates (heading 0), every sum of the pose comes out exact and the
// fork and swingarm hang exactly at full extension: the physics library's
// solver must neither complain nor give up (when it did, it dropped the
// wheels' contacts and the bike sank through the ground).
TEST_F(Ride, SquareToTheGridItRestsCleanly) {
  const struct {
    const char* name;
    int gates;
    float angle;
  } cases[] = {{"a gate at heading 0", 1, 0}, {"no start gates", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_gates.start_gate_count = c.gates;
    g_gates.start_gates[0] = {{256, 0, 256}, c.angle, -1};
    Bike* bike = start();
    g_solver_messages = 0;
    dSetMessageHandler(count_message);
    RideEvent events[] = {{0, -1, RIDE_SIT_DAB, 1}, {0, -1, RIDE_CLUTCH, 1}};
    ride_set_script(events, 2);
    float lowest = body_position(bike->bodies[BODY_FRAME]).y;
    ASSERT_TRUE(ride(3 * TICK_RATE, [&] {
      lowest = std::min(lowest, body_position(bike->bodies[BODY_FRAME]).y);
      return true;
    }));
    EXPECT_EQ(g_solver_messages, 0);
    EXPECT_GT(lowest, 1.0f) << "sank into the ground";
    expect_resting_on_wheels(bike);
    EXPECT_LT(speed(bike), 0.1f);
    ride_stop();
  }
}

TEST_F(Ride, FallsOverWithoutTheFoot) {
  Bike* bike = start();
  RideEvent events[] = {{0, -1, RIDE_CLUTCH, 1}};
  ride_set_script(events, 1);
  ASSERT_TRUE(ride(8 * TICK_RATE));
  EXPECT_GT(std::fabs(lean(bike)), PI / 4);
}

// Kinetic and potential energy of the seven bodies.
double total_energy(const Bike* bike) {
  double e = ride_kinetic_energy(bike);
  for (dBodyID body : bike->bodies) {
    dMass m;
    dBodyGetMass(body, &m);
    e += m.mass * GRAVITY * dBodyGetPosition(body)[1];
  }
  return e;
}

TEST_F(Ride, DropAddsNoEnergy) {
  Bike* bike = start();
  bike_translate(bike, 0, 2, 0);
  double start_energy = total_energy(bike), worst = start_energy;
  double allowance = 0.02 * bike->total_mass * GRAVITY * 2;
  ASSERT_TRUE(ride(2 * TICK_RATE, [&] {
    worst = std::fmax(worst, total_energy(bike));
    return true;
  }));
  EXPECT_LE(worst - start_energy, allowance) << "gained " << worst - start_energy;
}

TEST_F(Ride, SteeringLeansAndTurnsTheSameWay) {
  const struct {
    const char* name;
    RideControl control;
    float value;
  } cases[] = {{"direct steering", RIDE_DIRECT_STEERING, 1},
               {"lean controller", RIDE_DIRECT_STEERING, 0},
               {"arcade", RIDE_ARCADE, 1}};
  for (const auto& c : cases) {
    for (float steer : {1.0f, -1.0f}) {
      Bike* bike = start();
      ride_set_speed(bike, 30);
      float before = heading(bike);
      RideEvent events[] = {{0, -1, RIDE_CLUTCH, 1},
                            {0, -1, RIDE_THROTTLE, 0.3f},
                            {0, -1, c.control, c.value},
                            {0, -1, RIDE_STEER, steer}};
      ride_set_script(events, 4);
      ASSERT_TRUE(ride(TICK_RATE));
      float turned = std::remainder(heading(bike) - before, 2 * PI);
      EXPECT_LT(lean(bike) * steer, 0) << c.name << " steer " << steer;
      EXPECT_GT(turned * steer, 0) << c.name << " steer " << steer;
    }
  }
}

// Let go after a short steer, the lean controller brings the bike back to
// within its dead band (a roll rate within 0.125 rad/s of 2.5 times the
// lean) and arcade's roll motor upright. Direct steering is no case: there
// only leveling stands against the steering damper, which also opposes the
// bike's own yaw in a turn, and the lean holds.
TEST_F(Ride, LetGoAfterAShortSteerStandsUp) {
  const struct {
    const char* name;
    RideControl control;
    float within;
  } cases[] = {{"lean controller", RIDE_DIRECT_STEERING, 0.075f}, {"arcade", RIDE_ARCADE, 0.01f}};
  for (const auto& c : cases) {
    Bike* bike = start();
    ride_set_speed(bike, 30);
    RideEvent events[] = {{0, -1, c.control, c.control == RIDE_ARCADE ? 1.0f : 0.0f},
                          {0, -1, RIDE_CLUTCH, 1},
                          {0, -1, RIDE_THROTTLE, 0.3f},
                          {TICK_RATE / 4, -1, RIDE_STEER, 0.3f},
                          {TICK_RATE / 2, -1, RIDE_STEER, 0}};
    ride_set_script(events, 5);
    float most = 0;
    ASSERT_TRUE(ride(TICK_RATE, [&] {
      most = std::fmin(most, lean(bike));
      return true;
    }));
    EXPECT_LT(most, -0.1f) << c.name << ": the steer leaned the bike right";
    ASSERT_TRUE(ride(3 * TICK_RATE, [&] {
      if (g_tick >= 3 * TICK_RATE) {
        EXPECT_LT(std::fabs(lean(bike)), c.within) << c.name << ", tick " << g_tick;
      }
      return true;
    }));
    ride_stop();
  }
}

// A bike given a speed rides on as one that had been riding at it: the
// rider is not thrown by a jolt from rest, and the engine, already turning
// with the rear wheel, takes no more speed in the first half second than
// closed-throttle engine braking in first gear accounts for (a still engine
// wound up by the clutch took twice that at 30 ft/s).
TEST_F(Ride, GivenASpeedRidesOn) {
  for (float v : {30.0f, 60.0f}) {
    Bike* bike = start();
    ride_set_speed(bike, v);
    const WheelContact& rear = bike->rear_wheel;
    float reach = rear.major_radius + rear.tube_radius, ratio = bike_gear_ratio(bike, 0);
    float rpm = ratio * v / reach * 9.549296f;
    float braking = -bike->model.torque_closed[(int)(rpm / 500)] * ratio / reach / bike->total_mass;
    RideEvent events[] = {{0, -1, RIDE_CLUTCH, 1}};
    ride_set_script(events, 1);
    ASSERT_TRUE(ride(TICK_RATE / 2, [&] {
      EXPECT_EQ(bike->crash_timer, 0) << v << " ft/s, tick " << g_tick;
      return bike->crash_timer == 0;
    }));
    EXPECT_GT(speed(bike), v - braking / 2) << v << " ft/s";
    ride_stop();
  }
}

TEST_F(Ride, AcceleratesAndShiftsUp) {
  Bike* bike = start();
  bike_translate(bike, 0, 0, 200);  // the length of the field ahead
  std::vector<RideEvent> events = {{0, -1, RIDE_CLUTCH, 1},
                                   {0, -1, RIDE_AUTO_SHIFT, 1},
                                   {0, -1, RIDE_AUTO_DAB, 1},
                                   {0, -1, RIDE_STOP_WHEELIES, 3},
                                   {0, -1, RIDE_LEAN, -1}};
  for (int t = 0; t <= TICK_RATE / 2; t++)
    events.push_back({t, -1, RIDE_THROTTLE, t / (TICK_RATE / 2.0f)});
  ride_set_script(events.data(), (int)events.size());
  int shifts = 0, gear = 0;
  float top = 0;
  ASSERT_TRUE(ride(10 * TICK_RATE, [&] {
    if (bike->gear != gear) {
      // Shifts happen in the step of tick g_tick - 1.
      EXPECT_EQ((g_tick - 1) & 31, 0) << g_tick;
      EXPECT_GT(bike->gear, gear);
      float w = (float)dJointGetHingeAngleRate(bike->joints[JOINT_REAR_AXLE]);
      EXPECT_GT(bike_gear_ratio(bike, gear) * w * 9.549296f, bike->model.shift_up_rpm);
      shifts++;
      gear = bike->gear;
    }
    EXPECT_EQ(bike->crash_timer, 0) << g_tick;
    top = std::fmax(top, speed(bike));
    return bike->crash_timer == 0;
  }));
  EXPECT_GE(shifts, 2);
  EXPECT_GT(top, 40);
  test_make_folders("test-output/ride/");
  EXPECT_EQ(ride_plot("test-output/ride/accelerate.png", 1), 1);
}

TEST_F(Ride, HardDropCrashesAndTheRiderComesBack) {
  Bike* bike = start();
  bike_translate(bike, 0, 30, 0);
  int impact = -1, crash = -1, reseat = -1;
  ASSERT_TRUE(ride(32 * TICK_RATE, [&] {
    if (impact < 0 && (bike->front_wheel.contact.depth > 0 || bike->rear_wheel.contact.depth > 0))
      impact = g_tick;
    if (crash < 0 && bike->crash_timer == CRASH_STEPS) {
      crash = g_tick;
      EXPECT_FALSE(seated(bike));
    }
    if (crash >= 0 && bike->crash_timer == 0) {
      reseat = g_tick;
      return false;
    }
    return true;
  }));
  ASSERT_GE(impact, 0);
  ASSERT_GE(crash, 0);
  EXPECT_LE(crash - impact, TICK_RATE / 4);
  ASSERT_GE(reseat, 0) << "still crashed after 32 s";
  EXPECT_GE(reseat - crash, CRASH_STEPS);
  EXPECT_TRUE(seated(bike));
  test_make_folders("test-output/ride/");
  EXPECT_EQ(ride_plot("test-output/ride/crash.png", 1), 1);
}

TEST_F(Ride, SmallDropNeverCrashes) {
  Bike* bike = start();
  bike_translate(bike, 0, 2, 0);
  RideEvent events[] = {{0, -1, RIDE_SIT_DAB, 1}};
  ride_set_script(events, 1);
  ASSERT_TRUE(ride(3 * TICK_RATE, [&] {
    EXPECT_EQ(bike->crash_timer, 0) << g_tick;
    return bike->crash_timer == 0;
  }));
}

TEST_F(Ride, BikeOnItsSideIsPushedUp) {
  Bike* bike = start();
  bike_reset_pose(bike);
  bike_rotate(bike, 0, 0, 1, 1.3f);
  bike_translate(bike, 256, 1.2f, 256);
  RideEvent events[] = {{0, -1, RIDE_SIT_DAB, 1}, {0, -1, RIDE_CLUTCH, 1}};
  ride_set_script(events, 2);
  int up = -1;
  ASSERT_TRUE(ride(10 * TICK_RATE, [&] {
    if (std::fabs(lean(bike)) < PI / 8) up = g_tick;
    return up < 0;
  }));
  ASSERT_GE(up, 0) << "lean " << lean(bike);
  printf("upright after %.2f s\n", up * TICK_SECONDS);
}

// Every byte of a two-bike ride's state, tick after tick: the player's
// bike dropped from 30 ft ahead of the robot's crashes, the robot's rider
// rides into it.
struct Recording {
  std::vector<std::vector<char>> frames;
  bool crashed = false, met = false;
};

Recording record_ride() {
  Recording out;
  const int dropped = 0, rider = 1;
  EXPECT_EQ(ride_start(2, DEFAULT_BIKE), 1);
  const dReal* p0 = dBodyGetPosition(g_bikes[dropped]->bodies[BODY_FRAME]);
  const dReal* p1 = dBodyGetPosition(g_bikes[rider]->bodies[BODY_FRAME]);
  float ahead = 20 * std::sin(0.3f), ahead_z = 20 * std::cos(0.3f);  // the grid's heading
  bike_translate(g_bikes[dropped], (float)(p1[0] - p0[0]) - ahead, 30,
                 (float)(p1[2] - p0[2]) - ahead_z);
  std::vector<RideEvent> events = {
      {0, -1, RIDE_CLUTCH, 1},              {0, -1, RIDE_AUTO_DAB, 1},
      {0, rider, RIDE_THROTTLE, 0.8f},      {0, dropped, RIDE_THROTTLE, 0.5f},
      {500, rider, RIDE_STEER, 0.6f},       {500, dropped, RIDE_STEER, -0.6f},
      {630, -1, RIDE_STEER, 0},             {700, rider, RIDE_FRONT_BRAKE, 1},
      {700, dropped, RIDE_STEER, 1},        {760, rider, RIDE_FRONT_BRAKE, 0},
      {800, -1, RIDE_THROTTLE, 1},          {1000, -1, RIDE_REAR_BRAKE, 1}};
  ride_set_script(events.data(), (int)events.size());
  for (int t = 0; t < 10 * TICK_RATE; t++) {
    if (!ride_tick()) {
      ADD_FAILURE() << g_msg_ring[(g_msg_head + MSG_RING_LINES - 1) % MSG_RING_LINES];
      break;
    }
    std::vector<char> frame;
    auto put = [&](const void* p, size_t n) {
      frame.insert(frame.end(), (const char*)p, (const char*)p + n);
    };
    for (int slot = 0; slot < 2; slot++) {
      const Bike* b = g_bikes[slot];
      for (dBodyID body : b->bodies) {
        put(dBodyGetPosition(body), 3 * sizeof(dReal));
        put(dBodyGetQuaternion(body), 4 * sizeof(dReal));
        put(dBodyGetLinearVel(body), 3 * sizeof(dReal));
        put(dBodyGetAngularVel(body), 3 * sizeof(dReal));
      }
      put(&b->controls, sizeof b->controls);
      put(&b->gear, sizeof b->gear);
      put(&b->engine_speed, sizeof b->engine_speed);
      put(&b->crank_angle, sizeof b->crank_angle);
      put(&b->crash_timer, sizeof b->crash_timer);
      put(&b->contact_timer, sizeof b->contact_timer);
      uint8_t state[BIKE_STATE_BYTES];
      bikestate_encode(b, state);
      put(state, sizeof state);
    }
    out.frames.push_back(frame);
    out.crashed |= g_bikes[dropped]->crash_timer > 0;
    out.met |= g_bikes[rider]->last_bike_contact_tick >= 0;
  }
  return out;
}

TEST_F(Ride, SameRideTwiceSameBytes) {
  Recording one = record_ride();
  EXPECT_TRUE(one.crashed);
  EXPECT_TRUE(one.met);
  ride_stop();
  ride_world_destroy();
  ASSERT_EQ(ride_world_create(), 1);
  Recording two = record_ride();
  const auto& first = one.frames;
  const auto& second = two.frames;
  ASSERT_EQ(first.size(), (size_t)(10 * TICK_RATE)) << "the ride stopped";
  ASSERT_EQ(second.size(), first.size());
  // Each bike's bytes: seven bodies, then controls, engine and timers, then
  // its state frame.
  const size_t body_bytes = 13 * sizeof(dReal), bike_bytes = first[0].size() / 2;
  for (size_t t = 0; t < first.size(); t++) {
    if (first[t] == second[t]) continue;
    size_t at = 0;
    while (first[t][at] == second[t][at]) at++;
    size_t slot = at / bike_bytes, within = at % bike_bytes;
    std::string part = within < 7 * body_bytes ? "body " + std::to_string(within / body_bytes)
                       : within >= bike_bytes - BIKE_STATE_BYTES ? "state frame"
                                                                 : "controls, engine or timers";
    FAIL() << "tick " << t + 1 << " differs first in bike " << slot << ", " << part << " (byte "
           << at << ")";
  }
}

}  // namespace
