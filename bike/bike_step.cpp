// The bike step in its order; the steering, suspension, rider springs,
// crash, drivetrain and assists are in their own files.
#include "bike/bike_step.h"

#include <cmath>

#include "bike/assist.h"
#include "bike/bike.h"
#include "bike/body_vec.h"
#include "bike/crash.h"
#include "bike/drivetrain.h"
#include "bike/physics.h"
#include "bike/rider.h"
#include "race/race.h"

namespace {

constexpr float SLOW = 5;  // ft/s: stopped for the start rule and the helps
constexpr float BACK_UP_SPEED = 4;
constexpr float PULSE_STEP = 0.049473900056532176f;  // 2 pi / 127

float frame_speed(const Bike* bike) { return length(body_velocity(bike->bodies[BODY_FRAME])); }

// A rider still behind the start 2 s after the gates dropped has spoiled a
// time-trial attempt.
void slow_start(Bike* bike) {
  if (bike->attempt_spoiled) return;
  if (g_start_tick * TICK_SECONDS + 2 < g_tick * TICK_SECONDS && frame_speed(bike) < SLOW)
    bike->attempt_spoiled = 1;
}

// Counts the timer one unit per tick toward zero from either sign. A value within 1 of zero lands
// exactly on it, so a fraction can't make it swing back and forth.
void decay_contact_timer(Bike* bike) {
  float& t = bike->contact_timer;
  if (t < -1)
    t += 1;
  else if (t > 1)
    t -= 1;
  else
    t = 0;
}

// The rider's foot comes down and the brakes hold a stopped bike.
void dab_assist(Bike* bike, float speed) {
  BikeControls& c = bike->controls;
  float dab = bike->max_dab_speed;
  // While the contact timer stands at -512 or lower, the foot comes down at up to 75 ft/s, even if
  // the bike's own dab speed is lower.
  if (bike->contact_timer <= -512) dab = std::fmax(dab, 75.0f);
  bool slow = speed < SLOW;
  // The dab grows as the bike slows: with a dab speed of 20 and a speed of 5 it is 0.75, unless
  // sit_dab already asks for more. At speed, with throttle and clutch both nonzero, only a lean
  // beyond pi/16 brings it on.
  if (speed <= dab && (c.throttle == 0 || c.clutch == 0 || slow ||
                       std::fabs(bike_lean_angle(bike->bodies[BODY_FRAME])) > 0.19634954084936207f))
    c.sit_dab = bike->crash_timer > 0
                    ? 0
                    : clampf(std::fmax(clampf(1 - speed / dab, 0, 1), c.sit_dab), 0, 1);
  if (slow && (c.throttle == 0 || c.clutch == 0) && bike->front_wheel.contact.depth > 0 &&
      bike->rear_wheel.contact.depth > 0) {
    c.front_brake = c.rear_brake = 1;
    bike_push_toward_velocity(bike->bodies[BODY_FRAME], 1000, {0, 0, 0});
  }
}

// The rider walks the bike backward, turning it with the bars in pulses.
void back_up_assist(Bike* bike) {
  // A raised cosine over 128 ticks: 0 at phase 0, near 1 at 64 and 0 again at 127, so the turning
  // starts and ends each pulse smoothly.
  float s = (1 - std::cos((float)(g_tick & 127) * PULSE_STEP)) / 2;
  // Up to the first multiple of 128 past the start tick, only ticks with a remainder below 128
  // modulo 512 may pulse. With a start tick of 300 that limit is 384, so ticks 128 to 383 don't
  // turn the bike.
  if (g_tick < ((g_start_tick + 128) & ~127) && (g_tick & 0x180) != 0) s = 0;
  bike->controls.sit_dab = bike->crash_timer > 0 ? 0 : 1;
  dBodyID frame = bike->bodies[BODY_FRAME];
  bike_push_toward_velocity(frame, 2000, body_axis(frame, 2) * BACK_UP_SPEED);
  bike_angular_motor(frame, {0, 1, 0}, -bike->controls.steer * s * (float)M_PI / 2, 2000);
}

void store_rider_velocity(Bike* bike) {
  vec3_store(bike->rider_vel_history[g_tick & 3], body_velocity(bike->bodies[BODY_RIDER]));
}

}  // namespace

void bike_push_toward_velocity(dBodyID body, float limit, Vec3 target) {
  Vec3 d = body_velocity(body) - target;
  float l = length(d);
  // This also keeps the division by l below away from zero.
  if (l < 0.25f) return;
  // With a limit of 1000 and a difference of 0.75 ft/s the factor is 0.4, a force of 400 against
  // the difference.
  Vec3 f = d * (-limit * clampf((l - 0.25f) * 0.8f, 0, 1) / l);
  dBodyAddForce(body, f.x, 0, f.z);
}

void bike_apply_rider_reaction(Bike* bike) {
  if (g_tick <= 1 || bike->crash_timer >= 1) return;
  Vec3 p0 = body_position(bike->bodies[BODY_FRAME]);
  Vec3 force = {0, 0, 0}, moment = {0, 0, 0};
  for (int i = 0; i < JOINT_COUNT; i++) {
    dJointID joint = bike->joints[i];
    dBodyID b1 = dJointGetBody(joint, 0), b2 = dJointGetBody(joint, 1);
    // Leaves before any force is added, so a partial sum never reaches the frame.
    if (!b1 || !b2) return;
    const dJointFeedback& fb = bike->joint_feedback[i];
    Vec3 f1 = vec3_from(fb.f1), f2 = vec3_from(fb.f2);
    force = force + f1 + f2;
    // Moments are taken about the frame's position, the point where the opposing force is applied
    // below.
    moment = moment + vec3_from(fb.t1) + vec3_from(fb.t2) +
             cross(body_position(b1) - p0, f1) + cross(body_position(b2) - p0, f2);
  }
  body_add_force(bike->bodies[BODY_FRAME], -force);
  body_add_torque(bike->bodies[BODY_FRAME], -moment);
}

void bike_step(Bike* bike, int local) {
  slow_start(bike);
  if (!local) {
    for (dBodyID body : bike->bodies) {
      dBodySetForce(body, 0, 0, 0);
      dBodySetTorque(body, 0, 0, 0);
    }
    return;
  }
  decay_contact_timer(bike);
  bike_detect_crash(bike);
  bike_crash_course(bike);
  BikeControls& c = bike->controls;
  // The helps overwrite these controls for the steps below. Without the restore at the end,
  // dab_assist would take its own last sit_dab as the rider's input and could never lower it.
  float sit_dab = c.sit_dab, front_brake = c.front_brake, rear_brake = c.rear_brake;
  float speed = frame_speed(bike);
  if ((c.back_up <= 0 || speed >= SLOW) && (bike->flags & BIKE_FLAG_AUTO_DAB))
    dab_assist(bike, speed);
  if (c.back_up > 0 && speed < SLOW) back_up_assist(bike);
  bike_rider_springs_step(bike);
  bike_suspension_step(bike);
  bike_steering_step(bike);
  bike_drivetrain_step(bike);
  bike_damp_steering(bike, bike->steering_damping);
  bike_apply_rider_reaction(bike);
  bike_low_speed_assist(bike);
  c.sit_dab = sit_dab, c.front_brake = front_brake, c.rear_brake = rear_brake;
  RiderBody rider;
  rider_body_read(bike->bodies[BODY_RIDER], &rider);
  rider_feet_step(bike, &rider);
  store_rider_velocity(bike);
}
