// Pieces of the robot's step with bikes in known states on the race field:
// the velocity basis, the steering radius, the speed behind a rider ahead
// and the rider-ahead pass (its early-out exact against the plain pass),
// the pick's best totals against the chain table on random stores, and
// the work the robots keep (totals within a tick, the ground under the
// path) against the same work done afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/util/random.h"
#include "bike/bike.h"
#include "race/autopilot/autopilot.h"
#include "race/autopilot/lines.h"
#include "race/timing.h"
#include "world/terrain.h"
#include "race_fixture.h"

namespace {

class RobotStep : public RaceField {
 protected:
  void TearDown() override {
    lines_empty_all();
    mt_reset_for_test();
    RaceField::TearDown();
  }
  // Every body of the bike at (x, y, z) moving at velocity v, facing -z
  // turned by heading (clockwise from above).
  static void place(Bike* bike, float x, float z, float vx, float vz, float heading = 0) {
    dMatrix3 r;
    dRFromAxisAndAngle(r, 0, 1, 0, -heading);
    for (dBodyID body : bike->bodies) {
      dBodySetPosition(body, x, 2, z);
      dBodySetRotation(body, r);
      dBodySetLinearVel(body, vx, 0, vz);
      dBodySetAngularVel(body, 0, 0, 0);
    }
  }
  static float uniform(float a, float b) { return a + (b - a) * (float)(mt_next() >> 8) / 16777216.0f; }
};

TEST_F(RobotStep, TheBasisIsTheIdentityAtRestAndLiesAlongTheMotion) {
  start({SLOT_ROBOT});
  Bike* bike = g_bikes[0];
  place(bike, 100, 100, 0, 0);
  AutopilotBasis b = autopilot_velocity_basis(bike);
  const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(b.e0[k], identity[0][k]);
    EXPECT_EQ(b.e1[k], identity[1][k]);
    EXPECT_EQ(b.e2[k], identity[2][k]);
  }
  // Moving along +x: backward is -x, and the right of the motion is +z.
  place(bike, 100, 100, 20, 0);
  b = autopilot_velocity_basis(bike);
  EXPECT_FLOAT_EQ(b.e2[0], -1);
  EXPECT_FLOAT_EQ(b.e0[2], 1);
  EXPECT_FLOAT_EQ(b.e0[0] * b.e2[0] + b.e0[2] * b.e2[2], 0);
}

TEST_F(RobotStep, SteeringRadius) {
  start({SLOT_ROBOT});
  Bike* bike = g_bikes[0];
  place(bike, 100, 100, 0, -20);  // facing and moving -z: right is +x
  const AutopilotBasis b = autopilot_velocity_basis(bike);
  struct Case {
    float x, z, radius, expect;
  } cases[] = {
      {105, 105, 50, 10},     // behind to the right
      {95, 100, -50, -10},    // level with it, to the left
      // On the circle of radius 30 about (130, 100) through the bike: kept.
      {130 - 30 * std::cos(1.0f), 100 - 30 * std::sin(1.0f), 30, 30},
      {80 + 20 * std::cos(0.5f), 100 - 20 * std::sin(0.5f), -20, -20},
  };
  for (const Case& c : cases) {
    float target[3] = {c.x, 2, c.z};
    EXPECT_NEAR(autopilot_steer_radius(bike, target, c.radius, b), c.expect, 1e-3f * std::fabs(c.expect))
        << c.x << " " << c.z;
  }
  // Straight ahead on a straight run: no NaN from a zero sideways offset.
  float ahead[3] = {100, 2, 60};
  EXPECT_TRUE(std::isfinite(autopilot_steer_radius(bike, ahead, 1e6f, b)));
}

TEST_F(RobotStep, ARiderStandingStillCloseAheadStopsTheRobot) {
  start({SLOT_ROBOT, SLOT_ROBOT});
  g_tick = g_start_tick + 60 * TICK_RATE;
  Bike *robot = g_bikes[0], *other = g_bikes[1];
  // The robot rides along +x; the other stands 10 ft ahead facing -z (at
  // rest its box lies along the identity basis).
  place(robot, 100, 100, 30, 0, (float)M_PI / 2);
  place(other, 110, 100, 0, 0);
  AutopilotBasis b = autopilot_velocity_basis(robot);
  EXPECT_EQ(autopilot_rider_ahead(robot, b, 30, 1), 1);
  EXPECT_EQ(autopilot_choose_speed(robot, 1e6f, b, 30, 40, other), 0);
}

