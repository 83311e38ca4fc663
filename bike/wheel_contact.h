// A wheel's contact with the ground: the torus searched against the ground
// triangles near it, and the contact joint with the ground tile's friction,
// stiffening with compression, and the tile's rolling drag.
#pragma once

#include <ode/ode.h>

#include "bike/vec3.h"

struct Terrain;
struct TileInfo;
struct WheelContact;

// The ground tile under a point: its cell clamped to the tile map.
const TileInfo* wheel_tile_under(const Terrain* terrain, Vec3 p);

// The axle's direction in the world (the body's axle point minus its
// centre, not normalised), for a wheel centred at centre.
Vec3 wheel_world_axle(const WheelContact* wheel, Vec3 centre);
// The deepest penetration of the wheel's torus into the ground near it;
// 0 (outputs untouched) when nothing is penetrated.
int collide_wheel_terrain(const Terrain* terrain, const WheelContact* wheel, float point[3],
                          float normal[3], float* depth);
// The first penetration met, searching from the cell under the wheel
// outward, without the nearest-feature fallback: cheap, for wheels that
// only need to know where they touch (riders simulated elsewhere).
int collide_wheel_terrain_probe(const Terrain* terrain, const WheelContact* wheel,
                                float point[3], float normal[3], float* depth);
// Records the wheel's ground contact and fills the joint's contact for it
// (friction of the tile under it, stiffness, friction direction); 0 with
// depth 0 when the wheel touches nothing.
int wheel_ground_contact(const Terrain* terrain, WheelContact* wheel, float grip,
                         dContact* out);
// Records the wheel's ground contact and makes its joint; grip scales the
// tile's friction. 0 and depth 0 (the other fields as they were) when the
// wheel touches nothing.
int collide_wheel_contact(const Terrain* terrain, WheelContact* wheel, float grip);
