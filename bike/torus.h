// A wheel as a torus against one ground triangle: the centre circle of
// radius R about the wheel centre C, perpendicular to the axle A, swept by
// a tube of radius r. Everything here is single precision.
#pragma once

#include "bike/vec3.h"

// Distances below this count as "on the feature" (2^-20 ft).
constexpr float TORUS_EPSILON = 9.5367431640625e-07f;

// The point of the centre circle nearest to p. A point on the axis takes
// the first of the trial directions (R, 0, 0), (0, R, 0), (R, R, 0) ...
// that leaves the axis, so every run picks the same circle point.
Vec3 circle_closest_point(Vec3 centre, Vec3 axis, float radius, Vec3 p);
// |(p - origin) . direction| / |direction|.
float distance_along_axis(Vec3 origin, Vec3 direction, Vec3 p);
// Where the line meets the plane; 0 and the line point itself when the line
// runs parallel to the plane.
int line_plane_intersect(Vec3 line_point, Vec3 line_dir, Vec3 plane_point,
                         Vec3 plane_normal, Vec3* out);

// Penetration of the torus into the triangle (vertices ordered so that
// (T1 - T0) x (T2 - T0) points up); > 0 is a contact with its point and a
// normal, pushing the wheel, that may be unnormalised or point down.
float torus_triangle_depth(Vec3* point, Vec3* normal, Vec3 c, Vec3 a, float big_r,
                           float small_r, const Vec3 tri[3]);
// The cheap cases alone: 1 with the depth (and point and normal) when one
// of them decides the triangle, 0 when only the nearest-feature search can.
int torus_triangle_cases(float* depth, Vec3* point, Vec3* normal, Vec3 c, Vec3 a, float big_r,
                         float small_r, const Vec3 tri[3]);
// The same without the nearest-feature search: 0 where it would be needed.
float torus_triangle_depth_quick(Vec3* point, Vec3* normal, Vec3 c, Vec3 a, float big_r,
                                 float small_r, const Vec3 tri[3]);
// Distance from the centre circle to the nearest edge point, or from the
// wheel's disc to the nearest vertex, with that point and a normal.
float torus_triangle_nearest(Vec3* point, Vec3* normal, Vec3 c, Vec3 a, float big_r,
                             float small_r, const Vec3 tri[3], Vec3 tri_normal);
// Distance from a point to the nearest point of a triangle.
float point_triangle_distance(Vec3 p, const Vec3 tri[3]);