TEST_F(RobotStep, TheSpeedBehindARiderAheadFarAndNear) {
  start({SLOT_ROBOT, SLOT_ROBOT});
  Bike *robot = g_bikes[0], *other = g_bikes[1];
  // The robot at (100, 100) rides -z at v; the other rides -z at his
  // speed, ahead ft in front. The near distance is 8 q + 12 with q the
  // race-time ramp: 0 before 3 s, 0.6 at 60 s, 0.2 from 100 s on.
  struct Case {
    const char* what;
    float seconds, ahead, his_speed, v, target, radius;
    float expect;
    bool cleared;  // the remembered line ids
  } cases[] = {
      {"near, at 60 s: his pace less 0.15", 60, 14, 20, 30, 40, 1e6f, 17, false},
      {"the same gap before 3 s is far: brakes to his pace", 2, 14, 20, 30, 40, 1e6f, 20, true},
      {"and after 100 s (q = 0.2)", 130, 14, 20, 30, 40, 1e6f, 20, true},
      // e = (40 - 30) / 5 = 2; gap = 80 - 10 - (60 + 25.3) = -15.3, 1.5 ft
      // within the near distance: half way to his pace.
      {"far, closing in within braking room: half way", 60, 25.3f, 30, 40, 40, 1e6f, 35, true},
      {"far and out of braking room: kept", 60, 100, 30, 40, 40, 1e6f, 40, false},
      {"far, he is faster than the target: kept", 60, 30, 45, 40, 40, 1e6f, 40, false},
      {"far, standing: stops", 60, 30, 0, 40, 40, 1e6f, 0, true},
      {"near, riding toward the robot: stops", 60, 10, -20, 30, 40, 1e6f, 0, false},
      // At the centre of the robot's turn (20 ft to its right) his whole
      // velocity counts.
      {"at the turn centre", 60, 0, 10, 40, 40, 20, 10, true},
  };
  for (const Case& c : cases) {
    g_tick = g_start_tick + (int)(c.seconds * TICK_RATE);
    place(robot, 100, 100, 0, -c.v);
    const AutopilotBasis b = autopilot_velocity_basis(robot);
    if (c.radius == 20) {
      place(other, 120, 100, 0, -c.his_speed);
    } else {
      place(other, 100, 100 - c.ahead, 0, -c.his_speed);
    }
    for (int& id : robot->robot.line_ids) id = 7;
    EXPECT_NEAR(autopilot_choose_speed(robot, c.radius, b, c.v, c.target, other), c.expect, 1e-3)
        << c.what;
    EXPECT_EQ(robot->robot.line_ids[2], c.cleared ? 0 : 7) << c.what;
  }
}

TEST_F(RobotStep, BoxesWithParallelEdgesNeverMeet) {
  start({SLOT_ROBOT, SLOT_ROBOT});
  Bike *robot = g_bikes[0], *other = g_bikes[1];
  for (float gap : {0.0f, 1.0f, 3.0f}) {
    place(robot, 100, 100, 0, -30);
    place(other, 100 + gap, 92, 0, -30);
    EXPECT_EQ(autopilot_rider_ahead(robot, autopilot_velocity_basis(robot), 30, 1), -1) << gap;
  }
  // Across the robot's way ahead: found.
  place(other, 100, 80, 20, 0, (float)M_PI / 2);
  EXPECT_EQ(autopilot_rider_ahead(robot, autopilot_velocity_basis(robot), 30, 1), 1);
  // Behind the robot: never the rider ahead.
  place(other, 100, 104, 20, 0, (float)M_PI / 2);
  EXPECT_EQ(autopilot_rider_ahead(robot, autopilot_velocity_basis(robot), 30, 1), -1);
}

TEST_F(RobotStep, TheEarlyOutFindsWhatThePlainPassFinds) {
  std::vector<int> kinds(RIDER_SLOTS, SLOT_ROBOT);
  start(kinds);
  ASSERT_EQ(bikes(), RIDER_SLOTS);
  mt_seed(2024);
  int found = 0;
  for (int round = 0; round < 4; round++) {
    // Crowded in round 0, spread over a square mile in round 3.
    const float spread = 60.0f * (float)std::pow(8.0, round);
    for (Bike* bike : g_bikes) {
      float a = uniform(0, 2 * (float)M_PI), v = uniform(0, 60);
      place(bike, uniform(0, spread), uniform(0, spread), v * std::sin(a), -v * std::cos(a), a);
    }
    // Each pass on its own, and all of them with the boxes made once as
    // the tick makes them.
    for (bool tick : {false, true}) {
      if (tick) autopilot_footprints_begin();
      for (Bike* bike : g_bikes) {
        const AutopilotBasis b = autopilot_velocity_basis(bike);
        float v = std::sqrt((float)dDOT(dBodyGetLinearVel(bike->bodies[BODY_FRAME]),
                                        dBodyGetLinearVel(bike->bodies[BODY_FRAME])));
        int fast = autopilot_rider_ahead(bike, b, v, 1);
        EXPECT_EQ(fast, autopilot_rider_ahead(bike, b, v, 0)) << round << " " << tick;
        found += fast >= 0;
      }
      if (tick) autopilot_footprints_end();
    }
  }
  EXPECT_GT(found, 20);  // the crowded rounds found riders ahead
}

