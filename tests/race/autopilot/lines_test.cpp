// The line store: scores, victims, mode costs and geometry; the lines
// files; pruning; links, chains and plans.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/data/stream.h"
#include "base/gfx/texture.h"
#include "base/util/msg.h"
#include "lines_fixture.h"
#include "platform/log.h"
#include "race/autopilot/lines.h"
#include "support/files.h"
#include "world/terrain.h"

namespace {

LineSlot slot_with(int tested, int fails, int sum_total, int total_time) {
  LineSlot s = {};
  s.count = 1;
  s.tested = tested;
  s.fails = fails;
  s.sum_total = sum_total;
  s.sum_first = sum_total / 2;
  s.total_time = total_time;
  return s;
}

TEST(LineNumbers, ScoresAndModeCosts) {
  const LineSlot tested = slot_with(4, 1, 4000, 0), failed = slot_with(0, 1, 0, 1000),
                 untested = slot_with(0, 0, 0, 1000);
  EXPECT_EQ(lines_slot_score(&tested), 1128);
  EXPECT_EQ(lines_slot_score(&failed), 1890);
  EXPECT_EQ(lines_slot_score(&untested), 1250);
  struct {
    int tested, fails, mode;
    int64_t cost;
  } costs[] = {
      {0, 0, 3, 0},          {1, 0, 3, 5000},       {2, 0, 3, 6000},
      {1, 5, 3, 100000},     {4, 0, 0, 1000000},    {0, 0, 2, 1000000},
      {5, 0, 0, 200},        {5, 5, 0, 200 + 320},  {5, 5, 1, 200 + 365},
      {5, 5, 2, 200 + 640},  {1, 0, 2, 200},        {4, 0, 1, 1000000},
  };
  for (const auto& c : costs) {
    LineSlot s = slot_with(c.tested, c.fails, 0, 0);
    s.sum_first = 200 * c.tested;
    EXPECT_EQ(lines_mode_cost(&s, c.mode), c.cost) << c.tested << " " << c.fails << " " << c.mode;
  }
}

TEST(LineNumbers, Geometry) {
  LinePoint p = {0, 0, 0, 0, 0}, q = {10, 0, 0, 0, 0};
  LinePoint above = {5, 0, 1, 0, 0}, below = {5, 0, -1, 0, 0}, on = {3, 0, 0, 0, 0};
  EXPECT_TRUE(lines_opposite_sides(&p, &q, &above, &below));
  EXPECT_FALSE(lines_opposite_sides(&p, &q, &above, &above));
  // A point on the line counts with the side s >= 0.
  EXPECT_FALSE(lines_opposite_sides(&p, &q, &on, &above));
  EXPECT_TRUE(lines_opposite_sides(&p, &q, &on, &below));
  LinePoint a = {1, 7, 0, 0, 0}, b = {0, 0, 1, 0, 0}, c = {-1, 0, 0, 0, 0}, centre;
  lines_circle_center(&centre, &a, &b, &c);
  EXPECT_NEAR(centre.x, 0, 1e-6);
  EXPECT_NEAR(centre.z, 0, 1e-6);
  EXPECT_EQ(centre.y, 7);
  LinePoint d = {5, 0, 5, 0, 0}, e = {6, 0, 4, 0, 0};
  lines_circle_center(&centre, &d, &e, &a);  // off-centre circle through three points
  float r = std::hypot(centre.x - 5, centre.z - 5);
  EXPECT_NEAR(std::hypot(centre.x - 6, centre.z - 4), r, 1e-3);
  EXPECT_NEAR(std::hypot(centre.x - 1, centre.z), r, 1e-3);
  // Parallel bisectors: the midpoint of p1p2 plus 1e6 times its direction.
  LinePoint s0 = {0, 0, 0, 0, 0}, s1 = {1, 0, 0, 0, 0}, s2 = {2, 0, 0, 0, 0};
  lines_circle_center(&centre, &s0, &s1, &s2);
  EXPECT_FLOAT_EQ(centre.x, 0.5f);
  EXPECT_FLOAT_EQ(centre.z, -1000000.0f);
}

// Segment 0 filled with 45 lines whose first points stand 1 ft apart in
// pairs (none unique) and whose scores rise with the index.
TEST(LineNumbers, Victims) {
  LinesFixture store(1, 1);
  for (int k = 0; k < LINE_SLOTS; k++)
    lines_put(0, k, lines_straight((float)(k / 2) * 10, (float)(k % 2), 1, 0, 3, 5, 20), 500,
              1000 + k);
  const LineSlot* slots = g_line_store;
  // Untested, the slowest goes, but slot 44 stands alone and is unique:
  // 1044 x 5/4 x 3/4 = 978 against slot 43's 1303.
  EXPECT_EQ(lines_pick_victim(slots), 43);
  // 10 well-tested slots, the slowest among them: spared.
  for (int k = 35; k < 45; k++) {
    g_line_store[k].tested = 10;
    g_line_store[k].sum_total = 10 * 5000;
  }
  EXPECT_EQ(lines_pick_victim(slots), 34);
  // 30 well tested: no longer spared; the slowest tested line goes.
  for (int k = 15; k < 35; k++) {
    g_line_store[k].tested = 10;
    g_line_store[k].sum_total = 10 * 2000;
  }
  g_line_store[40].sum_total = 10 * 6000;
  EXPECT_EQ(lines_pick_victim(slots), 40);
  // Failing lines are not well tested: 36..44 fail more than they pass.
  for (int k = 36; k < 45; k++) g_line_store[k].fails = 20;
  EXPECT_EQ(lines_pick_victim(slots), 40);
}

// A lines file of two segments (one first-lap, one normal-lap) from text.
struct FileCase {
  const char* name;
  std::string text;
  std::vector<int> counts;  // point counts of segment 0's slots 0.., then "|" = -1, segment 1's
};

std::string record(int count, const std::string& point = "[1 2 3] 20 0.1",
                   const std::string& stats = "100 200 0 1000000 1000000 0 0 0") {
  std::string text = std::to_string(count) + " " + stats + "\n";
  for (int i = 0; i < count; i++) text += point + "\n";
  return text;
}

std::vector<int> store_counts() {
  std::vector<int> counts;
  for (int s = 0; s < 2; s++) {
    if (s) counts.push_back(-1);
    int last = -1;
    for (int k = 0; k < LINE_SLOTS; k++)
      if (g_line_store[s * LINE_SLOTS + k].count) last = k;
    for (int k = 0; k <= last; k++) counts.push_back(g_line_store[s * LINE_SLOTS + k].count);
  }
  return counts;
}

TEST(LineFiles, Reading) {
  std::string many = "ct03 2\n46\n";
  for (int i = 0; i < 46; i++) many += record(1);
  many += "1\n" + record(2);
  std::vector<int> kept(45, 1);
  kept.push_back(-1);
  kept.push_back(2);
  const FileCase cases[] = {
      {"good file", "ct03 2\n2\n" + record(3) + record(1) + "1\n" + record(2), {3, 1, -1, 2}},
      {"no trailing newline", "ct03 2 1 " + record(1) + "0", {1, -1}},
      {"another segment count", "ct03 3\n1\n" + record(3) + "0\n0\n", {-1}},
      {"not a lines file", "ct02 2\n1\n" + record(3) + "0\n", {-1}},
      {"46 records keep 45", many, kept},
      {"broken point empties its slot and ends the reading",
       "ct03 2\n2\n" + record(2) + "2 100 200 0 1 1 0 0 0\n[1 2 3] 20 0\n[1 x 3] 20 0\n1\n" +
           record(1),
       {2, -1}},
      {"negative record count", "ct03 2\n-1\n" + record(1) + "1\n" + record(1), {-1}},
      {"huge record count", "ct03 2\n2000000000\n" + record(1), {-1}},
      {"negative point count", "ct03 2\n2\n" + record(1) + "-3 1 1 0 1 1 0 0 0\n", {1, -1}},
      {"huge point count", "ct03 2\n1\n200000 1 1 0 1 1 0 0 0\n[1 2 3] 4 5\n1\n" + record(1),
       {-1}},
      {"nan in a point ends the reading",
       "ct03 2\n2\n" + record(1) + record(1, "[nan 2 3] 20 0") + "1\n" + record(1), {1, -1}},
      {"1e30 in a point empties its slot only",
       "ct03 2\n3\n" + record(1) + record(1, "[1 1e30 3] 20 0") + record(1, "[1 2 3] 1e39 0") +
           "1\n" + record(1),
       {1, -1, 1}},
      {"record of no points stays empty", "ct03 2\n2\n" + record(0) + record(1) + "0\n",
       {0, 1, -1}},
  };
  for (const FileCase& c : cases) {
    LinesFixture store(1, 1);
    store.write("lines_amateur", c.text);
    lines_read("lines_amateur");
    EXPECT_EQ(store_counts(), c.counts) << c.name;
    // Every used slot has points and an id of its own; empty ones neither.
    for (int i = 0; i < 2 * LINE_SLOTS; i++) {
      const LineSlot& s = g_line_store[i];
      EXPECT_EQ(s.count > 0, s.points != nullptr) << c.name;
      EXPECT_EQ(s.count > 0, s.id > 0) << c.name;
    }
  }
}

// A file of another segment count (the switch points were edited) is
// ignored as before, and the player is told why the robots wait; a file
// that fits tells nothing.
TEST(LineFiles, AnotherSegmentCountIsTold) {
  const char* told =
      "'lines_amateur' lines do not fit this track's switch points; robots wait for laps to "
      "learn from\n";
  for (bool fits : {false, true}) {
    LinesFixture store(1, 1);
    store.write("lines_amateur", std::string(fits ? "ct03 2" : "ct03 3") + "\n1\n" + record(3) +
                                     "0\n0\n");
    msg_reset_for_test();
    lines_read("lines_amateur");
    EXPECT_STREQ(msg_ring_line(1), fits ? "" : told) << fits;
    EXPECT_EQ(store_counts(), fits ? std::vector<int>({3, -1}) : std::vector<int>({-1})) << fits;
  }
}

TEST(LineFiles, StatisticsAreBoundedAndReduced) {
  struct {
    const char* stats;
    int first, total, tested, best_first, best_total, sum_first, sum_total, fails;
  } cases[] = {
      // Halved twice: 200000 -> 100000 -> 50000 tested, averages kept.
      {"10 20 200000 5 6 200000000 400000000 7", 10, 20, 50000, 5, 6, 50000000, 100000000, 1},
      {"-10 -20 -5 -1 -1 -100 -100 -5", 0, 0, 0, 0, 0, 0, 0, 0},
      {"2000000000 5 2 2000000000 2000000000 2000000000 2000000000 0", 1000000, 5, 1,
       1000000, 1000000, 100000000, 100000000, 0},
      {"1 2 0 3 4 5 6 100000", 1, 2, 0, 3, 4, 5, 6, 50000},
  };
  for (const auto& c : cases) {
    LinesFixture store(1, 1);
    store.write("lines_expert", "ct03 2\n1\n" + record(1, "[0 0 0] 1 0", c.stats) + "0\n");
    lines_read("lines_expert");
    const LineSlot& s = g_line_store[0];
    ASSERT_EQ(s.count, 1) << c.stats;
    EXPECT_EQ(s.first_time, c.first) << c.stats;
    EXPECT_EQ(s.total_time, c.total) << c.stats;
    EXPECT_EQ(s.tested, c.tested) << c.stats;
    EXPECT_EQ(s.best_first, c.best_first) << c.stats;
    EXPECT_EQ(s.best_total, c.best_total) << c.stats;
    EXPECT_EQ(s.sum_first, c.sum_first) << c.stats;
    EXPECT_EQ(s.sum_total, c.sum_total) << c.stats;
    EXPECT_EQ(s.fails, c.fails) << c.stats;
    EXPECT_GE(lines_slot_score(&s), 0) << c.stats;
  }
}

TEST(LineFiles, WriteReadBackAndOnlyWhenLearning) {
  LinesFixture store(2, 1);
  lines_put(0, 0, lines_straight(1.25f, -3.5f, 0.6f, 0.8f, 4, 7.3f, -21.123456f), 300, 700);
  LineSlot* tested = lines_put(0, 7, lines_arc(10, 20, 30, 0.1f, 0.2f, 5, 33.3f), 310, 720);
  tested->tested = 6;
  tested->best_first = 290;
  tested->best_total = 650;
  tested->sum_first = 1800;
  tested->sum_total = 4000;
  tested->fails = 2;
  lines_put(2, 44, lines_straight(-100, 100, 1, 0, 2, 1, 5), 1, 2);
  std::vector<LineSlot> before(g_line_store, g_line_store + 3 * LINE_SLOTS);

  // Without learning nothing is written, an old file left byte for byte.
  store.write("lines_novice", "old bytes");
  g_learn_lines = 0;
  EXPECT_FALSE(lines_write("lines_novice"));
  EXPECT_EQ(store.read("lines_novice"), "old bytes");

  g_learn_lines = 1;
  ASSERT_TRUE(lines_write("lines_novice"));
  std::vector<std::vector<LinePoint>> points;
  for (const LineSlot& s : before) points.emplace_back(s.points, s.points + s.count);
  for (int i = 0; i < 3 * LINE_SLOTS; i++) line_slot_empty(&g_line_store[i]);
  lines_read("lines_novice");
  // Slots are written in order and read back into the first slots.
  const int order[3][2] = {{0, 0}, {7, 1}, {2 * LINE_SLOTS + 44, 2 * LINE_SLOTS}};
  for (const auto& o : order) {
    const LineSlot &was = before[o[0]], &now = g_line_store[o[1]];
    ASSERT_EQ(now.count, was.count);
    EXPECT_EQ(now.first_time, was.first_time);
    EXPECT_EQ(now.total_time, was.total_time);
    EXPECT_EQ(now.tested, was.tested);
    EXPECT_EQ(now.best_first, was.best_first);
    EXPECT_EQ(now.best_total, was.best_total);
    EXPECT_EQ(now.sum_first, was.sum_first);
    EXPECT_EQ(now.sum_total, was.sum_total);
    EXPECT_EQ(now.fails, was.fails);
    for (int i = 0; i < now.count; i++) {
      const LinePoint &a = points[o[0]][i], &b = now.points[i];
      EXPECT_NEAR(a.x, b.x, 1e-5);
      EXPECT_NEAR(a.y, b.y, 1e-5);
      EXPECT_NEAR(a.z, b.z, 1e-5);
      EXPECT_NEAR(a.speed, b.speed, 1e-5);
      EXPECT_NEAR(a.lean, b.lean, 1e-5);
    }
  }
  EXPECT_EQ(lines_used(0), 2);
  EXPECT_EQ(lines_used(1), 0);
  EXPECT_EQ(lines_used(2), 1);

  // A write that cannot finish leaves the old file: the temporary name is
  // taken by a folder.
  std::string old = store.read("lines_novice");
  mkdir((store.folder() + "lines_novice.new").c_str(), 0755);
  EXPECT_FALSE(lines_write("lines_novice"));
  EXPECT_EQ(store.read("lines_novice"), old);
  // Without a track folder or a store nothing is written.
  const char* dir = g_track_dir;
  g_track_dir = nullptr;
  EXPECT_FALSE(lines_write("lines_novice"));
  g_track_dir = dir;
  g_learn_lines = 0;
}

TEST(LinePruning, CrossingLinesGoFirstAndNormalLapsKeepAll) {
  struct {
    const char* name;
    int segment;  // 0: first lap
    bool crossing;
    int kept;
  } cases[] = {
      {"first lap, two lines cross", 0, true, 43},
      {"first lap, none cross", 0, false, 44},
      {"normal lap", 1, true, 45},
  };
  for (const auto& c : cases) {
    LinesFixture store(1, 1);
    // Parallel lines 2 ft apart; with crossing, slot 3 runs diagonally over
    // slots 2 and 4 and is the victim.
    for (int k = 0; k < LINE_SLOTS; k++)
      lines_put(c.segment, k, lines_straight(0, 2.0f * k, 1, 0, 10, 5, 20), 500, 1000);
    if (c.crossing)
      lines_put(c.segment, 3, {{0, 0, 3, 20, 0}, {20, 0, 9, 20, 0}, {45, 0, 9, 20, 0}}, 500, 900);
    lines_prune();
    EXPECT_EQ(lines_used(c.segment), c.kept) << c.name;
    if (c.crossing && c.segment == 0) {
      EXPECT_EQ(g_line_store[3].count, 0) << c.name;
    }
  }
}

// The equal-crossings rule: of two lines that cross only each other, the
// faster goes.
TEST(LinePruning, FasterOfEquallyCrossingLinesGoes) {
  struct {
    int tested0, sum0, total0, tested1, sum1, total1;
    int victim;
  } cases[] = {
      {0, 0, 900, 0, 0, 800, 1},     {0, 0, 800, 0, 0, 900, 0},
      {5, 5000, 0, 5, 4000, 0, 1},   {5, 4000, 0, 5, 5000, 0, 0},
      {0, 0, 100, 5, 5000, 0, 1},    {5, 5000, 0, 0, 0, 100, 0},
  };
  for (const auto& c : cases) {
    LinesFixture store(1, 1);
    for (int k = 0; k < 43; k++)
      lines_put(0, k + 2, lines_straight(0, 10.0f + 2 * k, 1, 0, 3, 5, 20), 500, 5000);
    LineSlot* a = lines_put(0, 0, lines_straight(0, 0, 1, 0.5f, 3, 5, 20), 1, c.total0);
    LineSlot* b = lines_put(0, 1, lines_straight(0, 4, 1, -0.5f, 3, 5, 20), 1, c.total1);
    a->tested = c.tested0;
    a->sum_total = c.sum0;
    b->tested = c.tested1;
    b->sum_total = c.sum1;
    lines_prune();
    EXPECT_EQ(g_line_store[c.victim].count, 0) << c.victim;
    EXPECT_GT(g_line_store[1 - c.victim].count, 0) << c.victim;
  }
}

// Lanes on circles about the origin, anticlockwise: lane i of every segment
// at radius 95 + 5 i, so that lanes link only to themselves, and the normal
// lap's wrap (segment 2 into segment 1) links as well as any other step.
std::vector<LinePoint> lane(int segment, float radius, float speed = 30) {
  return lines_arc(0, 0, radius, 0.5f * segment, 0.05f, 10, speed);
}

TEST(LineLinks, ContinuingTheCurveLinks) {
  LinesFixture store(1, 1);
  const LineSlot* x = lines_put(0, 0, lane(0, 100, 40), 1, 1);
  struct {
    const char* name;
    float first_radius, second_radius, speed;
    bool links;
  } cases[] = {
      {"on the curve", 100, 100, 40, true},
      {"2 ft outward", 102, 102, 40, true},
      {"3 ft outward", 103, 103, 40, false},
      {"3 ft inward", 97, 97, 40, false},
      {"turning away 1.5 ft by its second point", 100, 101.5f, 40, true},
      {"turning away 2.5 ft by its second point", 100, 102.5f, 40, false},
      {"15 ft/s slower", 100, 100, 25, true},
      {"16 ft/s slower", 100, 100, 24, false},
      {"much faster", 100, 100, 200, true},
  };
  for (const auto& c : cases) {
    std::vector<LinePoint> points = lane(1, c.first_radius, c.speed);
    points[1].x *= c.second_radius / c.first_radius;
    points[1].z *= c.second_radius / c.first_radius;
    const LineSlot* y = lines_put(1, 0, points, 1, 1);
    EXPECT_EQ(lines_link(x, y), c.links) << c.name;
  }
  // Too few points: x needs three, y two.
  const LineSlot* y = lines_put(1, 0, lane(1, 100), 1, 1);
  const LineSlot* short_x = lines_put(0, 1, {x->points[7], x->points[8]}, 1, 1);
  EXPECT_FALSE(lines_link(short_x, y));
  const LineSlot* short_y = lines_put(1, 1, {y->points[0]}, 1, 1);
  EXPECT_FALSE(lines_link(x, short_y));
}

// Three segments (one first-lap, two normal-lap) of three lanes, and extra
// lines for ties and missing links.
class LinePlans : public ::testing::Test {
 protected:
  LinePlans() : store_(1, 2) {}
  LineSlot* put(int segment, int k, float radius, int tested, int cost) {
    LineSlot* slot = lines_put(segment, k, lane(segment, radius), 100, 200);
    slot->tested = tested;
    slot->sum_first = tested * cost;
    return slot;
  }
  LinesFixture store_;
};

TEST_F(LinePlans, ChainsAndPlans) {
  int seg0[3] = {put(0, 0, 95, 5, 100)->id, put(0, 1, 100, 5, 250)->id, put(0, 2, 105, 5, 300)->id};
  int seg1[3] = {put(1, 0, 95, 5, 500)->id, put(1, 1, 100, 5, 100)->id, put(1, 2, 105, 4, 100)->id};
  int seg2[3] = {put(2, 0, 95, 5, 500)->id, put(2, 1, 100, 5, 100)->id, put(2, 2, 105, 5, 50)->id};
  put(2, 3, 100, 5, 100);  // the same lane and cost as slot 1: the tie
  put(1, 3, 200, 5, 100);  // far out: nothing links into it
  (void)seg0[0];
  (void)seg0[2];
  (void)seg2[0];

  static LineChains chains;
  lines_transition_times(&chains, 0, 1, 2);
  EXPECT_EQ(chains.times[0][0], 1000);
  EXPECT_EQ(chains.times[1][1], 200);
  EXPECT_EQ(chains.times[2][2], LINE_COST_UNMET + 50);  // seg1 lane 2 is tested 4 times
  // Lane 0 never reaches lane 1: the chain pays a missing link.
  EXPECT_EQ(chains.times[0][1], LINE_COST_NO_LINK + 100);
  // Nothing enters slot 3: no link at all, no back-pointer.
  EXPECT_EQ(chains.times[1][3], LINE_COST_NO_LINK);
  EXPECT_EQ(lines_chain_back(&chains, 1, 1, 3), LINE_NO_LINK);
  // Slots 1 and 3 of segment 2 tie; the lower one is kept.
  EXPECT_EQ(lines_chain_back(&chains, 1, 1, 1), 1);
  EXPECT_EQ(lines_chain_back(&chains, 1, 2, 2), 2);
  // Mode 3 makes the untested far line cheap and charges no need.
  lines_transition_times(&chains, 3, 1, 2);
  EXPECT_EQ(chains.times[2][2], 1000 * (4 + 3) + 1000 * (4 + 3));

  LogCapture log;
  g_debug_level = 1;
  lines_plan_all();
  g_debug_level = 0;
  const int n = gate_segment_count();
  // Modes 0 and 1: lane 1 all round (200 ticks a lap, 250 + into lane 1 on
  // the first lap).
  for (int row : {0, 1}) {
    EXPECT_EQ(g_line_plan[row * n + 0], seg0[1]) << row;
    EXPECT_EQ(g_line_plan[row * n + 1], seg1[1]) << row;
    EXPECT_EQ(g_line_plan[row * n + 2], seg2[1]) << row;
  }
  // Mode 2 takes lines tested once: lane 2 is faster (150), but its
  // segment-1 line is tested only 4 times and so is not planned; the first
  // lap then enters lane 2.
  EXPECT_EQ(g_line_plan[2 * n + 0], seg0[2]);
  EXPECT_EQ(g_line_plan[2 * n + 1], 0);
  EXPECT_EQ(g_line_plan[2 * n + 2], seg2[2]);
  std::vector<std::string> lines = log.lines();
  std::vector<std::string> want = {"First lap: 1.953125", "Normal lap: 1.562500",
                                   "First lap: 1.953125", "Normal lap: 1.562500",
                                   "First lap: 2.343750", "Normal lap: 1.171875"};
  ASSERT_GE(lines.size(), want.size());
  lines.erase(lines.begin(), lines.end() - (long)want.size());  // the log's own header
  EXPECT_EQ(lines, want);
  lines_chains_free(&chains);
}

TEST_F(LinePlans, UnknownPlanEntriesAreZeroButTheStartKeepsItsLine) {
  // Segment 2 holds a line no lane runs into and out of: every normal-lap
  // chain lacks a link there.
  int a = put(0, 0, 100, 5, 100)->id;
  put(1, 0, 100, 5, 100);
  put(2, 0, 150, 5, 100);
  lines_plan_all();
  const int n = gate_segment_count();
  EXPECT_EQ(g_line_plan[0], a);
  // The normal lap's start keeps its line; the back-pointer of segment 2
  // shows no link.
  EXPECT_EQ(g_line_plan[1], g_line_store[LINE_SLOTS].id);
  EXPECT_EQ(g_line_plan[2], 0);
  (void)n;
}

}  // namespace
