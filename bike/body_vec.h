// A body's state read into single precision, where the bike step computes
// its forces.
#pragma once

#include <ode/ode.h>

#include "bike/vec3.h"

inline Vec3 vec3_from(const dReal* v) { return {(float)v[0], (float)v[1], (float)v[2]}; }

inline Vec3 body_position(dBodyID body) { return vec3_from(dBodyGetPosition(body)); }
inline Vec3 body_velocity(dBodyID body) { return vec3_from(dBodyGetLinearVel(body)); }
inline Vec3 body_angular_velocity(dBodyID body) { return vec3_from(dBodyGetAngularVel(body)); }

// The body's axis k in world coordinates: column k of its rotation.
inline Vec3 body_axis(dBodyID body, int k) {
  const dReal* r = dBodyGetRotation(body);
  return {(float)r[k], (float)r[4 + k], (float)r[8 + k]};
}

// A body-relative point in the world.
inline Vec3 body_point(dBodyID body, Vec3 p) {
  dVector3 out;
  dBodyGetRelPointPos(body, p.x, p.y, p.z, out);
  return vec3_from(out);
}

inline Vec3 body_vector_to_world(dBodyID body, Vec3 v) {
  dVector3 out;
  dBodyVectorToWorld(body, v.x, v.y, v.z, out);
  return vec3_from(out);
}

inline Vec3 body_vector_from_world(dBodyID body, Vec3 v) {
  dVector3 out;
  dBodyVectorFromWorld(body, v.x, v.y, v.z, out);
  return vec3_from(out);
}

// The velocity of the body's material at a world point.
inline Vec3 body_point_velocity(dBodyID body, Vec3 at) {
  dVector3 out;
  dBodyGetPointVel(body, at.x, at.y, at.z, out);
  return vec3_from(out);
}

// Position and row-major rotation, as the shape operations take them.
inline void body_pose_float(dBodyID body, float position[3], float rotation[9]) {
  const dReal* p = dBodyGetPosition(body);
  const dReal* r = dBodyGetRotation(body);
  for (int i = 0; i < 3; i++) {
    position[i] = (float)p[i];
    for (int j = 0; j < 3; j++) rotation[3 * i + j] = (float)r[4 * i + j];
  }
}

inline void body_add_force(dBodyID body, Vec3 f) { dBodyAddForce(body, f.x, f.y, f.z); }
inline void body_add_torque(dBodyID body, Vec3 t) { dBodyAddTorque(body, t.x, t.y, t.z); }

inline float clampf(float x, float low, float high) { return x < low ? low : x > high ? high : x; }
