// Robots racing through the harness: on the race field with its seed
// lines they leave the grid and ride on round the field, and a race
// repeats; without lines, or with lines of another track, they hold still
// on the pad; and a full grid of robots starts and stays finite.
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
    ride_set_chaser(0, &chaser);
  }
};

TEST_F(RobotRace, FourRobotsLeaveTheGridRideOnAndTheRaceRepeats) {
  write_seed(0);
  std::string digest;
  for (int run = 0; run < 2; run++) {
    race(4, 2);
    for (int t = 0; t < 60 * TICK_RATE; t++) ASSERT_TRUE(ride_tick()) << t;
    for (int slot = 1; slot <= 4; slot++) {
      ASSERT_NE(g_bikes[slot], nullptr);
      EXPECT_GE(g_bikes[slot]->gates_passed, 2) << slot;
    }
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

}  // namespace
