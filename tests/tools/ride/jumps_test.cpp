// Every jump of the first track ridden with the game's own physics over the
// ground as built (its height samples): a straight approach holding the
// speed up to the lip, the robots' in-air rule in the flight, and a landing
// a rider walks away from. Every whoops section ridden by a robot's own
// drive at the speed the seed lines give it. Profiles of each jump and
// section with the rides drawn over them go to test-output/track/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/gfx/image.h"
#include "base/util/constants.h"
#include "bike/bike.h"
#include "bike/body_vec.h"
#include "bike/drivetrain.h"
#include "bike/shape.h"
#include "race/autopilot/autopilot.h"
#include "race/race.h"
#include "support/data_package.h"
#include "support/files.h"
#include "tools/ride/ride.h"
#include "tools/trackgen/seed_lines.h"
#include "tools/trackgen/trackgen.h"
#include "world/terrain.h"

namespace {

constexpr float PI = (float)M_PI;
constexpr float DEGREE = PI / 180;
constexpr const char* MODELS[] = {"450sxf(2011)", "cr125"};
constexpr float FACTORS[] = {0.9f, 1.0f, 1.1f};
constexpr float RUN_UP = 45.0f;         // feet of level approach before the ramp
constexpr float TABLE = 0.5f;           // a table stands within this of the lip's height
constexpr float FACE = -5 * DEGREE;     // a landing face falls at least this steeply
constexpr float BOTH_WHEELS = 0.3f;     // seconds between the wheels' touchdowns
constexpr float RIDE_AWAY = 2.0f;       // seconds without a crash after touchdown
constexpr float NOSE_DOWN = 20 * DEGREE;
constexpr float FORK_SHARE = 0.95f;
constexpr float TAKEOFF_LOST = 2.5f;    // degrees the last 5 ft may lose against the design

// A jump as the rider meets it: where along which straight, at what speed.
struct Approach {
  float x, z, dx, dz;  // the lip on the centreline, the direction of travel
  float ramp;          // feet from the ramp's foot to the lip
  float speed;         // design speed
  float bed;           // the ground's height before the ramp
};

float ground(const Approach& a, float d) {
  return terrain_height(g_terrain, a.x + a.dx * d, a.z + a.dz * d);
}

// What a ride over a jump did.
struct Flight {
  float takeoff_speed = 0;
  float landing = -1;          // feet past the lip where the first wheel met the ground
  float landing_height = 0;    // the ground there, above the bed
  float landing_slope = 0;     // and its slope along the way, rising positive
  float pitch = 0;             // frame against the ground there, nose up positive
  float wheels_apart = 1e9f;   // seconds between the two touchdowns
  int crashed = 0;             // within RIDE_AWAY of touchdown
  float fork = 0, swingarm = 0;  // largest compression from the lip on, of travel
  std::vector<float> path;     // frame: along, height
};

// The robots' throttle: toward a target speed on the ground, and in the
// air ("rear wheel off the ground") by the frame's pitch rate and the
// wheels' heights, through the bike's own setters.
void robot_throttle(Bike* bike, float target) {
  float v = length(body_velocity(bike->bodies[BODY_FRAME]));
  float throttle = 0, clutch = 1, front = 0, rear = 0;
  if (bike->rear_wheel.contact.depth <= 0) {
    float pitch_rate = body_vector_from_world(bike->bodies[BODY_FRAME],
                                              body_angular_velocity(bike->bodies[BODY_FRAME])).x;
    float front_y = body_position(bike->front_wheel.body).y, rear_y = body_position(bike->rear_wheel.body).y;
    if ((rear_y <= front_y || pitch_rate >= 0) && pitch_rate >= -PI / 4) {
      throttle = 0;
      if (front_y - rear_y > 1 && pitch_rate >= -PI / 8)
        clutch = 0, rear = 1;
      else
        clutch = 0.125f;
    } else {
      throttle = 1;
      clutch = 0.125f;
    }
  } else {
    float e = v - (target - 1);
    if (e < 0)
      throttle = 1;
    else if (e < 1)
      throttle = 1 - e;
    else
      front = rear = std::clamp(e - 1, 0.0f, 1.0f);
    if (bike->gear == 0) {
      float rpm = bike_get_rpm(bike);
      clutch = std::clamp((rpm - (bike->model.shift_down_rpm - 1000)) / 1000, 0.0f, 1.0f);
    }
  }
  if (bike->crash_timer) throttle = 0;
  ride_apply(bike, RIDE_THROTTLE, throttle);
  ride_apply(bike, RIDE_CLUTCH, clutch);
  ride_apply(bike, RIDE_FRONT_BRAKE, front);
  ride_apply(bike, RIDE_REAR_BRAKE, rear);
}

// The lowest gear that keeps the engine below its shift-up speed at v.
int gear_for(const Bike* bike, float v) {
  float spin = v / (bike->rear_wheel.major_radius + bike->rear_wheel.tube_radius);
  for (int g = 0; g < GEAR_COUNT; g++) {
    float ratio = bike_gear_ratio(bike, g);
    if (ratio > 0 && ratio * spin * 60 / (2 * PI) < bike->model.shift_up_rpm) return g;
  }
  return GEAR_COUNT - 1;
}

Flight ride_jump(const Approach& a, const char* model, float speed) {
  Flight out;
  EXPECT_EQ(ride_start(1, model), 1);
  Bike* bike = g_bikes[0];
  float back = a.ramp + RUN_UP;
  race_place_bike(bike, a.x - a.dx * back, a.z - a.dz * back, atan2f(-a.dx, -a.dz));
  bike_set_gear(bike, gear_for(bike, speed));
  ride_set_speed(bike, speed);
  ride_apply(bike, RIDE_AUTO_SHIFT, 1);
  auto along = [&](Vec3 p) { return (p.x - a.x) * a.dx + (p.z - a.z) * a.dz; };
  int airborne = 0, touched[2] = {-1, -1}, touchdown = -1, lip_tick = -1;
  const int limit = (int)(8 * TICK_RATE);
  for (int t = 0; t < limit; t++) {
    robot_throttle(bike, speed);
    if (!ride_tick()) {
      ADD_FAILURE() << model << " at " << speed << " ft/s: the harness failed";
      break;
    }
    Vec3 frame = body_position(bike->bodies[BODY_FRAME]);
    out.path.push_back(along(frame));
    out.path.push_back(frame.y - a.bed);
    bool front = bike->front_wheel.contact.depth > 0, rear = bike->rear_wheel.contact.depth > 0;
    if (lip_tick < 0 && along(body_position(bike->rear_wheel.body)) >= 0) {
      lip_tick = t;
      out.takeoff_speed = length(body_velocity(bike->bodies[BODY_FRAME]));
    }
    if (lip_tick < 0) continue;
    float fork = (float)-dJointGetSliderPosition(bike->joints[JOINT_FORK]) / bike->model.fork_travel;
    float arm = (float)-dJointGetHingeAngle(bike->joints[JOINT_SWINGARM]) / bike->model.rear_travel;
    out.fork = std::max(out.fork, fork);
    out.swingarm = std::max(out.swingarm, arm);
    if (!front && !rear) airborne++;
    if (airborne < TICK_RATE / 10) continue;
    for (int w = 0; w < 2; w++) {
      const WheelContact& wheel = w ? bike->rear_wheel : bike->front_wheel;
      if (touched[w] < 0 && wheel.contact.depth > 0) touched[w] = t;
    }
    if (touchdown < 0 && (front || rear)) {
      touchdown = t;
      const ContactRecord& c = front ? bike->front_wheel.contact : bike->rear_wheel.contact;
      Vec3 at = {c.point[0], c.point[1], c.point[2]};
      out.landing = along(at);
      out.landing_height = ground(a, out.landing) - a.bed;
      float slope = atanf((ground(a, out.landing + 1.5f) - ground(a, out.landing - 1.5f)) / 3);
      out.landing_slope = slope;
      Vec3 forward = body_axis(bike->bodies[BODY_FRAME], 2) * -1.0f;
      out.pitch = asinf(std::clamp(forward.y, -1.0f, 1.0f)) - slope;
    }
    if (touchdown >= 0) {
      if (bike->crash_timer) out.crashed = 1;
      if (t - touchdown >= RIDE_AWAY * TICK_RATE) break;
    }
  }
  if (touched[0] >= 0 && touched[1] >= 0) out.wheels_apart = std::fabs(touched[0] - touched[1]) * TICK_SECONDS;
  ride_stop();
  return out;
}

class Jumps : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(test_use_data_package());
    ASSERT_EQ(ride_world_create(), 1);
    ASSERT_EQ(ride_track_load(TRACKGEN_FOLDER), 1);
    course_build(&course_, COURSE_FIELD);
  }
  static void TearDownTestSuite() {
    ride_stop();
    ride_track_free();
    shape_reset_for_test();
    ride_world_destroy();
  }
  static Course course_;
};
Course Jumps::course_;

