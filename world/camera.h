// How the world is looked at: the projection with its near and far
// planes and its rule for wide windows, camera rotations from angles or a
// quaternion, the rider's own view, the chase view, and the title and
// loading screen. A rotation is row-major 3x3; its columns are the
// camera's right, up and back vectors, and the camera looks along -back.
#pragma once

#include <ode/ode.h>

#include "base/gfx/model_draw.h"

constexpr float VIEW_NEAR = 0.25f;
constexpr float VIEW_FAR = 5000.0f;
constexpr char VERSION_LABEL[] = "2012-06-22 snapshot";

// The listener's velocity for the engine sound's Doppler shift; the views
// set it.
extern float g_listener_vel[3];
// The title picture "!@title.ppm", loaded at start-up; 0 until then.
extern int g_title_texture;
// "--print-orientation": the rider view prints its pose every frame.
extern int g_print_orientation;
// The point the chase camera looks at, in the frame body's coordinates
// ("--chase-center").
extern float g_chase_center[3];

// Viewport, projection and view slopes for a window of width x height
// pixels and a horizontal field of view in degrees (the vertical one of a
// 4:3 window when wider); leaves the modelview current and the identity.
void scene_set_projection(float width, float height, float fov);

// A camera looking along (sin yaw cos pitch, sin pitch, cos yaw cos pitch)
// without roll.
void camera_from_angles(float* rotation, float pitch, float yaw);
// The rotation of a unit quaternion.
void camera_matrix_from_quat(float* rotation, float w, float x, float y, float z);

// The rider's own view from the rider body turned as it is and carried
// from origin (world feet; see bike_rider_view_origin): the eye between
// the low and the high head point by "1st Person Height", tilted down by
// "1st Person Angle". Prints the "--print-orientation" line.
void camera_first_person(dBodyID rider, const float origin[3], Camera* camera);

// The chase view of a bike's frame body. Following the local rider it
// sits 10 ft behind and 5 ft above, along the heading when slow and the
// direction of travel from 30 ft/s on; any other rider is watched from the
// orbit angle, distance and height. Never lower than 5 ft over the ground
// averaged within 10 ft.
void camera_chase(dBodyID frame, int rider_kind, float orbit_angle, float orbit_distance,
                  float orbit_height, Camera* camera);
// Forgets the last chase direction (a new race, or a test).
void camera_chase_reset();

// The title or loading screen over the whole view; a message that is not
// empty is logged and shown at the top left.
void scene_draw_loading(const char* message);
// VERSION_LABEL in the view's top right corner, on the first of 32 rows:
// the title view and every menu page draw it.
void scene_draw_version_label();
// One frame of the loading screen when the window gives one, for work
// that runs long outside the frame loop.
void scene_loading_step(const char* message);
