#include "tools/ride/ride.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <ode/ode.h>

#include "base/util/msg.h"
#include "bike/bike.h"
#include "bike/bike_step.h"
#include "bike/collide_bike.h"
#include "bike/drivetrain.h"
#include "bike/rider.h"
#include "bike/physics.h"
#include "race/autopilot/autopilot.h"
#include "race/race.h"
#include "world/contact/statue_collide.h"
#include "world/gates.h"
#include "world/terrain.h"
#include "world/track.h"

GrowArray g_ride_trace;
RideTimes g_ride_times;
int g_ride_timing = 0;
int g_ride_failed_tick = -1;
int g_ride_failed_slot = -1;

namespace {

constexpr int RIDE_LOAD_MODE = 1;   // processor ground: needs no GL
constexpr float ROW_SPACING = 10.0f;
constexpr float FIRST_ROW = 0.0625f;  // in rows: 0.625 ft behind the gate
constexpr float NO_GATE_SPACING = 5.0f;
constexpr float RAISE_STEP = 0.25f;
constexpr int RAISE_TRIES = 4096;
constexpr float GATES_DROP_SECONDS = 13.0f;

int g_ride_count = 0;
GrowArray g_script;  // RideEvent
int g_script_next = 0;
RideScriptFunction g_script_function = nullptr;

const char* const CONTROL_NAMES[RIDE_CONTROL_COUNT] = {
    "throttle", "clutch",    "front_brake",   "rear_brake", "steer",
    "sit_dab",  "back_up",   "lean",          "shift",      "auto_shift",
    "auto_dab", "stop_wheelies", "arcade", "direct_steering"};

float speed(const Bike* bike) {
  const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
  float x = (float)v[0], y = (float)v[1], z = (float)v[2];
  return std::sqrt(x * x + y * y + z * z);
}

// Fastest first under the ascending heap sort.
int compare_speed(const void* a, const void* b) {
  float sa = speed(*(Bike* const*)a), sb = speed(*(Bike* const*)b);
  return sa > sb ? -1 : (sb > sa ? 1 : 0);
}

bool finite(const dReal* v, int n) {
  for (int k = 0; k < n; k++)
    if (!std::isfinite(v[k])) return false;
  return true;
}

bool bike_finite(const Bike* bike) {
  for (dBodyID body : bike->bodies)
    if (!finite(dBodyGetPosition(body), 3) || !finite(dBodyGetQuaternion(body), 4) ||
        !finite(dBodyGetLinearVel(body), 3) || !finite(dBodyGetAngularVel(body), 3))
      return false;
  return true;
}

void trace(const Bike* bike, int slot) {
  RideTraceRow row = {};
  row.tick = g_tick;
  row.slot = slot;
  const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
  const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
  for (int k = 0; k < 3; k++) row.position[k] = (float)p[k], row.velocity[k] = (float)v[k];
  row.front_depth = bike->front_wheel.contact.depth;
  row.rear_depth = bike->rear_wheel.contact.depth;
  row.contact_timer = bike->contact_timer;
  row.crash_timer = bike->crash_timer;
  dBodyID frame = bike->bodies[BODY_FRAME];
  const dReal* r = dBodyGetRotation(frame);
  row.heading = (float)std::atan2(-r[2], r[10]);
  row.speed_mph = bike_get_speed_mph(bike);
  row.lean = bike_lean_angle(frame);
  row.gear = bike->gear;
  row.rpm = bike_get_rpm(bike);
  row.throttle = bike->controls.throttle;
  row.fork_travel = (float)-dJointGetSliderPosition(bike->joints[JOINT_FORK]);
  row.swingarm_travel = (float)-dJointGetHingeAngle(bike->joints[JOINT_SWINGARM]);
  grow_array_push(&g_ride_trace, &row);
}

// The start-grid spot and heading of slot n.
void grid_spot(int n, float* x, float* z, float* angle) {
  int gates = g_gates.start_gate_count;
  if (gates <= 0) {
    float w = g_terrain->world_size;
    *x = n * NO_GATE_SPACING + w / 2, *z = w / 2, *angle = 0;
    return;
  }
  const StartGate& gate = g_gates.start_gates[n % gates];
  float row = (float)(n / gates) + FIRST_ROW;
  *angle = gate.angle;
  *x = gate.position[0] + std::sin(gate.angle) * row * ROW_SPACING;
  *z = gate.position[2] + std::cos(gate.angle) * row * ROW_SPACING;
}

// The height sample at the grid node nearest below the spot.
float node_height(float x, float z) {
  const Terrain* t = g_terrain;
  float top = (float)(t->samples - 1);
  float i = std::fmin(std::fmax(x / t->spacing, 0.0f), top);
  float j = std::fmin(std::fmax(z / t->spacing, 0.0f), top);
  return t->heights[(int)i + t->samples * (int)j];
}

double now() {
  return g_ride_timing ? std::chrono::duration<double>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count()
                       : 0;
}

void run_script() {
  const RideEvent* events = (const RideEvent*)g_script.items;
  for (; g_script_next < g_script.count && events[g_script_next].tick <= g_tick; g_script_next++) {
    const RideEvent& e = events[g_script_next];
    for (int slot = 0; slot < g_ride_count; slot++)
      if (e.slot < 0 || e.slot == slot) ride_apply(g_bikes[slot], e.control, e.value);
  }
  if (g_script_function) g_script_function(g_tick);
}

bool crash_timer_sound(const Bike* bike) {
  return bike->crash_timer >= 0 && bike->crash_timer <= CRASH_STEPS;
}

}  // namespace

