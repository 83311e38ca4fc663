#include "tools/ride/ride.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <ode/ode.h>

#include "base/data/index.h"
#include "base/ui/settings.h"
#include "base/util/msg.h"
#include "base/util/rmd160.h"
#include "bike/bike.h"
#include "bike/bike_state.h"
#include "bike/drivetrain.h"
#include "bike/physics.h"
#include "bike/rider.h"
#include "race/autopilot/autopilot.h"
#include "race/bike_setup.h"
#include "race/demo.h"
#include "race/race.h"
#include "race/sound/sound.h"
#include "race/timing.h"
#include "world/gates.h"
#include "world/scene_rules.h"
#include "world/terrain.h"
#include "world/track.h"
#include "world/track_list.h"

GrowArray g_ride_trace;
int g_ride_failed_tick = -1;
int g_ride_failed_slot = -1;

namespace {

constexpr float STOP_SLACK = 0.25f;     // ft or radians past a joint's stop
// A joint's stop acts from the step after the joint passed it, so a joint
// that meets its stop fast (a wheel run into a face) overshoots by about
// one step's travel and is pushed back over the next few steps. Past the
// slack for longer than this, or ever past the limit, is a fault.
constexpr int STOP_OVERSHOOT_TICKS = TICK_RATE / 16;
constexpr float STOP_LIMIT = 1.0f;
constexpr float SLOW = 5.0f;            // ft/s: sit with a foot down below
// A chaser slower than this for STALL_TICKS while it means to ride is
// stuck (on a face too steep to climb from rest, say): it backs up for a
// while, turning toward its gate, and rides on from further back; each
// try in a row backs up a second longer, up to BACK_UP_MAX_TICKS.
constexpr float STALL_SPEED = 2.0f;
constexpr int STALL_TICKS = 2 * TICK_RATE;
constexpr int BACK_UP_TICKS = 2 * TICK_RATE;
constexpr int BACK_UP_MAX_TICKS = 6 * TICK_RATE;
constexpr float WHEEL_SPIN = 8.0f;  // ft/s of rear-wheel slip before easing off

GrowArray g_script;  // RideEvent
int g_script_next = 0;
RideScriptFunction g_script_function = nullptr;
RideChaser g_chasers[RIDER_SLOTS];
bool g_chasing[RIDER_SLOTS];
// How a chaser who fell or stalled gets going again: since when it has
// been stalled (-1 not), until when it backs up (-1 not), and the tries
// in a row since its last gate.
struct ChaseRecovery {
  int stalled_since = -1;
  int backing_until = -1;
  int tries = 0;
  int gates = 0;
};
ChaseRecovery g_recovery[RIDER_SLOTS];
Rmd160Context g_digest;
char g_digest_hex[2 * RMD160_DIGEST_BYTES + 1];
int g_saved_bike_setting = -1;
int g_tracing = 1;
// Per slot: since which tick a joint has been past its stop by more than
// the slack, and the last tick it was (-1 none).
int g_past_stop_since[RIDER_SLOTS];
int g_past_stop_last[RIDER_SLOTS];

const char* const CONTROL_NAMES[RIDE_CONTROL_COUNT] = {
    "throttle", "clutch",    "front_brake",   "rear_brake", "steer",
    "sit_dab",  "back_up",   "lean",          "shift",      "auto_shift",
    "auto_dab", "stop_wheelies", "arcade", "direct_steering"};

bool finite(const dReal* v, int n) {
  for (int k = 0; k < n; k++)
    if (!std::isfinite(v[k])) return false;
  return true;
}

// How far the value lies outside lo..hi; 0 within or without stops.
float beyond(dReal value, dReal lo, dReal hi) {
  if (lo > hi) return 0;
  return (float)std::fmax(0.0, std::fmax(lo - value, value - hi));
}

// Joints a bike may strain past their stops without any fault of the
// physics: while a stuck robot's recovery drags its front wheel toward the
// path with a force several times the bike's weight, and for a second
// after another bike ran into it (riders heaped after a crash).
bool joints_strained(const Bike* bike) {
  bool pulled = bike->robot.personality != 0 && bike->robot.recovery_count != 0 &&
                bike->robot.tow == 1;
  bool hit = bike->last_bike_contact_tick >= 0 && g_tick - bike->last_bike_contact_tick <= TICK_RATE;
  return pulled || hit;
}

void forget_past_stops() {
  for (int slot = 0; slot < RIDER_SLOTS; slot++)
    g_past_stop_since[slot] = g_past_stop_last[slot] = -1;
}

// The first joint past its stops by more than the slack, -1 none; *by how far.
int joint_past_stops_now(const Bike* bike, float* by) {
  for (int k = 0; k < JOINT_COUNT; k++) {
    dJointID j = bike->joints[k];
    float out = 0;
    if (!j || (!dJointGetBody(j, 0) && !dJointGetBody(j, 1))) continue;
    switch (dJointGetType(j)) {
      case dJointTypeSlider:
        out = beyond(dJointGetSliderPosition(j), dJointGetSliderParam(j, dParamLoStop),
                     dJointGetSliderParam(j, dParamHiStop));
        break;
      case dJointTypeHinge:
        out = beyond(dJointGetHingeAngle(j), dJointGetHingeParam(j, dParamLoStop),
                     dJointGetHingeParam(j, dParamHiStop));
        break;
      case dJointTypeHinge2:
        out = beyond(dJointGetHinge2Angle1(j), dJointGetHinge2Param(j, dParamLoStop),
                     dJointGetHinge2Param(j, dParamHiStop));
        break;
      default:
        break;
    }
    if (out > STOP_SLACK) {
      *by = out;
      return k;
    }
  }
  return -1;
}

}  // namespace

