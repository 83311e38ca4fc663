#include "bike/torus.h"

#include <cmath>

namespace {

// Points nearer the axis than this (squared, scaled by R, not R^2) have no
// circle direction of their own.
constexpr float ON_AXIS = 1e-6f;
constexpr float NEWTON_FLAT = 9.313225746154785e-10f;  // 2^-30
// Four accepted steps leave the edge point up to 0.05 ft from the nearest
// in about one pose in twenty near a triangle; eight find it to 1e-3 ft.
constexpr int NEWTON_STEPS = 8;
constexpr int AXIS_TRIALS = 8;

Vec3 off_axis(Vec3 v, Vec3 axis) { return v - axis * (dot(v, axis) / dot(axis, axis)); }

bool inside_edge(Vec3 x, const Vec3 tri[3], const Vec3 edge_normal[3], int i) {
  return dot(x - tri[i], edge_normal[i]) <= 0.0f;
}

bool inside_all(Vec3 x, const Vec3 tri[3], const Vec3 edge_normal[3]) {
  return inside_edge(x, tri, edge_normal, 0) && inside_edge(x, tri, edge_normal, 1) &&
         inside_edge(x, tri, edge_normal, 2);
}

Vec3 normalised(Vec3 v) { return v * (1.0f / length(v)); }

// The wheel plane's direction that points most against the triangle's
// normal, scaled to R. An axle parallel to the normal (a wheel lying flat,
// or an axle whose small parts float rounding dropped far from the origin)
// leaves no such direction: every circle point is then equally low, and
// the one circle_closest_point picks for the centre stands in for it.
// *w is the unscaled direction.
Vec3 lowest_circle_offset(Vec3* w, Vec3 c, Vec3 a, float big_r, Vec3 n) {
  *w = cross(cross(n, a), a);
  if (dot(*w, n) > 0.0f) *w = -*w;
  float ww = dot(*w, *w);
  if (ww > 0.0f) return *w * (big_r / std::sqrt(ww));
  *w = circle_closest_point(c, a, big_r, c) - c;
  return *w;
}

}  // namespace

int torus_triangle_cases(float* depth, Vec3* point, Vec3* normal, Vec3 c, Vec3 a, float big_r,
                         float small_r, const Vec3 tri[3]) {
  Vec3 n = cross(tri[1] - tri[0], tri[2] - tri[0]);
  Vec3 e[3] = {tri[1] - tri[0], tri[2] - tri[1], tri[0] - tri[2]};
  Vec3 m[3] = {cross(e[0], n), cross(e[1], n), cross(e[2], n)};
  Vec3 w;
  Vec3 d = lowest_circle_offset(&w, c, a, big_r, n);
  Vec3 low = c + d, high = c - d;
  float h_low = dot(low - tri[0], n);
  if (h_low > 0.0f) {
    if (inside_all(low, tri, m)) {
      Vec3 foot = low - n * (h_low / dot(n, n));
      *normal = normalised(n);
      *point = circle_closest_point(c, a, big_r, foot) - *normal * small_r;
      *depth = small_r - length(foot - low);
      return 1;
    }
  } else if (dot(high - tri[0], n) > 0.0f) {
    Vec3 x;
    line_plane_intersect(c, w, tri[0], n, &x);
    if (inside_all(x, tri, m)) {
      *normal = normalised(n);
      *point = circle_closest_point(c, a, big_r, low) - *normal * small_r;
      *depth = distance_along_axis(tri[0], n, low) + small_r;
      return 1;
    }
    // An edge that pierces the wheel plane inside the centre circle.
    bool behind[3];
    for (int j = 0; j < 3; j++) behind[j] = dot(tri[j] - c, a) <= 0.0f;
    for (int i = 0; i < 3; i++) {
      if (inside_edge(x, tri, m, i) || behind[i] == behind[(i + 1) % 3]) continue;
      Vec3 y;
      line_plane_intersect(tri[i], e[i], c, a, &y);
      if (dot(y - c, y - c) >= big_r * big_r) continue;
      Vec3 q = cross(y - c, a);
      if (dot(q, n) < 0.0f) q = -q;
      Vec3 t = cross(e[i], q);
      *normal = dot(t, t) > 0.0f ? normalised(t) : normalised(n);
      *point = circle_closest_point(c, a, big_r, y) - *normal * small_r;
      *depth = small_r - TORUS_EPSILON;
      return 1;
    }
  } else {
    // Sunk below the plane: pushed straight up while over the triangle.
    bool over = true;
    for (int i = 0; i < 3; i++) over = over && dot(c - tri[i], cross(e[i], {0, 1, 0})) <= 0.0f;
    if (over) {
      *point = low;
      *normal = {0, 1, 0};
      *depth = 2.0f * big_r;
      return 1;
    }
  }
  return 0;
}