int ride_world_create() { return physics_create(); }
void ride_world_destroy() { physics_destroy(); }

int ride_track_load(const char* folder) {
  g_track_dir = folder;
  return track_load();
}

void ride_track_free() { track_free(); }

void ride_place(Bike* bike, int slot) {
  float x, z, angle;
  grid_spot(slot, &x, &z, &angle);
  ride_place_at(bike, x, z, angle);
}

void ride_place_at(Bike* bike, float x, float z, float angle) {
  float y = node_height(x, z);
  for (int tries = 0; tries < RAISE_TRIES; tries++, y += RAISE_STEP) {
    bike_reset_pose(bike);
    bike_rotate(bike, 0, 1, 0, angle);
    bike_translate(bike, x, y, z);
    if (!collide_bike_terrain(bike)) break;
  }
  // The raise loop's contacts must not act in the first step.
  dJointGroupEmpty(g_contact_group);
}

int ride_start(int count, const char* model) {
  ride_stop();
  grow_array_init(&g_ride_trace, sizeof(RideTraceRow));
  g_tick = 0;
  g_start_tick = (int)(GATES_DROP_SECONDS / TICK_SECONDS);
  for (int slot = 0; slot < count && slot < RIDER_SLOTS; slot++) {
    char number[8];
    snprintf(number, sizeof number, "%d", slot + 1);
    Bike* bike = bike_create(model, slot + 1, number, nullptr, nullptr, nullptr, nullptr);
    if (!bike) return 0;
    g_bikes[slot] = bike;
    g_ride_count = slot + 1;
    ride_place(bike, slot);
  }
  return 1;
}

static void ride_stop_script() {
  grow_array_free(&g_script);
  g_script_next = 0;
  g_script_function = nullptr;
}

void ride_stop() {
  ride_stop_script();
  for (int slot = 0; slot < g_ride_count; slot++) {
    bike_destroy(g_bikes[slot]);
    g_bikes[slot] = nullptr;
  }
  g_ride_count = 0;
  grow_array_free(&g_ride_trace);
  g_ride_failed_tick = g_ride_failed_slot = -1;
}

const char* ride_control_name(RideControl control) {
  return control >= 0 && control < RIDE_CONTROL_COUNT ? CONTROL_NAMES[control] : "?";
}

int ride_control_find(const char* name) {
  for (int i = 0; i < RIDE_CONTROL_COUNT; i++)
    if (!strcmp(name, CONTROL_NAMES[i])) return i;
  return -1;
}

void ride_set_script(const RideEvent* events, int count) {
  grow_array_free(&g_script);
  grow_array_init(&g_script, sizeof(RideEvent));
  for (int i = 0; i < count; i++) grow_array_push(&g_script, &events[i]);
  g_script_next = 0;
}

void ride_set_script_function(RideScriptFunction function) { g_script_function = function; }

void ride_apply(Bike* bike, RideControl control, float value) {
  int on = value != 0;
  switch (control) {
    case RIDE_THROTTLE: bike_set_throttle(bike, value); break;
    case RIDE_CLUTCH: bike_set_clutch(bike, value); break;
    case RIDE_FRONT_BRAKE: bike_set_front_brake(bike, value); break;
    case RIDE_REAR_BRAKE: bike_set_rear_brake(bike, value); break;
    case RIDE_STEER: bike_set_steer(bike, value); break;
    case RIDE_SIT_DAB: bike_set_sit_dab(bike, value); break;
    case RIDE_BACK_UP: bike_set_back_up(bike, value); break;
    case RIDE_LEAN: bike_set_lean(bike, value); break;
    case RIDE_SHIFT: bike_shift(bike, (int)value); break;
    case RIDE_AUTO_SHIFT: bike_set_auto_shift(bike, on); break;
    case RIDE_AUTO_DAB: bike_set_auto_dab(bike, on); break;
    case RIDE_STOP_WHEELIES: bike_set_stop_wheelies(bike, (int)value); break;
    case RIDE_ARCADE: bike_set_arcade(bike, on); break;
    case RIDE_DIRECT_STEERING: bike_set_direct_steering(bike, value); break;
    default: break;
  }
}

