// Small float vector arithmetic of the rider's pose code.
#pragma once

#include <cmath>

#include "bike/rider.h"

struct V3 {
  float x, y, z;
};

inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(V3 a) { return sqrtf(dot(a, a)); }
inline V3 load3(const float* p) { return {p[0], p[1], p[2]}; }
inline void store3(float* out, V3 v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
// v scaled to length 1, or the fallback when v has no length.
inline V3 unit_or(V3 v, V3 fallback) {
  float l = length(v);
  return l > 0 ? v * (1.0f / l) : fallback;
}

// rider_solve_two_bone over V3.
inline V3 two_bone(V3 root, float a, V3 target, float b, V3 pole) {
  float joint[3], r[3], t[3], p[3];
  store3(r, root);
  store3(t, target);
  store3(p, pole);
  rider_solve_two_bone(joint, r, a, t, b, p);
  return load3(joint);
}
