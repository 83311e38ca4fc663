// The cameras the loop moves every step: the orbit camera that watches
// another rider in the chase view, and the spectator camera, flown freely,
// aimed at the viewed rider, or moved along the keyframe path.
#pragma once

#include "base/util/core.h"

// Its angles (radians), their rates (rad/s) and its speed (ft/s).
struct FreeCamera {
  float yaw, pitch;
  float yaw_rate, pitch_rate;
  float speed;
};
extern FreeCamera g_free_cam;

// One point of the spectator path: tick, position, orientation quaternion
// (x, y, z, w) and field of view.
struct CameraKeyframe {
  int tick;
  float position[3];
  float quat[4];
  float fov;
};
// The keyframes in tick order (GrowArray of CameraKeyframe), and whether
// the spectator view follows them.
extern GrowArray g_camera_keys;
extern int g_keycam;

// The spectator view's eye, rotation and field of view for g_tick.
void cameras_spectator_view(float* eye, float* rotation, float* fov);
// Draws the spectator view and sets the listener's velocity.
void cameras_draw_spectator();
// The per-step movement from the loop's control sums (viewed slot not
// local, no menu open): the orbit camera in the chase view, the free
// camera in the spectator view.
void cameras_step();
// Aims the free camera (degrees) and stops its turning.
void cameras_free_aim_degrees(float yaw, float pitch);
void cameras_reset_for_test();