const char* kind_name(CourseFeatureKind kind) {
  return kind == COURSE_TABLETOP ? "tabletop" : kind == COURSE_DOUBLE ? "double" : "step-up";
}

// The profile as built, 8 pixels a foot, with each ride's frame drawn over
// it: the 450 in red, orange and yellow from slow to fast, the 125 in blues.
void write_profile(const std::string& name, const Approach& a, const std::vector<Flight>& flights,
                   float to = 110) {
  const int SCALE = 8;
  float from = -a.ramp - 20;
  float low = -8, high = 10;
  int width = (int)((to - from) * SCALE), height = (int)((high - low) * SCALE);
  std::vector<uint8_t> rgb((size_t)width * height * 3);
  // The writer takes the bottom row first: row 0 is the lowest.
  auto put = [&](float d, float y, const uint8_t* c) {
    int px = (int)((d - from) * SCALE), py = (int)((y - low) * SCALE);
    if (px < 0 || py < 0 || px >= width || py >= height) return;
    for (int k = 0; k < 3; k++) rgb[((size_t)py * width + px) * 3 + k] = c[k];
  };
  for (int px = 0; px < width; px++) {
    float d = from + (float)px / SCALE, top = ground(a, d) - a.bed;
    for (int py = 0; py < height; py++) {
      float y = low + (float)py / SCALE;
      uint8_t sky[3] = {200, 220, 240}, dirt[3] = {120, 90, 60}, grid[3] = {170, 190, 210};
      bool line = py % (SCALE * 2) == 0 || px % (SCALE * 10) == 0;
      put(d, y, y <= top ? dirt : line ? grid : sky);
    }
  }
  // The lip, and the bed's level.
  for (float y = low; y < high; y += 0.1f) put(0, y, (const uint8_t[]){0, 0, 0});
  static const uint8_t COLOURS[6][3] = {{200, 0, 0},   {240, 120, 0},  {230, 210, 0},
                                        {0, 40, 160},  {0, 110, 220},  {60, 200, 230}};
  for (size_t f = 0; f < flights.size(); f++) {
    const std::vector<float>& p = flights[f].path;
    for (size_t k = 0; k + 3 < p.size(); k += 2)
      for (int s = 0; s < 8; s++) {
        float u = s / 8.0f;
        put(p[k] + (p[k + 2] - p[k]) * u, p[k + 1] + (p[k + 3] - p[k + 1]) * u, COLOURS[f % 6]);
      }
  }
  EXPECT_TRUE(image_write_png_rgb(name.c_str(), rgb.data(), width, height));
}