void ride_set_speed(Bike* bike, float v) {
  const dReal* r = dBodyGetRotation(bike->bodies[BODY_FRAME]);
  float fx = (float)-r[2], fy = (float)-r[6], fz = (float)-r[10];
  for (dBodyID body : bike->bodies) dBodySetLinearVel(body, fx * v, fy * v, fz * v);
  for (const WheelContact* w : {&bike->front_wheel, &bike->rear_wheel}) {
    float spin = -v / (w->major_radius + w->tube_radius);
    dBodySetAngularVel(w->body, r[0] * spin, r[4] * spin, r[8] * spin);
  }
  // As if it had been riding so: the rider remembers moving at v (from
  // rest, the jolt test would see v gained in four ticks and throw him off
  // above 43 ft/s), and the engine turns with the rear wheel in its gear,
  // the crank unwound (a still engine would drag the bike back while the
  // clutch wound it up to speed).
  for (float* h : bike->rider_vel_history) {
    h[0] = fx * v;
    h[1] = fy * v;
    h[2] = fz * v;
  }
  dJointID axle = bike->joints[JOINT_REAR_AXLE];
  bike->engine_speed = bike_gear_ratio(bike, bike->gear) * (float)dJointGetHingeAngleRate(axle);
  bike->crank_angle = (float)dJointGetHingeAngle(axle);
}

void ride_collide() {
  double start = now();
  collide_pass_start();
  Bike* list[RIDER_SLOTS];
  int count = 0;
  for (int slot = 0; slot < g_ride_count; slot++) {
    statue_collide(g_bikes[slot]);
    list[count++] = g_bikes[slot];
  }
  double world = now();
  heap_sort(list, count, sizeof list[0], compare_speed);
  collide_bike_pairs(list, count);
  double pairs = now();
  g_ride_times.world_collisions += world - start;
  g_ride_times.pair_pass += pairs - world;
}

int ride_step() {
  double start = now();
  dWorldStep(g_world, TICK_SECONDS);
  dJointGroupEmpty(g_contact_group);
  double stepped = now();
  for (int slot = 0; slot < g_ride_count; slot++) bike_step(g_bikes[slot], 1);
  g_ride_times.world_step += stepped - start;
  g_ride_times.bike_step += now() - stepped;
  g_ride_times.ticks++;
  g_tick += 1;
  int sound = 1;
  for (int slot = 0; slot < g_ride_count; slot++) {
    trace(g_bikes[slot], slot);
    bool finite_state = bike_finite(g_bikes[slot]);
    if (sound && (!finite_state || !crash_timer_sound(g_bikes[slot]))) {
      sound = 0;
      g_ride_failed_tick = g_tick;
      g_ride_failed_slot = slot;
      char line[96];
      snprintf(line, sizeof line, "ride: bike %d is %s at tick %d\n", slot,
               finite_state ? "out of its crash range" : "not finite", g_tick);
      msg_print(line);
    }
  }
  return sound;
}

int ride_tick() {
  run_script();
  ride_collide();
  return ride_step();
}

// The auto pilot's rule for a rider who is not a robot on a segment without
// a learned line: the checkpoint of the bike's next gate, the first lap's
// sequence first, then the normal lap's over and over. Without gates, the
// bike's own position.
void autopilot_course_point(const Bike* bike, int, float out[3]) {
  const TimingGates& g = g_gates;
  int n = bike->gates_passed, first = g.first_lap_len, lap = g.lap_len;
  int entry = -1;
  if (n < first)
    entry = g.sequence[n];
  else if (lap > 0)
    entry = g.sequence[first + (n - first) % lap];
  if (entry >= GATE_NO_SWITCH_POINT) entry -= GATE_NO_SWITCH_POINT;
  if (entry < 0 || entry >= g.checkpoint_count) {
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    for (int k = 0; k < 3; k++) out[k] = (float)p[k];
    return;
  }
  for (int k = 0; k < 3; k++) out[k] = g.checkpoints[entry].position[k];
}
