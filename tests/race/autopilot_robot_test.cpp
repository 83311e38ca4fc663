// The robot's step in pieces, with a bike in a known state on the race
// field and the follow path and the line store set by the test: progress
// along the path, what a line pick weighs, the splice, the start sequence
// as a timeline, recovery, the drive standing, in the air and on ice, and
// the course point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "base/util/random.h"
#include "bike/bike.h"
#include "bike/body_vec.h"
#include "bike/rider.h"
#include "race/autopilot/autopilot.h"
#include "race/autopilot/lines.h"
#include "race/timing.h"
#include "race_fixture.h"
#include "world/terrain.h"

namespace {

constexpr int AFTER_START = 60 * TICK_RATE;  // ticks past the drop: no start sequence

class Robot : public RaceField {
 protected:
  void SetUp() override {
    RaceField::SetUp();
    start({SLOT_ROBOT, SLOT_ROBOT});
    bike = g_bikes[0];
    ASSERT_NE(bike, nullptr);
    bike->robot.personality = 1;
    mt_seed(5);
  }
  void TearDown() override {
    for (int s = 0; g_line_store && s < gate_segment_count(); s++)
      for (int i = 0; i < LINE_SLOTS; i++) line_slot_empty(&lines_segment(s)[i]);
    mt_reset_for_test();
    g_standings_count = 0;
    RaceField::TearDown();
  }
  // Every body at (x, z) facing -z, at rest, the frame 2 ft up.
  void place(float x, float z, float vz = 0) {
    for (dBodyID body : bike->bodies) {
      dBodySetPosition(body, x, 2, z);
      dMatrix3 r;
      dRSetIdentity(r);
      dBodySetRotation(body, r);
      dBodySetLinearVel(body, 0, 0, vz);
      dBodySetAngularVel(body, 0, 0, 0);
      dBodySetForce(body, 0, 0, 0);
      dBodySetTorque(body, 0, 0, 0);
    }
  }
  void set_path(const std::vector<LinePoint>& points, int progress) {
    bike->robot_path.count = 0;
    for (const LinePoint& p : points) grow_array_push(&bike->robot_path, &p);
    bike->robot.progress_index = progress;
  }
  // Points every 10 ft straight ahead (-z) from z0, at speed.
  static std::vector<LinePoint> straight(float x, float z0, int n, float speed = 30) {
    std::vector<LinePoint> p;
    for (int i = 0; i < n; i++) p.push_back({x, 2, z0 - 10.0f * (float)i, speed, 0});
    return p;
  }
  LinePoint* path() { return (LinePoint*)bike->robot_path.items; }
  // The bike at rest on the ground, its frame over (x, z), turned by turn
  // from facing -z.
  static void stand(Bike* b, float x, float z, float turn) {
    bike_reset_pose(b);
    bike_rotate(b, 0, 1, 0, turn);
    const dReal* f = dBodyGetPosition(b->bodies[BODY_FRAME]);
    bike_translate(b, x - (float)f[0], terrain_height(g_terrain, x, z), z - (float)f[2]);
  }
  Bike* bike = nullptr;
};

TEST_F(Robot, ProgressReachesSixtyFeetAndThirtyInRecovery) {
  struct Case {
    float ahead;  // ft to the point headed for
    int recovery;
    int advances;
  } cases[] = {{50, 0, 1}, {59, 0, 1}, {61, 0, 0}, {50, 3, 0}, {29, 3, 1}, {29, 2, 1}};
  for (const Case& c : cases) {
    g_tick = g_start_tick + AFTER_START;
    place(100, 200);
    // Point 1 lies c.ahead ahead of the bike; point 0 just behind it.
    set_path({{100, 2, 201, 30, 0}, {100, 2, 200 - c.ahead, 30, 0}, {100, 2, 100, 30, 0},
              {100, 2, 50, 30, 0}},
             1);
    bike->robot.recovery_count = c.recovery;
    bike->robot.progress_tick = g_tick;
    autopilot_step(bike);
    EXPECT_EQ(bike->robot.progress_index, 1 + c.advances) << c.ahead << " " << c.recovery;
    if (c.advances) {
      EXPECT_EQ(bike->robot.progress_tick, g_tick);
      EXPECT_EQ(bike->robot.recovery_count, c.recovery > 0 ? c.recovery - 1 : 0);
    }
  }
}

// The recovery's clock of real progress restarts only where the robot
// stands 20 ft beyond the furthest it got along its path, on it or close
// beside it; the point it heads for stepping on is not enough.
TEST_F(Robot, ProgressIsTwentyFeetAlongThePathBeyondTheBest) {
  struct Case {
    float best;  // ft along the path; the bike stands at 30
    float side;  // ft beside the path (circling 20 ft beside it is no gain)
    bool gain;
  } cases[] = {{5, 0, true}, {11, 0, false}, {5, 10, true}, {25, 10, false}, {5, 20, false}};
  for (const Case& c : cases) {
    g_tick = g_start_tick + AFTER_START;
    place(100 + c.side, 200);
    set_path(straight(100, 230, 30), 8);
    bike->robot.recovery_count = 0;
    bike->robot.best_along = c.best;
    bike->robot.gain_tick = g_tick - TICK_RATE;
    autopilot_step(bike);
    EXPECT_EQ(bike->robot.gain_tick, c.gain ? g_tick : g_tick - TICK_RATE)
        << c.best << " " << c.side;
    EXPECT_NEAR(bike->robot.best_along, c.gain ? 30 : c.best, 0.5f) << c.best << " " << c.side;
  }
}

TEST_F(Robot, ProgressHoldsWhereThePathTurnsBackAndEmptiesAtItsEnd) {
  g_tick = g_start_tick + AFTER_START;
  place(100, 200);
  // The step into point 1 runs back toward the bike (+z): held while the
  // point is more than 4 ft away, taken within 4 ft.
  for (float away : {10.0f, 3.0f}) {
    set_path({{100, 2, 200 - away - 8, 30, 0}, {100, 2, 200 - away, 30, 0}, {100, 2, 150, 30, 0}},
             1);
    bike->robot.recovery_count = 0;
    autopilot_step(bike);
    EXPECT_EQ(bike->robot.progress_index, away > 4 ? 1 : 2) << away;
  }
  // The last point reached: the path is emptied and the robot holds both
  // brakes.
  set_path({{100, 2, 210, 30, 0}, {100, 2, 190, 30, 0}}, 1);
  autopilot_step(bike);
  EXPECT_EQ(bike->robot_path.count, 0);
  EXPECT_EQ(bike->robot.progress_index, 0);
  EXPECT_EQ(bike->controls.front_brake, 1);
  EXPECT_EQ(bike->controls.rear_brake, 1);
  EXPECT_EQ(bike->controls.throttle, 0);
}

TEST_F(Robot, TheSpliceKeepsThirtyPointsBehindAndBlendsTheLineOn) {
  place(100, 200);
  // A long path with the robot at point 40: ten points go.
  set_path(straight(100, 600, 50), 40);
  LineSlot line = {};
  std::vector<LinePoint> points = straight(104, 100, 6, 20);
  line.points = points.data();
  line.count = (int)points.size();
  autopilot_splice(bike, &line);
  EXPECT_EQ(bike->robot.progress_index, 30);
  ASSERT_EQ(bike->robot_path.count, 40 + 6);
  EXPECT_FLOAT_EQ(path()[0].z, 600 - 100);  // point 10 of the old path
  // The blend replaces the old path's last points (from 35) up to the
  // line's first point, which stays where the line has it.
  const LinePoint& joined = path()[40];
  EXPECT_FLOAT_EQ(joined.x, 104);
  EXPECT_FLOAT_EQ(joined.z, 100);
  for (int j = 36; j < 40; j++) {
    EXPECT_GT(path()[j].x, 100) << j;  // drawn toward the line
    EXPECT_LT(path()[j].x, 104) << j;
    EXPECT_LE(path()[j].speed, 30) << j;
  }
  // An empty path gets the line's first point five times, blended from the
  // frame along its heading.
  set_path({}, 0);
  autopilot_splice(bike, &line);
  ASSERT_EQ(bike->robot_path.count, 5 + 6);
  for (int j = 1; j < 5; j++) {
    EXPECT_LT(path()[j].z, 200) << j;  // ahead of the bike
    EXPECT_GT(path()[j].z, 100) << j;
  }
  // Airborne ends are left as they are.
  set_path(straight(100, 300, 10), 0);
  std::vector<LinePoint> air = points;
  air[0].speed = -20;
  line.points = air.data();
  autopilot_splice(bike, &line);
  EXPECT_FLOAT_EQ(path()[7].x, 100);
  EXPECT_FLOAT_EQ(path()[7].z, 300 - 70);
  // A line of one point: no point after it to take a tangent from.
  set_path(straight(100, 300, 10), 0);
  line.points = points.data();
  line.count = 1;
  autopilot_splice(bike, &line);
  for (int j = 0; j < bike->robot_path.count; j++)
    EXPECT_TRUE(std::isfinite(path()[j].x) && std::isfinite(path()[j].z)) << j;
}

TEST_F(Robot, TheStartSequenceBlipsWaitsReactsAndLetsTheClutchOut) {
  place(100, 200);
  set_path(straight(100, 190, 30), 1);
  struct Timeline {
    int blips = 0;           // throttle openings before the prestart moment
    float launch = -1;       // seconds past the drop the clutch first bites
    float full_clutch = -1;  // and is fully out
    int gears_ok = 1;
    int throttle_while_crashed = 0;
    int edges = 0;  // throttle openings and closings before the prestart moment
  };
  auto run = [&](int personality, bool crashed) {
    Timeline t;
    mt_seed(5);
    bike->robot.start_timer = 0;
    bike->robot.personality = personality;
    float last_throttle = 0;
    for (g_tick = 0; g_tick < g_start_tick + 3 * TICK_RATE; g_tick++) {
      bike->crash_timer = crashed ? 300 : 0;
      place(100, 200);
      bike->robot.progress_index = 1;
      bike->robot.progress_tick = g_tick;
      autopilot_step(bike);
      float now = (float)(g_tick - g_start_tick) * TICK_SECONDS;
      const BikeControls& c = bike->controls;
      if (g_tick < g_prestart_ticks && c.throttle > 0 && last_throttle == 0) t.blips++;
      if (g_tick < g_prestart_ticks && (c.throttle > 0) != (last_throttle > 0)) t.edges++;
      last_throttle = c.throttle;
      if (crashed && c.throttle > 0) t.throttle_while_crashed++;
      if (c.clutch > 0 && t.launch < 0 && g_tick > g_start_tick) t.launch = now;
      if (c.clutch >= 1 && t.full_clutch < 0 && g_tick > g_start_tick) t.full_clutch = now;
      if (c.clutch < 0.75f && bike->gear != 1 && g_tick > 0) t.gears_ok = 0;
    }
    return t;
  };
  // The robot shares the generator with the race: it draws its first
  // timer, one number at each throttle edge before the prestart moment,
  // one at that moment and its reaction, and nothing more.
  auto drew = [](int draws) {
    const uint32_t next = mt_next();
    mt_seed(5);
    for (int i = 0; i < draws; i++) mt_next();
    return mt_next() == next;
  };
  for (int personality = 1; personality <= 4; personality++) {
    const Personality& who = g_personalities[personality];
    Timeline t = run(personality, false);
    EXPECT_TRUE(drew(1 + t.edges + 2)) << who.name << " " << t.edges;
    EXPECT_GE(t.blips, 2) << who.name;  // the 13 s and more before the drop
    EXPECT_GE(t.launch, who.reaction_min - 0.01f) << who.name;
    EXPECT_LE(t.launch, who.reaction_max + 0.01f) << who.name;
    EXPECT_NEAR(t.full_clutch - t.launch, 0.25f, 0.02f) << who.name;
    EXPECT_TRUE(t.gears_ok) << "the start is made in the second gear";
  }
  EXPECT_EQ(run(1, true).throttle_while_crashed, 0);
}

TEST_F(Robot, LeadAndModes) {
  Bike* second = g_bikes[1];
  // The robot leads the second rider at gate 2 by lead seconds.
  for (float lead : {0.5f, 2.0f, 11.0f}) {
    g_standings_count = 2;
    g_standings[0] = {0, 4, 1000};
    g_standings[1] = {1, 3, 1000};
    lap_truncate(bike, 0);
    lap_truncate(second, 0);
    lap_set_gate_tick(bike, 2, 1000);
    lap_set_gate_tick(second, 2, 1000 + (int)(lead * TICK_RATE));
    EXPECT_EQ(autopilot_pick_mode(bike, 1), 0) << lead;  // hawk: mode 0 either way
    EXPECT_EQ(autopilot_pick_mode(bike, 2), lead > 10 ? 1 : 2) << lead;  // lynx
    EXPECT_EQ(autopilot_pick_mode(bike, 3), lead > 10 ? 0 : 1) << lead;  // wolf
    EXPECT_EQ(autopilot_pick_mode(bike, 4), 3) << lead;  // tester
  }
  // Not leading: the near mode.
  g_standings[0].slot = 1;
  g_standings[1].slot = 0;
  EXPECT_EQ(autopilot_pick_mode(bike, 2), 2);
}

}  // namespace

