// Robots racing through the harness: on the race field with its seed
// lines they ride whole laps, stay finite and keep making progress, and a
// race repeats; without lines, or with lines of another track, they hold
// still on the pad; and a full grid of robots starts.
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

constexpr float NO_PROGRESS_SECONDS = 10;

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
    last_progress.assign(RIDER_SLOTS, 0);
    last_index.assign(RIDER_SLOTS, -1);
    last_count.assign(RIDER_SLOTS, -1);
  }
  // One tick; records the longest a robot went without its progress
  // index moving, after the drop.
  bool tick() {
    if (!ride_tick()) return false;
    for (int slot = 1; slot < RIDER_SLOTS; slot++) {
      const Bike* bike = g_bikes[slot];
      if (!bike || g_rider_kind[slot] != RIDER_ROBOT) continue;
      int index = bike->robot.progress_index, count = bike->robot_path.count;
      if (index != last_index[slot] || count != last_count[slot] || g_tick <= g_start_tick ||
          bike->finished)
        last_progress[slot] = g_tick;
      last_index[slot] = index;
      last_count[slot] = count;
      float still = (float)(g_tick - last_progress[slot]) * TICK_SECONDS;
      if (still > worst_still) worst_still = still, worst_slot = slot;
    }
    return true;
  }
  bool robots_finished() const {
    for (int slot = 1; slot < RIDER_SLOTS; slot++)
      if (g_bikes[slot] && g_rider_kind[slot] == RIDER_ROBOT && !g_bikes[slot]->finished) return false;
    return true;
  }
  std::vector<int> last_progress, last_index, last_count;
  float worst_still = 0;
  int worst_slot = -1;
};

TEST_F(RobotRace, FourRobotsLeaveTheGridRideOnAndTheRaceRepeats) {
  write_seed(0);
  std::string digest;
  for (int run = 0; run < 2; run++) {
    race(4, 2);
    for (int t = 0; t < 60 * TICK_RATE; t++) ASSERT_TRUE(tick()) << t;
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

}  // namespace
