// Everything that only reads or writes the bike record: the clamping
// setters, the getters, shifting, the default tuning, the rider's setup and
// the gate-history queries.
#include <cmath>
#include <cstring>

#include "base/gfx/texture.h"
#include "bike/bike.h"
#include "platform/log.h"
#include "race/autopilot/autopilot.h"
#include "race/net/net.h"
#include "race/race.h"
#include "world/gates.h"

// Indexed by the setup's stop_wheelies choice, 0 to 2. Each entry is the two-bit mode that
// bike_set_stop_wheelies takes: bit 0 for wheelies, bit 1 for stoppies. Choice 1 gives 3, which
// sets both flags, and choice 2 gives 2, which sets the stoppies flag alone.
const int g_stop_wheelies_bits[3] = {0, 3, 2};

// A NaN fails both comparisons and comes back unchanged, so a caller that must have a finite
// number has to test for it first, as bike_set_rider_mass_distribution does.
static float clampf(float x, float low, float high) { return x < low ? low : x > high ? high : x; }

// While the crash timer runs, the value is replaced by 0 whatever was asked. Throttle, sit_dab,
// back_up and lean go through here; clutch, brakes and steer use the plain clamp and still respond
// during a crash.
static float crash_zeroed(const Bike* bike, float value, float low, float high) {
  return bike->crash_timer > 0 ? 0 : clampf(value, low, high);
}

void bike_set_throttle(Bike* bike, float v) { bike->controls.throttle = crash_zeroed(bike, v, 0, 1); }
void bike_set_clutch(Bike* bike, float v) { bike->controls.clutch = clampf(v, 0, 1); }
void bike_set_front_brake(Bike* bike, float v) { bike->controls.front_brake = clampf(v, 0, 1); }
void bike_set_rear_brake(Bike* bike, float v) { bike->controls.rear_brake = clampf(v, 0, 1); }
void bike_set_steer(Bike* bike, float v) { bike->controls.steer = clampf(v, -1, 1); }
void bike_set_sit_dab(Bike* bike, float v) { bike->controls.sit_dab = crash_zeroed(bike, v, 0, 1); }
void bike_set_back_up(Bike* bike, float v) { bike->controls.back_up = crash_zeroed(bike, v, 0, 1); }
void bike_set_lean(Bike* bike, float v) { bike->controls.lean = crash_zeroed(bike, v, -1, 1); }

// A gear the model lacks (ratio not above 0) falls to the one below.
static int usable_gear(const Bike* bike, int gear) {
  // The clamp comes first because gear indexes gear_ratios, which has GEAR_COUNT entries. With
  // ratios in entries 0 to 4 and 0 in entry 5, a request for 9 becomes 5 and then falls to 4. Gear
  // 0 is accepted without looking at its ratio.
  gear = gear < 0 ? 0 : gear > GEAR_COUNT - 1 ? GEAR_COUNT - 1 : gear;
  while (gear > 0 && !(bike->model.gear_ratios[gear] > 0)) gear--;
  return gear;
}

// The input is a lever position: -1 down, 0 released, 1 up. It acts only when it differs from
// last_shift, so holding 1 over many calls shifts once, and the lever has to pass through another
// position before it shifts up again. A call refused during a crash leaves last_shift as it was.
void bike_shift(Bike* bike, int input) {
  if (bike->crash_timer > 0 || input == bike->last_shift || input < -1 || input > 1) return;
  bike->last_shift = input;
  // The step may leave the range at either end. From gear 0 a downshift asks for -1 and stays at
  // 0; from the top gear usable_gear brings the request back down, so the gear doesn't change.
  bike->gear = usable_gear(bike, bike->gear + input);
}

// Selects a gear directly, ignoring the crash timer and leaving last_shift alone, so the next
// lever input is still compared with the previous one.
void bike_set_gear(Bike* bike, int gear) { bike->gear = usable_gear(bike, gear); }

