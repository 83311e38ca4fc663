// Robots racing through the harness: on the race field with its seed
// lines they ride their laps without stalling, and a race repeats;
// without lines, or with lines of another track, they hold still on the
// pad; a full grid of robots starts and stays finite; and the ride
// program's novice race on the main track repeats in two processes (a long
// run: the label "long_race", which the sanitizer pass skips).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/body_vec.h"
#include "bike/rider.h"
#include "race/autopilot/autopilot.h"
#include "race/autopilot/lines.h"
#include "race/timing.h"
#include "race_fixture.h"
#include "support/files.h"
#include "support/robot_watch.h"
#include "support/seed_fixture.h"
#include "tools/ride/plot.h"

namespace {

class RobotRace : public RaceField {
 protected:
  void TearDown() override {
    for (const char* name : g_lines_files) remove((test_home_data_folder() + "field/" + name).c_str());
    RaceField::TearDown();
  }
  // The field's seed lines of the skill, written where race start reads
  // them; the field loaded first for its gates.
  void write_seed(int skill) {
    start({SLOT_ROBOT}, 0, 2);
    Course course;
    race_field_course(&course);
    ASSERT_TRUE(test_write_seed_lines(course, "field", skill, {0, 1.1f}));
  }
  // A harness race: slot 0 a gate chaser, the others robots.
  void race(int robots, int laps, int seed = 777) {
    RideRace r;
    r.riders = robots + 1;
    r.robots = robots;
    r.laps = laps;
    r.seed_tick = seed;
    ASSERT_EQ(ride_race_start(r), 1);
    RideChaser chaser;
    chaser.speed = 20;
    chaser.wait = 3;
    ride_set_chaser(0, &chaser);
  }
};

TEST_F(RobotRace, FourRobotsRideTwoLapsWithoutStallingAndTheRaceRepeats) {
  write_seed(0);
  std::string digest;
  for (int run = 0; run < 2; run++) {
    race(4, 2);
    RobotWatch watch;
    auto done = [] {
      for (int slot = 1; slot <= 4; slot++)
        if (!g_bikes[slot] || lap_number(g_bikes[slot]) < 2) return false;
      return true;
    };
    // ride_tick fails on the first body whose state is not finite.
    while (!done() && g_tick < g_start_tick + 200 * TICK_RATE) {
      ASSERT_TRUE(ride_tick()) << run << " tick " << g_tick;
      watch.tick();
    }
    EXPECT_TRUE(done()) << run << ": two laps not ridden in 200 s";
    EXPECT_LE(watch.stall_seconds(), 10.0f) << run << " slot " << watch.worst_slot << " until tick " << watch.worst_end;
    if (run == 0) {
      digest = ride_digest();
      test_make_folders("test-output/autopilot/field_race.png");
      EXPECT_TRUE(ride_race_plot("test-output/autopilot/field_race.png"));
      EXPECT_TRUE(ride_plot("test-output/autopilot/field_trace.png", 5));
    } else {
      EXPECT_EQ(digest, ride_digest());
    }
  }
}

TEST_F(RobotRace, WithoutLinesOrWithAnotherTracksTheRobotsHoldStillOnThePad) {
  // No lines file, then a file of another segment count.
  for (int variant = 0; variant < 2; variant++) {
    if (variant == 1)
      test_write_file(test_home_data_folder() + "field/lines_novice", "ct03 1\n0\n");
    race(8, 2);
    // Nobody rides a lap whose path could become a line.
    ride_set_chaser(0, nullptr);
    std::vector<float> x(RIDER_SLOTS), z(RIDER_SLOTS);
    for (int slot = 1; slot <= 8; slot++) {
      ASSERT_NE(g_bikes[slot], nullptr);
      const dReal* p = dBodyGetPosition(g_bikes[slot]->bodies[BODY_FRAME]);
      x[slot] = (float)p[0], z[slot] = (float)p[2];
    }
    float moved = 0, leaned = 0;
    for (int t = 0; g_tick < g_start_tick + 60 * TICK_RATE; t++) {
      ASSERT_TRUE(ride_tick()) << variant << " " << t;
      for (int slot = 1; slot <= 8; slot++) {
        dBodyID frame = g_bikes[slot]->bodies[BODY_FRAME];
        const dReal* p = dBodyGetPosition(frame);
        moved = std::fmax(moved, std::hypot((float)p[0] - x[slot], (float)p[2] - z[slot]));
        leaned = std::fmax(leaned, std::fabs(bike_lean_angle(frame)));
      }
    }
    EXPECT_LE(moved, 1.0f) << variant;
    EXPECT_LE(leaned, (float)M_PI / 16) << variant;
  }
}

TEST_F(RobotRace, AFullGridOfRobotsStartsFinite) {
  write_seed(0);
  RideRace r;
  r.riders = RIDER_SLOTS;
  r.robots = RIDER_SLOTS - 1;
  r.laps = 2;
  r.seed_tick = 99;
  ASSERT_EQ(ride_race_start(r), 1);
  while (g_tick < g_start_tick + 10 * TICK_RATE) ASSERT_TRUE(ride_tick()) << g_tick;
}

// As a new user runs it: the novice race by the ride program (eight
// robots of every personality, no harness rider), in two processes at
// once, alike but for the results' date.
TEST(MainTrackLongRace, TheRideProgramRacesTheNoviceRaceAlikeInTwoProcesses) {
  std::string out[2], home[2], said[2];
  std::string both;
  for (int run = 0; run < 2; run++) {
    out[run] = test_temp_folder("novice-out");
    home[run] = test_temp_folder("novice-home");
    ASSERT_NE(out[run], "");
    ASSERT_NE(home[run], "");
    both += "XDG_DATA_HOME=" + home[run] + " QZ_HOME=" + getenv("RUTLINE_DATA_DIR") + " " +
            getenv("RUTLINE_BIN_DIR") +
            "/ride --race --bikes 9 --robots 8 --no-player --personalities hawk,lynx,wolf,tester "
            "--seed-tick 4321 --laps 3 --skill 0 --seconds 1500 --out " + out[run] +
            " > " + out[run] + "/stdout.txt 2>&1";
    both += run ? "; b=$?; wait $a && [ $b -eq 0 ]" : " & a=$!; ";
  }
  ASSERT_EQ(system(both.c_str()), 0) << test_read_file(out[0] + "/stdout.txt");
  std::string digests[2], results[2];
  for (int run = 0; run < 2; run++) {
    said[run] = test_read_file(out[run] + "/stdout.txt");
    size_t at = said[run].find("digest ");
    ASSERT_NE(at, std::string::npos) << said[run];
    digests[run] = said[run].substr(at + 7, 40);
    EXPECT_NE(said[run].find("final in @results.txt"), std::string::npos) << said[run];
    results[run] = results_without_date(test_read_file(home[run] + "/Rutline/results.txt"));
  }
  EXPECT_EQ(digests[0], digests[1]);
  EXPECT_EQ(results[0], results[1]);
  EXPECT_NE(results[0], "");
}

}  // namespace