// Every segment holds two lines on the same straight (so that each links
// to every line of the next): slot 0 of cost 600 ticks in plan mode 0,
// slot 1 of cost 900; the rest of the slots empty.
class RobotPick : public Robot {
 protected:
  void SetUp() override {
    Robot::SetUp();
    segments = gate_segment_count();
    ASSERT_GE(segments, 2);
    for (int s = 0; s < segments; s++)
      for (int k = 0; k < 2; k++) {
        LineSlot& slot = lines_segment(s)[k];
        slot.points = (LinePoint*)malloc(4 * sizeof(LinePoint));
        for (int i = 0; i < 4; i++) slot.points[i] = {100, 2, 500 - 10.0f * (float)i, 30, 0};
        slot.count = 4;
        slot.tested = 5;
        slot.sum_first = 5 * (k == 0 ? 600 : 900);
        slot.id = 1 + 2 * s + k;
        slot.tick_last_picked = -1000000;
      }
    place(100, 800);  // far from the lines: no match
    set_path({}, 0);
    bike->robot.next_segment = 1;
    g_tick = 30 * TICK_RATE;
  }
  float value(int slot, int mode = 0) {
    LinePickValues v;
    autopilot_pick_slot(bike, mode, &v);
    return v.value[slot];
  }
  int segments = 0;
};