void bike_set_roll_damping(Bike* bike, float v) { bike->roll_damping = clampf(v, 0, 200); }
void bike_set_leveling(Bike* bike, float v) { bike->leveling = clampf(v, 0, 200); }
void bike_set_roll_limit_factor(Bike* bike, float v) { bike->roll_limit_factor = clampf(v, 0, 64); }
// Takes radians, up to half a turn. The setup record holds degrees, which bike_apply_setup
// converts.
void bike_set_roll_limit_angle(Bike* bike, float v) {
  bike->roll_limit_angle = clampf(v, 0, (float)M_PI);
}
void bike_set_steering_damping(Bike* bike, float v) { bike->steering_damping = clampf(v, 0, 100); }
void bike_set_steering_strength(Bike* bike, float v) {
  bike->steering_strength = clampf(v, 0, 200);
}
void bike_set_max_steering_force(Bike* bike, float v) {
  bike->max_steering_force = clampf(v, 0, 1000);
}
void bike_set_direct_steering(Bike* bike, float v) { bike->direct_steering = clampf(v, 0, 1); }
void bike_set_slow_damping_speed(Bike* bike, float v) {
  bike->slow_damping_speed = clampf(v, 0, 100);
}
// The lower limit is 1, not 0, so the stored factor can leave a value it multiplies unchanged but
// never shrink it.
void bike_set_slow_damping_factor(Bike* bike, float v) {
  bike->slow_damping_factor = clampf(v, 1, 10);
}
void bike_set_landing_damping_falloff(Bike* bike, float v) {
  bike->landing_damping_falloff = clampf(v, 0, 1);
}
void bike_set_landing_damping_factor(Bike* bike, float v) {
  bike->landing_damping_factor = clampf(v, 1, 3);
}
void bike_set_auto_clutch_rpms(Bike* bike, float v) { bike->auto_clutch_rpms = clampf(v, 0, 5000); }
void bike_set_front_brake_torque(Bike* bike, float v) {
  bike->front_brake_torque = clampf(v, 0, 500);
}
void bike_set_rear_brake_torque(Bike* bike, float v) { bike->rear_brake_torque = clampf(v, 0, 500); }
void bike_set_max_dab_speed(Bike* bike, float v) { bike->max_dab_speed = clampf(v, 7, 30); }
// Has a floor of 1 but no ceiling, as does the restricted lock speed below.
void bike_set_full_lock_speed(Bike* bike, float v) { bike->full_lock_speed = v < 1 ? 1 : v; }
void bike_set_restricted_lock_speed(Bike* bike, float v) {
  bike->restricted_lock_speed = v < 1 ? 1 : v;
}
// Stored exactly as given, in radians, with no clamp, so the caller is responsible for a sensible
// angle.
void bike_set_restricted_lock_angle(Bike* bike, float v) { bike->restricted_lock_angle = v; }

// Only bit 0 of value counts: 1 and 3 set the flag, 0 and 2 clear it. Callers must therefore pass
// 0 or 1 rather than just something nonzero. The flag is cleared before it is set again, and the
// other flags keep their state.
static void set_flag(Bike* bike, uint8_t flag, int value) {
  bike->flags = (uint8_t)((bike->flags & ~flag) | ((value & 1) ? flag : 0));
}

void bike_set_steer_term(Bike* bike, int v) { set_flag(bike, BIKE_FLAG_STEER_TERM, v); }
// Splits the mode over two flags, relying on set_flag to look at bit 0 alone. Mode 2 clears the
// wheelie flag (2 & 1 is 0) and sets the stoppie flag (2 >> 1 is 1). The mode is the bit pattern,
// not the setup's choice number.
void bike_set_stop_wheelies(Bike* bike, int mode) {
  set_flag(bike, BIKE_FLAG_STOP_WHEELIES, mode);
  set_flag(bike, BIKE_FLAG_STOP_STOPPIES, mode >> 1);
}
void bike_set_front_antilock(Bike* bike, int v) { set_flag(bike, BIKE_FLAG_FRONT_ANTILOCK, v); }
void bike_set_rear_antilock(Bike* bike, int v) { set_flag(bike, BIKE_FLAG_REAR_ANTILOCK, v); }
void bike_set_auto_shift(Bike* bike, int v) { set_flag(bike, BIKE_FLAG_AUTO_SHIFT, v); }
void bike_set_auto_dab(Bike* bike, int v) { set_flag(bike, BIKE_FLAG_AUTO_DAB, v); }
void bike_set_arcade(Bike* bike, int v) { set_flag(bike, BIKE_FLAG_ARCADE, v); }

