// The ride program's built-in scripts ridden as a new user rides them on
// the first track: each ends upright and on the track it started on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/body_vec.h"
#include "bike/rider.h"
#include "bike/shape.h"
#include "race/race.h"
#include "support/data_package.h"
#include "support/files.h"
#include "tools/ride/plot.h"
#include "tools/ride/ride.h"
#include "tools/ride/scripts.h"
#include "tools/trackgen/trackgen.h"

namespace {

constexpr float UPRIGHT = 20 * (float)M_PI / 180;

class Scripts : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(test_use_data_package());
    ASSERT_EQ(ride_world_create(), 1);
    ASSERT_EQ(ride_track_load(TRACKGEN_FOLDER), 1);
    course_build(&course_, COURSE_FIELD);
    course_index_build(&index_, &course_, 50);
  }
  static void TearDownTestSuite() {
    ride_stop();
    ride_track_free();
    shape_reset_for_test();
    ride_world_destroy();
  }
  static bool on_track(const Bike* bike) {
    Vec3 p = body_position(bike->bodies[BODY_FRAME]);
    CourseHit hit = course_locate(index_, p.x, p.z);
    return hit.path && hit.edge <= 0;
  }
  static Course course_;
  static CourseIndex index_;
};
Course Scripts::course_;
CourseIndex Scripts::index_;

// Each script as the README runs it, its speed at the start and its time,
// from a place on the flat of the lap's long straight before the start's
// funnel joins it: the turns from the side they turn away from.
struct ScriptRide {
  const char* name;
  float speed, seconds;
  float left;  // feet left of the centreline
};
const ScriptRide RIDES[] = {
    {"rest", 0, 5, 0},         {"accelerate", 0, 5, 0}, {"turn-right", 30, 3, 10},
    {"turn-left", 30, 3, -10}, {"brake", 30, 5, 0},
};
constexpr float BEFORE_THE_JOIN = 400;  // feet of the lap before station 0

TEST_F(Scripts, EachEndsUprightOnTheTrack) {
  int covered = 0;
  for (const ScriptRide& r : RIDES) {
    SCOPED_TRACE(r.name);
    std::vector<RideEvent> events;
    ASSERT_TRUE(ride_builtin_script(r.name, &events));
    ASSERT_EQ(ride_start(1, "450sxf(2011)"), 1);
    Bike* bike = g_bikes[0];
    const CourseStation& at = course_station_at(course_.loop, course_lap_length(course_) - BEFORE_THE_JOIN);
    race_place_bike(bike, at.x + at.dz * r.left, at.z - at.dx * r.left, std::atan2(-at.dx, -at.dz));
    if (r.speed > 0) ride_set_speed(bike, r.speed);
    ASSERT_TRUE(on_track(bike));
    ride_set_script(events.data(), (int)events.size());
    float turned = 0, last = 0;
    for (int t = 0; t < r.seconds * TICK_RATE; t++) {
      ASSERT_EQ(ride_tick(), 1) << "tick " << t;
      ASSERT_EQ(bike->crash_timer, 0) << "down at tick " << t;
      const dReal* m = dBodyGetRotation(bike->bodies[BODY_FRAME]);
      float heading = (float)std::atan2(-m[2], m[10]);
      if (t > 0) turned += std::remainder(heading - last, 2 * (float)M_PI);
      last = heading;
    }
    // The trace over the bed, for people: test-output/ride/script-NAME.png.
    test_make_folders("test-output/ride/");
    EXPECT_EQ(ride_plot((std::string("test-output/ride/script-") + r.name + ".png").c_str(), 1), 1);
    EXPECT_LT(std::fabs(bike_lean_angle(bike->bodies[BODY_FRAME])), UPRIGHT);
    Vec3 p = body_position(bike->bodies[BODY_FRAME]);
    EXPECT_TRUE(on_track(bike)) << "ends at " << p.x << " " << p.z << ", "
                                << course_locate(index_, p.x, p.z).edge << " ft outside the bed";
    // The turns turn, each its own way (heading grows clockwise from above).
    if (!strcmp(r.name, "turn-right")) {
      EXPECT_GT(turned, 0.15f);
    } else if (!strcmp(r.name, "turn-left")) {
      EXPECT_LT(turned, -0.15f);
    } else if (!strcmp(r.name, "brake")) {
      EXPECT_LT(length(body_velocity(bike->bodies[BODY_FRAME])), 0.5f);
    }
    covered++;
  }
  // Every built-in script has its row.
  int scripts = 0;
  while (RIDE_BUILTIN_SCRIPTS[scripts]) scripts++;
  EXPECT_EQ(covered, scripts);
  ride_stop();
}

TEST_F(Scripts, AnUnknownNameIsNoScript) {
  std::vector<RideEvent> events;
  EXPECT_FALSE(ride_builtin_script("no-such-script", &events));
  EXPECT_TRUE(events.empty());
}

}  // namespace
