#include "tools/ride/program/frames.h"

#include <GL/gl.h>

#include <cstdio>
#include <string>

#include "bike/bike.h"
#include "race/race.h"
#include "tools/shots/offscreen.h"
#include "world/camera.h"
#include "world/ground_compose.h"
#include "world/riders/scene_draw.h"
#include "world/terrain.h"

namespace {

constexpr int DRAW_EVERY = 2;   // ticks between frames drawn
constexpr int WRITE_EVERY = 8;  // ticks between frames written
constexpr int GROUND_TEXTURE_TEXELS = 128;
// The ground composes one clip texture a frame: at most 96, and a few to
// spare, before the first picture.
constexpr int FILL_FRAMES = 110;

OrbaWindow* g_frames_window = nullptr;
int g_frames_width = 0, g_frames_height = 0;
int g_frames_written = 0;
int g_frames_slot = 0;

// One frame from the chase camera; written when a path is given.
int draw(const char* path) {
  if (!orba_frame_begin(g_frames_window)) return 0;
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The player's chase camera, whoever rides the bike: the others' view
  // is the orbit camera, which needs its own angle and distance.
  camera_draw_chase(g_bikes[g_frames_slot]->bodies[BODY_FRAME], RIDER_LOCAL, 0, 0, 0);
  int written = !path || shots_frame_write(path, g_frames_width, g_frames_height);
  orba_frame_end(g_frames_window);
  g_frames_written += path && written;
  return written;
}

int write(const char* folder) {
  char name[32];
  snprintf(name, sizeof name, "/frame-%05d.png", g_tick);
  return draw((std::string(folder) + name).c_str());
}

}  // namespace

int ride_frames_open(int width, int height, const char* log_path) {
  g_frames_window = shots_window_open("ride", width, height, log_path);
  if (!g_frames_window) return 0;
  g_frames_width = width, g_frames_height = height;
  g_frames_written = 0;
  g_have_mmx = ground_detect_mmx();
  g_ground_texture_size = GROUND_TEXTURE_TEXELS;
  return 1;
}

void ride_frames_follow(int slot) { g_frames_slot = slot; }

int ride_frames_start(const char* folder) {
  camera_chase_reset();
  for (int frames = 1; frames < FILL_FRAMES && !shots_ground_settled(g_terrain); frames++)
    if (!draw(nullptr)) return 0;
  return write(folder);
}

int ride_frames_tick(const char* folder) {
  if (g_tick % WRITE_EVERY == 0) return write(folder);
  return g_tick % DRAW_EVERY != 0 || draw(nullptr);
}

int ride_frames_written() { return g_frames_written; }

void ride_frames_close() {
  if (g_frames_window) orba_gl_window_close(g_frames_window);
  g_frames_window = nullptr;
}