// The offsets are teeth added to the model's own sprockets. With 50 rear and 13 front teeth the
// ratio is about 3.85; one more front tooth makes it 50 / 14, about 3.57. The minimum of 3 teeth
// keeps the divisor above zero even for a large negative offset.
void bike_set_sprockets(Bike* bike, float countershaft_offset, float rear_offset) {
  float rear = fmaxf(3, bike->model.rear_sprocket_teeth + rear_offset);
  float front = fmaxf(3, bike->model.countershaft_teeth + countershaft_offset);
  bike->final_drive = rear / front;
}

// Maps a slider position of 0 to 1 linearly onto a model range. For a range of 40 to 60, a
// position of 0.25 gives 45, and positions outside the slider stop at the nearer end.
static float in_range(const float* range, float x) {
  return range[0] + clampf(x, 0, 1) * (range[1] - range[0]);
}

// The arguments use two scales. Compression and rebound multiply the model's damping by 0 to 2,
// with 1 leaving it unchanged, while spring, preload and oil level are positions from 0 to 1
// within the model's ranges.
void bike_set_fork(Bike* bike, float compression, float rebound, float spring, float preload,
                   float oil_level) {
  const BikeModel& m = bike->model;
  bike->fork_compression = clampf(compression, 0, 2) * m.fork_compression;
  bike->fork_rebound = clampf(rebound, 0, 2) * m.fork_rebound;
  bike->fork_spring = in_range(m.fork_spring_range, spring);
  bike->fork_preload = in_range(m.fork_preload_range, preload);
  bike->fork_oil_level = in_range(m.fork_oil_range, oil_level);
}

// Uses the same two scales as bike_set_fork: damping as multipliers, spring and preload as range
// positions.
void bike_set_shock(Bike* bike, float compression, float rebound, float spring, float preload) {
  const BikeModel& m = bike->model;
  bike->shock_compression = clampf(compression, 0, 2) * m.shock_compression;
  bike->shock_rebound = clampf(rebound, 0, 2) * m.shock_rebound;
  bike->shock_spring = in_range(m.shock_spring_range, spring);
  bike->shock_preload = in_range(m.shock_preload_range, preload);
}

// Expects fractions. The setup's 0 to 100 values are scaled by 0.01 in bike_apply_setup before
// they arrive here.
void bike_set_rider_springs(Bike* bike, float vertical, float forward) {
  bike->rider_yspring = clampf(vertical, 0, 1);
  bike->rider_zspring = clampf(forward, 0, 1);
}

void bike_set_rider_damping(Bike* bike, float vertical, float forward) {
  bike->rider_ydamping = clampf(vertical, 0, 1);
  bike->rider_zdamping = clampf(forward, 0, 1);
}

