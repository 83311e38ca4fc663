// The bike state frame: one bike at one tick in 39 bytes (demos and the
// network), its reading back onto a bike with velocities derived from the
// change since the previous frame, and the moves of remote bikes between
// frames.
#pragma once

#include <cstdint>

#include <ode/ode.h>

struct Bike;

constexpr int BIKE_STATE_BYTES = 39;     // version 5, written and read
constexpr int BIKE_STATE_V4_BYTES = 26;  // version 4, read only
constexpr int BIKE_POSE_FLOATS = 51;

void bikestate_encode(const Bike* bike, uint8_t out[BIKE_STATE_BYTES]);
// version 4 reads the 26-byte layout, anything else the 39-byte one. With
// steps > 0 and g_tick > 0 the body velocities become the change since the
// previous applied frame over that many steps.
void bikestate_apply(Bike* bike, const uint8_t* frame, int version, int steps);
// The rotation of a unit quaternion (w, x, y, z), rows of four.
void bikestate_quat_to_matrix(const dReal q[4], dMatrix3 out);
// The angular velocity that turns the old orientation into the new one in
// one tick.
void bikestate_angular_velocity(dReal out[3], const dReal old_q[4], const dReal new_q[4]);

// Moves a remote bike ahead of its last applied frame by its frame
// velocity, lifted over rising ground under the rear wheel.
void bike_extrapolate(Bike* bike, int steps);
void bike_save_velocities(Bike* bike);
void bike_restore_velocities(Bike* bike);
// The inverse of bike_pose_snapshot.
void bike_pose_apply(Bike* bike, const float pose[BIKE_POSE_FLOATS]);
