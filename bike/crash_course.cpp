// When a crash starts, how it runs and how the rider is seated again.
#include <cmath>
#include <initializer_list>
#include <cstring>

#include "base/util/constants.h"
#include "bike/bike.h"
#include "bike/bike_step.h"
#include "bike/body_vec.h"
#include "bike/crash.h"
#include "bike/rider.h"
#include "bike/sphere_contact.h"
#include "race/race.h"

namespace {

constexpr float THROWN_SPEED2 = 961;       // (31 ft/s)^2
constexpr float JOLT2 = 1893376;           // (1376 ft/s^2)^2
constexpr float MOVING_SPEED2 = 4;         // (2 ft/s)^2: still tumbling
constexpr int FOOT_GUIDE_TICKS = 319;

Vec3 point_of(const Bike* bike, int which) { return vec3_load(bike->model.rider_points[which]); }

Vec3 seat(const Bike* bike) {
  return vec3_load(bike->model.rider_pos) - vec3_load(bike->model.frame_pos);
}

// The rider against his own frame and fork: contact joints. A part whose
// shape file could not be loaded has no collision.
void collide_rider_with_bike(Bike* bike) {
  if (!bike->rider_shape) return;
  float rp[3], rr[9], p[3], r[9];
  dBodyID rider = bike->bodies[BODY_RIDER];
  body_pose_float(rider, rp, rr);
  struct Part {
    Shape* shape;
    dBodyID body;
  };
  const Part parts[] = {{bike->frame_shape, bike->bodies[BODY_FRAME]},
                        {bike->fork_upper_shape, bike->bodies[BODY_STEERING]}};
  for (const Part& part : parts) {
    if (!part.shape) continue;
    body_pose_float(part.body, p, r);
    collide_shape_shape(part.shape, part.body, p, r, bike->rider_shape, rider, rp, rr,
                        COLLIDE_JOINT);
  }
}

// The arms hold the grips while the rider tumbles; on the first tick a
// hip rope keeps him from flying over the bars.
void tumbling(Bike* bike) {
  const BikeModel& m = bike->model;
  dBodyID rider = bike->bodies[BODY_RIDER], steering = bike->bodies[BODY_STEERING];
  float arm = 0.875f * (m.rider_lengths[RIDER_UPPER_ARM] + m.rider_lengths[RIDER_FOREARM]);
  bike_tether(rider, point_of(bike, RIDER_LEFT_SHOULDER), steering,
              point_of(bike, RIDER_LEFT_GRIP), arm);
  bike_tether(rider, point_of(bike, RIDER_RIGHT_SHOULDER), steering,
              point_of(bike, RIDER_RIGHT_GRIP), arm);
  if (bike->crash_timer == CRASH_STEPS) {
    Vec3 hip = point_of(bike, RIDER_RIGHT_HIP), grip = point_of(bike, RIDER_RIGHT_GRIP);
    bike_tether(rider, {0, hip.y, hip.z}, steering, {0, grip.y, grip.z + 10}, 8);
  }
  collide_rider_with_bike(bike);
}

// The rider at his seat with the frame's rotation, then joined to it: the
// joint takes its rest from the bodies' poses. The detached joint still
// holds the feedback of the tick the crash began, which the reaction
// balance of this very tick would otherwise apply.
void reseat(Bike* bike) {
  dBodyID frame = bike->bodies[BODY_FRAME], rider = bike->bodies[BODY_RIDER];
  Vec3 p = body_point(frame, seat(bike));
  dBodySetPosition(rider, p.x, p.y, p.z);
  dBodySetRotation(rider, dBodyGetRotation(frame));
  dJointAttach(bike->joints[JOINT_RIDER], rider, frame);
  memset(&bike->joint_feedback[JOINT_RIDER], 0, sizeof bike->joint_feedback[JOINT_RIDER]);
}

void guide_foot(Bike* bike) {
  dBodyID frame = bike->bodies[BODY_FRAME];
  bool left = bike_lean_angle(frame) < 0;
  Vec3 peg = point_of(bike, left ? RIDER_LEFT_PEG : RIDER_RIGHT_PEG);
  float* foot = left ? bike->left_foot : bike->right_foot;
  float* velocity = left ? bike->left_foot_vel : bike->right_foot_vel;
  Vec3 target = body_point(frame, {peg.x, peg.y + 3, peg.z + 1});
  Vec3 d = (target - vec3_load(foot)) * 32;
  float l = length(d);
  if (l == 0) return;
  if (l > 1) d = d * (1 / l);
  vec3_store(velocity, d * 4);
}

}  // namespace

void bike_detect_crash(Bike* bike) {
  if (bike->crash_timer != 0) return;
  dBodyID rider = bike->bodies[BODY_RIDER];
  Vec3 v = body_velocity(rider);
  Vec3 slip = v - body_point_velocity(bike->bodies[BODY_FRAME], body_position(rider));
  if (dot(slip, slip) > THROWN_SPEED2 && bike->contact_timer >= 0) bike_crash_start(bike);
  Vec3 before = vec3_load(bike->rider_vel_history[g_tick & 3]);
  Vec3 a = (v - before) * (0.25f / TICK_SECONDS) + Vec3{0, GRAVITY, 0};
  if (dot(a, a) > JOLT2 && bike->crash_timer < 1 && bike->contact_timer >= 0)
    bike_crash_start(bike);
}

void bike_crash_course(Bike* bike) {
  if (bike->crash_timer <= 0) return;
  Vec3 v = body_velocity(bike->bodies[BODY_RIDER]);
  if (dot(v, v) >= MOVING_SPEED2)
    tumbling(bike);
  else
    bike->crash_timer -= 1;
  if (bike->crash_timer > 0 && bike->crash_timer < CRASH_STEPS) rider_post_crash_pull(bike);
  if (bike->crash_timer == 0) reseat(bike);
}

void rider_post_crash_pull(Bike* bike) {
  dBodyID frame = bike->bodies[BODY_FRAME], rider = bike->bodies[BODY_RIDER];
  float length = 5 * clampf((bike->crash_timer - 128) / 384.0f, 0, 1);
  Vec3 q = seat(bike);
  for (Vec3 o : {Vec3{0, 0, 0}, Vec3{-5, 10, 0}, Vec3{5, 10, 0}})
    bike_tether(frame, q + o, rider, o, length);
  if (bike->crash_timer <= FOOT_GUIDE_TICKS) guide_foot(bike);
}