TEST_F(RobotPick, ScoresRecencyPlansAndTheFirstSegment) {
  const float ratio = (600.0f * 8) / (900.0f + 600 * 7);
  EXPECT_FLOAT_EQ(value(0), 1);
  EXPECT_NEAR(value(1), ratio, 1e-5);
  EXPECT_LT(value(2), 1e-3);  // an empty slot: its chains are missing links
  // Picked 1 s ago: a third of its score; from 3 s on all of it.
  LineSlot* slots = lines_segment(1);
  slots[0].tick_last_picked = g_tick - TICK_RATE;
  EXPECT_NEAR(value(0), 1.0f / 3, 1e-5);
  slots[0].tick_last_picked = g_tick - 3 * TICK_RATE;
  EXPECT_FLOAT_EQ(value(0), 1);
  // Slot 1 in the plan of mode 0: no bonus before 40 s, half at 50 s,
  // all of it from 60 s; not in the testing mode.
  g_line_plan[1] = slots[1].id;
  for (float t : {30.0f, 40.0f, 50.0f, 60.0f, 90.0f}) {
    g_tick = (int)(t * TICK_RATE);
    float r = std::fmin(std::fmax((t - 40) * 0.05f, 0.0f), 1.0f);
    EXPECT_NEAR(value(1), ratio + r * (1 - ratio), 1e-5) << t;
  }
  EXPECT_FLOAT_EQ(value(1, 3), 1);  // untried lines cost nothing in mode 3
  // The first segment: 0.2 s + 0.8.
  bike->robot.next_segment = 0;
  g_tick = 30 * TICK_RATE;
  EXPECT_NEAR(value(1), 0.2f * ratio + 0.8f, 1e-5);
}

TEST_F(RobotPick, TheFirstSpliceHeadsClearOfTheGridAndCountsFromTheDrop) {
  // On the grid 5 ft behind the first lines' start, facing along them: the
  // blend from the frame stays within 10 ft of the path's first point, and
  // so does the line's second point; its third is the first clear of it.
  bike->robot.next_segment = 0;
  g_tick = 0;
  place(100, 505);
  autopilot_step(bike);
  ASSERT_EQ(bike->robot_path.count, 5 + 4);
  for (int j = 1; j < 5; j++) EXPECT_NEAR(path()[j].z, 503, 3) << j;
  EXPECT_EQ(bike->robot.progress_index, 5 + 2);
  ASSERT_GT(g_start_tick, 0);
  EXPECT_EQ(bike->robot.progress_tick, g_start_tick);
  EXPECT_EQ(bike->robot.gain_tick, g_start_tick);
  EXPECT_EQ(bike->robot.next_segment, 1);
}

TEST_F(RobotPick, TheMatchOfAShortPathFallsWithDistance) {
  for (float d : {4.0f, 52.0f, 100.0f}) {
    place(100, 500 + d);
    float w = std::fmin(std::fmax((100 - d) / 96, 0.0f), 1.0f);
    LinePickValues v;
    autopilot_pick_slot(bike, 0, &v);
    EXPECT_NEAR(v.match[0], 10 * w * w * w, 1e-3) << d;
  }
  // A straight path running on into a line: the match falls off with the
  // line's offset from the path beyond 1.5 ft, reckoned about a circle
  // centre that lies a million point steps out to the side.
  set_path({{100, 2, 540, 30, 0}, {100, 2, 530, 30, 0}, {100, 2, 520, 30, 0}}, 1);
  LineSlot* slots = lines_segment(1);
  const struct {
    float offset, match;
  } cases[] = {{0, 1}, {1.5f, 1}, {2.5f, 0.3644f}, {5, 0}};
  for (const auto& c : cases) {
    for (int i = 0; i < 4; i++) slots[1].points[i].x = 100 + c.offset;
    LinePickValues v;
    autopilot_pick_slot(bike, 0, &v);
    EXPECT_NEAR(v.match[0], 1, 1e-4);
    EXPECT_NEAR(v.match[1], c.match, 1e-3) << c.offset;
  }
}

TEST_F(RobotPick, ALaterSlotNeedsAStrictlyHigherValueAndThePickIsRemembered) {
  LineSlot* slots = lines_segment(1);
  slots[1].sum_first = slots[0].sum_first;  // equal scores
  EXPECT_EQ(autopilot_pick_slot(bike, 0, nullptr), 0);
  slots[0].tick_last_picked = g_tick - 1;
  EXPECT_EQ(autopilot_pick_slot(bike, 0, nullptr), 1);
  // Both lines picked this very tick: neither is worth anything, and no
  // line with points wins (the pick comes again next step).
  for (int k = 0; k < 2; k++) slots[k].tick_last_picked = g_tick;
  EXPECT_EQ(slots[autopilot_pick_slot(bike, 0, nullptr)].count, 0);
  // A pick through the step: the winner and the lines ending within 3 ft
  // of it are marked, its id remembered, the segment counted and the line
  // spliced on.
  for (int k = 0; k < 2; k++) slots[k].tick_last_picked = -1000000;
  slots[1].points[3].x = 102.9f;
  LineSlot& far = lines_segment(1)[2];
  far.points = (LinePoint*)malloc(4 * sizeof(LinePoint));
  for (int i = 0; i < 4; i++) far.points[i] = {110, 2, 500 - 10.0f * (float)i, 30, 0};
  far.count = 4;
  far.id = 999;
  far.tick_last_picked = -1000000;
  g_tick = g_start_tick + AFTER_START;
  place(100, 520, -30);
  autopilot_step(bike);
  EXPECT_EQ(slots[0].tick_last_picked, g_tick);
  EXPECT_EQ(slots[1].tick_last_picked, g_tick);
  EXPECT_EQ(far.tick_last_picked, -1000000);
  EXPECT_EQ(bike->robot.line_ids[1], slots[0].id);
  EXPECT_EQ(bike->robot.next_segment, 2);
  EXPECT_EQ(bike->robot_path.count, 5 + 4);
}

