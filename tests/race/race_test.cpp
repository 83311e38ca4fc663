// Whole races on the race field: gate chasers ride two laps to the end,
// a rider who cuts the detour pays for it, and a race repeats bit for bit,
// in one process and as the ride program in two.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "race/timing.h"
#include "race_fixture.h"
#include "support/files.h"
#include "tools/ride/plot.h"
#include "world/gates.h"

namespace {

constexpr int RIDERS = 4;
constexpr int LIMIT = 150 * TICK_RATE;  // far more than two laps take

struct Finish {
  std::string digest, results;
  bool final_ = false;
};

class Race : public RaceField {
 protected:
  // Four chasers at 20, 24, 28 and 32 ft/s for two laps; slot 3 may cut.
  Finish race(int cutter = -1) {
    RideRace r;
    r.riders = RIDERS;
    r.laps = 2;
    r.seed_tick = 4242;
    EXPECT_EQ(ride_race_start(r), 1);
    g_start_tick = 64;  // the gates drop after half a second
    for (int slot = 0; slot < RIDERS; slot++) {
      RideChaser c;
      c.speed = 20.0f + 4.0f * slot;
      if (slot == cutter) c.skip_gate = RACE_FIELD_DETOUR_CHECKPOINT, c.speed = 20;
      ride_set_chaser(slot, &c);
    }
    int ticks = 0;
    while (ticks < LIMIT && !g_results_final) {
      EXPECT_EQ(ride_tick(), 1) << "tick " << g_tick;
      if (testing::Test::HasFailure()) break;
      ticks++;
    }
    Finish f;
    f.final_ = g_results_final;
    f.digest = ride_digest();
    f.results = results_without_date(test_read_file(test_home_data_folder() + "results.txt"));
    return f;
  }
};

TEST_F(Race, FourChasersRideTwoLapsToTheEnd) {
  Finish f = race();
  ASSERT_TRUE(f.final_);
  test_make_folders("test-output/race/");
  EXPECT_EQ(ride_race_plot("test-output/race/two-laps.png"), 1);
  // The fastest chaser wins; the results list them fastest first.
  for (int i = 0; i < RIDERS; i++) EXPECT_EQ(g_results[i].slot, RIDERS - 1 - i) << i;
  std::istringstream lines(f.results);
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  for (int i = 0; i < RIDERS; i++) {
    ASSERT_TRUE(std::getline(lines, line));
    char number[8], bike[32];
    int laps, minutes, best_lap, best_minutes;
    float seconds, best_seconds;
    ASSERT_EQ(sscanf(line.c_str(), "%7s | %31s | %d | %d:%f | %d | %d:%f", number, bike, &laps,
                     &minutes, &seconds, &best_lap, &best_minutes, &best_seconds),
              8)
        << line;
    EXPECT_STREQ(number, g_bikes[RIDERS - 1 - i]->number);
    EXPECT_EQ(laps, 2);
    EXPECT_GT(minutes * 60 + seconds, 0);
    EXPECT_EQ(best_lap, 2);
    EXPECT_GT(best_minutes * 60 + best_seconds, 0);
  }
  for (int slot = 0; slot < RIDERS; slot++) {
    EXPECT_EQ(lap_number(g_bikes[slot]), 2);
    for (int j = 0; j < g_bikes[slot]->gates_passed; j++)
      EXPECT_GT(bike_get_gate_tick(g_bikes[slot], j), g_start_tick) << slot << " " << j;
  }
}

// The cutter is faster on the road than the slowest chaser but misses the
// detour's gate on both laps; the penalty puts him behind.
TEST_F(Race, TheDetourCutterPaysForIt) {
  Finish f = race(0);
  ASSERT_TRUE(f.final_);
  test_make_folders("test-output/race/");
  EXPECT_EQ(ride_race_plot("test-output/race/cutter.png"), 1);
  const Bike* cutter = g_bikes[0];
  int first = g_gates.first_lap_len;
  int detour = -1;
  for (int j = 0; j < first; j++)
    if (g_gates.sequence[j] % GATE_NO_SWITCH_POINT == RACE_FIELD_DETOUR_CHECKPOINT) detour = j;
  ASSERT_GE(detour, 0);
  EXPECT_EQ(bike_get_gate_tick(cutter, detour), -1);
  EXPECT_GT(bike_get_gate_tick(cutter, detour + 1), 0);
  int penalty = race_track_cutting_penalty(cutter);
  EXPECT_GT(penalty, 0);
  // Whom he beat on the road by less than his penalty is ahead of him.
  int cutter_end = bike_get_gate_tick(cutter, cutter->gates_passed - 1);
  int place[RIDERS];
  for (int i = 0; i < RIDERS; i++) place[g_results[i].slot] = i;
  for (int slot = 1; slot < RIDERS; slot++) {
    const Bike* b = g_bikes[slot];
    int end = bike_get_gate_tick(b, b->gates_passed - 1);
    if (end > cutter_end && end - cutter_end < penalty) {
      EXPECT_LT(place[slot], place[0]) << slot;
    }
  }
  printf("cutter: penalty %.2f s, place %d\n", penalty * TICK_SECONDS, place[0] + 1);
}

TEST_F(Race, TheSameRaceTwiceIsTheSameRace) {
  Finish a = race();
  ride_stop();
  Finish b = race();
  EXPECT_TRUE(a.final_);
  EXPECT_EQ(a.digest, b.digest);
  EXPECT_EQ(a.results, b.results);
}

// As a new user runs it: twice, in two processes, the same race.
TEST_F(Race, TheRideProgramRacesAlikeTwice) {
  std::string home = getenv("XDG_DATA_HOME");
  std::string digests[2], results[2];
  for (int run = 0; run < 2; run++) {
    std::string out = test_temp_folder("race-out");
    ASSERT_NE(out, "");
    std::string command = "XDG_DATA_HOME=" + home + " QZ_HOME=" + getenv("RUTLINE_DATA_DIR") +
                          " " + getenv("RUTLINE_BIN_DIR") +
                          "/ride --race --track field --bikes 3 --laps 1 --seconds 120 --out " +
                          out + " > " + out + "/stdout.txt 2>&1";
    ASSERT_EQ(system(command.c_str()), 0) << test_read_file(out + "/stdout.txt");
    std::string said = test_read_file(out + "/stdout.txt");
    size_t at = said.find("digest ");
    ASSERT_NE(at, std::string::npos) << said;
    digests[run] = said.substr(at + 7, 40);
    EXPECT_NE(said.find("ride: lap 1 at"), std::string::npos) << said;
    EXPECT_NE(said.find("final in @results.txt"), std::string::npos) << said;
    results[run] = results_without_date(test_read_file(home + "/Rutline/results.txt"));
    EXPECT_NE(test_read_file(out + "/race.png"), "");
  }
  EXPECT_EQ(digests[0], digests[1]);
  EXPECT_EQ(results[0], results[1]);
  EXPECT_NE(results[0], "");
}

}  // namespace
