// Steering: the building blocks that turn the bars, the lock and slip
// limits, the lean controller and the arcade roll motor.
#include <cmath>

#include "base/util/constants.h"
#include "bike/bike.h"
#include "bike/bike_step.h"
#include "bike/body_vec.h"
#include "bike/physics.h"
#include "bike/rider.h"
#include "world/terrain.h"

namespace {

constexpr float QUARTER_PI = (float)M_PI / 4;
constexpr float TAIL_ARM = 20;  // ft behind the frame

// x moved toward 0 by step, and 0 within step of it.
float toward_zero(float x, float step) {
  if (x > step) return x - step;
  if (x < -step) return x + step;
  return 0;
}

// Unit vector from the lower fork toward the steering head, in model coordinates. The two points
// must differ, or the division by the length fails.
Vec3 steering_axis_model(const Bike* bike) {
  const BikeModel& m = bike->model;
  Vec3 a = vec3_load(m.steering_pos) - vec3_load(m.fork_lower_pos);
  return a * (1.0f / length(a));
}

// Hinge rate times the outer radius, tube included, so the result is signed and goes negative when
// the wheel turns backward.
float front_rolling_speed(const Bike* bike) {
  const WheelContact& w = bike->front_wheel;
  return (w.major_radius + w.tube_radius) *
         (float)dJointGetHingeAngleRate(bike->joints[JOINT_FRONT_AXLE]);
}

float frame_speed(const Bike* bike) { return length(body_velocity(bike->bodies[BODY_FRAME])); }

// The height of the front wheel's lowest point above the ground.
float front_altitude(const Bike* bike) {
  const WheelContact& w = bike->front_wheel;
  Vec3 p = body_position(w.body);
  return p.y - terrain_height(g_terrain, p.x, p.z) - w.major_radius - w.tube_radius;
}

// Roll toward the lean -(pi/4) steer at a rate limited by roll damping,
// the bars servoed along, and a tail damper against fishtailing.
void arcade_steering(Bike* bike) {
  dBodyID frame = bike->bodies[BODY_FRAME];
  float steer = bike->controls.steer;
  float theta = bike_lean_angle(frame);
  // 0 up to a roll damping of 40 and 1 from 80 on, which slows the full roll rate below from 1.5
  // to 1 rad/s.
  float k = clampf((bike->roll_damping - 40) * 0.025f, 0, 1);
  float e = theta + QUARTER_PI * steer;
  // Full rate while the lean error is above 1/16 rad, then proportional to it, so the roll settles
  // on the target instead of overshooting at full speed.
  float w = (1.5f - 0.5f * k) * std::fmin(std::fabs(e), 0.0625f) * 16;
  if (theta >= -QUARTER_PI * steer) w = -w;
  bike_angular_motor(frame, body_axis(frame, 2), w, 1000);
  float servo = bike_steer_servo(bike, bike_front_slip_angle(bike) - 0.5f * steer);
  bike_apply_steer_torque(bike, servo * bike->steering_strength);
  dVector3 tail;
  // ODE gives this velocity in world axes and takes the force below in world axes too; only the
  // point of application is relative to the frame.
  dBodyGetRelPointVel(frame, 0, 0, TAIL_ARM, tail);
  Vec3 v = vec3_from(tail);
  dBodyAddForceAtRelPos(frame, -0.25f * v.x, -0.25f * v.y, -0.25f * v.z, 0, 0, TAIL_ARM);
}

// The lean controller's steering: the roll rate wanted to reach the lean
// the speed allows, turned into a bar command.
float lean_command(const Bike* bike, float speed, float theta, float wz) {
  float allowed = bike_lean_allowance(speed, bike->max_dab_speed, bike->roll_limit_angle, 4);
  // The uprighting limit is 2.5 times the other. Leaning further in, the rate saturates at a lean
  // error of pi/2 rad.
  float r = 2.5f * (-bike->controls.steer * allowed - theta);
  bool uprighting = (r < 0 && theta >= 0) || (r >= 0 && theta < 0);
  float limit = uprighting ? 9.817477f : 3.926991f;
  r = clampf(r, -limit, limit);
  // Subtracting g leaves a dead band of 1/8 rad/s around the wanted rate; beyond it the command
  // grows by 4 per rad/s and is full at an error of 3/8.
  float g = clampf(r - wz, -0.125f, 0.125f);
  return clampf(4 * (wz - r + g), -1, 1);
}

// Leveling and roll damping with the front wheel rolling; relaxes the
// landing damping.
float roll_torque(Bike* bike, float speed, float theta, float wz) {
  // Taken before landing_damping relaxes, so this tick still uses the old value. The falloff is
  // linear, from the full factor to 1 in landing_damping_falloff seconds.
  float d = wz * bike->roll_damping * bike->landing_damping;
  if (bike->landing_damping > 1) {
    if (bike->landing_damping_falloff == 0)
      bike->landing_damping = 1;
    else
      bike->landing_damping = std::fmax(
          1.0f, bike->landing_damping - (bike->landing_damping_factor - 1) * TICK_SECONDS /
                                            bike->landing_damping_falloff);
  }
  float r = bike->leveling * theta;
  // speed is a length and so not negative, which means a slow_damping_speed of 0 skips this block
  // and its division.
  if (speed < bike->slow_damping_speed) {
    float f = bike->slow_damping_factor +
              (1 - bike->slow_damping_factor) * clampf(speed / bike->slow_damping_speed, 0, 1);
    r *= f;
    d *= f;
  }
  // Only a roll moving further out past the limit is damped harder: with limit 0.5, factor 10 and
  // a lean of 0.7, d triples. Rolling back up keeps the plain damping.
  if ((wz >= 0) == (theta >= 0) && std::fabs(theta) > bike->roll_limit_angle)
    d *= (std::fabs(theta) - bike->roll_limit_angle) * bike->roll_limit_factor + 1;
  return r + d;
}

// A rider just hit by another bike: the roll torque reversed, fading
// through 0 at 192 ticks and limited on its way back.
float contact_timer_shaping(float timer, float r) {
  // The limit is 0 at 192 and 100 at 96. Above 192 the torque is reversed: by half at 224, fully
  // from 256.
  if (timer > 0 && timer <= 192) {
    float limit = 200 * clampf((192 - timer) / 192, 0, 1);
    return clampf(r, -limit, limit);
  }
  if (timer > 192) return -clampf((timer - 192) / 64, 0, 1) * r;
  return r;
}

void normal_steering(Bike* bike) {
  float fmax = bike->max_steering_force, fmin = -fmax;
  float steer = bike->controls.steer;
  float u = bike->steering_strength * steer * bike->direct_steering;
  float v_f = front_rolling_speed(bike);
  float lock = bike_lock_angle(bike, v_f);
  if (v_f > 1) {
    float alt = front_altitude(bike);
    if (alt < 0.5f) {
      // The slip limit widens as the wheel lifts: the lock angle on the ground, halfway to pi/4 at
      // 0.25 ft, pi/4 at 0.5 ft.
      float lim = lock + (QUARTER_PI - lock) * clampf(2 * alt, 0, 1);
      bike_slip_bounds(bike_front_slip_angle(bike), lim, &fmin, &fmax);
    }
  }
  float r;
  float axle_rate = (float)dJointGetHingeAngleRate(bike->joints[JOINT_FRONT_AXLE]);
  // With the front wheel off the ground or barely turning, the bars are sprung to centre, and
  // landing_damping is reloaded so that roll_torque starts from the full factor on touchdown.
  if (bike->front_wheel.contact.depth <= 0 || axle_rate <= QUARTER_PI) {
    bike->landing_damping = bike->landing_damping_factor;
    r = -50 * (float)dJointGetHingeAngle(bike->joints[JOINT_STEERING]);
    if (!(bike->flags & BIKE_FLAG_STEER_TERM)) u = 0;
  } else {
    dBodyID frame = bike->bodies[BODY_FRAME];
    float wz = body_vector_from_world(frame, body_angular_velocity(frame)).z;
    float speed = frame_speed(bike);
    float theta = bike_lean_angle(frame);
    r = roll_torque(bike, speed, theta, wz);
    if (bike->direct_steering < 1) {
      float s = bike->steering_strength * lean_command(bike, speed, theta, wz);
      // direct_steering 0 leaves only the lean controller's s; values toward 1 bring in the
      // rider's direct u.
      u = s + bike->direct_steering * (u - s);
    }
  }
  r = contact_timer_shaping(bike->contact_timer, r);
  bike_apply_steer_torque(bike, clampf(1.5f * (u + r), fmin, fmax));
}

}  // namespace