TEST_F(Robot, RecoveryPullsAfterNineteenSecondsAndStartsAgainAfterForty) {
  g_tick = g_start_tick + AFTER_START;
  place(100, 200);
  set_path(straight(100, 190, 30), 3);
  bike->robot.recovery_count = 3;
  struct Case {
    float stuck;  // seconds without progress
    bool pulled, resynced;
  } cases[] = {
      {3.5f, false, false}, {18.5f, false, false}, {19.5f, true, false}, {40.5f, false, true}};
  for (const Case& c : cases) {
    place(100, 200);
    bike->robot.progress_index = 3;
    bike->robot.tow = 0;
    bike->robot.progress_tick = bike->robot.gain_tick = g_tick - (int)(c.stuck * TICK_RATE);
    autopilot_recover(bike);
    const dReal* lift = dBodyGetForce(bike->bodies[BODY_FRAME]);
    const dReal* pull = dBodyGetForce(bike->bodies[BODY_FRONT_WHEEL]);
    if (c.pulled) {
      EXPECT_NEAR(lift[1], 16 * bike->total_mass, 1e-3) << c.stuck;
      // At rest, 5 ft/s short of the way to the path point ahead (-z): the
      // whole 2000 pushes toward it.
      EXPECT_NEAR(pull[2], -2000, 1) << c.stuck;
      EXPECT_EQ(bike->controls.throttle, 0);
    } else {
      EXPECT_EQ(lift[1], 0) << c.stuck;
      EXPECT_EQ(pull[2], 0) << c.stuck;
    }
    if (c.resynced) {
      EXPECT_EQ(bike->robot.progress_index, 3);  // the nearest point ahead
      EXPECT_EQ(bike->robot.progress_tick, g_tick);
      EXPECT_EQ(bike->robot.recovery_count, 3);
    } else {
      EXPECT_EQ(bike->robot.progress_index, 3) << c.stuck;
    }
  }
  // Rolling on along its path at 10 ft/s it is riding on: not taken in
  // tow. Rolling back down it at 10 ft/s, the whole 2000 pulls it on.
  for (float vz : {-10.0f, 10.0f}) {
    place(100, 160, vz);
    bike->robot.progress_index = 3;
    bike->robot.tow = 0;
    bike->robot.progress_tick = bike->robot.gain_tick = g_tick - 20 * TICK_RATE;
    autopilot_recover(bike);
    const dReal* pull = dBodyGetForce(bike->bodies[BODY_FRONT_WHEEL]);
    EXPECT_NEAR(pull[0], 0, 1e-3) << vz;
    EXPECT_NEAR(pull[2], vz < 0 ? 0 : -2000, 1) << vz;
    EXPECT_EQ(bike->robot.tow, vz < 0 ? 0 : 1) << vz;
  }
}

// A stuck robot starts again, and is towed, at the nearest point ahead on
// its path that it can get to: never one behind the point it heads for,
// one in the air, or one high above it; wherever the race clock is.
TEST_F(Robot, RecoveryTakesUpAndTowsTowardTheNearestReachablePointAhead) {
  g_tick = g_start_tick + AFTER_START + 7;
  struct Case {
    const char* what;
    int airborne_to;  // points 3 up to this one in the air
    int raised;       // this point 60 ft up (-1 none)
    int beside;       // this point moved 20 ft to the bike's right (-1 none)
    int expected;
  } cases[] = {
      {"heading for", 2, -1, -1, 3},    {"past the air", 5, -1, -1, 6},
      {"past a cliff", 5, 6, -1, 7},    {"beside it", 2, -1, 20, 20},
      {"beside, in the air", 20, -1, 20, 21},
  };
  for (const Case& c : cases) {
    std::vector<LinePoint> points = straight(100, 190, 30);
    for (int i = 3; i <= c.airborne_to; i++) points[i].speed = -30;
    if (c.raised >= 0) points[c.raised].y = 62;
    if (c.beside >= 0) points[c.beside].x = 120, points[c.beside].z = 200;
    bike->robot.recovery_count = 3;
    set_path(points, 3);
    place(100, 200);
    EXPECT_EQ(autopilot_nearest_reachable(bike), c.expected) << c.what;
    bike->robot.progress_tick = bike->robot.gain_tick = g_tick - (int)(20.0f * TICK_RATE);
    autopilot_recover(bike);
    const dReal* pull = dBodyGetForce(bike->bodies[BODY_FRONT_WHEEL]);
    // The tow's 2000 all toward the point: to the right (+x) or ahead (-z).
    if (c.beside == c.expected)
      EXPECT_NEAR(pull[0], 2000, 300) << c.what;
    else
      EXPECT_NEAR(pull[2], -2000, 300) << c.what;
    place(100, 200);
    bike->robot.progress_tick = bike->robot.gain_tick = g_tick - (int)(40.5f * TICK_RATE);
    autopilot_recover(bike);
    EXPECT_EQ(bike->robot.progress_index, c.expected) << c.what;
    EXPECT_EQ(bike->robot.progress_tick, g_tick) << c.what;
  }
}

TEST_F(Robot, RecoveryAimsItsLeanAtThePoint) {
  g_tick = g_start_tick + AFTER_START;
  struct Case {
    float x, z;   // the path point, the bike at (100, 200) facing -z
    float steer;  // its sign: toward a lean to the right is positive
  } cases[] = {{130, 195, 1}, {70, 195, -1}, {100, 150, 0}, {100, 200, 0}};
  for (const Case& c : cases) {
    place(100, 200);
    set_path({{c.x, 2, c.z, 20, 0}, {c.x, 2, c.z - 10, 20, 0}}, 0);
    bike->robot.progress_tick = g_tick;
    bike->robot.recovery_count = 1;
    autopilot_recover(bike);
    float s = bike->controls.steer;
    EXPECT_TRUE(std::isfinite(s)) << c.x << " " << c.z;
    if (c.steer > 0) {
      EXPECT_GT(s, 0) << c.x;
    } else if (c.steer < 0) {
      EXPECT_LT(s, 0) << c.x;
    } else {
      EXPECT_EQ(s, 0) << c.x << " " << c.z;
    }
    // Off to the side: back to the start of recovery; straight ahead not.
    EXPECT_EQ(bike->robot.recovery_count, c.x != 100 ? 3 : 1) << c.x;
  }
}

