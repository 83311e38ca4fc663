// Robots on the main track with the lines the game ships: eight robots,
// two of each racing personality and the tester, finish their races from
// the same seed every run, none stalls for good and no lap is far off the
// others. Minutes of simulated riding each: the label "long_race",
// which the sanitizer pass skips.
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
#include "support/robot_watch.h"
#include "tools/ride/plot.h"
#include "tools/trackgen/trackgen.h"

namespace {

// A robot that gets nowhere for 40 s takes up its path again where the
// race clock puts it, so no stretch without progress lasts longer. A robot
// that falls onto its side needs more than 10 s (4 s before the rider is
// seated, the bike righted at pi/8 rad/s, then 30 ft ridden from rest);
// those stretches are counted in the output.
constexpr float STALL_SECONDS = 40 + TICK_SECONDS;
constexpr int ROBOTS = 8;

struct LongRaceCase {
  int skill, laps;
};

class MainTrackLongRaces : public RaceField, public testing::WithParamInterface<LongRaceCase> {
 protected:
  void SetUp() override {
    RaceField::SetUp();
    ASSERT_EQ(ride_track_load(TRACKGEN_FOLDER), 1);
  }
  void race(int skill, int laps) {
    std::vector<int> kinds(RIDER_SLOTS, SLOT_EMPTY);
    for (int slot = 1; slot <= ROBOTS; slot++) kinds[slot] = SLOT_ROBOT;
    RaceSetup setup = {kinds.data(), 0, 0, 0, laps, skill};
    g_tick = 4321;
    ride_race_start_setup(&setup);
    ride_trace_begin();
    static const char* const NAMES[] = {"hawk", "lynx", "wolf", "tester"};
    for (int slot = 1; slot <= ROBOTS; slot++) {
      ASSERT_NE(g_bikes[slot], nullptr) << slot;
      bike_set_autopilot_personality(g_bikes[slot], NAMES[(slot - 1) % 4]);
    }
  }
};

// The lap times of one lap number over the robots, and the median.
std::string lap_line(int lap, std::vector<float>* times, float* median) {
  for (int slot = 1; slot <= ROBOTS; slot++)
    if (lap_number(g_bikes[slot]) >= lap) times->push_back(lap_time(g_bikes[slot], lap));
  std::vector<float> sorted = *times;
  std::sort(sorted.begin(), sorted.end());
  *median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
  std::string line = "lap " + std::to_string(lap) + ":";
  for (float t : *times) {
    char text[16];
    snprintf(text, sizeof text, " %.2f", (double)t);
    line += text;
  }
  return line + "\n";
}

TEST_P(MainTrackLongRaces, EveryRobotFinishesWithoutStallingOrALapFarOffTheMedian) {
  const LongRaceCase c = GetParam();
  race(c.skill, c.laps);
  RobotWatch watch;
  // A lap of the main track is some 4600 ft: minutes of riding.
  const int limit = g_start_tick + (c.laps * 400 + 60) * TICK_RATE;
  while (!g_results_final && g_tick < limit) {
    ASSERT_TRUE(ride_tick()) << "tick " << g_tick << " slot " << g_ride_failed_slot;
    watch.tick();
  }
  EXPECT_TRUE(g_results_final);
  EXPECT_LE(watch.stall_seconds(), STALL_SECONDS)
      << "slot " << watch.worst_slot << " until tick " << watch.worst_end;
  std::string table = std::string(g_lines_files[c.skill]) + ": lap times (s)\n";
  for (int lap = 1; lap <= c.laps; lap++) {
    std::vector<float> times;
    float median;
    table += lap_line(lap, &times, &median);
    for (float t : times) EXPECT_LE(t, 2 * median) << "lap " << lap;
  }
  for (int slot = 1; slot <= ROBOTS; slot++)
    EXPECT_TRUE(g_bikes[slot]->finished)
        << slot << " " << g_personalities[g_bikes[slot]->robot.personality].name;
  char tail[128];
  snprintf(tail, sizeof tail,
           "crashes %d, recoveries %d, stretches over 10 s without progress %d, longest %.2f s\n",
           watch.crashes, watch.recoveries, watch.long_stalls, (double)watch.stall_seconds());
  table += tail;
  printf("%s", table.c_str());
  EXPECT_TRUE(test_write_file(
      std::string("test-output/autopilot/") + g_lines_files[c.skill] + "_laps.txt", table));
  if (c.skill == 0) {
    EXPECT_TRUE(ride_race_plot("test-output/autopilot/novice_race.png"));
  }
}

INSTANTIATE_TEST_SUITE_P(ShippedLines, MainTrackLongRaces,
                         testing::Values(LongRaceCase{0, 3}, LongRaceCase{1, 2},
                                         LongRaceCase{2, 2}),
                         [](const testing::TestParamInfo<LongRaceCase>& info) {
                           return std::string(g_lines_files[info.param.skill]);
                         });

}  // namespace
