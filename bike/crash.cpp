/*
 * Lets go of the rider, gives his feet their starting positions and velocities, and starts the
 * crash timer.
 */
#include "bike/crash.h"

#include "bike/bike.h"
#include "bike/rider.h"

namespace {

void point_velocity(dBodyID body, const float at[3], float out[3]) {
  dVector3 v;
  dBodyGetPointVel(body, at[0], at[1], at[2], v);
  for (int k = 0; k < 3; k++) out[k] = (float)v[k];
}

}  // namespace

void bike_crash_start(Bike* bike) {
  dJointAttach(bike->joints[JOINT_RIDER], nullptr, nullptr);
  dBodyID rider_body = bike->bodies[BODY_RIDER];
  RiderBody rider;
  rider_body_read(rider_body, &rider);
  // The foot positions must be written before the velocities, which are taken at those points.
  rider_foot_positions(bike, &rider, bike->left_foot, nullptr, bike->right_foot, nullptr);
  point_velocity(rider_body, bike->left_foot, bike->left_foot_vel);
  point_velocity(rider_body, bike->right_foot, bike->right_foot_vel);
  bike->crash_timer = CRASH_STEPS;
}