int ride_joint_past_stops(const Bike* bike, int slot, float* by) {
  int joint = joints_strained(bike) ? -1 : joint_past_stops_now(bike, by);
  if (joint < 0) {
    g_past_stop_last[slot] = -1;
    return -1;
  }
  if (g_past_stop_last[slot] < 0 || g_past_stop_last[slot] != g_tick - 1)
    g_past_stop_since[slot] = g_tick;
  g_past_stop_last[slot] = g_tick;
  return *by > STOP_LIMIT || g_tick - g_past_stop_since[slot] >= STOP_OVERSHOOT_TICKS ? joint : -1;
}

namespace {

// The follow path at the robot's place on it: between the last point
// behind the frame and the first ahead.
void follow_point(const Bike* bike, RideTraceRow* row) {
  const LinePoint* path = (const LinePoint*)bike->robot_path.items;
  const int count = bike->robot_path.count;
  if (bike->robot.personality == 0 || !path || count <= 0) return;
  float at = autopilot_path_progress(bike) - 1;
  int i = (int)std::floor(at);
  float t = at - (float)i;
  auto point = [&](int k) { return path[k < 0 ? 0 : k >= count ? count - 1 : k]; };
  const LinePoint a = point(i), b = point(i + 1);
  row->follows = 1;
  row->follow[0] = a.x + (b.x - a.x) * t;
  row->follow[1] = a.y + (b.y - a.y) * t;
  row->follow[2] = a.z + (b.z - a.z) * t;
  const int k = bike->robot.progress_index;
  if (k < 0 || k >= count) return;
  const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
  const dReal* r = dBodyGetRotation(bike->bodies[BODY_FRAME]);
  row->point_distance = std::hypot(path[k].x - (float)p[0], path[k].z - (float)p[2]);
  const float dx = path[k].x - (float)p[0], dy = path[k].y - (float)p[1], dz = path[k].z - (float)p[2];
  row->point_side = dx * (float)r[0] + dy * (float)r[4] + dz * (float)r[8];
  row->point_ahead = -(dx * (float)r[2] + dy * (float)r[6] + dz * (float)r[10]);
  if (k == 0) return;
  const float sx = path[k].x - path[k - 1].x, sz = path[k].z - path[k - 1].z;
  row->point_against = sx * sx + sz * sz > 1 && sx * (float)-r[2] + sz * (float)-r[10] < 0;
}

void trace(const Bike* bike, int slot) {
  RideTraceRow row = {};
  row.point_distance = -1;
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
  row.gates_passed = bike->gates_passed;
  row.progress_index = bike->robot.progress_index;
  row.recovery_count = bike->robot.recovery_count;
  row.target_speed = bike->robot.target_speed;
  row.wanted_lean = bike->robot.wanted_lean;
  row.steer = bike->controls.steer;
  row.pitch = (float)std::asin(std::fmax(-1.0, std::fmin(1.0, -r[6])));
  row.clutch = bike->controls.clutch;
  row.rear_brake = bike->controls.rear_brake;
  follow_point(bike, &row);
  grow_array_push(&g_ride_trace, &row);
}

void run_script() {
  const RideEvent* events = (const RideEvent*)g_script.items;
  for (; g_script_next < g_script.count && events[g_script_next].tick <= g_tick; g_script_next++) {
    const RideEvent& e = events[g_script_next];
    for (int slot = 0; slot < RIDER_SLOTS; slot++)
      if (g_bikes[slot] && g_rider_kind[slot] == RIDER_LOCAL && (e.slot < 0 || e.slot == slot))
        ride_apply(g_bikes[slot], e.control, e.value);
  }
  if (g_script_function) g_script_function(g_tick);
}

// The rear tyre's speed over the ground it turns on, ft/s, forward positive.
float rear_surface_speed(const Bike* bike) {
  const dReal* r = dBodyGetRotation(bike->bodies[BODY_FRAME]);
  const dReal* w = dBodyGetAngularVel(bike->rear_wheel.body);
  float spin = (float)(w[0] * r[0] + w[1] * r[4] + w[2] * r[8]);
  return -spin * (bike->rear_wheel.major_radius + bike->rear_wheel.tube_radius);
}

float forward_speed(const Bike* bike) {
  const dReal* r = dBodyGetRotation(bike->bodies[BODY_FRAME]);
  const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
  return (float)(-(v[0] * r[2] + v[1] * r[6] + v[2] * r[10]));
}

// The checkpoint a chaser heads for: its next gate's, or the one after
// when the next is the gate it skips.
const Checkpoint* chaser_target(const Bike* bike, const RideChaser& c) {
  const TimingGates& g = g_gates;
  int n = bike->gates_passed;
  if (n == c.skip_gate) n++;
  int index = gate_sequence_entry(n, g.first_lap_len, g.lap_len);
  int entry = index < 0 ? -1 : g.sequence[index];
  if (entry >= GATE_NO_SWITCH_POINT) entry -= GATE_NO_SWITCH_POINT;
  if (entry < 0 || entry >= g.checkpoint_count) return nullptr;
  return &g.checkpoints[entry];
}

// Whether the chaser backs up this tick: it does once it has been stalled
// too long while meaning to ride, never while its rider is off the bike
// (a crash runs its course first) or after its last gate.
bool chaser_backs_up(const Bike* bike, ChaseRecovery* r, float v, float speed) {
  if (bike->gates_passed != r->gates) {
    r->gates = bike->gates_passed;
    r->tries = 0;
  }
  if (r->backing_until > g_tick + BACK_UP_MAX_TICKS) r->backing_until = -1;  // a new race began
  if (g_tick < r->backing_until) return true;
  if (speed <= 0 || bike->crash_timer > 0 || std::fabs(v) >= STALL_SPEED) {
    r->stalled_since = -1;
    return false;
  }
  if (r->stalled_since < 0) r->stalled_since = g_tick;
  if (g_tick - r->stalled_since < STALL_TICKS) return false;
  r->stalled_since = -1;
  int ticks = BACK_UP_TICKS + r->tries++ * TICK_RATE;
  r->backing_until = g_tick + (ticks < BACK_UP_MAX_TICKS ? ticks : BACK_UP_MAX_TICKS);
  return true;
}

void chase(Bike* bike, int slot, const RideChaser& c, ChaseRecovery* recovery) {
  bike_set_arcade(bike, 1);
  bike_set_auto_shift(bike, 1);
  bike_set_clutch(bike, 1);
  // Behind the gate until it drops (and its wait is over): brakes held, a
  // foot down.
  if (g_tick <= g_start_tick + (int)(c.wait * TICK_RATE)) {
    bike_set_throttle(bike, 0);
    bike_set_steer(bike, 0);
    bike_set_front_brake(bike, 1);
    bike_set_rear_brake(bike, 1);
    bike_set_sit_dab(bike, 1);
    return;
  }
  const Checkpoint* target = chaser_target(bike, c);
  int laps = lap_number(bike);
  float speed = c.other_lap > 0 && laps + 1 == c.other_lap ? c.other_speed : c.speed;
  if (!target || (c.stop_after_lap > 0 && laps >= c.stop_after_lap) || bike->finished) speed = 0;
  float error = 0;
  if (target) {
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    const dReal* r = dBodyGetRotation(bike->bodies[BODY_FRAME]);
    float heading = (float)std::atan2(-r[2], r[10]);
    // The left of the way through (dx, dz) is (dz, -dx).
    float side = c.lane * target->radius;
    float tx = target->position[0] + side * target->direction[2];
    float tz = target->position[2] - side * target->direction[0];
    float want = std::atan2(tx - (float)p[0], -(tz - (float)p[2]));
    error = std::remainder(want - heading, 2 * (float)M_PI);
  }
  float v = forward_speed(bike);
  if (chaser_backs_up(bike, recovery, v, speed)) {
    // The back-up control pushes the bike backward and turns it with the
    // steering: toward the gate, for a straight run at it; at every second
    // try hard round instead, odd slots one way and even ones the other,
    // so that riders heaped together part and one that cannot get past
    // takes another way.
    bike_set_throttle(bike, 0);
    bike_set_front_brake(bike, 0);
    bike_set_rear_brake(bike, 0);
    bike_set_back_up(bike, 1);
    float toward = std::fmax(-1.0f, std::fmin(1.0f, c.steer_gain * error));
    bike_set_steer(bike, recovery->tries % 2 ? toward : (slot % 2 ? -1.0f : 1.0f));
    return;
  }
  bike_set_back_up(bike, 0);
  // Slow, a full lock lays the bike over onto its foot and holds it there:
  // it pulls away nearly straight.
  float lock = v < SLOW ? 0.25f : 1.0f;
  bike_set_steer(bike, std::fmax(-lock, std::fmin(lock, c.steer_gain * error)));
  // Slower while the bike still has to turn far.
  float aim = speed * std::fmax(0.4f, 1 - std::fabs(error) / 1.5f);
  // Eased while the rear wheel spins faster than the bike goes, as a rider
  // feathers the throttle on a slope he cannot climb at full power.
  float throttle = v < aim ? std::fmin(1.0f, 0.3f * (aim - v)) : 0;
  float spin = rear_surface_speed(bike) - std::fmax(v, 0.0f);
  if (spin > WHEEL_SPIN) throttle *= std::fmax(0.25f, 1 - (spin - WHEEL_SPIN) / WHEEL_SPIN);
  bike_set_throttle(bike, throttle);
  float brake = v > aim + 1 ? std::fmin(1.0f, 0.2f * (v - aim)) : 0;
  bike_set_front_brake(bike, brake);
  bike_set_rear_brake(bike, brake);
  bike_set_sit_dab(bike, v < SLOW ? 1 : 0);
}

void run_chasers() {
  for (int slot = 0; slot < RIDER_SLOTS; slot++)
    if (g_chasing[slot] && g_bikes[slot] && g_rider_kind[slot] == RIDER_LOCAL)
      chase(g_bikes[slot], slot, g_chasers[slot], &g_recovery[slot]);
}

void digest_tick() {
  uint8_t frame[BIKE_STATE_BYTES];
  for (int slot = 0; slot < RIDER_SLOTS; slot++)
    if (g_bikes[slot]) {
      bikestate_encode(g_bikes[slot], frame);
      rmd160_update(&g_digest, frame, sizeof frame);
    }
  rmd160_update(&g_digest, g_standings, sizeof g_standings[0] * (size_t)g_standings_count);
}

void free_bikes() {
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    bike_destroy(g_bikes[slot]);
    g_bikes[slot] = nullptr;
    g_rider_kind[slot] = RIDER_REMOTE;
  }
  g_standings_count = 0;
  g_results_final = 0;
}

}  // namespace

