// Contacts of spheres: against one ground triangle, the ground, each other,
// and the shape operations built on them. Modes: -1 test only, 0 contact
// joint, any other value a penalty force clamped to 1000.
#pragma once

#include "bike/vec3.h"

constexpr int COLLIDE_TEST = -1;
constexpr int COLLIDE_JOINT = 0;
constexpr int COLLIDE_PENALTY = 1;

// Depth of the sphere into the triangle (> 0: contact) with the contact
// point on the sphere and the normal pushing the sphere out.
float collide_sphere_triangle(Vec3* point, Vec3* normal, Vec3 centre, float radius,
                              const Vec3 tri[3]);