TEST_F(Jumps, EveryJumpRidesAtItsSpeedAndTenPercentEitherSide) {
  test_make_folders("test-output/track/");
  int number = 0;
  for (const CourseFeature& f : course_.loop.features) {
    if (f.kind > COURSE_STEP_UP) continue;
    number++;
    const CourseStation& s = course_station_at(course_.loop, f.jump.lip);
    Approach a = {s.x, s.z, s.dx, s.dz, f.jump.lip - f.start, f.jump.speed, 0};
    a.bed = ground(a, -a.ramp - 10);
    float takeoff = atanf((ground(a, 0) - ground(a, -5)) / 5) / DEGREE;
    float lip = ground(a, 0) - a.bed;
    // The take-off holds its angle to the lip in the samples: none of it
    // falls between them.
    EXPECT_GT(takeoff, f.jump.angle / DEGREE - TAKEOFF_LOST) << kind_name(f.kind) << " " << number;
    std::vector<Flight> flights;
    for (const char* model : MODELS)
      for (float factor : FACTORS) {
        float v = a.speed * factor;
        Flight r = ride_jump(a, model, v);
        flights.push_back(r);
        std::string what = std::string(kind_name(f.kind)) + " " + std::to_string(number) + ", " +
                           model + " at " + std::to_string(v) + " ft/s";
        printf("%-8s %d %-13s %4.0f%% %5.1f ft/s: take-off %4.1f deg at %4.1f ft/s, lands %5.1f ft on "
               "%4.1f ft (%5.1f deg), pitch %5.1f deg, wheels %.2f s apart, fork %3.0f%%, swingarm %3.0f%%%s\n",
               kind_name(f.kind), number, model, factor * 100, v, takeoff, r.takeoff_speed, r.landing,
               r.landing_height, r.landing_slope / DEGREE, r.pitch / DEGREE, r.wheels_apart, r.fork * 100, r.swingarm * 100,
               r.crashed ? ", crashed" : "");
        EXPECT_GT(r.landing, 0) << what;
        EXPECT_TRUE(r.landing_slope <= FACE || r.landing_height >= lip - TABLE)
            << what << ": not on the table or the landing face";
        EXPECT_LE(r.wheels_apart, BOTH_WHEELS) << what;
        EXPECT_EQ(r.crashed, 0) << what;
        EXPECT_GT(r.pitch, -NOSE_DOWN) << what;
        EXPECT_LE(r.fork, FORK_SHARE) << what;
      }
    write_profile("test-output/track/jumps-" + std::to_string(number) + ".png", a, flights);
  }
  EXPECT_GE(number, 4);
}

