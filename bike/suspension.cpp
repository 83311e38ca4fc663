// Fork and shock: force-limited motors whose limit is the suspension's
// spring, air and damping force. A motor pushing out at full speed with
// that limit acts as the force itself; a negative force holds the joint
// (target 0) instead of pulling it in.
#include <cmath>

#include "bike/bike.h"
#include "bike/bike_step.h"
#include "bike/body_vec.h"

namespace {

constexpr float FORK_AIR = 82.4616928100586f;
constexpr float MOTOR_SPEED = 100;

// Fades the force in over the first 1/32 of the travel, so a fully
// extended leg is free.
float fade_in(float compression, float travel) { return clampf(32 * compression / travel, 0, 1); }

}  // namespace

float bike_fork_force(const Bike* bike, float x, float rate) {
  float travel = bike->model.fork_travel;
  float gap = travel + bike->fork_oil_level;
  float c = clampf(-x, 0, travel);
  float air = FORK_AIR * (std::pow(gap / (gap - c), 1.4f) - 1);
  float damping = rate * (rate >= 0 ? bike->fork_rebound : bike->fork_compression);
  float f = air + (bike->fork_preload - x) * bike->fork_spring - damping;
  return f * fade_in(-x, travel);
}

float bike_shock_torque(const Bike* bike, float angle, float rate) {
  float travel = bike->model.rear_travel;
  float l0 = bike->model.shock_leverage[0], l1 = bike->model.shock_leverage[1];
  float u = -angle / travel;
  float g = (l1 - l0) * u / travel;
  float leverage = l0 + g;
  float stroke = l0 * u + 0.5f * u * g;
  float damping = -rate * (rate >= 0 ? bike->shock_rebound : bike->shock_compression);
  float torque = damping * leverage * leverage +
                 (stroke + bike->shock_preload) * bike->shock_spring * leverage;
  return torque * fade_in(-angle, travel);
}

void bike_suspension_step(Bike* bike) {
  dJointID fork = bike->joints[JOINT_FORK];
  float f = bike_fork_force(bike, (float)dJointGetSliderPosition(fork),
                            (float)dJointGetSliderPositionRate(fork));
  dJointSetSliderParam(fork, dParamVel, f >= 0 ? MOTOR_SPEED : 0);
  dJointSetSliderParam(fork, dParamFMax, std::fabs(f));
  dJointID shock = bike->joints[JOINT_SWINGARM];
  float t = bike_shock_torque(bike, (float)dJointGetHingeAngle(shock),
                              (float)dJointGetHingeAngleRate(shock));
  dJointSetHingeParam(shock, dParamVel, t >= 0 ? MOTOR_SPEED : 0);
  dJointSetHingeParam(shock, dParamFMax, std::fabs(t));
}