bool ride_bike_finite(const Bike* bike) {
  for (dBodyID body : bike->bodies)
    if (!finite(dBodyGetPosition(body), 3) || !finite(dBodyGetQuaternion(body), 4) ||
        !finite(dBodyGetLinearVel(body), 3) || !finite(dBodyGetAngularVel(body), 3))
      return false;
  return true;
}

bool ride_bikes_finite() {
  for (const Bike* bike : g_bikes)
    if (bike && !ride_bike_finite(bike)) return false;
  return true;
}

int ride_world_create() { return physics_create(); }
void ride_world_destroy() { physics_destroy(); }

int ride_track_load(const char* folder) {
  track_list_build();
  int index = track_list_find(folder);
  if (index < 0) return 0;
  g_setting_track.current = index;
  g_track_dir = g_track_dirs[index];
  return track_load();
}

void ride_track_free() {
  track_free();
  g_track_dir = nullptr;
  track_list_free();
}

void ride_race_start_setup(const RaceSetup* setup) {
  SetupRecords kept;
  race_setup_records_keep(&kept);
  BikeSetup builtin;
  bike_builtin_setup(&builtin);
  race_setup_to_settings(&builtin);
  race_start(setup);
  race_setup_records_put(&kept);
}

int ride_race_start(const RideRace& race) {
  ride_stop();
  grow_array_init(&g_ride_trace, sizeof(RideTraceRow));
  rmd160_init(&g_digest);
  int riders = race.riders < 1 ? 1 : (race.riders > RIDER_SLOTS ? RIDER_SLOTS : race.riders);
  int model = -1;
  for (int i = 0; i < g_setting_bike.count && model < 0; i++)
    if (!strcmp(g_setting_bike.options[i], race.model)) model = i;
  if (model < 0) return 0;
  g_saved_bike_setting = g_setting_bike.current;
  g_setting_bike.current = model;
  int layout[RIDER_SLOTS] = {};
  if (race.layout) {
    memcpy(layout, race.layout, sizeof layout);
  } else {
    for (int slot = 0; slot < riders; slot++)
      layout[slot] = slot >= riders - race.robots && slot > 0 ? RIDE_SLOT_ROBOT : RIDE_SLOT_LOCAL;
  }
  int kinds[RIDER_SLOTS] = {};
  bool human = false;
  riders = 0;
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    if (layout[slot] == RIDE_SLOT_EMPTY) continue;
    riders++;
    // The player's slot gets the race's model; the other harness riders
    // ride the roster's bikes as its robots do.
    kinds[slot] = layout[slot] == RIDE_SLOT_LOCAL && !human ? SLOT_HUMAN : race.rider_kind;
    human = human || kinds[slot] == SLOT_HUMAN;
  }
  RaceSetup setup = {kinds, 0, race.record, race.time_limit, race.laps, race.skill};
  g_tick = race.seed_tick;
  g_tracing = race.trace;
  if (race.settings)
    race_start(&setup);
  else
    ride_race_start_setup(&setup);
  int made = 0;
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    Bike* bike = g_bikes[slot];
    if (!bike || layout[slot] == RIDE_SLOT_EMPTY) continue;
    made++;
    if (layout[slot] == RIDE_SLOT_ROBOT) continue;
    g_rider_kind[slot] = RIDER_LOCAL;
    bike->robot.personality = 0;
  }
  return made == riders;
}

