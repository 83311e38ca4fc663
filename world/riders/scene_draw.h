// One frame of the 3-D world from a camera: flaggers, sky, fogged ground,
// riders, statues, sorted billboards, faded riders, learned lines and lens
// flares.
#pragma once

#include <ode/ode.h>

#include "base/util/constants.h"

struct Bike;

// eye: 3 floats; rotation: row-major 3x3 whose columns are the camera's
// right, up and back; fov in degrees; viewed_slot: the rider seen from his
// own eyes, -1 when none. Leaves the identity modelview, the scene's
// projection, depth function ALWAYS and blending on.
void scene_draw(const float* eye, const float* rotation, float fov, int viewed_slot);

// How each rider slot is drawn this frame: first-person mode and fade
// (1 opaque with the rest, below 1 after the billboards with that alpha).
struct RiderLooks {
  int mode[RIDER_SLOTS];
  float fade[RIDER_SLOTS];
};
void scene_rider_looks(int viewed_slot, RiderLooks* looks);
// Marks the gates that riders in trouble are heading for.
void scene_rider_near_marks();
// The flaggers for this tick: start, lap, the rider-near marks and the
// gate flaggers; a track without a gate sequence keeps them as they are.
void scene_animate_flaggers();

// The rider view of the bike's rider, drawing that rider in first-person
// mode.
void camera_draw_first_person(const Bike* bike, int viewed_slot);
// The chase view of a bike's frame body (see camera_chase).
void camera_draw_chase(dBodyID frame, int rider_kind, float orbit_angle, float orbit_distance,
                       float orbit_height);
