// The HUD's pictures: a race started on the loaded track by race_start,
// its riders moved along the course and their gate histories, engines and
// the message ring set by hand, drawn from the chase camera with the
// rider panel and the overlay, one picture per race state:
// "<state>-<width>x<height>.png". The final results' rows are listed on
// standard output.
#include <GL/gl.h>
#include <ode/ode.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/ui/settings.h"
#include "base/ui/ui.h"
#include "base/util/constants.h"
#include "base/util/msg.h"
#include "bike/bike.h"
#include "bike/drivetrain.h"
#include "bike/physics.h"
#include "bike/wheel_contact.h"
#include "frontend/cmdline.h"
#include "frontend/frame.h"
#include "frontend/hud.h"
#include "platform/window.h"
#include "race/race.h"
#include "race/timing.h"
#include "tools/shots/offscreen.h"
#include "world/camera.h"
#include "world/gates.h"
#include "world/ground_mesh.h"
#include "world/particles.h"
#include "world/riders/roost.h"
#include "world/riders/scene_draw.h"
#include "world/terrain.h"
#include "world/track.h"
#include "world/track_list.h"

namespace {

constexpr int RIDERS = 8;
constexpr int SETTLE_FRAMES = 110;
constexpr float FIELD_OF_VIEW = 90;
constexpr int S = TICK_RATE;
constexpr float LAP_SECONDS = 62;
constexpr int VIEWED = 0;

struct Shot {
  int width, height;
  std::string out;
  int settled;  // the ground has filled once: later states need a frame
};

enum View { CHASE, RIDER };

// Frames until the ground has filled, then the picture of the state, from
// the chase camera behind the body or from the viewed rider's eyes.
int picture(OrbaWindow* window, Shot* shot, const char* state, int viewed_slot, dBodyID camera_body,
            View view = CHASE, float fov = FIELD_OF_VIEW) {
  char name[64];
  snprintf(name, sizeof name, "/%s-%dx%d.png", state, shot->width, shot->height);
  std::string path = shot->out + name;
  for (int frames = 0;; frames++) {
    OrbaFrame* frame = orba_frame_begin(window);
    if (!frame) return 0;
    g_window_width = shot->width, g_window_height = shot->height;
    scene_set_projection((float)shot->width, (float)shot->height, fov);
    if (view == RIDER)
      camera_draw_first_person(g_bikes[viewed_slot], viewed_slot);
    else
      camera_draw_chase(camera_body, RIDER_LOCAL, 0, 0, 0);
    hud_draw_rider_panel(viewed_slot);
    // The rate the frame loop would have measured.
    g_frame_time_max = 1.0 / 60;
    hud_draw_overlay(viewed_slot);
    bool done = shot->settled || frames + 1 >= SETTLE_FRAMES || shots_ground_settled(g_terrain);
    int written = !done || shots_frame_write(path.c_str(), shot->width, shot->height);
    orba_frame_end(window);
    if (!written) return 0;
    if (!done) ground_lod_step(g_terrain);
    if (done) {
      shot->settled = 1;
      return 1;
    }
  }
}

// Turns every body of the bike about the axis through its frame.
void bike_turn(Bike* bike, const float* axis, float angle) {
  const dReal* c = dBodyGetPosition(bike->bodies[BODY_FRAME]);
  const dReal centre[3] = {c[0], c[1], c[2]};
  dMatrix3 turn;
  dRFromAxisAndAngle(turn, axis[0], axis[1], axis[2], angle);
  for (dBodyID body : bike->bodies) {
    if (!body) continue;
    const dReal* p = dBodyGetPosition(body);
    dVector3 offset = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2], 0}, moved;
    dMultiply0_331(moved, turn, offset);
    dBodySetPosition(body, centre[0] + moved[0], centre[1] + moved[1], centre[2] + moved[2]);
    dMatrix3 r;
    dMultiply0_333(r, turn, dBodyGetRotation(body));
    dBodySetRotation(body, r);
  }
}

// Leans the bike about its own forward axis (minus its z axis).
void bike_roll(Bike* bike, float angle) {
  const dReal* r = dBodyGetRotation(bike->bodies[BODY_FRAME]);
  const float forward[3] = {(float)-r[2], (float)-r[6], (float)-r[10]};
  bike_turn(bike, forward, angle);
}

// The checkpoint a rider's next crossing is at.
const Checkpoint* next_checkpoint(int crossings) {
  int entry = lap_sequence_entry(crossings);
  if (entry < 0) return nullptr;
  int index = entry % GATE_NO_SWITCH_POINT;
  return index < g_gates.checkpoint_count ? &g_gates.checkpoints[index] : nullptr;
}