float bike_front_slip_angle(const Bike* bike) {
  Vec3 v = body_vector_from_world(bike->bodies[BODY_STEERING],
                                  body_velocity(bike->bodies[BODY_FRONT_WHEEL]));
  Vec3 a = steering_axis_model(bike);
  // Speed across both the steering axis and the x axis, so fork travel along the steering axis
  // does not count as slip. Below 1 ft/s the direction means little and the slip is 0.
  float forward = v.y * a.z - v.z * a.y;
  if (v.x * v.x + forward * forward <= 1) return 0;
  return -std::atan2(v.x, forward);
}

float bike_steer_servo(const Bike* bike, float target) {
  dJointID j = bike->joints[JOINT_STEERING];
  float theta = (float)dJointGetHingeAngle(j), rate = (float)dJointGetHingeAngleRate(j);
  // Errors under 1/32 rad are ignored. With an error of 0.1 and the bars still, e is 0.069, the
  // wanted rate 0.55 rad/s and the result about 0.27.
  float e = toward_zero(clampf(target - theta, -0.25f, 0.25f), 1.0f / 32);
  float u = toward_zero(8 * e - rate, 1.0f / 2400);
  return clampf(u / 2, -2.0f / 3, 2.0f / 3);
}

// The frame takes the opposite torque, so steering adds no net torque to the bike as a whole.
void bike_apply_steer_torque(Bike* bike, float torque) {
  Vec3 t = body_vector_to_world(bike->bodies[BODY_FRAME], steering_axis_model(bike)) * torque;
  body_add_torque(bike->bodies[BODY_FRONT_WHEEL], t);
  body_add_torque(bike->bodies[BODY_FRAME], -t);
}

