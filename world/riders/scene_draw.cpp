/*
 * Draws one frame of the world by running the passes in a fixed order. The two camera functions
 * each build a Camera, call scene_draw with it and set the listener's velocity from the body they
 * follow. Within a frame, scene_rider_looks settles a mode and a fade per slot, and the opaque and
 * faded rider passes both read that result, so a bike falls into one pass or the other. Depth
 * function, fog, modelview and blending are global GL state that carries from one pass to the
 * next, so moving a pass changes what it draws with.
 */
#include "world/riders/scene_draw.h"

#include <GL/gl.h>

#include <cmath>

#include "base/gfx/glcaps.h"
#include "base/gfx/model_draw.h"
#include "base/gfx/shaders.h"
#include "base/gfx/texture.h"
#include "base/ui/settings.h"
#include "base/ui/ui.h"
#include "bike/bike.h"
#include "bike/bike_draw.h"
#include "bike/bike_step.h"
#include "race/net/net.h"
#include "race/race.h"
#include "race/timing.h"
#include "world/camera.h"
#include "world/ground_mesh.h"
#include "world/ground_textures.h"
#include "world/lighting.h"
#include "world/scene.h"
#include "world/scene_rules.h"
#include "world/terrain.h"

namespace {

float frame_distance(const Bike* a, const Bike* b) {
  const dReal* p = dBodyGetPosition(bike_get_frame_body(a));
  const dReal* q = dBodyGetPosition(bike_get_frame_body(b));
  double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// The rider passes: the opaque riders with the other opaque geometry, the
// fading ones after the billboards with their alpha. Each selected bike
// is drawn here with its first-person mode.
void riders_opaque(const RiderLooks& looks, const float* eye) {
  for (int slot = 0; slot < RIDER_SLOTS; slot++)
    if (g_bikes[slot] && looks.fade[slot] >= 1.0f) bikedraw_draw(g_bikes[slot], looks.mode[slot], eye);
}

// g_model_alpha is global, so it goes back to 1 afterwards; otherwise models drawn later would
// inherit the last rider's fade.
void riders_faded(const RiderLooks& looks, const float* eye) {
  for (int slot = 0; slot < RIDER_SLOTS; slot++)
    if (g_bikes[slot] && looks.fade[slot] < 1.0f) {
      g_model_alpha = looks.fade[slot];
      bikedraw_draw(g_bikes[slot], looks.mode[slot], eye);
    }
  g_model_alpha = 1.0f;
}

}  // namespace

void scene_rider_looks(int viewed_slot, RiderLooks* looks) {
  int has_bike[RIDER_SLOTS];
  for (int slot = 0; slot < RIDER_SLOTS; slot++) has_bike[slot] = g_bikes[slot] != nullptr;
  int reference = rider_reference(has_bike, g_rider_kind, RIDER_SLOTS);
  int own = g_net_own_slot;
  // The range is tested before g_bikes is indexed, since the own slot may be negative.
  bool own_bike = own >= 0 && own < RIDER_SLOTS && g_bikes[own];
  int own_off_course = own_bike ? race_rider_off_course(g_bikes[own]) : 0;
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    looks->mode[slot] = rider_first_person_mode(slot, viewed_slot, g_setting_hide_rider.current);
    looks->fade[slot] = 1.0f;
    // Only remote riders can fade. They too stay opaque when there is no reference bike offline,
    // or no own bike online.
    if (!g_bikes[slot] || g_rider_kind[slot] != RIDER_REMOTE) continue;
    // Offline, fading depends on the distance to the reference rider. Online, it depends on the
    // ticks since the rider's last network state and on who is off course.
    if (g_net_socket == -1 && reference >= 0) {
      float d = frame_distance(g_bikes[reference], g_bikes[slot]);
      looks->fade[slot] =
          rider_fade_offline(d, static_cast<float>(g_setting_ghost_fade_distance.value));
    } else if (g_net_socket != -1 && own_bike) {
      looks->fade[slot] =
          rider_fade_online(slot, own, g_tick - g_net_state_tick[slot], own_off_course,
                            race_rider_off_course(g_bikes[slot]));
    }
  }
}