namespace {


// Coefficients c0..c4 of the quartic whose roots are the edge parameters
// where the squared distance from T + t e to the centre circle is
// stationary (that distance's derivative in t, expanded).
void edge_quartic(float out[5], Vec3 t0, Vec3 e, Vec3 c, Vec3 a, float big_r) {
  Vec3 w = c - t0;
  float qa = dot(e, e), qb = dot(e, w), qc = dot(e, a), qd = dot(w, w), qg = dot(w, a);
  float k = 1.0f / dot(a, a);
  float p1 = qa - k * qc * qc, p0 = -(qb - k * qc * qg);
  float r2 = big_r * big_r;
  // (a t - b)^2 = s2 t^2 + s1 t + s0; radial distance^2 = p1 t^2 + 2 p0 t + q0.
  float s2 = qa * qa, s1 = -2.0f * qa * qb, s0 = qb * qb;
  float q2 = p1, q1 = 2.0f * p0, q0 = qd - k * qg * qg;
  out[4] = -(s2 * q2);
  out[3] = -(s2 * q1 + s1 * q2);
  out[2] = r2 * p1 * p1 - (s2 * q0 + s1 * q1 + s0 * q2);
  out[1] = 2.0f * r2 * p1 * p0 - (s1 * q0 + s0 * q1);
  out[0] = r2 * p0 * p0 - s0 * q0;
}

float quartic(const float c[5], float t) {
  return (((c[4] * t + c[3]) * t + c[2]) * t + c[1]) * t + c[0];
}

float newton(const float c[5], float t) {
  float f0 = quartic(c, t);
  for (int step = 0; step < NEWTON_STEPS; step++) {
    float slope = ((4.0f * c[4] * t + 3.0f * c[3]) * t + 2.0f * c[2]) * t + c[1];
    if (std::fabs(slope) < NEWTON_FLAT) break;
    float next = t - f0 / slope;
    float f1 = quartic(c, next);
    if (std::fabs(f1) > std::fabs(f0)) break;
    t = next;
    f0 = f1;
  }
  return t;
}

float clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

float circle_distance(Vec3 p, Vec3 c, Vec3 a, float big_r) {
  return length(p - circle_closest_point(c, a, big_r, p));
}

// The edge point nearest the centre circle, from Newton's method started on
// both sides of where the circle's shadow on the edge is widest.
float edge_nearest(Vec3* nearest, Vec3 t0, Vec3 e, Vec3 c, Vec3 a, float big_r) {
  float coef[5];
  edge_quartic(coef, t0, e, c, a, big_r);
  float ee = dot(e, e);
  float mid = dot(e, c - t0) / ee;
  Vec3 u = cross(a, cross(e, a));
  float uu = dot(u, u);
  float half = uu >= big_r * ON_AXIS ? std::fabs(dot(u * (big_r / length(u)), e)) / ee
                                     : big_r * 0.001f;
  float t1 = clamp01(newton(coef, mid - half));
  float t2 = clamp01(newton(coef, mid + half));
  Vec3 e1 = t0 + e * t1, e2 = t0 + e * t2;
  float d1 = circle_distance(e1, c, a, big_r), d2 = circle_distance(e2, c, a, big_r);
  *nearest = d2 < d1 ? e2 : e1;
  return d2 < d1 ? d2 : d1;
}

}  // namespace

Vec3 circle_closest_point(Vec3 centre, Vec3 axis, float radius, Vec3 p) {
  Vec3 v = off_axis(p - centre, axis);
  for (int k = 0; k < AXIS_TRIALS && dot(v, v) < radius * ON_AXIS; k++) {
    Vec3 trial = {(k & 1) ? radius : 0.0f, (k & 2) ? radius : 0.0f, (k & 4) ? radius : 0.0f};
    v = off_axis(trial, axis);
  }
  double inverse = 1.0 / std::sqrt(static_cast<double>(dot(v, v)));
  return centre + Vec3{static_cast<float>(radius * v.x * inverse),
                       static_cast<float>(radius * v.y * inverse),
                       static_cast<float>(radius * v.z * inverse)};
}