// Which of two stopped robots touching walks back off the other: the one
// whose front wheel is caught in any wheel of the other's (a front wheel
// hooked into the rear wheel ahead backs out, whichever slot it is), and
// where both fronts or neither are, the later slot.
TEST_F(Robot, TheBikeWhoseFrontWheelIsCaughtGivesWay) {
  Bike* other = g_bikes[1];
  struct Case {
    const char* what;
    int mine, theirs;                // slot 0's body and slot 1's brought together
    float turn;                      // slot 1's heading from slot 0's
    float up;                        // ft slot 1's body is lifted over slot 0's
    bool first_gives, second_gives;  // slot 0 backs off; slot 1 does
  } cases[] = {
      {"0 front into 1 rear", BODY_FRONT_WHEEL, BODY_REAR_WHEEL, 0, 0, true, false},
      {"1 front into 0 rear", BODY_REAR_WHEEL, BODY_FRONT_WHEEL, 0, 0, false, true},
      {"nose to nose", BODY_FRONT_WHEEL, BODY_FRONT_WHEEL, (float)M_PI, 0, false, true},
      {"rear to rear", BODY_REAR_WHEEL, BODY_REAR_WHEEL, (float)M_PI, 0, false, true},
      // Slot 1's rear wheel wedged into slot 0's frame from across, no
      // wheel of either at the other's: the later slot gives way.
      {"1 rear wedged in 0 frame", BODY_FRAME, BODY_REAR_WHEEL, (float)M_PI / 2, 0.5f, false,
       true},
      // Slot 0's rider caught in slot 1's fork from across, no wheel or
      // frame of either at the other's: the later slot gives way.
      {"0 rider in 1 fork", BODY_RIDER, BODY_FORK_LOWER, (float)M_PI / 2, 0, false, true},
  };
  for (const Case& c : cases) {
    for (int giver = 0; giver < 2; giver++) {
      g_tick = g_start_tick + AFTER_START;
      stand(bike, 100, 200, 0);
      // The other bike beside, then its body moved 0.3 ft into ours.
      stand(other, 120, 200, c.turn);
      const Vec3 d = body_position(bike->bodies[c.mine]) - body_position(other->bodies[c.theirs]);
      bike_translate(other, d.x + 0.3f, d.y + c.up, d.z);
      Bike* me = giver == 0 ? bike : other;
      set_path(straight(100, 150, 10), 1);
      for (Bike* b : {bike, other}) {
        b->robot.personality = 1;
        b->last_bike_contact_tick = g_tick;
        b->robot.back_off_tick = b->robot.back_off_start = 0;
        b->robot.back_off_from = nullptr;
      }
      if (me == other) {
        other->robot_path.count = 0;
        for (const LinePoint& p : straight(100, 150, 10)) grow_array_push(&other->robot_path, &p);
        other->robot.progress_index = 1;
      }
      me->robot.recovery_count = 3;
      me->robot.progress_tick = me->robot.gain_tick = g_tick - 9 * TICK_RATE;
      autopilot_recover(me);
      const bool gives = giver == 0 ? c.first_gives : c.second_gives;
      EXPECT_EQ(me->robot.back_off_tick > g_tick, gives) << c.what << ", slot " << giver;
      if (gives) {
        EXPECT_EQ(me->robot.back_off_from, giver == 0 ? other : bike) << c.what;
      }
    }
  }
}

// Two bikes caught on each other creep on as one, in recovery or in tow,
// and make gains together: the one to give way walks back once caught for
// 8 s, gain or no gain.
TEST_F(Robot, ARobotCaughtOnAnotherForEightSecondsWalksBackThoughItGains) {
  Bike* other = g_bikes[1];
  struct Case {
    float caught_for;  // s, -1 not found caught before
    float apart;       // ft the other stands off the catch
    bool gives;
  } cases[] = {{8.5f, 0, true}, {7, 0, false}, {-1, 0, false}, {8.5f, 10, false}};
  for (const Case& c : cases) {
    g_tick = g_start_tick + AFTER_START;
    stand(bike, 100, 200, 0);
    stand(other, 120, 200, 0);
    // Our front wheel 0.3 ft into the other's rear wheel.
    const Vec3 d = body_position(bike->bodies[BODY_FRONT_WHEEL]) -
                   body_position(other->bodies[BODY_REAR_WHEEL]);
    bike_translate(other, d.x + 0.3f + c.apart, d.y, d.z);
    set_path(straight(100, 150, 10), 1);
    bike->last_bike_contact_tick = g_tick;
    bike->robot.back_off_tick = bike->robot.back_off_start = 0;
    bike->robot.back_off_from = nullptr;
    bike->robot.recovery_count = 3;
    bike->robot.progress_tick = bike->robot.gain_tick = g_tick;
    bike->robot.caught_tick = c.caught_for < 0 ? 0 : g_tick - (int)(c.caught_for * TICK_RATE);
    autopilot_recover(bike);
    EXPECT_EQ(bike->robot.back_off_tick > g_tick, c.gives) << c.caught_for << " " << c.apart;
    if (c.gives) {
      EXPECT_EQ(bike->robot.back_off_from, other);
      EXPECT_EQ(bike->robot.caught_tick, 0);
    } else {
      // The catch is timed from when it was first found, while it holds.
      int since = c.caught_for < 0 ? g_tick : g_tick - (int)(c.caught_for * TICK_RATE);
      if (c.apart > 0) since = 0;
      EXPECT_EQ(bike->robot.caught_tick, since) << c.caught_for << " " << c.apart;
    }
  }
}

// A robot walking back off a bike that stays on its front wheel (here
// held there) gives up after 4 s and rides again a while before the next:
// it never stands walking back, its collisions with the other off, for as
// long as the other is there.
TEST_F(Robot, BackingOffEndsAfterFourSecondsThoughTheOtherStaysOnIt) {
  Bike* other = g_bikes[1];
  g_tick = g_start_tick + AFTER_START;
  stand(bike, 100, 200, 0);
  stand(other, 100, 190, 0);
  set_path(straight(100, 150, 30), 1);
  bike->robot.personality = 1;
  bike->robot.recovery_count = 3;
  bike->robot.progress_tick = bike->robot.gain_tick = g_tick - 9 * TICK_RATE;
  other->robot.personality = 0;
  ride_trace_begin();
  int began = -1, ended = -1, again = -1;
  const int from = g_tick;
  while (g_tick < from + 12 * TICK_RATE) {
    // The other's rear wheel kept on our front wheel, touching.
    const Vec3 d = body_position(bike->bodies[BODY_FRONT_WHEEL]) -
                   body_position(other->bodies[BODY_REAR_WHEEL]) + Vec3{0, 0, -0.3f};
    bike_translate(other, d.x, d.y, d.z);
    for (dBodyID body : other->bodies) dBodySetLinearVel(body, 0, 0, 0);
    bike->last_bike_contact_tick = other->last_bike_contact_tick = g_tick;
    ASSERT_TRUE(ride_tick());
    const bool backing = bike->robot.back_off_tick > g_tick;
    if (backing && began < 0) began = g_tick;
    if (!backing && began >= 0 && ended < 0) ended = g_tick;
    if (backing && ended >= 0 && again < 0) again = g_tick;
  }
  ASSERT_GE(began, 0);
  EXPECT_LE(began - from, 2);
  ASSERT_GE(ended, 0) << "still backing off after 12 s";
  EXPECT_NEAR((ended - began) * TICK_SECONDS, 4, 0.1f);
  if (again >= 0) {
    EXPECT_GE((again - ended) * TICK_SECONDS, 3.0f);
  }
}