// A history of crossings: the first lap and every lap after it take
// lap_seconds, the crossings spread evenly over each; from the gate drop
// plus offset seconds, crossings many of them.
void history(Bike* bike, float offset, float lap_seconds, int crossings) {
  lap_truncate(bike, 0);
  int first = g_gates.first_lap_len, lap = g_gates.lap_len;
  for (int c = 0; c < crossings; c++) {
    // Where crossing c falls: its lap and its place in it.
    int k = c < first ? 0 : (c - first) / lap + 1;
    int in = c < first ? c : (c - first) % lap;
    int of = c < first ? first : lap;
    float seconds = offset + lap_seconds * ((float)k + (float)(in + 1) / (float)of);
    lap_set_gate_tick(bike, c, g_start_tick + (int)(seconds * S));
  }
  lap_truncate(bike, crossings);
}

// The rider placed just before his next gate, facing through it.
void place_at_next_gate(Bike* bike, int crossings, float back) {
  const Checkpoint* gate = next_checkpoint(crossings);
  if (!gate) return;
  float dx = gate->direction[0], dz = gate->direction[2], n = std::hypot(dx, dz);
  if (n <= 0) return;
  dx /= n, dz /= n;
  // Riders face -(sin a, cos a).
  race_place_bike(bike, gate->position[0] - dx * back, gate->position[2] - dz * back, std::atan2(-dx, -dz));
}

// The mid-race state: eight riders spread over the course, the viewed
// rider second in his third lap behind a leader 1.3 s ahead.
void mid_race(int laps_done) {
  int first = g_gates.first_lap_len, lap = g_gates.lap_len;
  int viewed_crossings = first + (laps_done - 1) * lap + lap / 2;
  // Slot order: the leader, the viewed rider, then the field behind.
  const struct {
    int slot;
    float offset;  // seconds behind the viewed rider's pace
    int crossings;
  } field[RIDERS] = {{1, -1.3f, viewed_crossings},     {VIEWED, 0, viewed_crossings},
                     {2, 3.0f, viewed_crossings - 1},  {3, 5.0f, viewed_crossings - 2},
                     {4, 9.0f, viewed_crossings - 3},  {5, 12.0f, viewed_crossings - 5},
                     {6, 20.0f, viewed_crossings - 7}, {7, 31.0f, first + lap / 3}};
  int latest = 0;
  for (const auto& f : field) {
    Bike* bike = g_bikes[f.slot];
    if (!bike) continue;
    float pace = f.slot == 7 ? LAP_SECONDS * 1.6f : LAP_SECONDS + 0.4f * f.offset;
    // Placing a bike starts its history afresh: the place first.
    place_at_next_gate(bike, f.crossings, 6 + 3 * f.offset);
    history(bike, f.offset, pace, f.crossings);
    int tick = bike_get_gate_tick(bike, f.crossings - 1);
    if (tick > latest) latest = tick;
  }
  g_tick = latest + S / 2;
  race_update_standings();
  camera_chase_reset();
}

void messages() {
  msg_reset_for_test();
  msg_print("Sending track acknowledgment");
  msg_print("Rider 23 joined the race");
  msg_print("Chat: nice line through the whoops");
  msg_print("12 MB texture memory used");
  msg_print("Saved \"screenshot004.png\"");
}

// A race of eight on the loaded track: the viewed rider human, the others
// robots.
int start_race() {
  if (!track_list_build()) return 0;
  int index = track_list_find(g_track_dir);
  if (index < 0) return 0;
  g_setting_track.current = index;
  if (!physics_create()) return 0;
  int kinds[RIDER_SLOTS] = {};
  kinds[0] = SLOT_HUMAN;
  for (int i = 1; i < RIDERS; i++) kinds[i] = SLOT_ROBOT;
  RaceSetup setup = {kinds, 0, 0, 0, 5, 1};
  race_start(&setup);
  g_view_slot = VIEWED;
  for (int i = 0; i < RIDERS; i++)
    if (!g_bikes[i]) return 0;
  camera_chase_reset();
  return 1;
}

void stop_race() {
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    bike_destroy(g_bikes[slot]);
    g_bikes[slot] = nullptr;
  }
  g_standings_count = 0;
  physics_destroy();
}

// The lapping bar: the leader a lap ahead, crossing the viewed rider's
// last gate 1.5 s after him.
void lapping_state() {
  Bike* viewed = g_bikes[VIEWED];
  Bike* leader = g_bikes[1];
  int crossings = lap_gates_passed(viewed);
  int last = bike_get_gate_tick(viewed, crossings - 1);
  history(leader, -LAP_SECONDS + 1.5f, LAP_SECONDS, crossings + g_gates.lap_len);
  lap_set_gate_tick(leader, crossings + g_gates.lap_len - 1, last + 3 * S / 2);
  g_tick = last + 2 * S;
  race_update_standings();
}