// A random store: lines of 1 to 6 points near a circle (so that some link
// and some do not), one slot in empty_in left empty, random statistics.
void random_store(int segments, int empty_in) {
  for (int s = 0; s < segments; s++) {
    LineSlot* slots = lines_segment(s);
    for (int i = 0; i < LINE_SLOTS; i++) {
      line_slot_empty(&slots[i]);
      if (mt_next() % empty_in == 0) continue;
      int count = 1 + (int)(mt_next() % 6);
      slots[i].points = (LinePoint*)malloc(sizeof(LinePoint) * count);
      slots[i].count = count;
      float a0 = (float)s * 0.6f + (float)(mt_next() % 100) * 0.002f;
      float r = 40 + (float)(mt_next() % 5);
      for (int k = 0; k < count; k++) {
        float a = a0 + 0.12f * (float)k;
        slots[i].points[k] = {100 + r * std::cos(a), 0, 100 + r * std::sin(a),
                              20 + (float)(mt_next() % 20), 0};
      }
      slots[i].tested = (int)(mt_next() % 9);
      slots[i].fails = (int)(mt_next() % 4);
      // Now and then a line so slow that chains through it cost more than a
      // missing link.
      const int ticks = mt_next() % 8 ? 600 + (int)(mt_next() % 300) : 150000000;
      slots[i].sum_first = slots[i].tested * ticks;
      slots[i].id = s * LINE_SLOTS + i + 1;
    }
  }
}

TEST_F(RobotStep, TheBestTotalsAreTheChainTablesMinimum) {
  start({SLOT_ROBOT});
  const int segments = gate_segment_count();
  ASSERT_GT(segments, 2);
  ASSERT_NE(g_line_store, nullptr);
  mt_seed(77);
  static LineChains chains;
  int links = 0;
  for (int store = 0; store < 6; store++) {
    random_store(segments, store % 2 ? 3 : 40);  // sparse and nearly full
    for (int mode = 0; mode < 4; mode++)
      for (int first : {0, g_gates.first_lap_switches, segments - 1})
        for (int n : {1, 3, 8}) {
          lines_transition_times(&chains, mode, first, n);
          int64_t totals[LINE_SLOTS];
          autopilot_line_totals(mode, first, n, totals);
          for (int x = 0; x < LINE_SLOTS; x++) {
            int64_t best = INT64_MAX;
            for (int y = 0; y < LINE_SLOTS; y++) best = std::min(best, chains.times[x][y]);
            links += best < LINE_COST_NO_LINK;
            ASSERT_EQ(totals[x], best) << store << " " << mode << " " << first << " " << n << " " << x;
          }
        }
  }
  lines_chains_free(&chains);
  EXPECT_GT(links, 100);  // the stores linked lines, not only missing links
}

// Robots that pick the same segment in one tick share its best totals,
// until a gate crossing changes the lines: a fail charged between two
// picks reaches the second.
TEST_F(RobotStep, PicksOfOneTickShareTheTotalsUntilTheLinesChange) {
  start({SLOT_ROBOT, SLOT_ROBOT});
  ASSERT_EQ(bikes(), 2);
  mt_seed(5);
  random_store(gate_segment_count(), 3);
  Bike* a = g_bikes[0];
  Bike* b = g_bikes[1];
  const int segment = lap_segment_index(b->gates_passed);
  a->robot.next_segment = b->robot.next_segment = segment;
  // A line of the segment that mode 0 rates, charged at b's ground touch.
  LineSlot* slots = lines_segment(segment);
  int charged = -1;
  for (int i = 0; i < LINE_SLOTS && charged < 0; i++)
    if (slots[i].count > 2 && slots[i].tested >= 5) charged = i;
  ASSERT_GE(charged, 0);
  LinePickValues alone, shared, changed, changed_alone;
  autopilot_pick_slot(b, 0, &alone);
  autopilot_tick_begin();
  autopilot_pick_slot(a, 0, &shared);
  autopilot_pick_slot(b, 0, &shared);
  b->robot.line_ids[segment % 4] = slots[charged].id;
  b->attempt_spoiled = 1;
  lines_charge_ground_touch(b);
  ASSERT_EQ(b->robot.line_ids[segment % 4], 0);  // the fail was charged
  autopilot_pick_slot(b, 0, &changed);
  autopilot_tick_end();
  autopilot_pick_slot(b, 0, &changed_alone);
  for (int i = 0; i < LINE_SLOTS; i++) {
    EXPECT_EQ(shared.score[i], alone.score[i]) << i;
    EXPECT_EQ(changed.score[i], changed_alone.score[i]) << i;
  }
  EXPECT_NE(changed_alone.score[charged], alone.score[charged]);
}