// ODE aborts on a mass that is not positive, so the share keeps to the
// setting's range whatever reaches it.
void bike_set_rider_mass_distribution(Bike* bike, float share) {
  // The finite test has to come before the clamp, because clampf would pass a NaN straight through
  // to ODE.
  share = std::isfinite(share) ? clampf(share, 0.33f, 0.5f) : 1.0f / 3;
  const BikeModel& m = bike->model;
  dMass mass;
  // The frame body carries the part of the rider's mass that the rider body doesn't, so the total
  // stays constant. With a frame of 6 slugs, a rider of 6 and a share of 0.4, the frame body
  // weighs 9.6 and the rider body 2.4.
  dMassSetBoxTotal(&mass, m.frame_mass + (1 - share) * m.rider_mass, m.frame_size[0],
                   m.frame_size[1], m.frame_size[2]);
  dBodySetMass(bike->bodies[BODY_FRAME], &mass);
  // The rider's inertia is that of a solid sphere of radius 1, whatever the model's rider
  // measurements are.
  dMassSetSphereTotal(&mass, share * m.rider_mass, 1);
  dBodySetMass(bike->bodies[BODY_RIDER], &mass);
}

void bike_set_autopilot_personality(Bike* bike, const char* name) {
  // The search starts at 1, so entry 0 can't be selected by name. A null or unknown name ends up
  // at entry 1 after a log line.
  for (int i = 1; i < PERSONALITY_COUNT; i++) {
    if (name && strcmp(g_personalities[i].name, name) == 0) {
      bike->robot.personality = i;
      return;
    }
  }
  // The name may be null here, and printing null through a string format is undefined, hence the
  // empty string. The precision limits a long name to 100 characters.
  orba_log("auto pilot personality '%.100s' not found\n", name ? name : "");
  bike->robot.personality = 1;
}

// Goes through the setters so that the same limits apply as for later changes. The rider's mass
// distribution is not part of these defaults.
void bike_init_tuning(Bike* bike) {
  // Damping multipliers of 1 keep the model's own values, 0.5 is the middle of the spring and
  // preload ranges, and an oil level of 0 is the first end of its range.
  bike_set_fork(bike, 1, 1, 0.5f, 0.5f, 0);
  bike_set_shock(bike, 1, 1, 0.5f, 0.5f);
  bike_set_rider_springs(bike, 0.5f, 0.5f);
  bike_set_rider_damping(bike, 0.5f, 0.5f);
  bike_set_sprockets(bike, 0, 0);
  bike_set_roll_damping(bike, 60);
  bike_set_leveling(bike, 20);
  bike_set_roll_limit_angle(bike, (float)M_PI / 4);
  bike_set_roll_limit_factor(bike, 10);
  bike_set_steering_damping(bike, 45);
  bike_set_steering_strength(bike, 75);
  bike_set_max_steering_force(bike, 400);
  bike_set_direct_steering(bike, 1);
  bike_set_slow_damping_speed(bike, 0);
  bike_set_slow_damping_factor(bike, 1);
  bike_set_landing_damping_falloff(bike, 0.25f);
  bike_set_landing_damping_factor(bike, 2);
  bike_set_auto_clutch_rpms(bike, 5000);
  bike_set_front_brake_torque(bike, 250);
  bike_set_rear_brake_torque(bike, 250);
  bike_set_max_dab_speed(bike, 30);
  bike_set_full_lock_speed(bike, 10);
  bike_set_restricted_lock_speed(bike, 50);
  // Five degrees in radians, matching the restricted_lock of 5 in bike_builtin_setup.
  bike_set_restricted_lock_angle(bike, 0.0872665f);
  // Must come before the flag setters below, because it wipes every flag. What they don't set,
  // such as auto shift, auto dab and arcade, starts off.
  bike->flags = 0;
  bike_set_steer_term(bike, 1);
  bike_set_stop_wheelies(bike, 2);
  bike_set_front_antilock(bike, 1);
}

