#include "bike/sphere_contact.h"

namespace {

constexpr Vec3 UP = {0.0f, 1.0f, 0.0f};

// The point of the triangle's rim nearest to p: the first edge that p lies
// outside of and projects onto within its length, else the nearest vertex.
Vec3 rim_point(Vec3 p, const Vec3 tri[3], const Vec3 e[3], const bool outside[3]) {
  for (int i = 0; i < 3; i++) {
    if (!outside[i]) continue;
    float t = dot(p - tri[i], e[i]) / dot(e[i], e[i]);
    if (t >= 0.0f && t <= 1.0f) return tri[i] + e[i] * t;
  }
  int nearest = 0;
  float best = dot(p - tri[0], p - tri[0]);
  for (int j = 1; j < 3; j++) {
    float d2 = dot(p - tri[j], p - tri[j]);
    if (d2 < best) nearest = j, best = d2;
  }
  return tri[nearest];
}

}  // namespace

float collide_sphere_triangle(Vec3* point, Vec3* normal, Vec3 centre, float radius,
                              const Vec3 tri[3]) {
  Vec3 n = cross(tri[1] - tri[0], tri[2] - tri[0]);
  Vec3 e[3] = {tri[1] - tri[0], tri[2] - tri[1], tri[0] - tri[2]};
  bool outside[3];
  for (int i = 0; i < 3; i++) outside[i] = dot(centre - tri[i], cross(e[i], n)) > 0.0f;
  Vec3 face = n * (1.0f / length(n));
  if (outside[0] || outside[1] || outside[2]) {
    Vec3 away = centre - rim_point(centre, tri, e, outside);
    float dist = length(away);
    // A centre on the rim itself (rounding put it outside) takes the face.
    *normal = dist > 0.0f ? away * (1.0f / dist) : face;
    *point = centre - *normal * radius;
    return radius - dist;
  }
  float depth = radius - dot(face, centre - tri[0]);
  if (depth <= 2.0f * radius) {
    *normal = face;
    *point = centre - face * radius;
    return depth;
  }
  // More than a radius below the plane: pushed straight up while within
  // the triangle's vertical prism.
  for (int i = 0; i < 3; i++)
    if (dot(centre - tri[i], cross(e[i], UP)) > 0.0f) return 0.0f;
  *normal = UP;
  *point = centre - UP * radius;
  return depth;
}
