// Robots on the main track with the lines the game ships, one table of
// skills and start seeds: eight robots, two of each racing personality and
// the tester, over three laps, and a full field of forty over one. Every
// robot finishes, no lap is far off the race's median for it and none
// goes long without forward progress along the lap. The lap times, falls,
// recoveries and stalls go to test-output/autopilot/, and where the robots
// fell to falls-*.png. Minutes of simulated riding each: the label
// "long_race", which the sanitizer pass skips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "race/autopilot/autopilot.h"
#include "race/autopilot/lines.h"
#include "race/timing.h"
#include "race_fixture.h"
#include "support/files.h"
#include "support/lines_plot.h"
#include "support/robot_watch.h"
#include "tools/trackgen/trackgen.h"

namespace {

// A race worth watching has no lap past 1.5 times the median for its lap
// number, no 20 s without forward progress (a robot that falls needs some
// 10 s to ride on: 4 s before the rider is seated, the bike righted, 30 ft
// ridden from rest; one that cannot is towed after 19 s) and every robot
// of a full field home.
constexpr float WORST_LAP = 1.5f;    // times the median of its lap number
constexpr float STALL = 20;          // seconds without forward progress
constexpr float FIELD_WORST = 1.5f;  // a full field's one lap

struct LongRaceCase {
  int skill, seed, robots, laps;
  float worst;    // no lap over this many times the median of its lap number
  float stall;    // seconds without forward progress at most (0: a full field's
                  // start, where riders wait on the ones fallen ahead, is not bound)
  int finishers;  // robots home at least
};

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
  if (c.finishers == c.robots) {
    EXPECT_TRUE(g_results_final);
  }
  if (c.stall > 0) {
    EXPECT_LE(watch.stall_seconds(), c.stall)
        << "slot " << watch.worst_slot << " until tick " << watch.worst_end;
  }
  std::string table = case_name(c) + ": lap times (s)\n";
  std::vector<float> clean;  // laps 2 on
  int laps = 0;
  for (int lap = 1; lap <= c.laps; lap++) {
    const std::vector<float> times = lap_times(lap, c.robots);
    const float m = median(times);
    table += line_of(("lap " + std::to_string(lap) + ":").c_str(), times);
    for (float t : times) EXPECT_LE(t, c.worst * m) << "lap " << lap << " median " << m;
    if (lap > 1) clean.insert(clean.end(), times.begin(), times.end());
    laps += (int)times.size();
  }
  int home = 0;
  for (int slot = 1; slot <= c.robots; slot++) home += g_bikes[slot]->finished;
  EXPECT_GE(home, c.finishers);
  char tail[256];
  snprintf(tail, sizeof tail,
           "%d of %d home; lap 1 median %.1f s, clean laps median %.1f s; falls %d (%.2f a lap), "
           "recoveries %d (%.2f a lap); stretches over 10 s without progress %d, longest %.2f s\n",
           home, c.robots, (double)median(lap_times(1, c.robots)), (double)median(clean), watch.crashes,
           laps ? (double)watch.crashes / laps : 0.0, watch.recoveries,
           laps ? (double)watch.recoveries / laps : 0.0, watch.long_stalls,
           (double)watch.stall_seconds());
  table += tail;
  printf("%s", table.c_str());
  EXPECT_TRUE(test_write_file("test-output/autopilot/" + case_name(c) + "_laps.txt", table));
  EXPECT_TRUE(plot_falls(watch.falls, "test-output/autopilot/falls-" + case_name(c) + ".png"));
}

INSTANTIATE_TEST_SUITE_P(
    ShippedLines, MainTrackLongRaces,
    testing::Values(LongRaceCase{0, 4321, 8, 3, WORST_LAP, STALL, 8},
                    LongRaceCase{0, 777, 8, 3, WORST_LAP, STALL, 8},
                    LongRaceCase{1, 4321, 8, 3, WORST_LAP, STALL, 8},
                    LongRaceCase{1, 777, 8, 3, WORST_LAP, STALL, 8},
                    LongRaceCase{2, 4321, 8, 3, WORST_LAP, STALL, 8},
                    LongRaceCase{2, 777, 8, 3, WORST_LAP, STALL, 8},
                    LongRaceCase{2, 4321, 40, 1, FIELD_WORST, 0, 40}),
    [](const testing::TestParamInfo<LongRaceCase>& info) { return case_name(info.param); });

}  // namespace
