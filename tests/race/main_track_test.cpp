// The full grid on the main track: 160 riders stand behind the 40 start
// gates in four rows without touching each other, and ride off after the
// drop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bike/bike.h"
#include "bike/shape.h"
#include "bike/sphere_contact.h"
#include "race/race.h"
#include "race_fixture.h"
#include "support/bike_parts.h"
#include "tools/trackgen/trackgen.h"
#include "world/gates.h"

namespace {

// Every sphere of the bike in world coordinates, with its radius.
std::vector<float> spheres(Bike* bike) {
  std::vector<float> out;
  for (int k = 0; k < TEST_BIKE_PARTS; k++) {
    Shape* s = test_place_bike_part(bike, k);
    if (!s) continue;
    for (int i = 0; i < s->count; i++)
      out.insert(out.end(), {s->spheres[i].centre[0], s->spheres[i].centre[1],
                             s->spheres[i].centre[2], s->spheres[i].radius});
  }
  return out;
}

// The deepest overlap of two bikes' spheres, in feet (0 when apart).
float overlap(const std::vector<float>& a, const std::vector<float>& b) {
  float worst = 0;
  for (size_t i = 0; i < a.size(); i += 4)
    for (size_t j = 0; j < b.size(); j += 4) {
      float d = std::hypot(a[i] - b[j], a[i + 1] - b[j + 1], a[i + 2] - b[j + 2]);
      worst = std::max(worst, a[i + 3] + b[j + 3] - d);
    }
  return worst;
}

class MainTrackGrid : public RaceField {
 protected:
  void SetUp() override {
    RaceField::SetUp();
    ASSERT_EQ(ride_track_load(TRACKGEN_FOLDER), 1);
    ASSERT_EQ(g_gates.start_gate_count, COURSE_GATES);
  }
};

TEST_F(MainTrackGrid, TheFullGridStandsInFourRowsAndRidesOff) {
  ASSERT_EQ(ride_start(RIDER_SLOTS, "450sxf(2011)"), 1);
  const RideEvent hold[] = {{0, -1, RIDE_CLUTCH, 1},
                            {0, -1, RIDE_SIT_DAB, 1},
                            {0, -1, RIDE_FRONT_BRAKE, 1},
                            {0, -1, RIDE_REAR_BRAKE, 1}};
  ride_set_script(hold, 4);
  for (int t = 0; t < TICK_RATE; t++) ASSERT_EQ(ride_tick(), 1) << "tick " << g_tick;
  std::vector<std::vector<float>> all(RIDER_SLOTS);
  for (int s = 0; s < RIDER_SLOTS; s++) all[s] = spheres(g_bikes[s]);
  float worst = 0;
  for (int s = 0; s < RIDER_SLOTS; s++) {
    const dReal* p = dBodyGetPosition(g_bikes[s]->bodies[BODY_FRAME]);
    // Four rows: behind slot s - 40 by the row spacing, on its gate's line.
    if (s >= COURSE_GATES) {
      const dReal* q = dBodyGetPosition(g_bikes[s - COURSE_GATES]->bodies[BODY_FRAME]);
      EXPECT_NEAR(std::hypot(p[0] - q[0], p[2] - q[2]), COURSE_ROW_GAP, 0.5) << s;
    }
    for (int o = s + 1; o < RIDER_SLOTS; o++) {
      const dReal* q = dBodyGetPosition(g_bikes[o]->bodies[BODY_FRAME]);
      if (std::hypot(p[0] - q[0], p[2] - q[2]) < 12) worst = std::max(worst, overlap(all[s], all[o]));
    }
  }
  EXPECT_LE(worst, 0.0f) << "spheres of two bikes overlap";
  g_start_tick = g_tick;  // the gates drop now
  const RideEvent go[] = {{g_tick, -1, RIDE_FRONT_BRAKE, 0}, {g_tick, -1, RIDE_REAR_BRAKE, 0},
                          {g_tick, -1, RIDE_SIT_DAB, 0},     {g_tick, -1, RIDE_AUTO_SHIFT, 1},
                          {g_tick, -1, RIDE_CLUTCH, 1},      {g_tick, -1, RIDE_THROTTLE, 0.5f}};
  ride_set_script(go, 6);
  for (int t = 0; t < 5 * TICK_RATE; t++) ASSERT_EQ(ride_tick(), 1) << "tick " << g_tick;
}

}  // namespace