// Holds the same tuning as bike_init_tuning, but in the setup's units: degrees, miles per hour and
// percentages. A default changed in one place needs the matching change in the other, or applying
// the built-in setup will alter a freshly tuned bike.
void bike_builtin_setup(BikeSetup* s) {
  *s = BikeSetup{};
  s->leveling = 20;
  s->roll_damping = 60;
  s->roll_limit_angle = 45;
  s->roll_limit_factor = 10;
  s->steering_damping = 45;
  s->steering_strength = 75;
  s->max_steering_force = 400;
  s->front_brake = 1;
  s->stop_wheelies = 2;  // bits 2, front only
  s->direct_steering = 1;
  s->slow_damping_factor = 1;
  s->land_damping_falloff = 0.25f;
  s->land_damping_factor = 2;
  s->full_lock_speed = 10;
  s->restricted_lock_speed = 50;
  s->restricted_lock = 5;
  s->auto_clutch_rpms = 5000;
  s->brake_torque = 250;
  s->rear_brake_torque = 250;
  // Feet per second times 15 / 22 is miles per hour, so this is about 20.45. bike_apply_setup
  // multiplies by 22 / 15 and gets 30 back, the top of the setter's range.
  s->max_dab_speed = 30.0f * 15 / 22;  // 30 ft/s
  // 50 is the model's own damping, spring and preload; oil level 0.
  s->fork_compression_adjustment = s->fork_rebound_adjustment = 50;
  s->fork_spring_rate_adjustment = s->fork_preload_adjustment = 50;
  s->shock_compression_adjustment = s->shock_rebound_adjustment = 50;
  s->shock_spring_rate_adjustment = s->shock_preload_adjustment = 50;
  s->rider_yspring = s->rider_zspring = s->rider_ydamping = s->rider_zdamping = 50;
  s->rider_mass_distribution = 1.0f / 3;
}

static float radians(float degrees) { return degrees * (float)(M_PI / 180); }

// Damping adjustments 0..100 scale the model's damping by 0.5..2.
static float damping_factor(float setting) { return exp2f(setting * 0.02f - 1); }

// Converts a setup record to the bike's units and passes it through the clamping setters. It
// leaves the steer-term flag, the gear and the controls alone, so those keep whatever they had.
void bike_apply_setup(Bike* bike, const BikeSetup* s) {
  bike_set_leveling(bike, s->leveling);
  bike_set_roll_damping(bike, s->roll_damping);
  bike_set_roll_limit_angle(bike, radians(s->roll_limit_angle));
  bike_set_roll_limit_factor(bike, s->roll_limit_factor);
  bike_set_steering_damping(bike, s->steering_damping);
  bike_set_steering_strength(bike, s->steering_strength);
  bike_set_max_steering_force(bike, s->max_steering_force);
  // The global switch wins over the rider's own setting.
  bike_set_arcade(bike, g_no_arcade ? 0 : s->arcade);
  bike_set_front_antilock(bike, s->front_brake);
  bike_set_rear_antilock(bike, s->rear_brake);
  // A choice outside 0 to 2 becomes 0 before it indexes the table, which has three entries.
  int stop = s->stop_wheelies < 0 || s->stop_wheelies > 2 ? 0 : s->stop_wheelies;
  bike_set_stop_wheelies(bike, g_stop_wheelies_bits[stop]);
  bike_set_auto_shift(bike, s->auto_shift);
  bike_set_auto_dab(bike, s->auto_dab);
  bike_set_direct_steering(bike, s->direct_steering);
  bike_set_slow_damping_speed(bike, s->slow_damping_speed);
  bike_set_slow_damping_factor(bike, s->slow_damping_factor);
  bike_set_landing_damping_falloff(bike, s->land_damping_falloff);
  bike_set_landing_damping_factor(bike, s->land_damping_factor);
  bike_set_full_lock_speed(bike, s->full_lock_speed);
  bike_set_restricted_lock_speed(bike, s->restricted_lock_speed);
  bike_set_restricted_lock_angle(bike, radians(s->restricted_lock));
  bike_set_auto_clutch_rpms(bike, s->auto_clutch_rpms);
  bike_set_front_brake_torque(bike, s->brake_torque);
  bike_set_rear_brake_torque(bike, s->rear_brake_torque);
  bike_set_max_dab_speed(bike, s->max_dab_speed * 22 / 15);
  bike_set_sprockets(bike, s->front_sprocket_adjustment, s->rear_sprocket_adjustment);
  // A damping adjustment of 0 halves the model's value, 50 keeps it and 100 doubles it, since the
  // exponent runs from -1 to 1. Spring, preload and oil level are percentages turned into range
  // positions.
  bike_set_fork(bike, damping_factor(s->fork_compression_adjustment),
                damping_factor(s->fork_rebound_adjustment), s->fork_spring_rate_adjustment * 0.01f,
                s->fork_preload_adjustment * 0.01f, s->fork_oil_level_adjustment * 0.01f);
  bike_set_shock(bike, damping_factor(s->shock_compression_adjustment),
                 damping_factor(s->shock_rebound_adjustment),
                 s->shock_spring_rate_adjustment * 0.01f, s->shock_preload_adjustment * 0.01f);
  bike_set_rider_springs(bike, s->rider_yspring * 0.01f, s->rider_zspring * 0.01f);
  bike_set_rider_damping(bike, s->rider_ydamping * 0.01f, s->rider_zdamping * 0.01f);
  bike_set_rider_mass_distribution(bike, s->rider_mass_distribution);
}

