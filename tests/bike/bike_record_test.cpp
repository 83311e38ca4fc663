// The bike record: clamping setters, shifting, setup conversions, the rider
// mass share, the finish test and the robot personalities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "bike/bike.h"
#include "bike/physics.h"
#include "race/net/net.h"
#include "race/race.h"
#include "world/gates.h"

namespace {

// Gives each test a physics world and one fresh bike of row 1, created without texture names or a
// setup, so tests may change its fields freely.
class BikeRecordTest : public ::testing::Test {
 protected:
  // The physics has to exist before the bike, whose bodies live in it, and so TearDown takes them
  // down in the opposite order.
  void SetUp() override {
    ASSERT_TRUE(physics_create());
    bike = bike_create("crf450(2011)", 1, "7", nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    bike_destroy(bike);
    physics_destroy();
  }
  // Starts null so that it has a defined value even if SetUp stops before the bike is created.
  Bike* bike = nullptr;
};

// A crash forces throttle, sit/dab, back up and lean to 0, while the front brake still works and
// is only clamped, 2 becoming 1. The speed and factor setters pull a value to the nearest limit:
// 40 becomes 30, 5 becomes 7.
TEST_F(BikeRecordTest, SettersClamp) {
  struct Case {
    const char* what;
    std::function<void(Bike*)> set;
    std::function<float(const Bike*)> get;
    // Any value other than 0 counts as crashed, even 1.
    int crash_timer;
    float stored;
  } cases[] = {
      {"throttle while crashed", [](Bike* b) { bike_set_throttle(b, 0.8f); },
       [](const Bike* b) { return b->controls.throttle; }, 100, 0},
      {"throttle after the crash", [](Bike* b) { bike_set_throttle(b, 0.8f); },
       [](const Bike* b) { return b->controls.throttle; }, 0, 0.8f},
      {"sit/dab while crashed", [](Bike* b) { bike_set_sit_dab(b, 1); },
       [](const Bike* b) { return b->controls.sit_dab; }, 1, 0},
      {"back up while crashed", [](Bike* b) { bike_set_back_up(b, 1); },
       [](const Bike* b) { return b->controls.back_up; }, 1, 0},
      {"lean while crashed", [](Bike* b) { bike_set_lean(b, -1); },
       [](const Bike* b) { return b->controls.lean; }, 1, 0},
      {"brake while crashed", [](Bike* b) { bike_set_front_brake(b, 2); },
       [](const Bike* b) { return b->controls.front_brake; }, 1, 1},
      {"steer", [](Bike* b) { bike_set_steer(b, -3); },
       [](const Bike* b) { return b->controls.steer; }, 0, -1},
      {"max dab speed high", [](Bike* b) { bike_set_max_dab_speed(b, 40); },
       [](const Bike* b) { return b->max_dab_speed; }, 0, 30},
      {"max dab speed low", [](Bike* b) { bike_set_max_dab_speed(b, 5); },
       [](const Bike* b) { return b->max_dab_speed; }, 0, 7},
      {"slow damping factor", [](Bike* b) { bike_set_slow_damping_factor(b, 0); },
       [](const Bike* b) { return b->slow_damping_factor; }, 0, 1},
      {"full lock speed", [](Bike* b) { bike_set_full_lock_speed(b, 0.2f); },
       [](const Bike* b) { return b->full_lock_speed; }, 0, 1},
      {"restricted lock speed", [](Bike* b) { bike_set_restricted_lock_speed(b, -5); },
       [](const Bike* b) { return b->restricted_lock_speed; }, 0, 1},
  };
  for (const Case& c : cases) {
    // One bike serves all the cases, so the timer is set anew for each.
    bike->crash_timer = c.crash_timer;
    c.set(bike);
    EXPECT_FLOAT_EQ(c.get(bike), c.stored) << c.what;
  }
}

// Gears count from 0, so first is 0 and fifth is 4. A shift happens when the input changes to 1 or
// -1; holding it does nothing more until a 0 has come between.
TEST_F(BikeRecordTest, ShiftSequences) {
  const int FIVE_SPEED = 0, SIX_SPEED = 20;  // rows 1 and 21
  struct Case {
    const char* what;
    int row;
    int start_gear;
    int crash_timer;
    // One entry for each call of bike_shift, in order.
    std::vector<int> inputs;
    int gear;
  } cases[] = {
      {"held up shifts once", FIVE_SPEED, 0, 0, {1, 1, 1, 1, 1}, 1},
      {"released between", FIVE_SPEED, 0, 0, {1, 0, 1}, 2},
      {"fifth of five stays", FIVE_SPEED, 4, 0, {1}, 4},
      {"sixth of six", SIX_SPEED, 4, 0, {1}, 5},
      {"sixth of six stays", SIX_SPEED, 5, 0, {1}, 5},
      {"down from first", FIVE_SPEED, 0, 0, {-1}, 0},
      {"out of range ignored", FIVE_SPEED, 1, 0, {2, -2}, 1},
      {"crashed ignored", FIVE_SPEED, 1, 10, {1}, 1},
  };
  for (const Case& c : cases) {
    // The bike holds its own copy of the model, so another model's gear ratios can be put in
    // without touching the table. They decide whether a sixth gear can be reached.
    bike->model = *g_bike_models[c.row];
    bike->gear = c.start_gear;
    // Without this, a case ending on 1 would make the next one's first 1 look like a held lever,
    // and it would not shift.
    bike->last_shift = 0;
    bike->crash_timer = c.crash_timer;
    for (int input : c.inputs) bike_shift(bike, input);
    EXPECT_EQ(bike_get_gear(bike), c.gear) << c.what;
  }
  bike->model = *g_bike_models[FIVE_SPEED];
  // Index 5 would be a sixth gear, which this model lacks, so the setter stops at 4.
  bike_set_gear(bike, 5);
  EXPECT_EQ(bike->gear, 4);
}

// Adjustments count from the model's own 13 and 48 teeth, not from the last call. With -12 the
// front would have 1 tooth and is held at 3, giving 50 / 3; with -60 the rear is held at 3 while
// the front is 13 + 1, giving 3 / 14.
TEST_F(BikeRecordTest, SprocketsKeepThreeTeeth) {
  bike_set_sprockets(bike, 0, 0);
  EXPECT_FLOAT_EQ(bike->final_drive, 48.0f / 13);
  bike_set_sprockets(bike, -12, 2);
  EXPECT_FLOAT_EQ(bike->final_drive, 50.0f / 3);
  bike_set_sprockets(bike, 1, -60);
  EXPECT_FLOAT_EQ(bike->final_drive, 3.0f / 14);
}

// A setup with the adjustments that the conversion test reads at 50, their neutral point. Tests
// copy it and change only what they look at.
BikeSetup middle_setup() {
  BikeSetup s;
  // Fields not set below, such as the sprocket and preload adjustments, stay 0.
  memset(&s, 0, sizeof s);
  s.fork_compression_adjustment = s.fork_rebound_adjustment = 50;
  s.shock_compression_adjustment = s.shock_rebound_adjustment = 50;
  s.fork_spring_rate_adjustment = s.shock_spring_rate_adjustment = 50;
  s.rider_mass_distribution = 1.0f / 3;
  s.max_dab_speed = 15;
  s.arcade = 1;
  s.stop_wheelies = 1;
  return s;
}

TEST_F(BikeRecordTest, SetupConversions) {
  struct Case {
    // 0 halves the model's value, 50 keeps it and 100 doubles it.
    float adjustment, factor;
  } cases[] = {{100, 2}, {0, 0.5f}, {50, 1}};
  const BikeModel& m = bike->model;
  for (const Case& c : cases) {
    BikeSetup s = middle_setup();
    // Only one side of the fork and one of the shock is changed, so that the check on fork
    // rebound, left at 50, would show a mixed-up pair.
    s.fork_compression_adjustment = s.shock_rebound_adjustment = c.adjustment;
    bike_apply_setup(bike, &s);
    EXPECT_FLOAT_EQ(bike->fork_compression, m.fork_compression * c.factor) << c.adjustment;
    EXPECT_FLOAT_EQ(bike->shock_rebound, m.shock_rebound * c.factor) << c.adjustment;
    EXPECT_FLOAT_EQ(bike->fork_rebound, m.fork_rebound) << c.adjustment;
  }
  // A spring adjustment of 50 lands halfway between the two ends of the model's range.
  EXPECT_FLOAT_EQ(bike->fork_spring, (m.fork_spring_range[0] + m.fork_spring_range[1]) / 2);
  // The setup's 15 becomes 22, the factor 5280 / 3600 that turns miles per hour into feet per
  // second.
  EXPECT_FLOAT_EQ(bike->max_dab_speed, 22);
  // The setup's 1 is stored as 3, which differs from the 2 a new bike has.
  EXPECT_EQ(bike_get_stop_wheelies(bike), 3);
  EXPECT_EQ(bike_get_arcade(bike), 1);
  // Overrides the setup's arcade wish when a setup is applied. It is a global, so it goes back to
  // 0 at once, before a check could fail; the bike has kept the result by then.
  g_no_arcade = 1;
  BikeSetup s = middle_setup();
  bike_apply_setup(bike, &s);
  g_no_arcade = 0;
  EXPECT_EQ(bike_get_arcade(bike), 0);
}

// Reads the bike as bike_create left it, with no setup applied.
TEST_F(BikeRecordTest, DefaultTuning) {
  EXPECT_EQ(bike->flags, BIKE_FLAG_STEER_TERM | BIKE_FLAG_STOP_STOPPIES | BIKE_FLAG_FRONT_ANTILOCK);
  EXPECT_EQ(bike_get_stop_wheelies(bike), 2);
  EXPECT_FLOAT_EQ(bike->fork_oil_level, bike->model.fork_oil_range[0]);
  EXPECT_FLOAT_EQ(bike->shock_preload, bike->model.shock_preload_range[1] / 2);
  EXPECT_FLOAT_EQ(bike->max_dab_speed, 30);
  EXPECT_EQ(bike->robot.lean_limit_tick, ROBOT_LEAN_LIMIT_IDLE);
}

// The built-in setup applied to a bike of another model's tuning gives the
// tuning a new bike has, to the last float's rounding of the unit changes.
TEST_F(BikeRecordTest, TheBuiltInSetupGivesTheCreatedTuning) {
  // This bike gets no setup and serves as the measure.
  Bike* fresh = bike_create("crf450(2011)", 2, "8", nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(fresh, nullptr);
  BikeSetup other = middle_setup();
  other.fork_preload_adjustment = other.fork_oil_level_adjustment = 90;
  other.front_sprocket_adjustment = 2;
  other.rider_mass_distribution = 0.5f;
  other.roll_limit_angle = 10;
  // Moves the tuning away first; otherwise a field that the built-in setup fails to write would
  // still hold its created value and pass.
  bike_apply_setup(bike, &other);
  BikeSetup builtin;
  bike_builtin_setup(&builtin);
  bike_apply_setup(bike, &builtin);
  EXPECT_EQ(bike->flags, fresh->flags);
  // Pointers to members let one loop compare each field. A failure prints the index in this list.
  // A new tuning field has to be added here to be compared.
  const float Bike::*fields[] = {
      &Bike::final_drive, &Bike::fork_compression, &Bike::fork_rebound, &Bike::fork_spring,
      &Bike::fork_preload, &Bike::fork_oil_level, &Bike::shock_compression, &Bike::shock_rebound,
      &Bike::shock_spring, &Bike::shock_preload, &Bike::rider_yspring, &Bike::rider_ydamping,
      &Bike::rider_zspring, &Bike::rider_zdamping, &Bike::roll_damping, &Bike::leveling,
      &Bike::roll_limit_factor, &Bike::roll_limit_angle, &Bike::steering_damping,
      &Bike::steering_strength, &Bike::max_steering_force, &Bike::direct_steering,
      &Bike::slow_damping_speed, &Bike::slow_damping_factor, &Bike::landing_damping_falloff,
      &Bike::landing_damping_factor, &Bike::auto_clutch_rpms, &Bike::front_brake_torque,
      &Bike::rear_brake_torque, &Bike::max_dab_speed, &Bike::full_lock_speed,
      &Bike::restricted_lock_speed, &Bike::restricted_lock_angle, &Bike::total_mass};
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; i++) {
    float want = fresh->*fields[i];
    // The tolerance is relative above 1 and absolute below: 5000 may differ by 0.005, while 0.2
    // may differ by 0.000001.
    EXPECT_NEAR(bike->*fields[i], want, 1e-6f * std::fmax(1.0f, std::fabs(want))) << i;
  }
  // The rider's mass is kept in the physics body and not in a field of the list, so it is read
  // from there.
  dMass got, want;
  dBodyGetMass(bike->bodies[BODY_RIDER], &got);
  dBodyGetMass(fresh->bodies[BODY_RIDER], &want);
  EXPECT_DOUBLE_EQ(got.mass, want.mass);
  bike_destroy(fresh);
}

TEST_F(BikeRecordTest, RiderMassShareKeepsMassesPositive) {
  // 0.5 is taken as it is, 0.2 is raised to the lower limit 0.33, and the two values that are not
  // finite give one third.
  for (float share : {0.5f, 0.2f, NAN, INFINITY}) {
    bike_set_rider_mass_distribution(bike, share);
    dMass frame, rider;
    dBodyGetMass(bike->bodies[BODY_FRAME], &frame);
    dBodyGetMass(bike->bodies[BODY_RIDER], &rider);
    EXPECT_GT(rider.mass, 0) << share;
    EXPECT_GT(frame.mass, 0) << share;
    // What the rider body gives up goes to the frame, so the sum stays that of the model whatever
    // the share.
    EXPECT_NEAR(frame.mass + rider.mass, bike->model.frame_mass + bike->model.rider_mass, 1e-5)
        << share;
    // NaN equals nothing, itself included, so it falls through both comparisons to one third, as
    // infinity does.
    float expected = share == 0.5f ? 0.5f : share == 0.2f ? 0.33f : 1.0f / 3;
    EXPECT_NEAR(rider.mass, expected * bike->model.rider_mass, 1e-5) << share;
  }
}

// Wolf comes first because its 3 differs from the fallback: the unknown name must then bring the
// value back to 1, not leave it. Bear is 1 as well.
TEST_F(BikeRecordTest, PersonalityByName) {
  bike_set_autopilot_personality(bike, "wolf");
  EXPECT_EQ(bike->robot.personality, 3);
  bike_set_autopilot_personality(bike, "empty");  // not a robot's name
  EXPECT_EQ(bike->robot.personality, 1);
  bike_set_autopilot_personality(bike, "bear");
  EXPECT_EQ(bike->robot.personality, 1);
}

// Two riders on a track of a 3-gate first lap and 2-gate laps, 2 laps: the
// race ends at crossing 4.
class FinishTest : public BikeRecordTest {
 protected:
  // The base SetUp comes first, since it makes the physics and the bike that is put in slot 0.
  void SetUp() override {
    BikeRecordTest::SetUp();
    other = bike_create("cr125", 2, "8", nullptr, nullptr, nullptr, nullptr);
    g_gates.first_lap_len = 3;
    g_gates.lap_len = 2;
    g_race_laps = 2;
    g_bikes[0] = bike;
    g_bikes[1] = other;
    // The first value of a standing is the slot in g_bikes, so bike leads and other is second.
    g_standings[0] = {0, 0, 0};
    g_standings[1] = {1, 0, 0};
    g_standings_count = 2;
  }
  // The globals let go of both bikes before either is destroyed, and the base TearDown comes last
  // because other still needs the physics.
  void TearDown() override {
    g_bikes[0] = g_bikes[1] = nullptr;
    g_standings_count = 0;
    g_gates.first_lap_len = g_gates.lap_len = 0;
    g_race_laps = UNLIMITED_LAPS;
    bike_destroy(other);
    BikeRecordTest::TearDown();
  }
  // Replaces a rider's whole gate history. Entry i is the tick of crossing i counted from 0, and
  // -1 marks a missed gate, which still counts in gates_passed.
  static void cross(Bike* b, std::vector<int> ticks) {
    b->gate_ticks.count = 0;
    for (int t : ticks) grow_array_push(&b->gate_ticks, &t);
    b->gates_passed = (int)ticks.size();
  }
  Bike* other = nullptr;
};

TEST_F(FinishTest, NobodyBeforeTheLeaderThenEachLatches) {
  // Four crossings end at index 3, one short of the finish, so the other rider's five do not count
  // yet.
  cross(bike, {10, 20, 30, 40});
  cross(other, {11, 21, 31, 41, 51});
  EXPECT_EQ(bike_check_finished(other), 0);  // the leader has not finished
  // The fifth tick, 50, is crossing 4 and sets the time the others are measured against.
  cross(bike, {10, 20, 30, 40, 50});
  EXPECT_EQ(bike_check_finished(bike), 1);
  EXPECT_EQ(bike_check_finished(other), 1);  // crossed the line after him
  cross(other, {11});
  EXPECT_EQ(bike_check_finished(other), 1);  // latched
  // The latch has to be cleared by hand, or the shorter histories below would still report 1.
  other->finished = 0;
  cross(other, {11, 21, 31});  // last lap line before the leader's finish
  EXPECT_EQ(bike_check_finished(other), 0);
  cross(other, {11, 21, 61});  // a lapped rider ends at his next lap line
  EXPECT_EQ(bike_check_finished(other), 1);
}

TEST_F(FinishTest, MissedLeaderGateAndNoGates) {
  // The leader has gone on to a sixth gate, but his finish crossing is the -1, so there is no time
  // to compare with.
  cross(bike, {10, 20, 30, 40, -1, 60});
  cross(other, {11, 21, 31, 41, 51});
  EXPECT_EQ(bike_check_finished(other), 0);
  cross(bike, {10, 20, 30, 40, 50});
  // The histories now match those that gave a finish in the test before, so the 0 can only come
  // from the missing lap length.
  g_gates.lap_len = 0;
  EXPECT_EQ(bike_check_finished(other), 0);
  // The refused check must not have set the latch either.
  EXPECT_EQ(other->finished, 0);
}

}  // namespace
