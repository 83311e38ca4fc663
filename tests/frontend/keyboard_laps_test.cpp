// A rider on the keyboard rides laps of the first track: only a player's
// keys (Left, Right, throttle, the brakes), pressed and released through
// the frame loop's bindings and control sums, at most one decision every
// tenth of a second, looking ahead along the course as a person does, on
// the settings of a fresh home folder. The laps are drawn over the course
// into test-output/track/keyboard-laps.png.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/util/constants.h"
#include "bike/bike.h"
#include "bike/rider.h"
#include "frontend/frame.h"
#include "platform/orba.h"
#include "race/race.h"
#include "race/timing.h"
#include "support/data_package.h"
#include "support/gl_context.h"
#include "support/lines_plot.h"
#include "tools/ride/ride.h"
#include "tools/trackgen/course.h"
#include "tools/trackgen/trackgen.h"
#include "world/gates.h"

namespace {

constexpr double DT = 1.0 / 128;
// A decision at most every tenth of a second: 13 ticks, a little over.
constexpr int DECIDE_TICKS = 13;
constexpr float QUARTER_PI = 0.78539816f;
// The arcade roll motor turns the bike toward the lean the keys ask for
// (45 degrees at full lock, upright with none) at about 1.5 rad/s; with
// the default steering Left leans the bike left, a lean above 0.
constexpr float ROLL_STEP = 1.5f * DECIDE_TICKS / 128;
constexpr float MOST_LEAN = 0.6f;      // radians the rider ever asks for
constexpr float PLAN_LEAN = 0.45f;     // the lean he plans his corner speed on
constexpr float BRAKING = 8.0f;        // ft/s^2 he plans his braking on
constexpr float TOP = 50.0f;           // ft/s
constexpr int STALL_TICKS = 90 * TICK_RATE;  // no gate passed for this long: stuck

enum Key { KEY_LEFT, KEY_RIGHT, KEY_THROTTLE, KEY_FRONT, KEY_REAR, KEYS };

// A point along the course: the spur until it has run onto the loop.
struct Along {
  bool spur;
  float d;
};

class KeyboardRider {
 public:
  explicit KeyboardRider(const Course& course) : course_(course) {
    course_index_build(&index_, &course_, 80);
    const ControlBinding* bindings[KEYS] = {&g_bind_left, &g_bind_right, &g_bind_throttle,
                                            &g_bind_front_brake, &g_bind_rear_brake};
    for (int k = 0; k < KEYS; k++) codes_[k] = bindings[k]->key_code;
  }

  // Once a tick before the frame loop's step; every DECIDE_TICKS a new
  // choice of keys, queued as presses and releases.
  void tick(const Bike* bike) {
    if (++since_ < DECIDE_TICKS) return;
    since_ = 0;
    bool want[KEYS] = {};
    choose(bike, want);
    for (int k = 0; k < KEYS; k++)
      if (want[k] != held_[k]) {
        held_[k] = want[k];
        orba_queue_event_now(g_window, codes_[k], want[k] ? 1 : 0);
      }
  }

 private:
  const CoursePath& path(const Along& a) const { return a.spur ? course_.spur : course_.loop; }

  Along ahead(Along a, float by) const {
    a.d += by;
    float spur_end = course_.spur.stations.back().distance;
    if (a.spur && a.d > spur_end) a = {false, a.d - spur_end};
    return a;
  }

  const CourseStation& station(const Along& a) const { return course_station_at(path(a), a.d); }

  // Where the rider is along the course: on the spur while its bed holds
  // him short of the loop, else the loop.
  Along locate(float x, float z) {
    if (on_spur_) {
      CourseHit hit = course_locate_on(index_, course_.spur, x, z);
      if (hit.path && hit.along < course_.spur.stations.back().distance - 10)
        return {true, std::max(0.0f, hit.along)};
      on_spur_ = false;
    }
    CourseHit hit = course_locate_on(index_, course_.loop, x, z);
    if (hit.path) last_ = {false, hit.along};
    return last_;
  }