void ride_trace_begin() {
  forget_past_stops();
  grow_array_free(&g_ride_trace);
  grow_array_init(&g_ride_trace, sizeof(RideTraceRow));
  rmd160_init(&g_digest);
}

int ride_play_start(const char* demo) {
  ride_stop();
  grow_array_init(&g_ride_trace, sizeof(RideTraceRow));
  rmd160_init(&g_digest);
  int kinds[RIDER_SLOTS] = {};
  g_demo_path = demo;
  RaceSetup setup = {kinds, 1, 0, 0, 10, 0};
  g_tick = 0;
  race_start(&setup);
  g_demo_path = nullptr;
  return g_demo_play != nullptr;
}

int ride_play_going() {
  if (!g_demo_play) return 0;
  for (int slot = 0; slot < RIDER_SLOTS; slot++)
    if (g_bikes[slot] && g_rider_kind[slot] == RIDER_REMOTE &&
        g_engine_voices[slot].presence_factor > 0)
      return 1;
  return 0;
}

int ride_start(int count, const char* model) {
  RideRace race;
  race.riders = count;
  race.model = model;
  return ride_race_start(race);
}

static void ride_stop_script() {
  grow_array_free(&g_script);
  g_script_next = 0;
  g_script_function = nullptr;
  for (bool& chasing : g_chasing) chasing = false;
  for (ChaseRecovery& r : g_recovery) r = ChaseRecovery();
}