float distance_along_axis(Vec3 origin, Vec3 direction, Vec3 p) {
  float t = dot(p - origin, direction) / dot(direction, direction);
  return length(direction * t);
}

int line_plane_intersect(Vec3 line_point, Vec3 line_dir, Vec3 plane_point,
                         Vec3 plane_normal, Vec3* out) {
  float along = dot(line_dir, plane_normal);
  if (along == 0.0f) {
    *out = line_point;
    return 0;
  }
  *out = line_point + line_dir * (dot(plane_point - line_point, plane_normal) / along);
  return 1;
}

float torus_triangle_depth(Vec3* point, Vec3* normal, Vec3 c, Vec3 a, float big_r,
                           float small_r, const Vec3 tri[3]) {
  float depth;
  if (torus_triangle_cases(&depth, point, normal, c, a, big_r, small_r, tri)) return depth;
  Vec3 n = cross(tri[1] - tri[0], tri[2] - tri[0]);
  return small_r - torus_triangle_nearest(point, normal, c, a, big_r, small_r, tri, n);
}

float torus_triangle_depth_quick(Vec3* point, Vec3* normal, Vec3 c, Vec3 a, float big_r,
                                 float small_r, const Vec3 tri[3]) {
  float depth;
  return torus_triangle_cases(&depth, point, normal, c, a, big_r, small_r, tri) ? depth : 0.0f;
}

float point_triangle_distance(Vec3 p, const Vec3 tri[3]) {
  // Region by region: inside the prism over the face, else the nearest
  // point of the nearest edge.
  Vec3 n = cross(tri[1] - tri[0], tri[2] - tri[0]);
  bool inside = true;
  for (int i = 0; i < 3; i++) {
    Vec3 e = tri[(i + 1) % 3] - tri[i];
    inside = inside && dot(p - tri[i], cross(e, n)) <= 0.0f;
  }
  if (inside) return std::fabs(dot(p - tri[0], n)) / length(n);
  float best = 0.0f;
  for (int i = 0; i < 3; i++) {
    Vec3 e = tri[(i + 1) % 3] - tri[i];
    float t = clamp01(dot(p - tri[i], e) / dot(e, e));
    float d = length(p - (tri[i] + e * t));
    if (i == 0 || d < best) best = d;
  }
  return best;
}

float torus_triangle_nearest(Vec3* point, Vec3* normal, Vec3 c, Vec3 a, float big_r,
                             float small_r, const Vec3 tri[3], Vec3 tri_normal) {
  int best = -1;
  float best_dist = 0.0f;
  Vec3 best_point = tri[0];
  for (int i = 0; i < 3; i++) {
    Vec3 e;
    float dist = edge_nearest(&e, tri[i], tri[(i + 1) % 3] - tri[i], c, a, big_r);
    if (best < 0 || dist < best_dist) best = i, best_dist = dist, best_point = e;
  }
  for (int j = 0; j < 3; j++) {
    // Distance to the wheel's flat disc.
    Vec3 u = off_axis(tri[j] - c, a);
    if (dot(u, u) > big_r * big_r) u = u * (big_r / length(u));
    float dist = length(c + u - tri[j]);
    if (dist < best_dist) best = 3 + j, best_dist = dist, best_point = tri[j];
  }
  *point = best_point;
  if (best >= 3) {
    *normal = dot(best_point - c, a) > 0.0f ? -a : a;
  } else if (best_dist > TORUS_EPSILON) {
    *normal = circle_closest_point(c, a, big_r, best_point) - best_point;
  } else {
    // The edge touches the circle itself: push across the edge, in the
    // wheel plane, away from the triangle.
    Vec3 e = tri[(best + 1) % 3] - tri[best];
    Vec3 q_point = circle_closest_point(c, a, big_r, best_point);
    Vec3 q = cross(q_point - c, a);
    if (dot(q, tri_normal) < 0.0f) q = -q;
    Vec3 t = cross(e, q);
    *normal = normalised(dot(t, t) < TORUS_EPSILON ? tri_normal : t);
    *point = q_point - *normal * small_r;
  }
  return best_dist;
}
