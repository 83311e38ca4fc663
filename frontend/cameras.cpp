// The orbit and spectator cameras. Both move once per simulation step,
// never per frame, so what they show does not depend on the frame rate.
#include "frontend/cameras.h"

#include <ode/ode.h>

#include <cmath>
#include <cstring>

#include "base/ui/settings.h"
#include "base/util/constants.h"
#include "bike/bike.h"
#include "frontend/frame.h"
#include "race/race.h"
#include "world/camera.h"
#include "world/riders/scene_draw.h"
#include "world/terrain.h"

// Each simulation step feeds the summed controls in g_loop.sums to the orbit in the chase view or
// to the free camera in the spectator view. The free camera turns and moves by its stored rates
// and speed, steered by hand or aimed at the viewed bike. Drawing takes eye, rotation and field of
// view from that state, or from the keyframes when g_keycam is set and there are any.
FreeCamera g_free_cam;
// CameraKeyframe entries in rising tick order; keyframe_view stops at the first one later than
// g_tick.
GrowArray g_camera_keys;
int g_keycam = 0;

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float DT = TICK_SECONDS;
constexpr float ORBIT_MIN_DISTANCE = 0.25f;
// Distance per simulation step, not per second.
constexpr float ORBIT_RATE = 1.0f / 64;
constexpr float CAM_ACCELERATION = 80.0f;
constexpr float CAM_FRICTION = 60.0f;
constexpr float CAM_MAX_SPEED = 100.0f;
constexpr float CAM_FLOOR = 2.0f;
constexpr float CAM_FLOOR_RADIUS = 10.0f;

// Brings differences of angles to the short way round: 3.5 becomes about -2.78.
float wrap(float angle) {
  while (angle > PI) angle -= 2 * PI;
  while (angle < -PI) angle += 2 * PI;
  return angle;
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// Moves toward 0 by step, not past it.
float toward_zero(float value, float step) {
  if (value > step) return value - step;
  if (value < -step) return value + step;
  return 0.0f;
}

void orbit_step(const float* sums) {
  OrbitCamera& orbit = g_loop.orbit;
  orbit.angle = wrap(orbit.angle + sums[CONTROL_STEER] * PI / 512);
  if (sums[CONTROL_THROTTLE] > 0.5f) {
    orbit.distance -= ORBIT_RATE;
    if (orbit.distance < ORBIT_MIN_DISTANCE) orbit.distance = ORBIT_MIN_DISTANCE;
  }
  if (sums[CONTROL_FRONT_BRAKE] > 0.5f) orbit.distance += ORBIT_RATE;
  orbit.height += sums[CONTROL_SHIFT] * DT;
}

// The turn inputs that keep the viewed rider in sight: the rider's own
// angular motion as a lead (none while paused) plus the error.
void auto_aim(Bike* bike, float* u, float* w) {
  const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
  const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
  float d0[3], d1[3];
  for (int k = 0; k < 3; k++) {
    d0[k] = (float)p[k] - g_free_cam_pos[k];
    // Where the rider will be one step on, seen from a camera that stays put; the change of angle
    // between d0 and d1 gives the lead.
    d1[k] = (float)(p[k] + v[k] * DT) - g_free_cam_pos[k];
  }
  float a0 = std::atan2(d0[0], d0[2]), a1 = std::atan2(d1[0], d1[2]);
  float lead = g_loop.paused ? 0.0f : clampf(wrap(a1 - a0) / DT, -2 * PI, 2 * PI);
  float e = wrap(a0 - g_free_cam.yaw);
  // Here the rider is moving toward the line of sight, and following the lead would turn the
  // camera away from him, so only the error counts.
  if ((lead > 0 && e < 0) || (lead < 0 && e > 0)) lead = 0;
  *u = lead + clampf(e, -PI / 2, PI / 2);
  // hypot is never negative, so these angles stay within -PI/2 to PI/2 and need no wrap.
  float p0 = std::atan2(d0[1], std::hypot(d0[0], d0[2]));
  float p1 = std::atan2(d1[1], std::hypot(d1[0], d1[2]));
  float pitch_lead = g_loop.paused ? 0.0f : clampf((p1 - p0) / DT, -2 * PI, 2 * PI);
  float g = p0 - g_free_cam.pitch;
  if ((pitch_lead > 0 && g < 0) || (pitch_lead < 0 && g > 0)) pitch_lead = 0;
  *w = pitch_lead + g * PI / 4;
}

void free_camera_step(const float* sums) {
  FreeCamera& cam = g_free_cam;
  Bike* bike = frame_viewed_bike();
  float u, w;
  if (sums[CONTROL_SIT_DAB] > 0.125f && bike) {
    auto_aim(bike, &u, &w);
  } else {
    u = sums[CONTROL_STEER] * 3 * PI / 8;
    w = sums[CONTROL_SHIFT] * PI / 4;
  }
  // The rate follows the input at once; any other turn dies away.
  cam.yaw_rate = toward_zero(cam.yaw_rate - u, PI * DT) + u;
  cam.yaw = wrap(cam.yaw + cam.yaw_rate * DT);
  // The rate moves toward w by at most PI * DT a step and lands on it exactly, as yaw_rate does
  // toward u: from 0 to PI/4 takes a quarter of a second.
  cam.pitch_rate = toward_zero(cam.pitch_rate - w, PI * DT) + w;
  cam.pitch = clampf(cam.pitch + cam.pitch_rate * DT, -PI / 2, PI / 2);
  if (sums[CONTROL_THROTTLE] > 0.5f)
    cam.speed = std::fmin(cam.speed + CAM_ACCELERATION * DT, CAM_MAX_SPEED);
  if (sums[CONTROL_FRONT_BRAKE] > 0.5f)
    cam.speed = std::fmax(cam.speed - CAM_ACCELERATION * DT, -CAM_MAX_SPEED);
  // Friction also acts under throttle, so forward speed gains a net 20 a second, while braking
  // from forward motion sheds 140.
  cam.speed = toward_zero(cam.speed, CAM_FRICTION * DT);
  // A camera at rest also skips the floor test below.
  if (std::fabs(cam.speed) <= 0.0001f) return;
  float step = cam.speed * DT;
  // Yaw 0 looks along +z and PI/2 along +x, matching the atan2 order in auto_aim.
  g_free_cam_pos[0] += std::sin(cam.yaw) * std::cos(cam.pitch) * step;
  g_free_cam_pos[1] += std::sin(cam.pitch) * step;
  g_free_cam_pos[2] += std::cos(cam.yaw) * std::cos(cam.pitch) * step;
  if (g_terrain && g_track_dir) {
    float floor = terrain_height_smoothed(g_terrain, g_free_cam_pos[0], g_free_cam_pos[2],
                                          CAM_FLOOR_RADIUS) + CAM_FLOOR;
    if (g_free_cam_pos[1] < floor) g_free_cam_pos[1] = floor;
  }
}

void keyframe_view(float* eye, float* rotation, float* fov) {
  const CameraKeyframe* keys = (const CameraKeyframe*)g_camera_keys.items;
  int count = g_camera_keys.count;
  int i = 0;
  while (i < count && keys[i].tick <= g_tick) i++;
  // With keys at ticks 100 and 200 and g_tick 150, i is 1 and t is 0.5. Before the first key or
  // after the last, a and b are the same key and t stays 0. The caller makes sure there is at
  // least one key.
  const CameraKeyframe* a = &keys[i == 0 ? 0 : i - 1];
  const CameraKeyframe* b = i == 0 ? a : i == count ? a : &keys[i];
  float t = 0.0f;
  if (b->tick != a->tick) t = clampf((float)(g_tick - a->tick) / (float)(b->tick - a->tick), 0, 1);
  float qa[4];
  float dot = 0;
  for (int k = 0; k < 4; k++) dot += a->quat[k] * b->quat[k];
  // A quaternion and its negative are the same rotation; flipping one when the dot product is
  // negative blends along the shorter arc.
  for (int k = 0; k < 4; k++) qa[k] = dot < 0 ? -a->quat[k] : a->quat[k];
  float q[4], length = 0;
  for (int k = 0; k < 4; k++) {
    q[k] = qa[k] + (b->quat[k] - qa[k]) * t;
    length += q[k] * q[k];
  }
  // A linear blend of unit quaternions comes out shorter than 1 and must be rescaled to give a
  // pure rotation.
  length = std::sqrt(length);
  if (length > 0)
    for (float& c : q) c /= length;
  for (int k = 0; k < 3; k++) eye[k] = a->position[k] + (b->position[k] - a->position[k]) * t;
  *fov = a->fov + (b->fov - a->fov) * t;
  camera_matrix_from_quat(rotation, q[3], q[0], q[1], q[2]);
  for (int k = 0; k < 3; k++) {
    // Negating two of the three rows is a half turn; negating just one would mirror the view.
    rotation[k] = -rotation[k];
    rotation[6 + k] = -rotation[6 + k];
  }
}

}  // namespace

