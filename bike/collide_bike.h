// The bike's side of each tick's collision pass: wheels and part shapes
// against the ground, against one object's shape, and two bikes against
// each other. The pass also starts crashes on hard hits of the rider,
// spoils a time-trial attempt when a part other than wheels and frame
// touches the ground, and keeps the contact timers that excuse a rider hit
// by another bike from crashing.
#pragma once

#include <ode/ode.h>

struct Bike;
struct Shape;

// Part bits: which parts of a bike touched.
constexpr int PART_FRAME = 0x01;
constexpr int PART_FRONT_WHEEL = 0x02;  // its torus, or its shape when bikes meet
constexpr int PART_REAR_WHEEL = 0x04;
constexpr int PART_FORK_UPPER = 0x08;
constexpr int PART_FORK_LOWER = 0x10;
constexpr int PART_SWINGARM = 0x20;
constexpr int PART_RIDER = 0x40;

// Contact timer values (ticks) after bike-to-bike hits.
constexpr float CONTACT_HEAD_ON = 192.0f;
constexpr float CONTACT_RAMMER = 256.0f;
constexpr float CONTACT_RAMMED = -640.0f;

// The wheels' grip factor: 1, or in arcade mode falling with the lean to
// 0.625 at 45 degrees.
float collide_bike_grip(const Bike* bike);
// Non-zero when anything of the bike touched the ground (g_terrain).
int collide_bike_terrain(Bike* bike);
// The part bits of this bike that touch the other shape (its body may be
// 0). mode: -1 test, 0 joints, 1 penalty forces; with guard the front
// wheel and both fork parts are only tested.
int collide_bike_shape_parts(Bike* bike, Shape* other, dBodyID other_body,
                             const float position[3], const float rotation[9], int mode,
                             int guard);
// The bike against one object's shape with contact joints; the rider hit
// faster than 20 ft/s crashes.
int collide_bike_object(Bike* bike, Shape* shape, dBodyID body, const float position[3],
                        const float rotation[9]);
// Non-zero (b's touched part bits) when the bikes touched; online: a is the
// local bike, b a network rider.
int collide_bike_pair(Bike* a, Bike* b, int online);
// Riders simulated elsewhere (network, demos) get no contacts: returns 0.
int collide_remote_bike(Bike* bike);

// Every pair of the list, i < j in list order, through collide_bike_pair
// with online 0 (the offline pass, fastest first), pairs whose bounding
// spheres are apart skipped as collide_bike_pair would skip them.
void collide_bike_pairs(Bike* const* list, int count);

// A sphere around everything of a bike that collides: its part shapes and
// wheels, about the frame body.
struct BikeBounds {
  float centre[3];
  float radius;
};
void collide_bike_bounds(const Bike* bike, BikeBounds* bounds);
// 0 when an object's shape (bounding radius about position) cannot touch
// the bike: collide_bike_object would find nothing.
int collide_bounds_reach(const BikeBounds* bounds, const float position[3], float radius);

// Starts a tick's pass: each bike's poses and bounding sphere, which
// collide_bike_pair compares first, are computed once per pass, and each
// part shape's world centres written once.
void collide_pass_start();
// Benchmarks and tests compare the pass with and without its early-outs
// (the bounding spheres of bikes and objects, part boxes, the centres
// written once, the ground searches' skipped spheres and triangles; on by
// default); the results are the same.
void collide_set_early_outs(int on);