// A robot over whoops: its follow path along the centreline from a run-in
// to past the section at the seed lines' speed there, a point every 32
// ticks, and the robot's own drive (race_tick runs it for a robot slot).
struct WhoopsRide {
  int crashed = 0;
  int through = 0;             // reached the section's end
  float fork = 0, swingarm = 0;  // largest compression over the section, of travel
  float seconds = 0;           // from its first crest to its last
  float pitch = 0;             // largest frame pitch against the bed there, radians
  std::vector<float> path;     // frame: along, height
};

constexpr float WHOOPS_RUN_IN = 80;  // feet of straight before the first bump
constexpr float WHOOPS_RUN_OUT = 40;

WhoopsRide ride_whoops(const Course& course, const CourseFeature& f, const char* model, float speed) {
  WhoopsRide out;
  EXPECT_EQ(ride_start(1, model), 1);
  // No line store: the robot rides the path it is given and picks none.
  LineSlot* const store = g_line_store;
  g_line_store = nullptr;
  Bike* bike = g_bikes[0];
  g_rider_kind[0] = RIDER_ROBOT;
  g_start_tick = g_tick - 10 * TICK_RATE;  // long past the drop
  const CourseStation& s0 = course_station_at(course.loop, f.start);
  const Approach a = {s0.x, s0.z, s0.dx, s0.dz, 0, speed, 0};
  const float step = speed * 32 * TICK_SECONDS;
  const CourseStation& from = course_station_at(course.loop, f.start - WHOOPS_RUN_IN);
  race_place_bike(bike, from.x, from.z, atan2f(-s0.dx, -s0.dz));
  bike->robot.personality = 1;
  bike->robot_path.count = 0;
  // Past the end by more than the robot's reach, so that it rides on.
  for (float d = f.start - WHOOPS_RUN_IN; d < f.end + WHOOPS_RUN_OUT + 80; d += step) {
    const CourseStation& s = course_station_at(course.loop, d);
    LinePoint p = {s.x, terrain_height(g_terrain, s.x, s.z) + 2, s.z, speed, 0};
    grow_array_push(&bike->robot_path, &p);
  }
  bike->robot.progress_index = 1;
  bike->robot.progress_tick = g_tick;
  bike_set_gear(bike, gear_for(bike, speed));
  ride_set_speed(bike, speed);
  auto along = [&](Vec3 p) { return (p.x - a.x) * a.dx + (p.z - a.z) * a.dz; };
  const float section = f.end - f.start;
  int entered = -1;
  const int limit = (int)((WHOOPS_RUN_IN + section + WHOOPS_RUN_OUT) / speed * 3 * TICK_RATE);
  for (int t = 0; t < limit && !out.through; t++) {
    if (!ride_tick()) {
      ADD_FAILURE() << model << " at " << speed << " ft/s: the harness failed";
      break;
    }
    const Vec3 frame = body_position(bike->bodies[BODY_FRAME]);
    const float d = along(frame);
    out.path.push_back(d);
    out.path.push_back(frame.y - terrain_height(g_terrain, s0.x - s0.dx * 10, s0.z - s0.dz * 10));
    if (bike->crash_timer) out.crashed = 1;
    if (d < 0) continue;
    if (entered < 0) entered = t;
    const float fork = (float)-dJointGetSliderPosition(bike->joints[JOINT_FORK]) / bike->model.fork_travel;
    const float arm = (float)-dJointGetHingeAngle(bike->joints[JOINT_SWINGARM]) / bike->model.rear_travel;
    out.fork = std::max(out.fork, fork);
    out.swingarm = std::max(out.swingarm, arm);
    const Vec3 forward = body_axis(bike->bodies[BODY_FRAME], 2) * -1.0f;
    out.pitch = std::max(out.pitch, std::fabs(asinf(std::clamp(forward.y, -1.0f, 1.0f))));
    if (d >= section) {
      out.through = 1;
      out.seconds = (float)(t - entered) * TICK_SECONDS;
    }
  }
  ride_stop();
  g_line_store = store;
  return out;
}