// Everyone past the line: the leader first, the viewed rider second with
// a 2.5 s penalty, the last one a lap down for cutting.
void results_state(int final) {
  for (int i = 0; i < RIDERS; i++) {
    g_bikes[i]->finished = final || i < 3 || i == VIEWED;
  }
  if (!final) return;
  g_results_final = 1;
  memcpy(g_results, g_standings, sizeof g_results);
  for (int i = 0; i < g_standings_count; i++) {
    if (g_results[i].slot == 4) g_results[i].last_tick += 5 * S / 2;
    if (g_results[i].slot == 6) {
      g_results[i].last_tick += 7 * S / 4;
      g_results[i].gates_passed -= g_gates.lap_len;
    }
  }
}

// The viewed bike down on its side, its rear tyre touching the ground,
// the engine on and the rear wheel spinning: the roost it throws over
// ROOST_TICKS ticks, as the race tick emits and moves it.
constexpr int ROOST_TICKS = 48;
constexpr float FALLEN_SPIN = 120;  // rad/s

void fallen_state(Bike* bike) {
  bike_roll(bike, 1.5707964f);
  // Down until the rear tyre's side touches the ground.
  WheelContact* rear = &bike->rear_wheel;
  float point[3], normal[3], depth = 0;
  for (int i = 0; i < 400 && !collide_wheel_terrain_probe(g_terrain, rear, point, normal, &depth); i++)
    bike_translate(bike, 0, -0.01f, 0);
  const dReal* r = dBodyGetRotation(rear->body);
  dBodySetAngularVel(rear->body, r[0] * FALLEN_SPIN, r[4] * FALLEN_SPIN, r[8] * FALLEN_SPIN);
  particles_reset();
  for (int t = 0; t < ROOST_TICKS; t++) {
    roost_emit(bike, 0);
    particle_update();
  }
  int live = 0;
  for (Particle* p = g_particles.live; p; p = p->next) live++;
  printf("fallen: rear tyre %.3f ft into the ground, %d particles live\n", depth, live);
}

void fallen_undo(Bike* bike) {
  particles_reset();
  dBodySetAngularVel(bike->rear_wheel.body, 0, 0, 0);
  bike_roll(bike, -1.5707964f);
}

// The final table's texts as drawn, one line per row, so that what a
// reader makes of the picture can be checked against them.
void list_final_results() {
  HudResultRow row;
  for (int i = 0; i < g_standings_count; i++)
    if (hud_result_row(i, &row))
      printf("results row: %s|%s|%s|%s|%s|%s\n", row.position, row.number, row.lap, row.gap, row.best,
             row.best_lap);
  char total[HUD_TEXT_BYTES];
  hud_total_time_text(total, sizeof total);
  printf("results total: %s\n", total);
}

// Where the rider body stands against its rest point on the frame, in
// the frame's up and back axes, and how far it pitches from the frame.
void print_rider_place(const char* state, const Bike* bike) {
  dBodyID frame = bike->bodies[BODY_FRAME], rider = bike->bodies[BODY_RIDER];
  const float* fp = bike->model.frame_pos;
  const float* rp = bike->model.rider_pos;
  dVector3 rest, d;
  dBodyGetRelPointPos(frame, rp[0] - fp[0], rp[1] - fp[1], rp[2] - fp[2], rest);
  const dReal* at = dBodyGetPosition(rider);
  for (int k = 0; k < 3; k++) d[k] = at[k] - rest[k];
  dVector3 local;
  dBodyVectorFromWorld(frame, d[0], d[1], d[2], local);
  const dReal* f = dBodyGetRotation(frame);
  const dReal* r = dBodyGetRotation(rider);
  // The rider's back axis (column 2) against the frame's, about the
  // frame's right axis (column 0): positive pitches his view down.
  double back_y = r[2] * f[1] + r[6] * f[5] + r[10] * f[9];
  double back_z = r[2] * f[2] + r[6] * f[6] + r[10] * f[10];
  printf("%s: rider %.3f ft up and %.3f ft back of his rest point, pitched %.1f degrees, "
         "sit_dab %.2f, %.1f ft/s\n",
         state, local[1], local[2], std::atan2(back_y, back_z) * 57.29578, bike->controls.sit_dab,
         std::sqrt(dCalcVectorLengthSquare3(dBodyGetLinearVel(frame))));
}