float bike_get_throttle(const Bike* bike) { return bike->controls.throttle; }
float bike_get_clutch(const Bike* bike) { return bike->controls.clutch; }
int bike_get_gear(const Bike* bike) { return bike->gear; }
dBodyID bike_get_frame_body(const Bike* bike) { return bike->bodies[BODY_FRAME]; }
dBodyID bike_get_rider_body(const Bike* bike) { return bike->bodies[BODY_RIDER]; }
const char* bike_get_model_name(const Bike* bike) { return bike->model.name; }
const char* bike_get_engine_class(const Bike* bike) { return bike->model.engine_class; }
const char* bike_get_number(const Bike* bike) { return bike->number; }

// The cache's name of a GL texture, else the name the bike chose.
static const char* texture_name(int id, const char* chosen) {
  // Id 0 means no texture, so the lookup is skipped. A null name from the cache also falls back to
  // the chosen name.
  const char* cached = id ? tex_name(id) : nullptr;
  return cached ? cached : chosen;
}

const char* bike_get_rider_texture_name(const Bike* bike) {
  return texture_name(bike->rider_texture, bike->rider_texture_name);
}
const char* bike_get_head_texture_name(const Bike* bike) {
  return texture_name(bike->head_texture, bike->head_texture_name);
}
const char* bike_get_bike_texture_name(const Bike* bike) {
  return texture_name(bike->bike_texture, bike->bike_texture_name);
}
const char* bike_get_wheel_texture_name(const Bike* bike) {
  return texture_name(bike->wheel_texture, bike->wheel_texture_name);
}

// Forward is minus the frame's own z axis.
float bike_get_speed_mph(const Bike* bike) {
  // ODE stores rotations in rows of four, so elements 2, 6 and 10 form the third column: the
  // frame's z axis in world coordinates.
  const dReal* r = dBodyGetRotation(bike->bodies[BODY_FRAME]);
  const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
  // The dot product keeps only motion along the bike, so sliding sideways adds nothing and rolling
  // backward gives a negative speed. The factor 15 / 22 turns 88 ft/s into 60 mph.
  return (float)(-(v[0] * r[2] + v[1] * r[6] + v[2] * r[10]) * 15 / 22);
}