  void choose(const Bike* bike, bool* want) {
    if (g_tick <= g_start_tick || bike->crash_timer > 0 || bike->finished) return;
    dBodyID frame = bike->bodies[BODY_FRAME];
    const dReal* p = dBodyGetPosition(frame);
    const dReal* r = dBodyGetRotation(frame);
    const dReal* vel = dBodyGetLinearVel(frame);
    float fx = (float)-r[2], fz = (float)-r[10], fl = std::hypot(fx, fz);
    fx /= fl, fz /= fl;
    float v = (float)(vel[0] * fx + vel[2] * fz);
    Along at = locate((float)p[0], (float)p[2]);
    // Steering: the arc through the point he looks at, the lean that arc
    // takes at his speed, and the key (or none) that brings the bike
    // nearest that lean by the next decision.
    float look = std::clamp(0.9f * v, 25.0f, 55.0f);
    const CourseStation& aim = station(ahead(at, look));
    float dx = aim.x - (float)p[0], dz = aim.z - (float)p[2];
    float fore = dx * fx + dz * fz, left = dx * fz - dz * fx;
    float bearing = std::atan2(left, fore), dist = std::hypot(dx, dz);
    float curve = 2 * std::sin(bearing) / std::max(dist, 1.0f);
    float lean_left = std::atan(std::max(v, 0.0f) * std::max(v, 0.0f) * curve / GRAVITY);
    // Slow, a bike turns less than its lean says: he leans it as far as
    // the way still has to turn.
    if (v < 25) lean_left = std::copysign(std::max(std::fabs(lean_left), 0.7f * std::fabs(bearing)), bearing);
    float wanted = std::clamp(lean_left, -MOST_LEAN, MOST_LEAN);
    float theta = bike_lean_angle(frame), best = 1e9f;
    int steer = 0;
    for (int s : {0, 1, -1}) {
      float reach = QUARTER_PI * (float)s - theta;
      float next = theta + std::clamp(reach, -ROLL_STEP, ROLL_STEP);
      float miss = std::fabs(next - wanted) + (s ? 0.02f : 0.0f);
      if (miss < best) best = miss, steer = s;
    }
    want[KEY_RIGHT] = steer < 0;
    // Speed: what the corners ahead allow at the planned lean, braking
    // gently into them, and slowly while he still has to turn far.
    float target = TOP;
    float reach = v * v / (2 * BRAKING) + 40;
    for (float d = 0; d <= reach; d += 4) {
      const CourseStation& s = station(ahead(at, d));
      float k = std::fabs(s.curvature);
      float corner = k > 0 ? std::sqrt(GRAVITY * std::tan(PLAN_LEAN) / k) : TOP;
      corner = std::min({corner, s.speed, TOP});
      target = std::min(target, std::sqrt(corner * corner + 2 * BRAKING * d));
    }
    if (std::fabs(bearing) > 1.0f) target = std::min(target, 12.0f);
    want[KEY_LEFT] = steer > 0;
    want[KEY_THROTTLE] = v < target - 1;
    want[KEY_FRONT] = want[KEY_REAR] = v > target + 2;
  }