// The rider's view as the player sees it: held at his gate until a second
// before the drop, doing nothing, and two seconds after it at full
// throttle; the game's own field of view.
int gate_and_riding(OrbaWindow* window, Shot* shot) {
  if (!start_race()) return 0;
  Bike* viewed = g_bikes[VIEWED];
  dBodyID camera = viewed->bodies[BODY_FRAME];
  float fov = (float)g_setting_fov.value;
  // The clutch let out, as the frame loop has it with no lever pulled.
  bike_set_clutch(viewed, 1);
  while (g_tick < g_start_tick - S) race_tick();
  print_rider_place("gate-rider", viewed);
  int ok = picture(window, shot, "gate-rider", VIEWED, camera, RIDER, fov);
  bike_set_throttle(viewed, 1);
  while (ok && g_tick < g_start_tick + 2 * S) race_tick();
  print_rider_place("riding-rider", viewed);
  ok = ok && picture(window, shot, "riding-rider", VIEWED, camera, RIDER, fov);
  bike_set_throttle(viewed, 0);
  stop_race();
  return ok;
}

}  // namespace

namespace {

double seconds_now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

// --bench: frames of the HUD alone over a cleared view, and of the racing
// view with the HUD, each finished with glFinish.
int bench_hud(OrbaWindow* window, const Shot& shot, int frames, dBodyID camera_body) {
  for (int with_scene = 0; with_scene < 2; with_scene++) {
    double start = seconds_now();
    for (int i = 0; i < frames; i++) {
      if (!orba_frame_begin(window)) return 0;
      g_window_width = shot.width, g_window_height = shot.height;
      scene_set_projection((float)shot.width, (float)shot.height, FIELD_OF_VIEW);
      if (with_scene) {
        camera_draw_chase(camera_body, RIDER_LOCAL, 0, 0, 0);
      } else {
        glClearColor(0.4f, 0.5f, 0.6f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
      }
      hud_draw_rider_panel(VIEWED);
      g_frame_time_max = 1.0 / 60;
      hud_draw_overlay(VIEWED);
      glFinish();
      orba_frame_end(window);
    }
    printf("bench %s %dx%d: %.3f ms a frame\n", with_scene ? "racing-with-hud" : "hud-alone", shot.width,
           shot.height, (seconds_now() - start) / frames * 1000.0);
  }
  return 1;
}

}  // namespace

int shots_hud(OrbaWindow* window, const std::string& out, int width, int height, int bench) {
  Shot shot = {width, height, out, 0};
  if (!start_race()) {
    fprintf(stderr, "shots: no race of %d riders on the track\n", RIDERS);
    return 0;
  }
  hud_load_textures();
  g_draw_fps = g_draw_time = 1;
  g_draw_render_stats = 1;
  g_setting_lean_indicator.current = 1;
  Bike* viewed = g_bikes[VIEWED];
  dBodyID camera = viewed->bodies[BODY_FRAME];
  int ok = 1;

  mid_race(2);
  viewed->engine_speed = 1;
  viewed->engine_speed = 9500 / bike_get_rpm(viewed);
  viewed->gear = 2;
  bike_roll(viewed, 0.3f);
  messages();
  ok = ok && picture(window, &shot, "racing", VIEWED, camera);
  if (ok && bench > 0) ok = bench_hud(window, shot, bench, camera);
  lapping_state();
  ok = ok && picture(window, &shot, "lapping", VIEWED, camera);
  bike_roll(viewed, 0.45f);
  ok = ok && picture(window, &shot, "lean-red", VIEWED, camera);
  bike_roll(viewed, -0.75f);

  // The start banner, a second after the start, with laps and with
  // minutes and laps.
  msg_reset_for_test();
  g_draw_render_stats = 0;
  int saved_tick = g_tick;
  g_tick = S;
  g_time_limit = 0;
  g_lap_count = 5;
  ok = ok && picture(window, &shot, "banner-laps", VIEWED, camera);
  g_time_limit = 10 * 60 * S;
  g_lap_count = 2;
  ok = ok && picture(window, &shot, "banner-minutes", VIEWED, camera);
  g_time_limit = 0;
  g_lap_count = 5;
  g_tick = saved_tick;

  // No bike in the viewed slot.
  ok = ok && picture(window, &shot, "spectating", RIDER_SLOTS - 1, camera);

  // From the rider's eyes leaning into a turn; then down on his side with
  // the rear wheel spinning, from the chase camera and from his eyes.
  bike_roll(viewed, 0.3f);
  ok = ok && picture(window, &shot, "rider-leaning", VIEWED, camera, RIDER);
  bike_roll(viewed, -0.3f);
  fallen_state(viewed);
  ok = ok && picture(window, &shot, "fallen", VIEWED, camera);
  ok = ok && picture(window, &shot, "fallen-rider", VIEWED, camera, RIDER);
  fallen_undo(viewed);

  mid_race(5);
  results_state(0);
  ok = ok && picture(window, &shot, "results-unofficial", VIEWED, camera);
  results_state(1);
  ok = ok && picture(window, &shot, "results-final", VIEWED, camera);
  if (ok) list_final_results();
  g_results_final = 0;
  stop_race();
  return ok && gate_and_riding(window, &shot);
}
