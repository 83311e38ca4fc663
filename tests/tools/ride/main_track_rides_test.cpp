// Rides on the first track's start pad and down its funnel.
#include <gtest/gtest.h>

#include <cmath>

#include "bike/bike.h"
#include "bike/body_vec.h"
#include "bike/rider.h"
#include "bike/shape.h"
#include "race/race.h"
#include "support/data_package.h"
#include "support/files.h"
#include "tools/ride/plot.h"
#include "tools/ride/ride.h"
#include "tools/trackgen/trackgen.h"
#include "world/gates.h"

namespace {

class MainTrack : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(test_use_data_package());
    ASSERT_EQ(ride_world_create(), 1);
    ASSERT_EQ(ride_track_load(TRACKGEN_FOLDER), 1);
    ASSERT_GT(g_gates.start_gate_count, 3) << "the track's timing gates name its start gates";
  }
  static void TearDownTestSuite() {
    ride_stop();
    ride_track_free();
    shape_reset_for_test();
    ride_world_destroy();
  }
};

TEST_F(MainTrack, RestsOnThePad) {
  ASSERT_EQ(ride_start(1, "450sxf(2011)"), 1);
  Bike* bike = g_bikes[0];
  RideEvent events[] = {{0, -1, RIDE_CLUTCH, 1}, {0, -1, RIDE_SIT_DAB, 1}, {0, -1, RIDE_AUTO_DAB, 1}};
  ride_set_script(events, 3);
  for (int t = 0; t < 5 * TICK_RATE; t++) {
    ASSERT_EQ(ride_tick(), 1);
    ASSERT_LT(std::fabs(bike_lean_angle(bike->bodies[BODY_FRAME])), M_PI / 16) << g_tick;
  }
  EXPECT_LT(length(body_velocity(bike->bodies[BODY_FRAME])), 0.1f);
  EXPECT_GT(bike->front_wheel.contact.depth, 0);
  EXPECT_GT(bike->rear_wheel.contact.depth, 0);
}

TEST_F(MainTrack, RidesDownTheFunnel) {
  ASSERT_EQ(ride_start(4, "450sxf(2011)"), 1);
  g_start_tick = 0;  // the gates drop at once
  RideEvent events[] = {{0, -1, RIDE_CLUTCH, 1},
                        {0, -1, RIDE_AUTO_SHIFT, 1},
                        {0, -1, RIDE_AUTO_DAB, 1},
                        {0, -1, RIDE_THROTTLE, 0.5f}};
  ride_set_script(events, 4);
  Vec3 start[4];
  for (int s = 0; s < 4; s++) start[s] = body_position(g_bikes[s]->bodies[BODY_FRAME]);
  for (int t = 0; t < 6 * TICK_RATE; t++) ASSERT_EQ(ride_tick(), 1) << "tick " << g_tick;
  test_make_folders("test-output/ride/");
  EXPECT_EQ(ride_plot("test-output/ride/funnel.png", 4), 1);
  for (int s = 0; s < 4; s++) {
    const Bike* bike = g_bikes[s];
    EXPECT_EQ(bike->crash_timer, 0) << s;
    // The robots' 125s and 250s behind the player's 450 are slower.
    EXPECT_GT(length(body_position(bike->bodies[BODY_FRAME]) - start[s]), s == 0 ? 100 : 50) << s;
  }
}

}  // namespace