void scene_rider_near_marks() {
  // Marks are only ever set below, so last tick's must be cleared first.
  rider_near_clear();
  for (int i = 0; i < g_standings_count; i++) {
    int slot = g_standings[i].slot;
    if (slot < 0 || slot >= RIDER_SLOTS || !g_bikes[slot]) continue;
    // Online, a remote rider whose state is stale is skipped, as his gate count may be out of
    // date; the own slot is exempt.
    if (g_net_socket != -1 && g_rider_kind[slot] == RIDER_REMOTE && slot != g_net_own_slot &&
        rider_state_stale(g_tick - g_net_state_tick[slot]))
      continue;
    if (bike_attempt_spoiled(g_bikes[slot])) rider_near_mark(g_bikes[slot]->gates_passed);
  }
}

void scene_animate_flaggers() {
  if (!scene_has_gate_sequence()) return;
  flaggers_start_and_lap();
  // Must run before flaggers_gates, which picks its textures from these marks.
  scene_rider_near_marks();
  flaggers_gates();
}

void scene_draw(const float* eye, const float* rotation, float fov, int viewed_slot) {
  // Our own processor time is taken around the parts that make no GL call.
  double start = scene_clock();
  scene_stats_reset();
  scene_animate_flaggers();
  double cpu = scene_clock() - start;
  tex_anims_update(g_tick);
  scene_camera_set(eye, rotation);
  ground_textures_update(g_terrain);
  scene_set_projection(static_cast<float>(g_window_width), static_cast<float>(g_window_height),
                       fov);
  // The sky needs the rotation without the eye's translation, which is why scene_translate comes
  // only after it.
  scene_rotation_load(rotation);
  glEnable(GL_DEPTH_TEST);
  // With ALWAYS nothing is rejected by depth, so drawing order alone decides what covers what
  // until scene_depth_opaque.
  glDepthFunc(GL_ALWAYS);
  scene_sky();
  bool fog = g_lighting.fog_density > 0.0f;
  // Switched on after the sky, which therefore stays unfogged.
  if (fog) glEnable(GL_FOG);
  scene_translate(eye);
  start = scene_clock();
  // Kept apart from ground_draw_issue so that the walk can be timed without GL calls.
  ground_draw_prepare(g_terrain);
  RiderLooks looks;
  scene_rider_looks(viewed_slot, &looks);
  cpu += scene_clock() - start;
  ground_draw_issue(g_terrain);  // back to front, still ALWAYS
  scene_sun();
  scene_depth_opaque();
  riders_opaque(looks, eye);
  statue_draw_all(eye);
  // Billboards are blended, so their faint texels must not be cut off by the alpha test.
  glDisable(GL_ALPHA_TEST);
  billboards_draw(eye, rotation);
  riders_faded(looks, eye);
  // The lines and flares that follow use the fixed pipeline, so a program left bound by the models
  // is replaced.
  if (g_gl.fragment_shader) shader_program_use(SHADER_FIXED);
  learned_lines_draw(eye);
  if (fog) glDisable(GL_FOG);
  // Flares are placed in view space, at z = -1, so they need an empty modelview, and ALWAYS keeps
  // the scene's depth from hiding them.
  glLoadIdentity();
  glDepthFunc(GL_ALWAYS);
  flare_draw(eye, rotation);
  glEnable(GL_BLEND);  // the HUD and menus draw over the scene blended
  // Added, not assigned: billboards_draw has already put its own share into this counter.
  g_stat_scene_cpu_seconds += cpu;
}

void camera_draw_first_person(const Bike* bike, int viewed_slot) {
  dBodyID rider = bike->bodies[BODY_RIDER];
  float origin[3];
  bike_rider_view_origin(bike, origin);
  Camera camera;
  camera_first_person(rider, origin, &camera);
  const dReal* v = dBodyGetLinearVel(rider);
  for (int k = 0; k < 3; k++) g_listener_vel[k] = static_cast<float>(v[k]);
  scene_draw(camera.eye, camera.rotation, static_cast<float>(g_setting_fov.value), viewed_slot);
}

void camera_draw_chase(dBodyID frame, int rider_kind, float orbit_angle, float orbit_distance,
                       float orbit_height) {
  Camera camera;
  camera_chase(frame, rider_kind, orbit_angle, orbit_distance, orbit_height, &camera);
  // With -1 no slot counts as viewed, so no rider is seen from his own eyes.
  scene_draw(camera.eye, camera.rotation, static_cast<float>(g_setting_fov.value), -1);
  const dReal* v = dBodyGetLinearVel(frame);
  for (int k = 0; k < 3; k++) g_listener_vel[k] = static_cast<float>(v[k]);
}