float bike_get_max_rpm(const Bike* bike) { return bike->model.max_rpm; }
int bike_get_steer_term(const Bike* bike) { return (bike->flags & BIKE_FLAG_STEER_TERM) != 0; }
// Returns the bit mode, not the setup's choice number: after choice 1 this gives 3. The shift
// relies on the wheelie and stoppie flags being bits 1 and 2 of flags.
int bike_get_stop_wheelies(const Bike* bike) { return (bike->flags >> 1) & 3; }
int bike_get_front_antilock(const Bike* bike) {
  return (bike->flags & BIKE_FLAG_FRONT_ANTILOCK) != 0;
}
int bike_get_rear_antilock(const Bike* bike) { return (bike->flags & BIKE_FLAG_REAR_ANTILOCK) != 0; }
int bike_get_auto_shift(const Bike* bike) { return (bike->flags & BIKE_FLAG_AUTO_SHIFT) != 0; }
int bike_get_auto_dab(const Bike* bike) { return (bike->flags & BIKE_FLAG_AUTO_DAB) != 0; }
int bike_get_arcade(const Bike* bike) { return (bike->flags & BIKE_FLAG_ARCADE) != 0; }
float bike_get_leveling(const Bike* bike) { return bike->leveling; }
float bike_get_roll_damping(const Bike* bike) { return bike->roll_damping; }
float bike_get_roll_limit_angle(const Bike* bike) { return bike->roll_limit_angle; }
float bike_get_roll_limit_factor(const Bike* bike) { return bike->roll_limit_factor; }
float bike_get_steering_damping(const Bike* bike) { return bike->steering_damping; }
float bike_get_steering_strength(const Bike* bike) { return bike->steering_strength; }
float bike_get_max_steering_force(const Bike* bike) { return bike->max_steering_force; }
float bike_get_direct_steering(const Bike* bike) { return bike->direct_steering; }
float bike_get_slow_damping_speed(const Bike* bike) { return bike->slow_damping_speed; }
float bike_get_slow_damping_factor(const Bike* bike) { return bike->slow_damping_factor; }

// The index counts gates passed from 0. A result of -1 means the history has no such entry, and
// callers must test for it before comparing ticks.
int bike_get_gate_tick(const Bike* bike, int index) {
  if (index < 0 || index >= bike->gate_ticks.count) return -1;
  return ((const int*)bike->gate_ticks.items)[index];
}

// Once the bike has finished, a spoiled attempt is no longer reported.
int bike_attempt_spoiled(const Bike* bike) { return bike->attempt_spoiled && !bike->finished; }

// The bike finishes when the leader has completed the race and this bike's latest lap line was
// crossed at or after the leader's finishing tick. Lapped bikes therefore finish at the end of the
// lap they are on. The result is latched in finished, so later calls return 1 without checking
// again.
int bike_check_finished(Bike* bike) {
  if (bike->finished) return 1;
  int laps = g_race_laps, first = g_gates.first_lap_len, lap = g_gates.lap_len;
  // A track without gates has no laps to finish.
  if (lap <= 0 || g_standings_count <= 0) return 0;
  int slot = g_standings[0].slot;
  const Bike* leader = slot >= 0 && slot < RIDER_SLOTS ? g_bikes[slot] : nullptr;
  if (!leader) return 0;
  // The history index of the leader's last gate. With a first lap of 20 gates, later laps of 18
  // and 3 laps, it is 20 + 2 x 18 - 1 = 55. The product is computed in 64 bits so that a large lap
  // count can't overflow an int.
  long long finish = laps == 0 ? 0 : first + (laps - 1) * (long long)lap - 1;
  // gates_passed is a count and finish an index, so index 55 exists only once 56 gates have been
  // passed.
  if (leader->gates_passed <= finish) return 0;
  int leader_tick = bike_get_gate_tick(leader, (int)finish);
  if (leader_tick == -1) return 0;
  int passed = bike->gates_passed;
  // The index of the last gate of this bike's latest complete lap. In the same example, 50 gates
  // passed gives 20 + 18 x 1 - 1 = 37, since the division drops the unfinished lap. Before the
  // first lap is complete, the first gate stands in.
  int closing = passed >= first ? first + lap * ((passed - first) / lap) - 1 : 0;
  int tick = bike_get_gate_tick(bike, closing);
  // Equal ticks count as finished, which is how the leader itself passes this test.
  if (tick == -1 || tick < leader_tick) return 0;
  bike->finished = 1;
  return 1;
}