// The drive controller keeps the ground under its path points from tick
// to tick; its controls are those of a drive that reads the ground afresh,
// on bumpy ground under paths that come and go.
TEST_F(RobotStep, TheDriveIsTheSameWithTheGroundKeptOrReadAfresh) {
  start({SLOT_ROBOT});
  ASSERT_EQ(bikes(), 1);
  Bike* robot = g_bikes[0];
  robot->gates_passed = 1;
  mt_seed(9);
  Terrain* t = g_terrain;
  const size_t samples = (size_t)t->samples * (size_t)t->samples;
  std::vector<float> flat(t->heights, t->heights + samples);
  for (size_t k = 0; k < samples; k++) t->heights[k] += uniform(0, 8);
  const int modified = t->modified;
  int lean_limited = 0;
  for (int round = 0; round < 40; round++) {
    robot->robot_path.count = 0;
    // Straight along z or along x (points that share one coordinate), or
    // bending.
    const float heading = (float)(round % 3) * (float)M_PI / 4, turn = uniform(-0.05f, 0.05f);
    const float x0 = 128 - 80 * std::sin(heading) + uniform(-40, 40);
    const float z0 = 128 + 80 * std::cos(heading) + uniform(-40, 40);
    for (int i = 0; i < 30; i++) {
      const float a = heading + (round % 3 == 1 ? turn * (float)i : 0);
      LinePoint p = {x0 + 6 * (float)i * std::sin(a), 0, z0 - 6 * (float)i * std::cos(a),
                     uniform(20, 50), 0};
      grow_array_push(&robot->robot_path, &p);
    }
    // Level where the front wheel looks, so that the path points' limits
    // are the ones that tell.
    for (int j = 0; j < t->samples; j++)
      for (int i = 0; i < t->samples; i++) {
        const float dx = (float)i * t->spacing - x0, dz = (float)j * t->spacing - z0;
        const size_t k = (size_t)j * (size_t)t->samples + (size_t)i;
        if (dx * dx + dz * dz < 64) t->heights[k] = flat[k];
      }
    const float v = uniform(15, 20);
    place(robot, x0, z0, v * std::sin(heading), -v * std::cos(heading),
          heading + uniform(-0.3f, 0.3f));
    robot->robot.progress_index = 1 + (int)(mt_next() % 20);
    robot->robot.progress_tick = g_tick;
    robot->robot.recovery_count = 0;
    RobotState before = robot->robot;
    const BikeControls controls = robot->controls;
    t->modified = 1;  // read afresh
    autopilot_drive(robot);
    const BikeControls afresh = robot->controls;
    const float lean = robot->robot.wanted_lean, target = robot->robot.target_speed;
    lean_limited += robot->robot.lean_limit_tick == g_tick;
    t->modified = 0;
    before.ground_memo_count = 0;
    for (int pass = 0; pass < 2; pass++) {  // the memo made, then used
      robot->robot = before;
      robot->controls = controls;
      autopilot_drive(robot);
      EXPECT_EQ(memcmp(&robot->controls, &afresh, sizeof afresh), 0) << round << " " << pass;
      EXPECT_EQ(robot->robot.wanted_lean, lean) << round << " " << pass;
      EXPECT_EQ(robot->robot.target_speed, target) << round << " " << pass;
      memcpy(before.ground_memo, robot->robot.ground_memo, sizeof before.ground_memo);
      before.ground_memo_count = robot->robot.ground_memo_count;
      before.ground_memo_next = robot->robot.ground_memo_next;
    }
    EXPECT_GT(robot->robot.ground_memo_count, 0);
  }
  t->modified = modified;
  std::copy(flat.begin(), flat.end(), t->heights);
  EXPECT_GT(lean_limited, 5);  // the ground limited the lean
}

}  // namespace