// The seed lines' speed over a section for a skill, as they lay it: the
// design speed there where that skims the bumps, else their rolling speed.
float whoops_seed_speed(const Course& course, const CourseFeature& f, int skill) {
  const CourseStation& s = course_station_at(course.loop, (f.start + f.end) / 2);
  const float v = s.speed * SEED_SKILL_SPEED[skill];
  return v >= seed_skim_speed(f) ? v : std::min(v, seed_bump_speed(f));
}

TEST_F(Jumps, EveryWhoopsSectionRidesAtTheSeedLinesSpeed) {
  test_make_folders("test-output/track/");
  int number = 0;
  for (const CourseFeature& f : course_.loop.features) {
    if (f.kind != COURSE_WHOOPS) continue;
    number++;
    const float speed = whoops_seed_speed(course_, f, 2);
    const CourseStation& s = course_station_at(course_.loop, f.start);
    Approach a = {s.x, s.z, s.dx, s.dz, WHOOPS_RUN_IN - 20, speed, 0};
    a.bed = ground(a, -10);
    std::vector<Flight> drawn;
    // The slowest and the fastest skill's seed speed, and a tenth over;
    // drawn as the jumps are.
    const float speeds[] = {whoops_seed_speed(course_, f, 0), speed, speed * 1.1f};
    for (const char* model : MODELS)
      for (float v : speeds) {
        WhoopsRide r = ride_whoops(course_, f, model, v);
        const std::string what = "whoops " + std::to_string(number) + ", " + model + " at " +
                                 std::to_string(v) + " ft/s";
        printf("whoops %d %-13s %5.1f ft/s: %5.1f ft in %5.2f s (%5.1f ft/s), pitch %4.1f deg, "
               "fork %3.0f%%, swingarm %3.0f%%%s%s\n",
               number, model, v, f.end - f.start, r.seconds,
               r.seconds > 0 ? (f.end - f.start) / r.seconds : 0, r.pitch / DEGREE, r.fork * 100,
               r.swingarm * 100, r.crashed ? ", crashed" : "", r.through ? "" : ", not through");
        EXPECT_EQ(r.crashed, 0) << what;
        EXPECT_TRUE(r.through) << what;
        EXPECT_LE(r.fork, FORK_SHARE) << what;
        // Skimmed at speed, not slowed to a crawl.
        if (v >= seed_skim_speed(f)) {
          EXPECT_LE(r.seconds, (f.end - f.start) / (0.8f * v)) << what;
        }
        Flight shown;
        shown.path = r.path;
        drawn.push_back(shown);
      }
    write_profile("test-output/track/whoops-" + std::to_string(number) + ".png", a, drawn,
                  f.end - f.start + WHOOPS_RUN_OUT);
  }
  EXPECT_EQ(number, 2);
}

}  // namespace
