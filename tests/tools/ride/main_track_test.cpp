// The harness on the game's first track, loaded headless from the data
// package: a drop onto the start pad and two bikes meeting head-on there.
#include <gtest/gtest.h>

#include <cmath>

#include "bike/bike.h"
#include "bike/collide_bike.h"
#include "bike/shape.h"
#include "race/race.h"
#include "ride_fixture.h"
#include "support/course_gates.h"
#include "support/data_package.h"
#include "tools/ride/ride.h"
#include "tools/trackgen/trackgen.h"

namespace {

class MainTrack : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_use_data_package());
    ASSERT_EQ(ride_world_create(), 1);
    ASSERT_EQ(ride_track_load(TRACKGEN_FOLDER), 1);
    if (g_gates.start_gate_count == 0) test_course_start_gates(&course);
  }
  void TearDown() override {
    ride_stop();
    ride_track_free();
    shape_reset_for_test();
    ride_world_destroy();
  }
  Course course;
};

TEST_F(MainTrack, DroppedTwoFeetItSettles) {
  ASSERT_EQ(ride_start(1, "crf450(2011)"), 1);
  ride_drop_and_settle(g_bikes[0], 2.0f);
}

TEST_F(MainTrack, HeadOnAtTwelveFeetPerSecond) {
  ASSERT_EQ(ride_start(2, "crf450(2011)"), 1);
  // The second bike turned round 10 ft ahead of the first, facing it.
  const StartGate& gate = g_gates.start_gates[0];
  float fx = -std::sin(gate.angle), fz = -std::cos(gate.angle);
  const dReal* p = dBodyGetPosition(g_bikes[0]->bodies[BODY_FRAME]);
  ride_place_at(g_bikes[1], (float)p[0] + 10 * fx, (float)p[2] + 10 * fz,
                gate.angle + (float)M_PI);
  ride_head_on(g_bikes[0], g_bikes[1], 12.0f);
}

}  // namespace
