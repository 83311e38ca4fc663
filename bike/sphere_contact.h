// Contacts of spheres: against one ground triangle, the ground, each other,
// and the shape operations built on them. Modes: -1 test only, 0 contact
// joint, any other value a penalty force clamped to 1000.
#pragma once

#include <ode/ode.h>

#include "bike/vec3.h"

struct ContactRecord;
struct Shape;
struct ShapeSphere;
struct Terrain;
struct WheelContact;

constexpr int COLLIDE_TEST = -1;
constexpr int COLLIDE_JOINT = 0;
constexpr int COLLIDE_PENALTY = 1;

// Whether spheres about a and b with these radii overlap (touching is not
// enough; NaN never does): the test that comes first in every operation.
inline bool spheres_reach(Vec3 a, float radius_a, Vec3 b, float radius_b) {
  Vec3 gap = b - a;
  float reach = radius_a + radius_b;
  return dot(gap, gap) < reach * reach;
}

// Depth of the sphere into the triangle (> 0: contact) with the contact
// point on the sphere and the normal pushing the sphere out.
float collide_sphere_triangle(Vec3* point, Vec3* normal, Vec3 centre, float radius,
                              const Vec3 tri[3]);

// The deepest contact of the sphere with the ground triangles around it;
// 0 (outputs untouched) when there is none.
int collide_sphere_terrain(const Terrain* terrain, Vec3 centre, float radius, Vec3* point,
                           Vec3* normal, float* depth);
// 1 when the sphere reaches into the ground: what collide_sphere_terrain
// returns, without looking past the first contact.
int sphere_touches_terrain(const Terrain* terrain, Vec3 centre, float radius);
// A ground contact joint for body with friction mu along normal x direction
// and mu2 across; 1 on contact (also without a body, then no joint).
int collide_sphere_terrain_dir(const Terrain* terrain, Vec3 centre, float radius, float mu,
                               float mu2, Vec3 direction, dBodyID body);
// 1 when the spheres overlap (touching is not enough). Pushes b along the
// normal from a to b; either body may be 0, a static object. The record,
// when given, gets point, a's velocity there, normal and depth.
int collide_sphere_sphere(const ShapeSphere* a, dBodyID body_a, const ShapeSphere* b,
                          dBodyID body_b, int mode, ContactRecord* record);

// Writes the world centres of the instance's spheres for the object's pose
// (rotation row-major).
void shape_place(Shape* shape, const float position[3], const float rotation[9]);
// 1 when any sphere pair overlaps; a's spheres outer, b's inner.
int collide_shape_shape(Shape* a, dBodyID body_a, const float position_a[3],
                        const float rotation_a[9], Shape* b, dBodyID body_b,
                        const float position_b[3], const float rotation_b[9], int mode);
// 1 when any sphere touches the wheel's tube. The deepest hit becomes the
// wheel's contact unless the wheel touched the ground this tick.
int collide_shape_wheel(Shape* shape, dBodyID body, const float position[3],
                        const float rotation[9], WheelContact* wheel, int mode);

// The two operations above after their first steps, for a pass that writes
// each instance's world centres once for all its tests: the sphere tests on
// centres already written, once the bounding spheres (spheres_reach of the
// positions with the shapes' radii, or with R + r about the wheel centre)
// were found to overlap.
int collide_placed_shapes(Shape* a, dBodyID body_a, const float position_a[3], Shape* b,
                          dBodyID body_b, const float position_b[3], int mode);
// axle: the wheel's world axle (wheel_world_axle).
int collide_placed_shape_wheel(Shape* shape, dBodyID body, WheelContact* wheel, Vec3 centre,
                               Vec3 axle, int mode);
// 1 when any sphere touches the ground; a body gets a joint per sphere.
int collide_shape_terrain(Shape* shape, dBodyID body, const float position[3],
                          const float rotation[9], const Terrain* terrain);
