/*
 * Each tick the drivetrain may shift, works out the engine's torque and winds a spring between the
 * crank angle and the rear axle. The clutch decides how much of the spring's torque reaches the
 * rear wheel; the frame takes the opposite torque and the engine is loaded through the gear ratio.
 * Engine speed and crank angle are then integrated and the brakes set. Contact depth and slip at
 * the wheels decide when shifts, brakes or drive are held back.
 */
#include "bike/drivetrain.h"

#include <cmath>

#include "bike/bike.h"
#include "bike/body_vec.h"
#include "race/race.h"

namespace {

constexpr float RPM_PER_RAD_S = 9.549296585513721f;  // 60 / 2 pi
constexpr float PI = (float)M_PI;
constexpr float TWO_PI = 2 * (float)M_PI;
constexpr float SLIDING_SPEED2 = 4;  // (2 ft/s)^2 at the contact

bool touches(const WheelContact& w) { return w.contact.depth > 0; }

bool sliding(const WheelContact& w) {
  Vec3 v = vec3_load(w.contact.velocity);
  return touches(w) && dot(v, v) > SLIDING_SPEED2;
}

// At the last point the neighbour is the point itself, so the curve ends flat instead of being
// read past its end.
float curve_at(const float* curve, int i, float f) {
  int next = i + 1 > TORQUE_POINTS - 1 ? TORQUE_POINTS - 1 : i + 1;
  return curve[i] + (curve[next] - curve[i]) * f;
}

// At most one gear a quarter second, with weight on the rear suspension
// and the rear tyre gripping.
void auto_shift(Bike* bike) {
  if (!(bike->flags & BIKE_FLAG_AUTO_SHIFT) || (g_tick & 31) != 0) return;
  if (!(dJointGetHingeAngle(bike->joints[JOINT_SWINGARM]) < -0.01)) return;
  const WheelContact& rear = bike->rear_wheel;
  Vec3 v = vec3_load(rear.contact.velocity);
  if (touches(rear) && dot(v, v) > SLIDING_SPEED2) return;
  float w = (float)dJointGetHingeAngleRate(bike->joints[JOINT_REAR_AXLE]);
  float rpm = bike_gear_ratio(bike, bike->gear) * w * RPM_PER_RAD_S;
  if (rpm < bike->model.shift_down_rpm)
    bike_set_gear(bike, bike->gear - 1);
  else if (rpm > bike->model.shift_up_rpm)
    bike_set_gear(bike, bike->gear + 1);
}

// a brought into -pi..pi once it lies within 2 pi of it.
float wrap_once(float a) {
  if (a > PI) return a - TWO_PI;
  if (a < -PI) return a + TWO_PI;
  return a;
}

void brakes(Bike* bike) {
  float front = bike->front_brake_torque * bike->controls.front_brake;
  if ((bike->flags & BIKE_FLAG_FRONT_ANTILOCK) && sliding(bike->front_wheel)) front = 0;
  if ((bike->flags & BIKE_FLAG_STOP_STOPPIES) && touches(bike->front_wheel) &&
      !touches(bike->rear_wheel))
    front = 0;
  float rear = bike->rear_brake_torque * bike->controls.rear_brake;
  if ((bike->flags & BIKE_FLAG_REAR_ANTILOCK) && sliding(bike->rear_wheel)) rear = 0;
  // A motor with target speed 0 acts as a brake: it spends at most FMax to stop the wheel and
  // cannot drive it backwards.
  dJointSetHingeParam(bike->joints[JOINT_FRONT_AXLE], dParamVel, 0);
  dJointSetHingeParam(bike->joints[JOINT_FRONT_AXLE], dParamFMax, front);
  dJointSetHingeParam(bike->joints[JOINT_REAR_AXLE], dParamVel, 0);
  dJointSetHingeParam(bike->joints[JOINT_REAR_AXLE], dParamFMax, rear);
}

}  // namespace

float bike_get_rpm(const Bike* bike) { return bike->engine_speed * RPM_PER_RAD_S; }

float bike_gear_ratio(const Bike* bike, int gear) {
  return bike->model.gear_ratios[gear] * bike->model.primary_ratio * bike->final_drive;
}

float bike_engine_torque(const Bike* bike) {
  // Curve points lie 500 rpm apart: 1750 rpm gives x = 3.5, halfway between points 3 and 4.
  float x = clampf(bike_get_rpm(bike) / 500, 0, TORQUE_POINTS - 1);
  int i = (int)std::floor(x);
  float f = x - (float)i;
  float closed = curve_at(bike->model.torque_closed, i, f);
  float open = curve_at(bike->model.torque_open, i, f);
  float torque = closed + (open - closed) * bike->controls.throttle;
  if ((bike->flags & BIKE_FLAG_STOP_WHEELIES) && !touches(bike->front_wheel) &&
      touches(bike->rear_wheel) && torque > 0) {
    dBodyID frame = bike->bodies[BODY_FRAME];
    float pitch_rate = body_vector_from_world(frame, body_angular_velocity(frame)).x;
    // Positive x is the way the drive's reaction turns the frame, so torque returns only once the
    // frame is pitching back faster than 1/32 rad/s.
    if (pitch_rate > -0.03125f) torque = 0;
  }
  return torque;
}

void bike_drivetrain_step(Bike* bike) {
  auto_shift(bike);
  float engine = bike_engine_torque(bike);
  float ratio = bike_gear_ratio(bike, bike->gear);
  dJointID axle = bike->joints[JOINT_REAR_AXLE];
  float phi = (float)dJointGetHingeAngle(axle), w = (float)dJointGetHingeAngleRate(axle);
  // Both angles lie within -pi..pi, so one wrap is enough: 3 - (-3) = 6 becomes about -0.28.
  float delta = wrap_once(bike->crank_angle - phi);
  float clutch = bike->controls.clutch, rpm = bike_get_rpm(bike);
  float c = clutch;
  // In the 2000 rpm above auto_clutch_rpms the clutch closes gradually: 1000 rpm above it, c is at
  // most 0.5.
  if (rpm <= bike->auto_clutch_rpms + 2000)
    c = std::fmin(clutch, clampf((rpm - bike->auto_clutch_rpms) / 2000, 0, 1));
  const float* k = bike->model.crank_coupling;
  float t = k[0] * delta + clampf((bike->engine_speed - ratio * w) * k[1], -500, 500);
  // The automatic clutch keeps the engine alive; engine braking still
  // passes through the rider's own clutch.
  if (t < 0) c = clutch;
  t = clampf(t, -1000000, 1000000);
  // A full clutch lets the spring wind up 45 degrees; beyond the slack the crank is pulled along
  // with the axle, and at c = 0 it simply follows it.
  float slack = c * PI / 4;
  if (delta > slack) bike->crank_angle = phi + slack;
  if (delta < -slack) bike->crank_angle = phi - slack;
  float transmitted = c * c * t;
  dBodyAddRelTorque(bike->bodies[BODY_REAR_WHEEL], -transmitted, 0, 0);
  dBodyAddRelTorque(bike->bodies[BODY_FRAME], transmitted, 0, 0);
  bike->engine_speed += TICK_SECONDS * (engine - transmitted / ratio) / bike->engine_inertia;
  // A remainder, not a loop: an angle gone infinite must not hang the tick.
  bike->crank_angle = std::remainder(bike->crank_angle + TICK_SECONDS * bike->engine_speed / ratio,
                                     TWO_PI);
  brakes(bike);
}