// A recovering robot stopped against a fallen rider walks back off him,
// not only one whose front wheel is caught in a wheel: pushed, his crash
// never runs out, and a bike toppled over without a crash cannot get up.
// It waits 2 s without a gain for a fallen one and 8 s for one that
// stands, however its point steps on while the two creep along.
TEST_F(Robot, AStoppedRobotBacksOffAFallenRider) {
  Bike* other = g_bikes[1];
  struct Case {
    const char* what;
    bool hooked;  // the other's rear wheel on our front wheel; else 3.3 ft beside
    bool fallen;  // his crash running
    float toppled, lean;  // rad his bike and ours lie over
    bool touched;
    float stopped;  // seconds without a gain
    float moved;    // seconds since its point last stepped on
    bool backs_off;
  } cases[] = {
      {"fallen beside", false, true, 0, 0, true, 9, 9, true},
      {"seated beside", false, false, 0, 0, true, 9, 9, false},
      {"fallen beside, not touched", false, true, 0, 0, false, 9, 9, false},
      {"fallen beside, just moved on", false, true, 0, 0, true, 1, 1, false},
      {"fallen beside, 3 s", false, true, 0, 0, true, 3, 0, true},
      {"toppled beside without a crash", false, false, 1.5f, 0, true, 3, 0, true},
      {"fallen beside, lying itself", false, true, 0, 1.5f, true, 9, 9, false},
      {"hooked", true, false, 0, 0, true, 9, 9, true},
      {"hooked, its point stepping on", true, false, 0, 0, true, 9, 0, true},
      {"hooked, 3 s", true, false, 0, 0, true, 3, 3, false},
  };
  for (const Case& c : cases) {
    g_tick = g_start_tick + AFTER_START;
    stand(bike, 100, 200, 0);
    stand(other, 103.3f, 200, 0);
    if (c.hooked) {
      const Vec3 d = body_position(bike->bodies[BODY_FRONT_WHEEL]) -
                     body_position(other->bodies[BODY_REAR_WHEEL]);
      bike_translate(other, d.x + 0.3f, d.y, d.z);
    }
    for (auto [b, angle] : {std::pair{other, c.toppled}, std::pair{bike, c.lean}})
      if (angle != 0) {
        // Over onto its side about its own frame, heading kept.
        const Vec3 at = body_position(b->bodies[BODY_FRAME]);
        bike_translate(b, -at.x, -at.y, -at.z);
        bike_rotate(b, 0, 0, 1, angle);
        bike_translate(b, at.x, at.y, at.z);
      }
    set_path(straight(100, 150, 10), 1);
    other->robot.personality = 0;
    other->crash_timer = c.fallen ? 300 : 0;
    bike->last_bike_contact_tick = c.touched ? g_tick : g_tick - 2 * TICK_RATE;
    bike->robot.back_off_tick = bike->robot.back_off_start = 0;
    bike->robot.back_off_from = nullptr;
    bike->robot.recovery_count = 3;
    bike->robot.tow = 0;
    bike->robot.gain_tick = g_tick - (int)(c.stopped * TICK_RATE);
    bike->robot.progress_tick = g_tick - (int)(c.moved * TICK_RATE);
    autopilot_recover(bike);
    EXPECT_EQ(bike->robot.back_off_tick > g_tick, c.backs_off) << c.what;
    if (c.backs_off) {
      EXPECT_EQ(bike->robot.back_off_from, other) << c.what;
      EXPECT_EQ(bike->controls.back_up, 1) << c.what;
    }
  }
  other->crash_timer = 0;
}

// The tow lets a robot go on its path only facing along it: let go across
// or against it, it would ride off it again.
TEST_F(Robot, TheTowLetsGoOnlyFacingAlongThePath) {
  g_tick = g_start_tick + AFTER_START;
  struct Case {
    float turn;       // rad from facing along the path (-z)
    float z;          // where it stands on the path
    float tow_until;  // ft along the path
    bool let_go;
  } cases[] = {{0, 150, 30, true},
               {0.3f, 150, 30, true},
               {(float)M_PI / 2, 150, 30, false},
               {(float)M_PI, 150, 30, false},
               // 190 ft past its point: it rode on past without reaching it.
               {0, -10, 180, true}};
  for (const Case& c : cases) {
    place(100, c.z);
    dMatrix3 r;
    dRFromAxisAndAngle(r, 0, 1, 0, c.turn);
    for (dBodyID body : bike->bodies) dBodySetRotation(body, r);
    // Its point left behind where the tow took it up.
    set_path(straight(100, 190, 30), 1);
    bike->robot.recovery_count = 3;
    bike->robot.progress_tick = bike->robot.gain_tick = g_tick;
    // In tow, on its path and past where the tow was to take it.
    bike->robot.tow = 1;
    bike->robot.tow_tick = g_tick - 5 * TICK_RATE;
    bike->robot.tow_until = c.tow_until;
    autopilot_recover(bike);
    EXPECT_EQ(bike->robot.tow, c.let_go ? 2 : 1) << c.turn << " " << c.z;
    const dReal* lift = dBodyGetForce(bike->bodies[BODY_FRAME]);
    EXPECT_EQ(lift[1] > 0, !c.let_go) << c.turn << " " << c.z;
    // In tow it heads for the point it stands at, not the one behind.
    EXPECT_EQ(bike->robot.progress_index, (int)((190 - c.z) / 10)) << c.turn << " " << c.z;
  }
}

// Towed to the take-off of a jump, a robot is pulled on over it toward the
// ground where its line lands, not held at the lip; and pulled on past the
// lip onto the table, still toward the landing, not back to the take-off,
// though that is still the nearest point it can reach.
TEST_F(Robot, TheTowPullsOverAJumpToWhereTheLineLands) {
  g_tick = g_start_tick + AFTER_START;
  std::vector<LinePoint> points = straight(100, 190, 30);
  for (int i = 5; i <= 9; i++) points[i].speed = -30;
  points[10].x = 130;  // the landing off to the right (+x)
  struct Case {
    const char* what;
    float z;  // where the bike stands, facing along the line (-z)
  } cases[] = {{"at the take-off", 150}, {"12 ft past it", 138}};
  for (const Case& c : cases) {
    set_path(points, 3);
    place(100, c.z);  // point 4 at z 150 the last on the ground
    bike->robot.recovery_count = 3;
    bike->robot.tow = 0;
    bike->robot.progress_tick = bike->robot.gain_tick = g_tick - 20 * TICK_RATE;
    autopilot_recover(bike);
    ASSERT_EQ(bike->robot.tow, 1) << c.what;
    const dReal* pull = dBodyGetForce(bike->bodies[BODY_FRONT_WHEEL]);
    const Vec3 to = Vec3{130, 2, 90} - body_position(bike->bodies[BODY_FRONT_WHEEL]);
    const Vec3 along = to * (1 / length(to));
    EXPECT_GT(pull[0] * along.x + pull[2] * along.z, 1500)
        << c.what << ": " << pull[0] << ", " << pull[2];
  }
}

// A towed bike held still (its front wheel against a hay bale or under
// one) walks back after 2 s and is pulled on again; one the tow moves,
// however slowly up a slope, is not.
TEST_F(Robot, TheTowWalksABikeHeldStillBackAndPullsItAgain) {
  struct Case {
    const char* what;
    float speed;  // ft/s the bike keeps, across toward its path
    bool walks_back;
  } cases[] = {{"held still", 0, true}, {"moved slowly", 3, false}};
  for (const Case& c : cases) {
    g_tick = g_start_tick + AFTER_START;
    place(130, 150);
    set_path(straight(100, 190, 30), 1);
    bike->robot.recovery_count = 3;
    bike->robot.tow = 1;
    bike->robot.tow_tick = g_tick;
    bike->robot.tow_until = 1000;
    bike->robot.tow_still_tick = 0;
    bike->robot.back_off_tick = bike->robot.back_off_start = 0;
    bike->last_bike_contact_tick = -1;
    int walked_at = -1, pulled_after = 0;
    for (int i = 0; i < 5 * TICK_RATE; i++, g_tick++) {
      for (dBodyID body : bike->bodies) {
        dBodySetLinearVel(body, -c.speed, 0, 0);
        dBodySetForce(body, 0, 0, 0);
      }
      bike->robot.progress_tick = bike->robot.gain_tick = g_tick;
      autopilot_recover(bike);
      const bool walking = bike->robot.back_off_tick > g_tick;
      if (walking && walked_at < 0) walked_at = i;
      if (walked_at >= 0 && !walking && bike->robot.tow == 1 &&
          dBodyGetForce(bike->bodies[BODY_FRAME])[1] > 0)
        pulled_after++;
    }
    if (!c.walks_back) {
      EXPECT_EQ(walked_at, -1) << c.what;
      continue;
    }
    EXPECT_GT(walked_at, 2 * TICK_RATE) << c.what;
    EXPECT_LT(walked_at, 2 * TICK_RATE + 8) << c.what;
    EXPECT_EQ(bike->robot.back_off_from, nullptr) << c.what;
    EXPECT_GT(pulled_after, 0) << c.what;
  }
}

