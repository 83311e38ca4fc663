// The chase view: the camera follows the viewed bike's frame body.
#include <cmath>

#include "base/ui/settings.h"
#include "race/race.h"
#include "world/camera.h"
#include "world/terrain.h"

float g_chase_center[3] = {0.0f, 2.52f, 0.52f};

namespace {

constexpr float CHASE_DISTANCE = 10.0f;
constexpr float CHASE_HEIGHT = 5.0f;
// The camera keeps this high over the ground averaged within the radius.
constexpr float CHASE_CLEARANCE = 5.0f;
constexpr float CHASE_GROUND_RADIUS = 10.0f;

// The last usable heading of the local chase: a bike standing on end has
// none, and a zero direction would make the whole scene NaN.
float g_chase_heading[3] = {0.0f, 0.0f, -1.0f};

void normalise(float* v) {
  float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int k = 0; k < 3; k++) v[k] /= n;
}

// Where the camera looks from, as a horizontal direction away from the bike.
void local_direction(dBodyID frame, float* d) {
  const dReal* r = dBodyGetRotation(frame);
  float heading[3] = {static_cast<float>(-r[2]), 0.0f, static_cast<float>(-r[10])};
  float dir[3] = {heading[0], 0.0f, heading[2]};
  if (!g_setting_rigid_camera.current) {
    const dReal* v = dBodyGetLinearVel(frame);
    float travel[3] = {static_cast<float>(v[0]), 0.0f, static_cast<float>(v[2])};
    float s = std::sqrt(travel[0] * travel[0] + travel[2] * travel[2]);
    // The heading below 10 ft/s, the direction of travel from 30 ft/s on.
    float t = s >= 30.0f ? 1.0f : std::fmin(std::fmax((s - 10.0f) * 0.05f, 0.0f), 1.0f);
    for (int k = 0; k < 3; k += 2) dir[k] = heading[k] + (travel[k] - heading[k]) * t;
  }
  if (dir[0] != 0.0f || dir[2] != 0.0f) {
    g_chase_heading[0] = dir[0];
    g_chase_heading[2] = dir[2];
  }
  for (int k = 0; k < 3; k++) d[k] = -g_chase_heading[k];
}

}  // namespace

void camera_chase_reset() {
  g_chase_heading[0] = 0.0f;
  g_chase_heading[1] = 0.0f;
  g_chase_heading[2] = -1.0f;
}

void camera_chase(dBodyID frame, int rider_kind, float orbit_angle, float orbit_distance,
                  float orbit_height, Camera* camera) {
  dVector3 centre;
  dBodyGetRelPointPos(frame, g_chase_center[0], g_chase_center[1], g_chase_center[2], centre);
  float p[3] = {static_cast<float>(centre[0]), static_cast<float>(centre[1]),
                static_cast<float>(centre[2])};
  float d[3], distance = orbit_distance, height = orbit_height;
  if (rider_kind == RIDER_LOCAL) {
    local_direction(frame, d);
    distance = CHASE_DISTANCE;
    height = CHASE_HEIGHT;
  } else {
    d[0] = std::sin(orbit_angle);
    d[1] = 0.0f;
    d[2] = std::cos(orbit_angle);
  }
  normalise(d);
  float* c = camera->eye;
  for (int k = 0; k < 3; k++) c[k] = p[k] + d[k] * distance;
  float ground = terrain_height_smoothed(g_terrain, c[0], c[2], CHASE_GROUND_RADIUS);
  c[1] = std::fmax(p[1] + height, ground + CHASE_CLEARANCE);
  float back[3] = {c[0] - p[0], c[1] - p[1], c[2] - p[2]};
  normalise(back);
  float right[3] = {back[2], 0.0f, -back[0]};
  normalise(right);
  float up[3] = {-back[0] * back[1], back[0] * back[0] + back[2] * back[2], -back[1] * back[2]};
  normalise(up);
  for (int i = 0; i < 3; i++) {
    camera->rotation[i * 3 + 0] = right[i];
    camera->rotation[i * 3 + 1] = up[i];
    camera->rotation[i * 3 + 2] = back[i];
  }
}
