// Robots on the main track with the lines the game ships, one table of
// skills and start seeds: eight robots, two of each racing personality and
// the tester, over three laps on six start seeds per skill, and a full
// field of forty over one. Every robot rides every lap, no lap is far off
// the race's median for it and none crawls long along the course (the
// watch's crawl). The lap times, falls, recoveries, crawls and stalls go
// to test-output/autopilot/, and where the robots fell to falls-*.png.
// Beside them, robots caught wheel in wheel on the main track's start
// straight ride on. Minutes of simulated riding each: the label
// "long_race", which the sanitizer pass skips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/body_vec.h"
#include "race/autopilot/autopilot.h"
#include "race/autopilot/lines.h"
#include "race/timing.h"
#include "race_fixture.h"
#include "support/files.h"
#include "support/lines_plot.h"
#include "support/robot_watch.h"
#include "tools/trackgen/trackgen.h"
#include "world/gates.h"
#include "world/terrain.h"

namespace {

// A race worth watching has every robot ride every lap, no lap past 1.5
// times the median for its lap number and no robot crawling (less than
// 3 ft/s along the course on average) for 40 s: a robot that falls needs
// some 10 s to ride on (4 s before the rider is seated, the bike righted,
// 30 ft ridden from rest), one that cannot is towed after 19 s, and one
// run wide into a hollow beside the course at once. A full field's one
// lap: every robot home, none over 1.6 times the median, and none
// crawling (riders held up behind the ones fallen ahead of them) over
// 60 s.
constexpr float WORST_LAP = 1.5f;        // times the median of its lap number
constexpr float CRAWL = 40;              // seconds of crawling, less than
constexpr float FIELD_WORST = 1.6f;      // a full field's one lap
constexpr float FIELD_CRAWL = 60;        // seconds, at most

struct LongRaceCase {
  int skill, seed, robots, laps;
  float worst;  // no lap over this many times the median of its lap number
  float crawl;  // the longest crawl below this many seconds
};

// The start seeds, chosen once: the race's random choices (the roster, the
// robots' start timers) and so where each robot starts and how it gets
// away differ with each.
constexpr int SEEDS[] = {4321, 777, 1001, 2024, 31337, 65521};

std::vector<LongRaceCase> long_race_cases() {
  std::vector<LongRaceCase> cases;
  for (int skill = 0; skill < 3; skill++)
    for (int seed : SEEDS) cases.push_back({skill, seed, 8, 3, WORST_LAP, CRAWL});
  cases.push_back({2, 4321, 40, 1, FIELD_WORST, FIELD_CRAWL + 1});
  return cases;
}

std::string case_name(const LongRaceCase& c) {
  return std::string(g_lines_files[c.skill]) + "_" + std::to_string(c.robots) + "x" +
         std::to_string(c.laps) + "_seed" + std::to_string(c.seed);
}

class MainTrackLongRaces : public RaceField, public testing::WithParamInterface<LongRaceCase> {
 protected:
  void SetUp() override {
    RaceField::SetUp();
    ASSERT_EQ(ride_track_load(TRACKGEN_FOLDER), 1);
  }
  void race(const LongRaceCase& c) {
    std::vector<int> kinds(RIDER_SLOTS, SLOT_EMPTY);
    for (int slot = 1; slot <= c.robots; slot++) kinds[slot] = SLOT_ROBOT;
    RaceSetup setup = {kinds.data(), 0, 0, 0, c.laps, c.skill};
    g_tick = c.seed;
    ride_race_start_setup(&setup);
    ride_trace_begin();
    static const char* const NAMES[] = {"hawk", "lynx", "wolf", "tester"};
    for (int slot = 1; slot <= c.robots; slot++) {
      ASSERT_NE(g_bikes[slot], nullptr) << slot;
      bike_set_autopilot_personality(g_bikes[slot], NAMES[(slot - 1) % 4]);
    }
  }
};

float median(std::vector<float> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The lap times of one lap number over the robots.
std::vector<float> lap_times(int lap, int robots) {
  std::vector<float> times;
  for (int slot = 1; slot <= robots; slot++)
    if (lap_number(g_bikes[slot]) >= lap) times.push_back(lap_time(g_bikes[slot], lap));
  return times;
}

std::string line_of(const char* head, const std::vector<float>& times) {
  std::string line = head;
  for (float t : times) {
    char text[16];
    snprintf(text, sizeof text, " %.2f", (double)t);
    line += text;
  }
  return line + "\n";
}

// Where the robots fell, red over the course.
bool plot_falls(const std::vector<Vec3>& falls, const std::string& path) {
  static Course course;
  if (course.loop.stations.empty()) course_build(&course, COURSE_FIELD);
  LinesPlot plot = LinesPlot::around(course, 1200);
  plot.bed(course.loop);
  plot.bed(course.spur);
  plot.checkpoints(g_gates);
  for (const Vec3& p : falls) plot.mark(p.x, p.z, 6, 220, 20, 20);
  return plot.write(path);
}

TEST_P(MainTrackLongRaces, EveryRobotFinishesWithoutStallingOrALapFarOffTheMedian) {
  const LongRaceCase c = GetParam();
  race(c);
  RobotWatch watch;
  // A lap of the main track is some 4600 ft: minutes of riding.
  const int limit = g_start_tick + (c.laps * 400 + 60) * TICK_RATE;
  while (!g_results_final && g_tick < limit) {
    ASSERT_TRUE(ride_tick()) << "tick " << g_tick << " slot " << g_ride_failed_slot;
    watch.tick();
  }
  EXPECT_TRUE(g_results_final);
  int crawler = -1, crawl_from = 0;
  Vec3 crawl_at;
  const float crawl = watch.crawl_seconds(&crawler, &crawl_from, &crawl_at);
  EXPECT_LT(crawl, c.crawl) << "slot " << crawler;
  std::string table = case_name(c) + ": lap times (s)\n";
  std::vector<float> clean;  // laps 2 on
  int laps = 0;
  float worst = 0;  // the slowest lap over its lap's median
  for (int lap = 1; lap <= c.laps; lap++) {
    const std::vector<float> times = lap_times(lap, c.robots);
    const float m = median(times);
    table += line_of(("lap " + std::to_string(lap) + ":").c_str(), times);
    for (float t : times) {
      EXPECT_LE(t, c.worst * m) << "lap " << lap << " median " << m;
      if (m > 0) worst = std::max(worst, t / m);
    }
    if (lap > 1) clean.insert(clean.end(), times.begin(), times.end());
    laps += (int)times.size();
  }
  // Every robot rides every lap: one lapped by the leader would finish
  // after fewer, and the laps it never rode have no time to be slow.
  int home = 0;
  for (int slot = 1; slot <= c.robots; slot++) {
    home += g_bikes[slot]->finished;
    EXPECT_EQ(lap_number(g_bikes[slot]), c.laps) << "slot " << slot;
  }
  EXPECT_EQ(home, c.robots);
  char tail[512];
  snprintf(
      tail, sizeof tail,
      "%d of %d home, %d laps of %d; lap 1 median %.1f s, clean laps median %.1f s, slowest lap "
      "%.2f times its median; falls %d (%.2f a lap), recoveries %d (%.2f a lap); longest crawl "
      "%.0f s (slot %d, from %d s at %.0f, %.0f); stretches over 10 s without progress %d, longest "
      "%.2f s\n",
      home, c.robots, laps, c.robots * c.laps, (double)median(lap_times(1, c.robots)),
      (double)median(clean), (double)worst, watch.crashes,
      laps ? (double)watch.crashes / laps : 0.0, watch.recoveries,
      laps ? (double)watch.recoveries / laps : 0.0, (double)crawl, crawler, crawl_from,
      (double)crawl_at.x, (double)crawl_at.z, watch.long_stalls, (double)watch.stall_seconds());
  table += tail;
  printf("%s", table.c_str());
  EXPECT_TRUE(test_write_file("test-output/autopilot/" + case_name(c) + "_laps.txt", table));
  EXPECT_TRUE(plot_falls(watch.falls, "test-output/autopilot/falls-" + case_name(c) + ".png"));
}

INSTANTIATE_TEST_SUITE_P(ShippedLines, MainTrackLongRaces, testing::ValuesIn(long_race_cases()),
                         [](const testing::TestParamInfo<LongRaceCase>& info) {
                           return case_name(info.param);
                         });

// Robots in recovery with their wheels caught in another bike's, on the
// start straight of the main track (the bikes there have their collision
// shapes): a front wheel hooked into the rear wheel of the bike ahead
// (whichever slot it is), two front wheels pressed into each other nose
// to nose, and a robot hooked into a parked bike with another parked close
// behind it, so that it cannot walk back off and must ride around. Each
// gets clear and rides on within 20 s rather than push into the other or
// be towed a point at a time with the other still on its wheel.
class LongRaceContacts : public RaceField {
 protected:
  void SetUp() override {
    RaceField::SetUp();
    ASSERT_EQ(ride_track_load(TRACKGEN_FOLDER), 1);
    std::vector<int> kinds(RIDER_SLOTS, SLOT_EMPTY);
    for (int slot = 0; slot < 4; slot++) kinds[slot] = SLOT_ROBOT;
    RaceSetup setup = {kinds.data(), 0, 0, 0, 1, 2};
    g_tick = 1;
    ride_race_start_setup(&setup);
    for (int slot = 0; slot < 4; slot++) ASSERT_NE(g_bikes[slot], nullptr);
    const StartGate& gate = g_gates.start_gates[0];
    angle = gate.angle;
    base = {gate.position[0], 0, gate.position[2]};
    base = at(60, 0);  // down the straight from the gates
  }
  // The point fwd ft along the straight and side ft to its right.
  Vec3 at(float fwd, float side) const {
    const Vec3 h = {-std::sin(angle), 0, -std::cos(angle)},
               r = {std::cos(angle), 0, -std::sin(angle)};
    return base + h * fwd + r * side;
  }
  float along(const Bike* b, int back) const {
    const Vec3 h = {-std::sin(angle), 0, -std::cos(angle)};
    return dot(body_position(b->bodies[BODY_FRAME]) - base, h) * (back ? -1.0f : 1.0f);
  }
  // The bike at rest facing down the straight (back: up it) turned by
  // turn (rad, to the left), its front or rear wheel's centre at p.
  void put(Bike* b, int back, float turn, int wheel, Vec3 p) const {
    bike_reset_pose(b);
    bike_rotate(b, 0, 1, 0, angle + turn + (back ? (float)M_PI : 0));
    const dReal* w = dBodyGetPosition(b->bodies[wheel]);
    bike_translate(b, p.x - (float)w[0], terrain_height(g_terrain, p.x, p.z), p.z - (float)w[2]);
  }
  // A robot in recovery on a line of points every 10 ft down the straight
  // (back: up it), side ft to its right.
  void recovering(Bike* b, int back, float side) const {
    b->robot.personality = 1;
    b->robot_path.count = 0;
    for (int i = 0; i < 60; i++) {
      const float f = back ? -10.0f * (float)(i + 1) : 10.0f * (float)(i + 1);
      const Vec3 p = at(f, side);
      const LinePoint point = {p.x, terrain_height(g_terrain, p.x, p.z) + 2, p.z, 20, 0};
      grow_array_push(&b->robot_path, &point);
    }
    b->robot.progress_index = 0;
    b->robot.best_along = 0;
    b->robot.progress_tick = b->robot.gain_tick = g_tick;
    b->robot.recovery_count = 3;
  }
  // A bike that only stands there: no robot, the brakes held.
  static void parked(Bike* b) {
    b->robot.personality = 0;
    b->robot_path.count = 0;
  }
  float angle = 0;
  Vec3 base;
};

constexpr float CROWD_GAP = 2.2f;  // ft between the wheels' centres: tyres touching

TEST_F(LongRaceContacts, HookedOrNoseToNoseRobotsRideOnWithinTwentySeconds) {
  struct Case {
    const char* what;
    int robot[3];  // slots that are robots (the rest parked)
    int back[3];   // facing up the straight
    float turn[3];
    int wheel[3];
    float fwd[3], side[3];  // where that wheel's centre stands
    float line[3];          // the robot's line, ft to the right
  } cases[] = {
      // Slot 1's front tyre 0.3 ft into slot 0's rear one, and the other way.
      {"slot 1 hooked",
       {1, 1, 0},
       {0, 0, 0},
       {0, 0.1f, 0},
       {BODY_REAR_WHEEL, BODY_FRONT_WHEEL, BODY_FRONT_WHEEL},
       {0, -0.3f, -300},
       {0, 0.1f, 0},
       {0, 0, 0}},
      {"slot 0 hooked",
       {1, 1, 0},
       {0, 0, 0},
       {0.1f, 0, 0},
       {BODY_FRONT_WHEEL, BODY_REAR_WHEEL, BODY_FRONT_WHEEL},
       {-0.3f, 0, -300},
       {0.1f, 0, 0},
       {0, 0, 0}},
      // Head on, front tyres pressed into each other.
      {"nose to nose",
       {1, 1, 0},
       {0, 1, 0},
       {0.1f, 0.1f, 0},
       {BODY_FRONT_WHEEL, BODY_FRONT_WHEEL, BODY_FRONT_WHEEL},
       {0, 0.3f, -300},
       {0, 0.2f, 0},
       {0, 0, 0}},
      // Slot 1 hooked into parked slot 0, parked slots 2 and 3 close behind it.
      {"hooked in a crowd",
       {0, 1, 0},
       {0, 0, 0},
       {0, -0.2f, 0},
       {BODY_REAR_WHEEL, BODY_FRONT_WHEEL, BODY_FRONT_WHEEL},
       {0, -CROWD_GAP, 0},
       {0, 0.3f, 0},
       {0, 5, 0}},
  };
  for (const Case& c : cases) {
    g_tick = g_start_tick + 60 * TICK_RATE;
    for (int i = 0; i < 3; i++)
      put(g_bikes[i], c.back[i], c.turn[i], c.wheel[i], at(c.fwd[i], c.side[i]));
    // In the crowd, slots 2 and 3 parked in a row behind slot 1, each
    // front tyre at the rear one before it; elsewhere far up the straight.
    const bool crowd = !c.robot[0];
    const Vec3 h = {-std::sin(angle), 0, -std::cos(angle)};
    for (int i = 2; i < 4; i++) {
      const Vec3 rear = body_position(g_bikes[i - 1]->bodies[BODY_REAR_WHEEL]) - h * CROWD_GAP;
      put(g_bikes[i], 0, c.turn[1], BODY_FRONT_WHEEL,
          crowd ? rear : at(-300 - 20.0f * (float)i, 0));
    }
    parked(g_bikes[3]);
    float from_along[3];
    for (int i = 0; i < 3; i++) {
      if (c.robot[i])
        recovering(g_bikes[i], c.back[i], c.line[i]);
      else
        parked(g_bikes[i]);
      from_along[i] = along(g_bikes[i], c.back[i]);
    }
    ride_trace_begin();
    const int from = g_tick, until = g_tick + 20 * TICK_RATE;
    int on[3] = {!c.robot[0], !c.robot[1], !c.robot[2]};
    int touched = 0;
    while (g_tick < until && !(on[0] && on[1] && on[2])) {
      ASSERT_TRUE(ride_tick());
      for (int i = 0; i < 3; i++) {
        const Bike* b = g_bikes[i];
        touched |= b->last_bike_contact_tick >= from;
        const Vec3 v = body_velocity(b->bodies[BODY_FRAME]);
        // Ridden on: 40 ft on, moving on faster than walking.
        if (!on[i] && along(b, c.back[i]) > from_along[i] + 40 &&
            dot(v, h) * (c.back[i] ? -1 : 1) > 6)
          on[i] = g_tick;
      }
    }
    EXPECT_TRUE(touched) << c.what;
    for (int i = 0; i < 3; i++) {
      if (!c.robot[i]) continue;
      EXPECT_GT(on[i], 0) << c.what << ": slot " << i << " "
                          << along(g_bikes[i], c.back[i]) - from_along[i] << " ft on";
      if (on[i])
        printf("%s: slot %d on in %.1f s\n", c.what, i, (on[i] - from) * (double)TICK_SECONDS);
    }
  }
}

}  // namespace

namespace {

// Robots in the hollow outside the berm whose top runs through (1436,
// 893), where those that run wide over it come to a stop 40 ft and more
// off their path, below a slope of some 20 degrees: alone, and one hooked
// into another's rear wheel. Each gets back onto its path and rides on
// within 20 s.
class LongRaceHollow : public RaceField {
 protected:
  static constexpr float BERM_X = 1436, BERM_Z = 893;
  static constexpr float HOLLOW_X = 1460, HOLLOW_Z = 921;
  void SetUp() override {
    RaceField::SetUp();
    ASSERT_EQ(ride_track_load(TRACKGEN_FOLDER), 1);
    std::vector<int> kinds(RIDER_SLOTS, SLOT_EMPTY);
    kinds[0] = kinds[1] = SLOT_ROBOT;
    RaceSetup setup = {kinds.data(), 0, 0, 0, 3, 1};
    g_tick = 1;
    ride_race_start_setup(&setup);
    ASSERT_NE(g_bikes[0], nullptr);
    ASSERT_NE(g_bikes[1], nullptr);
    // The line ridden over the berm: the planned line of the segment whose
    // lines come nearest its top.
    float best = HUGE_VALF;
    for (int s = 0; s < gate_segment_count(); s++)
      for (int i = 0; i < LINE_SLOTS; i++) {
        const LineSlot& line = lines_segment(s)[i];
        for (int j = 0; j < line.count; j++) {
          const float d = std::hypot(line.points[j].x - BERM_X, line.points[j].z - BERM_Z);
          if (d < best) best = d, segment = s;
        }
      }
    ASSERT_GE(segment, 0);
    ASSERT_NE(g_line_plan, nullptr);
    for (int i = 0; i < LINE_SLOTS; i++)
      if (lines_segment(segment)[i].count > 0 && lines_segment(segment)[i].id == g_line_plan[segment])
        slot = i;
    ASSERT_GE(slot, 0);
    best = HUGE_VALF;
    for (int j = 0; j < line().count; j++) {
      const float d = std::hypot(line().points[j].x - HOLLOW_X, line().points[j].z - HOLLOW_Z);
      if (d < best) best = d, nearest = j;
    }
    ASSERT_GE(length_on(line(), nearest), 60);
    off = best;
  }
  static float length_on(const LineSlot& line, int from) {
    float l = 0;
    for (int j = from + 1; j < line.count; j++)
      l += std::hypot(line.points[j].x - line.points[j - 1].x,
                      line.points[j].z - line.points[j - 1].z);
    return l;
  }
  const LineSlot& line() const { return lines_segment(segment)[slot]; }
  // The bike's x-z projection along the line from its first point, and the
  // line's direction there.
  float along(const Bike* b, float dir[2]) const {
    const LineSlot& l = line();
    const Vec3 p = body_position(b->bodies[BODY_FRAME]);
    float length = 0, best = HUGE_VALF, at = 0;
    for (int j = 1; j < l.count; j++) {
      const float dx = l.points[j].x - l.points[j - 1].x, dz = l.points[j].z - l.points[j - 1].z;
      const float s = std::hypot(dx, dz);
      if (s <= 0) continue;
      const float t =
          clampf(((p.x - l.points[j - 1].x) * dx + (p.z - l.points[j - 1].z) * dz) / (s * s), 0, 1);
      const float ex = l.points[j - 1].x + t * dx - p.x, ez = l.points[j - 1].z + t * dz - p.z;
      if (ex * ex + ez * ez < best) best = ex * ex + ez * ez, at = length + t * s, dir[0] = dx / s,
                                    dir[1] = dz / s;
      length += s;
    }
    return at;
  }
  // The bike at rest on the ground, facing along the line, its wheel's
  // centre at (x, z).
  void put(Bike* b, int wheel, float x, float z) const {
    const LinePoint& a = line().points[nearest];
    const LinePoint& n = line().points[std::min(nearest + 1, line().count - 1)];
    bike_reset_pose(b);
    bike_rotate(b, 0, 1, 0, std::atan2(-(n.x - a.x), -(n.z - a.z)));
    const dReal* w = dBodyGetPosition(b->bodies[wheel]);
    bike_translate(b, x - (float)w[0], terrain_height(g_terrain, x, z), z - (float)w[2]);
  }
  // A robot in recovery on the line, heading for its nearest point.
  void recovering(Bike* b) const {
    b->robot.personality = 1;
    b->robot_path.count = 0;
    for (int j = 0; j < line().count; j++) grow_array_push(&b->robot_path, &line().points[j]);
    b->robot.next_segment = segment + 1;
    b->robot.progress_index = nearest;
    b->robot.best_along = 0;
    b->robot.progress_tick = b->robot.gain_tick = g_tick;
    b->robot.recovery_count = 3;
    b->robot.tow = 0;
  }
  int segment = -1, slot = -1, nearest = -1;
  float off = 0;
};

TEST_F(LongRaceHollow, ARobotAloneOrHookedRidesOnWithinTwentySeconds) {
  printf("line: segment %d slot %d point %d, %.1f ft from the hollow\n", segment, slot, nearest,
         (double)off);
  ASSERT_GT(off, 40);
  ASSERT_GT(terrain_height(g_terrain, BERM_X, BERM_Z) - terrain_height(g_terrain, HOLLOW_X, HOLLOW_Z), 8);
  for (int pair = 0; pair < 2; pair++) {
    g_tick = g_start_tick + 60 * TICK_RATE;
    put(g_bikes[0], BODY_REAR_WHEEL, HOLLOW_X, HOLLOW_Z);
    recovering(g_bikes[0]);
    if (pair) {
      // Its front tyre 0.3 ft into the other's rear one.
      const Vec3 r = body_position(g_bikes[0]->bodies[BODY_REAR_WHEEL]);
      const Vec3 f = body_position(g_bikes[0]->bodies[BODY_FRONT_WHEEL]);
      const Vec3 back = (r - f) * (1 / length(r - f));
      const Vec3 at = r + back * 2.0f;
      put(g_bikes[1], BODY_FRONT_WHEEL, at.x, at.z);
      recovering(g_bikes[1]);
    } else {
      put(g_bikes[1], BODY_FRONT_WHEEL, HOLLOW_X + 400, HOLLOW_Z + 400);
      g_bikes[1]->robot.personality = 0;
      g_bikes[1]->robot_path.count = 0;
    }
    ride_trace_begin();
    const int robots = pair ? 2 : 1;
    float from[2], dir[2];
    for (int i = 0; i < robots; i++) from[i] = along(g_bikes[i], dir);
    const int start = g_tick, until = g_tick + 30 * TICK_RATE;
    int on[2] = {0, robots < 2};
    while (g_tick < until && !(on[0] && on[1])) {
      ASSERT_TRUE(ride_tick());
      for (int i = 0; i < robots; i++) {
        const Bike* b = g_bikes[i];
        const float a = along(b, dir);
        const Vec3 v = body_velocity(b->bodies[BODY_FRAME]);
        if (!on[i] && a > from[i] + 40 && v.x * dir[0] + v.z * dir[1] > 6) on[i] = g_tick;
      }
    }
    for (int i = 0; i < robots; i++) {
      const Vec3 p = body_position(g_bikes[i]->bodies[BODY_FRAME]);
      EXPECT_TRUE(on[i] && on[i] - start <= 20 * TICK_RATE)
          << (pair ? "hooked" : "alone") << ": slot " << i << " at " << p.x << ", " << p.z << ", "
          << along(g_bikes[i], dir) - from[i] << " ft on";
      printf("%s: slot %d on in %.1f s\n", pair ? "hooked" : "alone", i,
             on[i] ? (on[i] - start) * (double)TICK_SECONDS : -1.0);
    }
  }
}

}  // namespace