// A robot stalled at full throttle nose up against a slope walks back down
// it after 2 s; one nose down the slope does not; one so stalled further
// from its path than a gain counts is in a hollow beside the course, and
// one stalled again after walking back without a gain since cannot climb
// it: either is taken in tow at once.
TEST_F(Robot, TheSlopeWatchWalksBackNoseUpOnly) {
  struct Case {
    const char* what;
    float pitch;         // rad, nose up positive
    float x;             // the bike's; its path runs along x = 100
    bool walked_before;  // down this slope, with no gain since
    bool walks_back, towed;
  } cases[] = {
      {"nose up", 0.3f, 100, false, true, false},
      {"nose down", -0.3f, 100, false, false, false},
      {"level", 0, 100, false, false, false},
      {"nose up off its path", 0.3f, 130, false, false, true},
      {"nose up again", 0.3f, 100, true, false, true},
  };
  for (const Case& c : cases) {
    g_tick = g_start_tick + AFTER_START;
    const int from = g_tick;
    place(c.x, 200);
    dMatrix3 r;
    dRFromAxisAndAngle(r, 1, 0, 0, c.pitch);
    for (dBodyID body : bike->bodies) dBodySetRotation(body, r);
    set_path(straight(100, 190, 30), 1);
    bike->robot.recovery_count = 3;
    bike->robot.tow = 0;
    bike->robot.climb_tick = 0;
    bike->robot.climb_back_tick = c.walked_before ? from : 0;
    bike->robot.back_off_tick = bike->robot.back_off_start = 0;
    bike->last_bike_contact_tick = -1;
    bool walked = false;
    for (int i = 0; i < 3 * TICK_RATE && !walked && bike->robot.tow == 0; i++, g_tick++) {
      bike->robot.progress_tick = g_tick;
      bike->robot.gain_tick = c.walked_before ? from - 1 : g_tick;
      autopilot_recover(bike);
      walked = bike->robot.back_off_tick > g_tick;
    }
    EXPECT_EQ(walked, c.walks_back) << c.what;
    EXPECT_EQ(bike->robot.tow == 1, c.towed) << c.what;
    if (walked) {
      EXPECT_EQ(bike->robot.back_off_from, nullptr) << c.what;
    }
  }
}

TEST_F(Robot, DrivingAtRestWantsNoLeanAndInTheAirNoThrottle) {
  g_tick = g_start_tick + AFTER_START;
  place(100, 200);
  set_path(straight(100, 195, 30), 1);
  bike->robot.progress_tick = g_tick;
  bike->robot.recovery_count = 0;
  autopilot_drive(bike);
  EXPECT_EQ(bike->robot.wanted_lean, 0);
  EXPECT_TRUE(std::isfinite(bike->controls.steer));
  // Lifted 10 ft into the air, level: the throttle stays shut.
  for (dBodyID body : bike->bodies) {
    const dReal* p = dBodyGetPosition(body);
    dBodySetPosition(body, p[0], p[1] + 10, p[2]);
  }
  bike->front_wheel.contact.depth = bike->rear_wheel.contact.depth = 0;
  const dReal* front = dBodyGetPosition(bike->bodies[BODY_FRONT_WHEEL]);
  const dReal* rear = dBodyGetPosition(bike->bodies[BODY_REAR_WHEEL]);
  const float level = (float)front[1];
  // Open only when the nose drops faster than pi/4 per second or while the
  // rear is up and the nose going down; with the front more than a foot up
  // the rear brake brings it down.
  struct Case {
    float front_up, rear_up;  // ft above level
    float pitch_rate;         // rad/s about the frame's x axis, nose up positive
    float throttle, clutch, rear_brake;
  } cases[] = {
      {0, 0, 0, 0, 0.125f, 0},        {0, 0, -0.5f, 0, 0.125f, 0},
      {0, 0, -1.0f, 1, 0.125f, 0},    {0, 0.5f, -0.1f, 1, 0.125f, 0},
      {0, 0.5f, 0.1f, 0, 0.125f, 0},  {1.5f, 0, 0, 0, 0, 1},
      {1.5f, 0, -0.5f, 0, 0.125f, 0}, {0.5f, 0, 0, 0, 0.125f, 0},
  };
  for (const Case& c : cases) {
    dBodySetPosition(bike->bodies[BODY_FRONT_WHEEL], front[0], level + c.front_up, front[2]);
    dBodySetPosition(bike->bodies[BODY_REAR_WHEEL], rear[0], level + c.rear_up, rear[2]);
    for (dBodyID body : bike->bodies) dBodySetAngularVel(body, c.pitch_rate, 0, 0);
    bike_set_rear_brake(bike, 0.5f);
    autopilot_throttle(bike, 40, 40);
    const BikeControls& got = bike->controls;
    EXPECT_EQ(got.throttle, c.throttle) << c.front_up << " " << c.rear_up << " " << c.pitch_rate;
    EXPECT_EQ(got.clutch, c.clutch) << c.front_up << " " << c.rear_up << " " << c.pitch_rate;
    EXPECT_EQ(got.rear_brake, c.rear_brake) << c.front_up << " " << c.rear_up << " " << c.pitch_rate;
    EXPECT_EQ(got.front_brake, 0);
  }
  // At rest with the rear wheel off the ground it is perched on a lip, not
  // flying: the throttle opens toward the target as on the ground.
  bike->gear = 1;
  for (const Case& c : cases) {
    dBodySetPosition(bike->bodies[BODY_FRONT_WHEEL], front[0], level + c.front_up, front[2]);
    dBodySetPosition(bike->bodies[BODY_REAR_WHEEL], rear[0], level + c.rear_up, rear[2]);
    for (dBodyID body : bike->bodies) dBodySetAngularVel(body, c.pitch_rate, 0, 0);
    autopilot_throttle(bike, 0, 15);
    EXPECT_EQ(bike->controls.throttle, 1) << c.front_up << " " << c.rear_up;
    EXPECT_EQ(bike->controls.rear_brake, 0) << c.front_up << " " << c.rear_up;
  }
}

