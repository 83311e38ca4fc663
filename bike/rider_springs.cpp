// The rider held on the bike by two soft spring contacts, along the
// frame's z axis (forward and back, leaning with the lean control) and its
// y axis (standing or sitting); and the soft rope that tethers a crashed
// rider to his bike.
#include <cmath>

#include "bike/bike.h"
#include "bike/bike_step.h"
#include "bike/body_vec.h"
#include "bike/contact_joint.h"
#include "bike/physics.h"

namespace {

constexpr float RIDER_SCALE = 0.21333333333333335f;  // springs per slug of rider
constexpr float STIFF = 2500;  // beyond the springs' range
constexpr float TETHER_KP = 5000, TETHER_KD = 500;
// Spring contacts slide freely: no friction pyramid.
constexpr int SPRING_MODE = dContactSoftERP | dContactSoftCFM;

Vec3 rider_rest_point(const Bike* bike) {
  const BikeModel& m = bike->model;
  return vec3_load(m.rider_pos) - vec3_load(m.frame_pos);
}

void spring_joint(dBodyID rider, dBodyID frame, Vec3 at, Vec3 axis, float error, float kp,
                  float kd) {
  dContact contact;
  Vec3 normal = error < 0 ? -axis : axis;
  if (bike_spring_contact(&contact, at, normal, std::fabs(error), kp, kd))
    dJointAttach(dJointCreateContact(g_world, g_contact_group, &contact), rider, frame);
}

}  // namespace

int bike_spring_contact(dContact* contact, Vec3 point, Vec3 normal, float depth, float kp,
                        float kd) {
  if (!contact_sphere_pair(contact, point, normal, depth, 0, kp, kd)) return 0;
  contact->surface.mode = SPRING_MODE;
  return 1;
}

RiderSprings bike_rider_springs(const Bike* bike, float dy, float dz) {
  const BikeControls& c = bike->controls;
  float scale = bike->model.rider_mass * RIDER_SCALE;
  RiderSprings s;
  s.z_error = dz - clampf((0.5f * c.sit_dab + 0.5f) * dy - c.lean, -0.75f, 0.75f);
  s.z_kp = std::fabs(s.z_error) * 100 + bike->rider_zspring * 600;
  s.z_kd = 0;
  if (dz < -0.75f || dz >= 0.75f) s.z_kp = s.z_kd = STIFF;
  s.y_error = dy + 0.125f - 0.5f * c.sit_dab;
  s.y_kp = bike->rider_yspring * 400;
  s.y_kd = bike->rider_ydamping * 100;
  if (dy > 0.5f || dy < -0.75f) s.y_kp = s.y_kd = STIFF;
  s.z_kp *= scale, s.z_kd *= scale, s.y_kp *= scale, s.y_kd *= scale;
  return s;
}

void bike_rider_springs_step(Bike* bike) {
  dBodyID frame = bike->bodies[BODY_FRAME], rider = bike->bodies[BODY_RIDER];
  Vec3 at = body_position(rider);
  Vec3 d = body_point(frame, rider_rest_point(bike)) - at;
  Vec3 fy = body_axis(frame, 1), fz = body_axis(frame, 2);
  RiderSprings s = bike_rider_springs(bike, dot(d, fy), dot(d, fz));
  if (s.z_kp > 0) spring_joint(rider, frame, at, fz, s.z_error, s.z_kp, s.z_kd);
  if (s.y_kp + s.y_kd > 0) spring_joint(rider, frame, at, fy, s.y_error, s.y_kp, s.y_kd);
  float scale = bike->model.rider_mass * RIDER_SCALE;
  dJointID hinge = bike->joints[JOINT_RIDER];
  dJointSetHinge2Param(hinge, dParamSuspensionERP, 0);
  dJointSetHinge2Param(hinge, dParamSuspensionCFM, 1 / ((bike->rider_zdamping * 30 + 5) * scale));
}

// Held slow, the dab assist seats the rider, who then sits half a foot
// lower and half a foot nearer the bars than riding: a view carried on
// his body would look down onto the bar pad from a few inches, a dark
// block over the middle of the bottom of the picture for the whole wait
// at the gate. Riding he keeps within a few inches of his rest point, so
// the view follows him there as he moves.
void bike_rider_view_origin(const Bike* bike, float out[3]) {
  dBodyID frame = bike->bodies[BODY_FRAME], rider = bike->bodies[BODY_RIDER];
  Vec3 at = body_position(rider);
  if (bike->crash_timer <= 0) {
    Vec3 rest = body_point(frame, rider_rest_point(bike));
    Vec3 fy = body_axis(frame, 1), fz = body_axis(frame, 2);
    Vec3 d = at - rest;
    float up = dot(d, fy), back = dot(d, fz);
    at = at + fy * (std::fmax(up, -RIDER_VIEW_DROP) - up) + fz * (std::fmax(back, 0.0f) - back);
  }
  vec3_store(out, at);
}

void bike_tether(dBodyID a, Vec3 point_a, dBodyID b, Vec3 point_b, float length) {
  Vec3 pa = body_point(a, point_a), pb = body_point(b, point_b);
  // The normal is the difference itself: ODE uses it as given.
  Vec3 n = pb - pa;
  float distance = ::length(n);
  if (distance <= length) return;
  dContact contact;
  if (bike_spring_contact(&contact, pa, n, distance - length, TETHER_KP, TETHER_KD))
    dJointAttach(dJointCreateContact(g_world, g_contact_group, &contact), a, b);
}