void ride_stop() {
  ride_stop_script();
  forget_past_stops();
  g_tracing = 1;
  demo_record_stop();
  demo_play_close();
  free_bikes();
  if (g_saved_bike_setting >= 0) g_setting_bike.current = g_saved_bike_setting;
  g_saved_bike_setting = -1;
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

void ride_set_chaser(int slot, const RideChaser* chaser) {
  if (slot < 0 || slot >= RIDER_SLOTS) return;
  g_chasing[slot] = chaser != nullptr;
  if (chaser) g_chasers[slot] = *chaser;
  g_recovery[slot] = ChaseRecovery();
}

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

int ride_tick() {
  run_script();
  run_chasers();
  race_tick();
  return ride_tick_checks();
}

int ride_tick_checks() {
  digest_tick();
  int sound = 1;
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    const Bike* bike = g_bikes[slot];
    if (!bike) continue;
    if (g_tracing) trace(bike, slot);
    bool finite_state = ride_bike_finite(bike);
    bool crash_range = bike->crash_timer >= 0 && bike->crash_timer <= CRASH_STEPS;
    float by = 0;
    int joint = finite_state ? ride_joint_past_stops(bike, slot, &by) : -1;
    if (sound && (!finite_state || !crash_range || joint >= 0)) {
      sound = 0;
      g_ride_failed_tick = g_tick;
      g_ride_failed_slot = slot;
      if (joint >= 0)
        msg_printf("ride: bike %d has joint %d %.3f past its stops at tick %d\n", slot, joint,
                   (double)by, g_tick);
      else
        msg_printf("ride: bike %d is %s at tick %d\n", slot,
                   !finite_state ? "not finite" : "out of its crash range", g_tick);
    }
  }
  return sound;
}

const char* ride_digest() {
  Rmd160Context copy = g_digest;
  rmd160_final(&copy);
  for (int i = 0; i < RMD160_DIGEST_BYTES; i++)
    snprintf(g_digest_hex + 2 * i, 3, "%02x", copy.digest[i]);
  return g_digest_hex;
}
