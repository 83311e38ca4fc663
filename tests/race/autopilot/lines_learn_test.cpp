// Gate crossing's work on the lines, step by step on a bike whose gate
// history, path buffers and follow path the test sets: path samples,
// learning at switch points, robot statistics, ground-touch charges and
// the slowing of a finished robot's path.
#include <gtest/gtest.h>


#include <cmath>
#include <string>
#include <vector>

#include "base/gfx/texture.h"
#include "bike/bike.h"
#include "bike/body_vec.h"
#include "bike/physics.h"
#include "bike/shape.h"
#include "lines_fixture.h"
#include "race/autopilot/autopilot.h"
#include "race/autopilot/lines.h"
#include "race/race.h"
#include "support/data_package.h"

namespace {

constexpr int NO = GATE_NO_SWITCH_POINT;

// Switch points at crossings 0, 2 and 4 of the first lap and 6 and 8 of
// each normal lap (entries 5..8): segment 1 runs from crossing 0 to 2,
// segment 2 from 2 to 4.
class LineLearning : public ::testing::Test {
 protected:
  LineLearning() : store_({0, 1 + NO, 2, 3 + NO, 4}, {5 + NO, 6, 7 + NO, 8}) {}
  void SetUp() override {
    ASSERT_TRUE(test_use_data_package());
    ASSERT_TRUE(physics_create());
    bike_ = bike_create(g_bike_models[0]->name, 1, "1", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(bike_, nullptr);
    bike_->robot.personality = 0;
    g_tick = 0;
  }
  void TearDown() override {
    if (bike_) bike_destroy(bike_);
    physics_destroy();
    shape_reset_for_test();
    g_tick = 0;
    g_debug_level = 0;
  }
  // Crossings 0.. at these ticks (-1 missed).
  void crossings(const std::vector<int>& ticks) {
    bike_->gate_ticks.count = 0;
    for (int t : ticks) grow_array_push(&bike_->gate_ticks, &t);
    bike_->gates_passed = (int)ticks.size();
  }
  // A straight path of n points along the bike's heading, 10 ft apart,
  // the frame between points 4 and 5 (progress 5.7), the progress index
  // past it.
  void follow_path(int n, float speed) {
    Vec3 p = body_position(bike_->bodies[BODY_FRAME]), z = body_axis(bike_->bodies[BODY_FRAME], 2);
    bike_->robot_path.count = 0;
    for (int i = 0; i < n; i++) {
      float along = 10 * (i - 4.7f);
      LinePoint q = {p.x - z.x * along, p.y - z.y * along, p.z - z.z * along, speed, 0};
      grow_array_push(&bike_->robot_path, &q);
    }
    bike_->robot.progress_index = n > 8 ? 8 : n;
  }
  void ride_at(float speed, float sideways = 0) {
    Vec3 z = body_axis(bike_->bodies[BODY_FRAME], 2), x = body_axis(bike_->bodies[BODY_FRAME], 0);
    bike_translate(bike_, x.x * sideways, x.y * sideways, x.z * sideways);
    dBodySetLinearVel(bike_->bodies[BODY_FRAME], -z.x * speed, -z.y * speed, -z.z * speed);
  }
  void buffer(int parity, const std::vector<LinePoint>& points) {
    bike_->line_points[parity].count = 0;
    for (const LinePoint& p : points) grow_array_push(&bike_->line_points[parity], &p);
  }
  LinesFixture store_;
  Bike* bike_ = nullptr;
};

TEST_F(LineLearning, PathSamplesEvery32TicksNegativeInTheAir) {
  crossings({100, 300, 600});  // in segment 2: parity 0
  ride_at(20);
  bike_->front_wheel.contact.depth = bike_->rear_wheel.contact.depth = 0.1f;
  for (g_tick = 640; g_tick < 640 + 96; g_tick++) lines_sample_path(bike_);
  bike_->front_wheel.contact.depth = 0;
  for (; g_tick < 640 + 160; g_tick++) lines_sample_path(bike_);
  bike_->rear_wheel.contact.depth = 0;
  for (; g_tick < 640 + 224; g_tick++) lines_sample_path(bike_);
  ASSERT_EQ(bike_->line_points[0].count, 7);
  EXPECT_EQ(bike_->line_points[1].count, 0);
  const LinePoint* p = (const LinePoint*)bike_->line_points[0].items;
  const float want[7] = {20, 20, 20, 20, 20, -20, -20};  // one wheel down is on the ground
  for (int i = 0; i < 7; i++) EXPECT_NEAR(p[i].speed, want[i], 1e-3) << i;
  Vec3 frame = body_position(bike_->bodies[BODY_FRAME]);
  EXPECT_FLOAT_EQ(p[0].x, frame.x);
  // Robots leave no path.
  bike_->robot.personality = 1;
  g_tick = 1024;
  lines_sample_path(bike_);
  EXPECT_EQ(bike_->line_points[0].count, 7);
}

// Learning at the switch point of crossing 4: segment 1's path (parity 1)
// over crossings 0..4 at ticks 100..1100: t1 500, t2 1000 (threshold 1250).
TEST_F(LineLearning, CandidatesAtSwitchPoints) {
  const std::vector<LinePoint> path = lines_straight(0, 0, 1, 0, 4, 5, 30);
  struct Case {
    const char* name;
    std::vector<LinePoint> candidate;
    bool tainted;
    int stored;      // slots of segment 1 filled before: 0, or 45 of total time below
    int old_total;
    bool same_path;  // slot 0 holds the candidate's points
    const char* message;
    int replaced;    // slot that takes the candidate, -1 none
  };
  const Case cases[] = {
      {"empty candidate", {}, false, 0, 0, false, "auto pilot: 1 canceled", -1},
      {"tainted", path, true, 0, 0, false, "auto pilot: 1 canceled", -1},
      {"duplicate", path, false, 1, 0, true, "auto pilot: 1 rejected (duplicate)", -1},
      {"an empty slot is always filled", path, false, 0, 0, false, nullptr, 0},
      {"untested at 1000 ticks: 1250 >= 1250", path, false, 45, 1000, false, nullptr, 0},
      {"untested at 900 ticks: 1125 < 1250", path, false, 45, 900, false,
       "auto pilot: 1 rejected (too slow)", -1},
  };
  for (const Case& c : cases) {
    lines_empty_all();
    for (int k = 0; k < c.stored; k++)
      lines_put(1, k, lines_straight(0, 3.0f * k + 10, 1, 0, 3, 5, 20), c.old_total / 2, c.old_total);
    if (c.same_path) lines_put(1, 0, path, 400, 800);
    crossings({100, 300, 600, 900, 1100});
    buffer(1, c.candidate);
    bike_->line_flags = c.tainted ? 2 : 0;
    LogCapture log;
    g_debug_level = 1;
    int id = g_line_id_counter;
    lines_switch_point(bike_, 4, 0);
    g_debug_level = 0;
    std::vector<std::string> lines = log.lines();
    if (c.message) {
      EXPECT_EQ(lines.back(), c.message) << c.name;
    } else {
      EXPECT_EQ(lines.back().rfind("auto pilot: evicting 1 (times: ", 0), 0u) << c.name;
    }
    if (c.replaced >= 0) {
      const LineSlot& s = g_line_store[LINE_SLOTS + c.replaced];
      ASSERT_EQ(s.count, (int)path.size()) << c.name;
      EXPECT_EQ(s.first_time, 500);
      EXPECT_EQ(s.total_time, 1000);
      EXPECT_EQ(s.tested + s.fails + s.sum_total, 0);
      EXPECT_EQ(s.best_total, LINE_TIME_NONE);
      EXPECT_EQ(s.id, id + 1);
      EXPECT_FLOAT_EQ(s.points[3].x, path[3].x);
    } else {
      EXPECT_EQ(g_line_id_counter, id) << c.name;
    }
    // The learned buffer is the coming segment's: emptied and clean.
    EXPECT_EQ(bike_->line_points[1].count, 0) << c.name;
    EXPECT_EQ(bike_->line_flags & 2, 0) << c.name;
  }
}

TEST_F(LineLearning, The46thCandidateEvictsThePickedVictim) {
  for (int k = 0; k < LINE_SLOTS; k++)
    lines_put(1, k, lines_straight(0, 3.0f * k, 1, 0, 3, 5, 20), 600, 1100 + 37 * ((k * 7) % 45));
  int victim = lines_pick_victim(lines_segment(1));
  ASSERT_GE(victim, 0);
  crossings({100, 300, 600, 900, 1100});
  buffer(1, lines_straight(100, 100, 0, 1, 5, 5, 33));
  lines_switch_point(bike_, 4, 0);
  EXPECT_EQ(g_line_store[LINE_SLOTS + victim].count, 5);
  EXPECT_EQ(g_line_store[LINE_SLOTS + victim].total_time, 1000);
  EXPECT_EQ(lines_used(1), LINE_SLOTS);
}

TEST_F(LineLearning, NoLearningOffTheExactGateOrWithAMissedCrossing) {
  buffer(1, lines_straight(0, 0, 1, 0, 4, 5, 30));
  buffer(0, lines_straight(0, 9, 1, 0, 4, 5, 30));
  crossings({100, -1, 600, 900, 1100});
  lines_switch_point(bike_, 4, 0);
  EXPECT_EQ(lines_used(1), 0);
  buffer(1, lines_straight(0, 0, 1, 0, 4, 5, 30));
  crossings({100, 300, 600, 900, 1100});
  lines_switch_point(bike_, 4, -2);  // a gate ridden back through
  EXPECT_EQ(lines_used(1), 0);
  EXPECT_EQ(bike_->line_points[0].count + bike_->line_points[1].count, 0);
}

// A robot at the switch point of crossing 4 (segment 2 ends there); its
// line of segment 1 is slot 3, of segment 2 slot 5.
TEST_F(LineLearning, RobotStatistics) {
  struct Case {
    const char* name;
    std::vector<int> ticks;
    int path_points;
    float sideways, speed;
    int tested1, fails1, fails2;
    bool forgets;
  };
  const Case cases[] = {
      {"on the line at its speed", {100, 300, 600, 900, 1100}, 10, 0, 30, 1, 0, 0, false},
      {"3.9 ft off, a little faster", {100, 300, 600, 900, 1100}, 10, 3.9f, 31.5f, 1, 0, 0, false},
      {"5 ft off the line", {100, 300, 600, 900, 1100}, 10, 5, 30, 0, 0, 1, true},
      {"faster than the line by more than 1/15", {100, 300, 600, 900, 1100}, 10, 0, 32.2f, 0, 0, 1,
       true},
      {"empty follow path", {100, 300, 600, 900, 1100}, 0, 0, 30, 0, 0, 1, true},
      {"progress past the path's end", {100, 300, 600, 900, 1100}, 5, 0, 30, 0, 0, 1, true},
      {"missed crossing between A0 and A1", {100, -1, 600, 900, 1100}, 10, 0, 30, 0, 1, 0, true},
      {"missed crossing after A1", {100, 300, 600, -1, 1100}, 10, 0, 30, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines_empty_all();
    LineSlot* one = lines_put(1, 3, lines_straight(0, 0, 1, 0, 3, 5, 30), 1, 2);
    LineSlot* two = lines_put(2, 5, lines_straight(0, 5, 1, 0, 3, 5, 30), 1, 2);
    bike_reset_pose(bike_);
    bike_->robot.personality = 1;
    bike_->robot.line_ids[1] = one->id;
    bike_->robot.line_ids[2] = two->id;
    bike_->robot.line_ids[3] = 77;
    follow_path(c.path_points, 30);
    if (c.path_points == 5) bike_->robot.progress_index = 5;  // every point behind
    ride_at(c.speed, c.sideways);
    crossings(c.ticks);
    buffer(0, lines_straight(0, 0, 1, 0, 2, 5, 30));
    lines_switch_point(bike_, 4, 0);
    EXPECT_EQ(one->tested, c.tested1);
    EXPECT_EQ(one->fails, c.fails1);
    EXPECT_EQ(two->fails, c.fails2);
    EXPECT_EQ(two->tested, 0);
    if (c.tested1) {
      EXPECT_EQ(one->best_first, 500);
      EXPECT_EQ(one->best_total, 1000);
      EXPECT_EQ(one->sum_first, 500);
      EXPECT_EQ(one->sum_total, 1000);
    }
    EXPECT_EQ(bike_->robot.line_ids[3] == 0, c.forgets);
    EXPECT_EQ(bike_->line_points[0].count, 0);  // robots keep no path
  }
}

TEST_F(LineLearning, GroundTouchChargesTheLinesOnce) {
  struct Case {
    const char* name;
    std::vector<int> ticks;
    int now;
    int personality;
    int fails1, fails2;
  } cases[] = {
      // Gates passed 3: segment 2's line; the last crossing (2) is segment 1's.
      {"last crossing 0.8 s ago", {100, 300, 600}, 700, 1, 1, 1},
      {"last crossing 1.5 s ago", {100, 300, 600}, 792, 1, 0, 1},
      {"last crossing missed", {100, 300, -1}, 650, 1, 0, 1},
      {"a rider who is no robot", {100, 300, 600}, 700, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines_empty_all();
    LineSlot* one = lines_put(1, 0, lines_straight(0, 0, 1, 0, 3, 5, 30), 1, 2);
    LineSlot* two = lines_put(2, 0, lines_straight(0, 5, 1, 0, 3, 5, 30), 1, 2);
    bike_->robot.personality = c.personality;
    bike_->robot.line_ids[1] = one->id;
    bike_->robot.line_ids[2] = two->id;
    crossings(c.ticks);
    g_tick = c.now;
    bike_->attempt_spoiled = 1;
    lines_charge_ground_touch(bike_);
    lines_charge_ground_touch(bike_);  // already charged: 2
    EXPECT_EQ(bike_->attempt_spoiled, 2);
    EXPECT_EQ(one->fails, c.fails1);
    EXPECT_EQ(two->fails, c.fails2);
    if (c.personality) {
      EXPECT_EQ(bike_->robot.line_ids[1] + bike_->robot.line_ids[2], 0);
    }
    // The crossing after it taints this segment's path buffer.
    bike_->line_flags = 0;
    lines_taint_path(bike_);
    EXPECT_EQ(bike_->line_flags, 1);  // segment 2: parity 0
  }
  // No crossing yet: only the line of segment 0.
  lines_empty_all();
  LineSlot* zero = lines_put(0, 0, lines_straight(0, 0, 1, 0, 3, 5, 30), 1, 2);
  bike_->robot.personality = 1;
  bike_->robot.line_ids[0] = zero->id;
  crossings({});
  bike_->attempt_spoiled = 1;
  lines_charge_ground_touch(bike_);
  EXPECT_EQ(zero->fails, 1);
}

TEST_F(LineLearning, AFinishedRobotSlowsAlongItsPath) {
  bike_->robot.personality = 1;
  follow_path(10, 30);  // progress 5: points 5..9 slow down
  lines_slow_finished_path(bike_);
  const LinePoint* p = (const LinePoint*)bike_->robot_path.items;
  const float want[10] = {30, 30, 30, 30, 30, 30, 30 * (0.8f * 0.75f + 0.25f),
                          30 * (0.6f * 0.75f + 0.25f), 30 * (0.4f * 0.75f + 0.25f),
                          30 * (0.2f * 0.75f + 0.25f)};
  ASSERT_EQ((int)autopilot_path_progress(bike_), 5);
  for (int i = 0; i < 10; i++) EXPECT_NEAR(p[i].speed, want[i], 1e-4) << i;
}

}  // namespace