TEST_F(Robot, TheThrottleOnTheGround) {
  place(100, 200);
  bike->rear_wheel.contact.depth = 0.1f;
  const float m = bike->model.shift_down_rpm;
  // Full throttle up to a foot short of the target, then less, then both
  // brakes from a foot over it; the clutch slips in first gear around the
  // shift-down speed.
  struct Case {
    float v, target;
    int gear;
    float rpm;
    bool crashed;
    float throttle, brakes, clutch;
  } cases[] = {
      {20, 30, 1, 0, false, 1, 0, 1},          {29.5f, 30, 1, 0, false, 0.5f, 0, 1},
      {30, 30, 1, 0, false, 0, 0, 1},          {30.5f, 30, 1, 0, false, 0, 0.5f, 1},
      {40, 30, 1, 0, false, 0, 1, 1},          {20, 30, 1, 0, true, 0, 0, 1},
      {20, 30, 0, m - 1000, false, 1, 0, 0},   {20, 30, 0, m - 500, false, 1, 0, 0.5f},
      {20, 30, 0, m + 200, false, 1, 0, 1},
  };
  for (const Case& c : cases) {
    bike->gear = c.gear;
    bike->engine_speed = c.rpm * 2 * (float)M_PI / 60;
    bike->crash_timer = c.crashed ? 300 : 0;
    autopilot_throttle(bike, c.v, c.target);
    const BikeControls& got = bike->controls;
    EXPECT_NEAR(got.throttle, c.throttle, 1e-5) << c.v << " " << c.target << " " << c.crashed;
    EXPECT_NEAR(got.front_brake, c.brakes, 1e-5) << c.v << " " << c.target;
    EXPECT_NEAR(got.rear_brake, c.brakes, 1e-5) << c.v << " " << c.target;
    EXPECT_NEAR(got.clutch, c.clutch, 1e-3) << c.gear << " " << c.rpm;
  }
  bike->crash_timer = 0;
}

TEST_F(Robot, TheStraightRunCountsTheSevenPointsAhead) {
  // How many of the seven points after the robot's lie straight ahead
  // scales its roll gains: a bend from the seventh on changes the steering,
  // one from the eighth does not.
  g_tick = g_start_tick + AFTER_START;
  bike->gates_passed = 1;
  auto steer_bent_from = [&](int bent) {
    place(100, 200, -30);
    dMatrix3 r;
    dRFromAxisAndAngle(r, 0, 0, 1, 0.1);  // leaning left
    for (dBodyID body : bike->bodies) {
      dBodySetRotation(body, r);
      dBodySetAngularVel(body, 0, 0, -0.7);  // rolling right
    }
    std::vector<LinePoint> points = straight(100, 195, 30);
    for (int i = bent; i < (int)points.size(); i++) points[i].x += 30;
    set_path(points, 1);
    bike->robot.progress_tick = g_tick;
    bike->robot.recovery_count = 0;
    bike->front_wheel.contact.depth = 0.1f;
    for (float& v : bike->front_wheel.contact.velocity) v = 0;
    autopilot_drive(bike);
    return bike->controls.steer;
  };
  const float straight_on = steer_bent_from(30);
  EXPECT_GT(std::fabs(straight_on), 0.01f);
  EXPECT_LT(std::fabs(straight_on), 1);  // not at the stop
  EXPECT_EQ(steer_bent_from(8), straight_on);
  EXPECT_NE(steer_bent_from(7), straight_on);
}

TEST_F(Robot, OnIceTheWantedLeanKeepsToTheSlopeAndTheSpeedToItsLimit) {
  g_tick = g_start_tick + AFTER_START;
  for (int t = 0; t < g_terrain->tile_count; t++) g_terrain->tiles[t].friction[0].coefficient = 0.01f;
  bike->gates_passed = 1;
  place(100, 200, -30);
  // A path bending hard to the right.
  std::vector<LinePoint> bend;
  for (int i = 0; i < 30; i++) {
    float a = 0.15f * (float)i;
    bend.push_back({100 + 40 - 40 * std::cos(a), 2, 200 - 40 * std::sin(a), 30, 0});
  }
  set_path(bend, 2);
  bike->robot.progress_tick = g_tick;
  autopilot_drive(bike);
  EXPECT_LE(std::fabs(bike->robot.wanted_lean), std::atan(0.01f) + 1e-4f);
  EXPECT_EQ(bike->robot.lean_limit_tick, g_tick);
  // The speed the lean allows on the circle the robot steers: a crawl.
  EXPECT_LT(bike->robot.target_speed, 5);
}

TEST_F(Robot, TheCoursePoint) {
  // The next gate of a bike with no gates passed.
  int entry = g_gates.sequence[0] % GATE_NO_SWITCH_POINT;
  const float* gate = g_gates.checkpoints[entry].position;
  // Lines of segments 0 and 1: ten points 10 ft apart down -z, the second
  // running on from the first; a slower line beside each.
  for (int s = 0; s < 2; s++)
    for (int k = 0; k < 2; k++) {
      LineSlot& slot = lines_segment(s)[k];
      slot.points = (LinePoint*)malloc(10 * sizeof(LinePoint));
      for (int i = 0; i < 10; i++)
        slot.points[i] = {100 + 20.0f * (float)k, 2, 500 - 100.0f * (float)s - 10.0f * (float)i, 30, 0};
      slot.count = 10;
      slot.first_time = 500 + 100 * k;  // slot 0 the fastest
      slot.id = 1 + 2 * s + k;
    }
  struct Case {
    const char* what;
    int robot;     // with a follow path
    float bike_z;  // the bike at (100, z)
    int depth;
    float x, z;    // expected; NAN: the next gate
  } cases[] = {
      {"robot: its path point", 1, 480, 0, 7, 7},
      {"rider: point m + 4", 0, 480, 0, 100, 440},
      {"rider: past the line's end into the next segment", 0, 430, 0, 100, 390},
      {"rider: at the last point, one segment deeper", 0, 410, 0, 100, 360},
      {"rider: two segments deep", 0, 480, 2, NAN, NAN},
  };
  for (const Case& c : cases) {
    place(100, c.bike_z);
    bike->robot.personality = c.robot;
    set_path(c.robot ? std::vector<LinePoint>{{1, 2, 1, 30, 0}, {7, 2, 7, 30, 0}} : std::vector<LinePoint>{},
             1);
    float out[3];
    autopilot_course_point(bike, c.depth, out);
    float x = std::isnan(c.x) ? gate[0] : c.x, z = std::isnan(c.z) ? gate[2] : c.z;
    EXPECT_FLOAT_EQ(out[0], x) << c.what;
    EXPECT_FLOAT_EQ(out[2], z) << c.what;
  }
  // A robot whose path is empty, and a rider on a segment without lines,
  // head for the next gate.
  float out[3];
  bike->robot.personality = 1;
  set_path({}, 0);
  autopilot_course_point(bike, 0, out);
  EXPECT_FLOAT_EQ(out[0], gate[0]);
  bike->robot.personality = 0;
  for (int k = 0; k < 2; k++) line_slot_empty(&lines_segment(0)[k]);
  autopilot_course_point(bike, 0, out);
  EXPECT_FLOAT_EQ(out[2], gate[2]);
}