void bike_damp_steering(Bike* bike, float damping) {
  dBodyID wheel = bike->bodies[BODY_FRONT_WHEEL];
  Vec3 w = body_angular_velocity(wheel);
  Vec3 x = body_axis(wheel, 0);
  // Removes the part of w along the wheel's x axis, so spin about that axis is not braked.
  Vec3 t = (x * dot(w, x) - w) * damping;
  body_add_torque(wheel, t);
  body_add_torque(bike->bodies[BODY_FRAME], -t);
}

float bike_lock_angle(const Bike* bike, float front_speed) {
  float speed = std::fmax(1.0f, front_speed);
  float full = bike->full_lock_speed;
  // Keeping s2 at least 1 above full keeps the divisor below from reaching 0. The blend is linear
  // in 1/speed: with full 10 and restricted 40, a speed of 16 gives f = 0.5.
  float s2 = std::fmax(full + 1, bike->restricted_lock_speed);
  float f = clampf((1 / speed - 1 / s2) / (1 / full - 1 / s2), 0, 1);
  return bike->restricted_lock_angle + (QUARTER_PI - bike->restricted_lock_angle) * f;
}

void bike_slip_bounds(float slip, float lim, float* fmin, float* fmax) {
  // The bound shrinks from lim to b and changes sign on the way: with lim 0.2, b is 0.24, and
  // there an fmin of -100 has become +25, forcing the bars back.
  float b = 1.125f * lim + 0.015f;
  if (slip > lim) {
    float t = clampf((slip - b) / (lim - b), 0, 1);
    *fmin *= 1.25f * t - 0.25f;
  } else if (slip < -lim) {
    float t = clampf((slip + b) / (b - lim), 0, 1);
    *fmax *= 1.25f * t - 0.25f;
  }
}

float bike_lean_allowance(float speed, float dab_speed, float roll_limit, int power) {
  constexpr float TWO_PI = 2 * (float)M_PI;
  if (speed == 0) return 0;
  float v2 = speed * speed, dab2 = dab_speed * dab_speed;
  if (speed <= 15) {
    float q = clampf(v2 / dab2, 0, 1);
    return (1 - std::pow(1 - q, (float)power)) * roll_limit;
  }
  // Reached only above 15, so dab_speed exceeds 15 and the divisor is positive; 225 is 15 squared.
  if (speed < dab_speed) return roll_limit + (TWO_PI - roll_limit) * clampf((v2 - 225) / (dab2 - 225), 0, 1);
  return TWO_PI;
}

// The motor joins the contact group and lasts only until that group is emptied, so a lasting
// effect needs a call each step. The axis is in world coordinates.
void bike_angular_motor(dBodyID body, Vec3 axis, float velocity, float max_torque) {
  dJointID motor = dJointCreateAMotor(g_world, g_contact_group);
  dJointAttach(motor, body, nullptr);
  dJointSetAMotorNumAxes(motor, 1);
  dJointSetAMotorAxis(motor, 0, 0, axis.x, axis.y, axis.z);
  dJointSetAMotorParam(motor, dParamVel, velocity);
  dJointSetAMotorParam(motor, dParamFMax, max_torque);
}

// While the crash timer runs, neither mode applies torque here and landing_damping stays as it
// was.
void bike_steering_step(Bike* bike) {
  if (bike->flags & BIKE_FLAG_ARCADE) {
    if (bike->crash_timer < 1) arcade_steering(bike);
  } else if (bike->crash_timer <= 0) {
    normal_steering(bike);
  }
}