void cameras_spectator_view(float* eye, float* rotation, float* fov) {
  if (g_keycam && g_camera_keys.count > 0) {
    keyframe_view(eye, rotation, fov);
    return;
  }
  camera_from_angles(rotation, g_free_cam.pitch, g_free_cam.yaw);
  memcpy(eye, g_free_cam_pos, sizeof g_free_cam_pos);
  *fov = (float)g_setting_fov.value;
}

void cameras_draw_spectator() {
  float eye[3], rotation[9], fov;
  cameras_spectator_view(eye, rotation, &fov);
  // Must stay the same test as in cameras_spectator_view: only the free camera clears the
  // listener's velocity.
  if (!(g_keycam && g_camera_keys.count > 0)) memset(g_listener_vel, 0, sizeof g_listener_vel);
  scene_draw(eye, rotation, fov, -1);
}

void cameras_step() {
  if (g_loop.view == VIEW_CHASE)
    orbit_step(g_loop.sums);
  else if (g_loop.view == VIEW_SPECTATOR)
    free_camera_step(g_loop.sums);
}

void cameras_free_aim_degrees(float yaw, float pitch) {
  g_free_cam.yaw = yaw * PI / 180;
  g_free_cam.pitch = pitch * PI / 180;
  // Without this, a turn still dying away would carry the view off the given aim.
  g_free_cam.yaw_rate = 0;
  g_free_cam.pitch_rate = 0;
}

void cameras_reset_for_test() {
  memset(g_free_cam_pos, 0, sizeof g_free_cam_pos);
  g_free_cam = FreeCamera{};
  g_keycam = 0;
  g_camera_keys.count = 0;
}