  const Course& course_;
  CourseIndex index_;
  int codes_[KEYS];
  bool held_[KEYS] = {};
  int since_ = DECIDE_TICKS;
  bool on_spur_ = true;
  Along last_ = {false, 0};
};

struct LapsRidden {
  std::vector<float> lap_times;
  std::vector<int> falls;  // per lap
  std::vector<LinePoint> path;
  std::vector<LinePoint> fall_points;
};

class KeyboardLongRace : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.ok());
    g_window = gl_.window();
    ASSERT_TRUE(test_use_data_package());
    for (const ControlBindingKey& key : g_control_binding_keys)
      orba_key_code(g_window, &key.binding->key_code, key.binding->key_name);
    frame_loop_reset_for_test();
    ASSERT_EQ(ride_world_create(), 1);
    ASSERT_EQ(ride_track_load(TRACKGEN_FOLDER), 1);
    course_build(&course_, COURSE_FIELD);
  }
  void TearDown() override {
    int code, pressed;
    while (orba_next_event(g_window, &code, &pressed)) {
    }
    ride_stop();
    ride_track_free();
    ride_world_destroy();
    for (const ControlBindingKey& key : g_control_binding_keys) key.binding->key_code = 0;
    g_view_slot = -1;
    g_menu_page = MENU_NONE;
    frame_loop_reset_for_test();
    g_window = nullptr;
  }

  // A race of laps on model for the player alone, as the frame loop rides
  // one: his keys through the loop's bindings, no key held over.
  bool start(const char* model, int laps) {
    RideRace race;
    race.model = model;
    race.laps = laps;
    race.trace = 0;
    race.settings = 1;
    if (!ride_race_start(race)) return false;
    int code, pressed;
    while (orba_next_event(g_window, &code, &pressed)) {
    }
    frame_loop_reset_for_test();
    g_view_slot = 0;
    g_menu_page = MENU_NONE;
    g_loop.view = VIEW_CHASE;
    g_loop.paused = 0;
    return true;
  }
  // One step of the frame loop and the harness's checks of it.
  bool step() {
    g_loop.target = g_loop.done + DT;
    frame_step();
    return ride_tick_checks() != 0;
  }

  // Laps of the race on model, the keyboard rider alone on the track.
  LapsRidden ride(const char* model, int laps) {
    LapsRidden out;
    if (!start(model, laps)) return out;
    KeyboardRider rider(course_);
    Bike* bike = g_bikes[0];
    int crashed = 0, last_gates = 0, last_progress = g_tick;
    while (!bike->finished && g_tick - last_progress < STALL_TICKS) {
      rider.tick(bike);
      if (!step()) break;
      const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
      if (bike->crash_timer > 0 && !crashed) {
        size_t lap = (size_t)lap_number(bike);
        out.falls.resize(std::max(out.falls.size(), lap + 1), 0);
        out.falls[lap]++;
        out.fall_points.push_back({(float)p[0], (float)p[1], (float)p[2], 0, 0});
      }
      crashed = bike->crash_timer > 0;
      if (bike->gates_passed != last_gates) last_gates = bike->gates_passed, last_progress = g_tick;
      if (g_tick % 16 == 0) {
        const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
        float speed = (float)std::sqrt(v[0] * v[0] + v[2] * v[2]);
        out.path.push_back({(float)p[0], (float)p[1], (float)p[2], speed, 0});
      }
    }
    for (int k = 1; k <= lap_number(bike); k++) out.lap_times.push_back(lap_time(bike, k));
    out.falls.resize(std::max((int)out.falls.size(), laps), 0);
    return out;
  }

  GlContext gl_;
  Course course_;
};

// Three laps in a row on the default bike and on a 125: the first clean,
// at most one fall in the three.
TEST_F(KeyboardLongRace, RidesThreeLaps) {
  const char* const MODELS[] = {"450sxf(2011)", "cr125"};
  LinesPlot plot = LinesPlot::around(course_, 1200);
  plot.bed(course_.loop);
  plot.bed(course_.spur);
  for (const char* model : MODELS) {
    SCOPED_TRACE(model);
    LapsRidden laps = ride(model, 3);
    std::string times;
    for (float t : laps.lap_times) times += " " + std::to_string(t);
    int falls = 0;
    for (int f : laps.falls) falls += f;
    printf("keyboard rider on %s: laps%s s, falls by lap %d %d %d\n", model, times.c_str(),
           laps.falls[0], laps.falls[1], laps.falls[2]);
    plot.path(laps.path, TOP);
    for (const LinePoint& f : laps.fall_points) plot.mark(f.x, f.z, 4, 255, 255, 255);
    EXPECT_EQ(g_ride_failed_tick, -1);
    EXPECT_EQ(laps.lap_times.size(), 3u);
    EXPECT_EQ(laps.falls[0], 0);
    EXPECT_LE(falls, 1);
  }
  EXPECT_TRUE(plot.write("test-output/track/keyboard-laps.png"));
}

// Throttle held from the drop and nothing else runs off the start into
// the land at full speed; the fence round the field stops it short of the
// edge of the world.
TEST_F(KeyboardLongRace, ThrottleAloneStaysInTheField) {
  ASSERT_TRUE(start("450sxf(2011)", 3));
  Bike* bike = g_bikes[0];
  while (g_tick <= g_start_tick) ASSERT_TRUE(step());
  ASSERT_TRUE(orba_queue_event_now(g_window, g_bind_throttle.key_code, 1));
  float nearest = 1e9f, farthest = 0;
  for (int t = 0; t < 90 * TICK_RATE; t++) {
    ASSERT_TRUE(step());
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    float x = (float)p[0], z = (float)p[2];
    nearest = std::min({nearest, x, z, COURSE_FIELD - x, COURSE_FIELD - z});
    const float* gate = g_gates.start_gates[0].position;
    farthest = std::max(farthest, std::hypot(x - gate[0], z - gate[2]));
  }
  EXPECT_GT(farthest, 150.0f) << "it rode off";
  EXPECT_GT(nearest, 0.0f) << "it rode off the edge of the world";
}

}  // namespace
