// The harness on the game's first track, loaded headless from the data
// package: a drop onto the start pad and two bikes meeting head-on there.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bike/bike.h"
#include "bike/collide_bike.h"
#include "bike/physics.h"
#include "bike/shape.h"
#include "race/race.h"
#include "ride_fixture.h"
#include "support/data_package.h"
#include "tools/ride/ride.h"
#include "tools/trackgen/trackgen.h"
#include "world/gates.h"

namespace {

class MainTrack : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_use_data_package());
    ASSERT_EQ(ride_world_create(), 1);
    ASSERT_EQ(ride_track_load(TRACKGEN_FOLDER), 1);
    ASSERT_GT(g_gates.start_gate_count, 1) << "the track's timing gates name its start gates";
  }
  void TearDown() override {
    ride_stop();
    ride_track_free();
    shape_reset_for_test();
    ride_world_destroy();
  }
};

// Two rows on the track's own start gates, as a race stands them: slot n
// at gate n mod G facing its way, the second row 10 ft behind the first,
// each bike just clear of the ground.
TEST_F(MainTrack, StandsOnTheTrackStartGates) {
  int gates = g_gates.start_gate_count;
  ASSERT_EQ(ride_start(2 * gates, "crf450(2011)"), 1);
  for (int slot = 0; slot < 2 * gates; slot++) {
    SCOPED_TRACE(slot);
    const StartGate& gate = g_gates.start_gates[slot % gates];
    Bike* bike = g_bikes[slot];
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    const dReal* r = dBodyGetRotation(bike->bodies[BODY_FRAME]);
    float behind = slot < gates ? 0.625f : 10.625f;
    float x = gate.position[0] + std::sin(gate.angle) * behind;
    float z = gate.position[2] + std::cos(gate.angle) * behind;
    EXPECT_LT(std::hypot((float)p[0] - x, (float)p[2] - z), 5.0f);
    // The frame's forward axis is -(sin a, 0, cos a).
    EXPECT_NEAR(-r[2], -std::sin(gate.angle), 1e-4);
    EXPECT_NEAR(-r[10], -std::cos(gate.angle), 1e-4);
    EXPECT_EQ(collide_bike_terrain(bike), 0);
    if (slot >= gates) {
      const dReal* front = dBodyGetPosition(g_bikes[slot - gates]->bodies[BODY_FRAME]);
      EXPECT_NEAR(std::hypot(p[0] - front[0], p[2] - front[2]), 10.0, 1e-3);
    }
  }
  dJointGroupEmpty(g_contact_group);
}

TEST_F(MainTrack, DroppedTwoFeetItSettles) {
  ASSERT_EQ(ride_start(1, "crf450(2011)"), 1);
  ride_drop_and_settle(g_bikes[0], 2.0f);
}

TEST_F(MainTrack, HeadOnAtTwelveFeetPerSecond) {
  // Two bikes of one model: the player on the bike the robot gets.
  ASSERT_EQ(ride_start(2, "crf450(2011)"), 1);
  std::string model = bike_get_model_name(g_bikes[1]);
  ASSERT_EQ(ride_start(2, model.c_str()), 1);
  // The start gates down first: they lie flat within 1/8 s of the drop.
  g_start_tick = 0;
  for (int t = 0; t < 20; t++) ASSERT_EQ(ride_tick(), 1);
  // The second bike turned round 10 ft ahead of the first, facing it.
  const StartGate& gate = g_gates.start_gates[0];
  float fx = -std::sin(gate.angle), fz = -std::cos(gate.angle);
  const dReal* p = dBodyGetPosition(g_bikes[0]->bodies[BODY_FRAME]);
  race_place_bike(g_bikes[1], (float)p[0] + 10 * fx, (float)p[2] + 10 * fz,
                  gate.angle + (float)M_PI);
  ride_head_on(g_bikes[0], g_bikes[1], 12.0f);
}

}  // namespace
