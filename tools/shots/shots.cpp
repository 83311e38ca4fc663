// Pictures of a track for people to look at, and frame-cost figures: loads
// a track folder in one render mode, draws the ground from fixed cameras in
// an offscreen window until its texture windows have filled, and writes
// "<camera>-mode<m>.png" into the output folder. Magenta is the clear
// colour, so that any hole in the ground shows.
//
//   shots --track DATA/FOLDER --mode 1|2|3 [--size 640x480] [--texture 128]
//         [--out DIR] [--nommx] [--bench N]
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/gfx/glcaps.h"
#include "base/gfx/image.h"
#include "base/ui/settings.h"
#include "base/ui/ui.h"
#include "platform/log.h"
#include "platform/window.h"
#include "world/gates.h"
#include "world/ground_compose.h"
#include "world/ground_mesh.h"
#include "world/ground_textures.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

constexpr float FIELD_OF_VIEW = 110.0f;  // degrees, across a 4:3 view
constexpr float NEAR_PLANE = 0.25f;
constexpr float FAR_PLANE = 5000.0f;
// Windows fill one clip texture a frame: 96 at most, and a few to spare.
constexpr int FILL_FRAMES = 110;

struct Options {
  std::string track;
  int mode = 1;
  int width = 640, height = 480;
  int texture = 128;
  std::string out = ".";
  int bench = 0;
  int nommx = 0;
};

struct ShotCamera {
  const char* name;
  float eye[3];
  float forward[3];
};

void normalise(float* v) {
  float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 0)
    for (int i = 0; i < 3; i++) v[i] /= length;
}

void look_at(ShotCamera* c, float x, float y, float z) {
  c->forward[0] = x - c->eye[0], c->forward[1] = y - c->eye[1], c->forward[2] = z - c->eye[2];
  normalise(c->forward);
}

// The four cameras of a loaded track.
std::vector<ShotCamera> cameras(const Terrain* t) {
  float w = t->world_size, mid = w / 2, centre_y = terrain_height(t, mid, mid);
  std::vector<ShotCamera> list;
  ShotCamera overview = {"overview", {mid, centre_y + 0.5f * w, 1.15f * w}, {}};
  look_at(&overview, mid, centre_y, mid);
  list.push_back(overview);

  // On the start pad facing the way the riders face, else the centre.
  ShotCamera low = {"low", {mid, 0, mid}, {1, 0, 0}};
  if (g_gates.start_gate_count > 0) {
    float x = 0, z = 0;
    for (int i = 0; i < g_gates.start_gate_count; i++)
      x += g_gates.start_gates[i].position[0], z += g_gates.start_gates[i].position[2];
    float a = g_gates.start_gates[0].angle;
    low.eye[0] = x / (float)g_gates.start_gate_count, low.eye[2] = z / (float)g_gates.start_gate_count;
    low.forward[0] = -sinf(a), low.forward[2] = -cosf(a);
  }
  low.eye[1] = terrain_height(t, low.eye[0], low.eye[2]) + 6;
  low.forward[1] = -0.18f;  // a little down, so the ground fills most of it
  normalise(low.forward);
  list.push_back(low);

  list.push_back({"down", {mid, centre_y + 150, mid}, {0, -1, 0}});

  ShotCamera corner = {"corner", {-0.06f * w, t->max_height + 0.08f * w, -0.06f * w}, {}};
  look_at(&corner, mid, centre_y, mid);
  list.push_back(corner);
  return list;
}

// The view's matrices: the frustum of the cameras (fov across a 4:3 view,
// wider windows growing sideways) and the camera's rotation and eye.
void set_view(const ShotCamera& c, int width, int height) {
  glViewport(0, 0, width, height);
  float t = tanf(FIELD_OF_VIEW * 3.14159265f / 360.0f), sx, sy;
  if ((float)width / (float)height <= 4.0f / 3.0f) {
    sx = t, sy = t * (float)height / (float)width;
  } else {
    sy = 0.75f * t, sx = sy * (float)width / (float)height;
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-NEAR_PLANE * sx, NEAR_PLANE * sx, -NEAR_PLANE * sy, NEAR_PLANE * sy, NEAR_PLANE, FAR_PLANE);
  float back[3] = {-c.forward[0], -c.forward[1], -c.forward[2]};
  float right[3] = {back[2], 0, -back[0]};
  float up[3] = {-back[0] * back[1], back[0] * back[0] + back[2] * back[2], -back[1] * back[2]};
  if (right[0] * right[0] + right[2] * right[2] < 1e-12f) {  // straight down: north up
    right[0] = 1, right[2] = 0;
    up[0] = 0, up[1] = 0, up[2] = -1;
  }
  normalise(right);
  normalise(up);
  const float m[16] = {right[0], up[0], back[0], 0, right[1], up[1], back[1], 0,
                       right[2], up[2], back[2], 0, 0,        0,     0,       1};
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(m);
  glTranslatef(-c.eye[0], -c.eye[1], -c.eye[2]);
}

int far_dirty_count(const Terrain* t) {
  int far = 1 << (t->size_log2 - 6), count = 0;
  for (int i = 0; i < far * far; i++) count += (t->far_dirty[i / 32] >> (i % 32)) & 1;
  return count;
}

int invalid_count(const Terrain* t) {
  int count = 0;
  int detail = g_ground_texture_detail < 0 ? 0 : g_ground_texture_detail;
  for (int d = detail; d < CLIP_LEVELS; d++)
    for (int l = 0; l < CLIP_WINDOW && ground_level_usable(t, d); l++)
      for (int m = 0; m < CLIP_WINDOW; m++) count += !t->clip_valid[d][l][m];
  return count;
}

// One frame from the camera: the ground's upkeep, then the ground alone.
void draw_frame(Terrain* t, const ShotCamera& c, int width, int height) {
  memcpy(t->camera_eye, c.eye, sizeof c.eye);
  memcpy(t->camera_forward, c.forward, sizeof c.forward);
  ground_textures_update(t);
  glClearColor(1, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  set_view(c, width, height);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  ground_draw(t);
}

double seconds_now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

int count_fans(Terrain* t) {
  int fans = 0;
  ground_mesh_walk(t, [](Terrain*, const GroundFan*, void* user) { ++*(int*)user; }, &fans);
  return fans;
}

int shoot(OrbaWindow* window, const Options& o) {
  Terrain* t = g_terrain;
  for (const ShotCamera& c : cameras(t)) {
    int frames = 0;
    std::vector<uint8_t> rgb((size_t)o.width * o.height * 3);
    for (bool done = false; !done; frames++) {
      OrbaFrame* frame = orba_frame_begin(window);
      if (!frame) return 0;
      draw_frame(t, c, o.width, o.height);
      int dummy[3];
      done = frames + 1 >= FILL_FRAMES || (far_dirty_count(t) == 0 && !ground_texture_pick(t, dummy, dummy + 1, dummy + 2));
      if (done) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, o.width, o.height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
      }
      orba_frame_end(window);
    }
    std::string path = o.out + "/" + c.name + "-mode" + std::to_string(t->render_mode) + ".png";
    if (!image_write_png_rgb(path.c_str(), rgb.data(), o.width, o.height)) {
      fprintf(stderr, "shots: can't write %s\n", path.c_str());
      return 0;
    }
    printf("%s mode %d: %d frames, %d textures invalid, %d fans, %d ring vertices\n", c.name,
           t->render_mode, frames, invalid_count(t), count_fans(t), t->fan_vertices);
    if (o.bench > 0) {
      double start = seconds_now();
      for (int i = 0; i < o.bench; i++) {
        if (!orba_frame_begin(window)) return 0;
        draw_frame(t, c, o.width, o.height);
        glFinish();
        orba_frame_end(window);
      }
      printf("bench %s mode %d %dx%d: %.3f ms a frame\n", c.name, t->render_mode, o.width,
             o.height, (seconds_now() - start) * 1000.0 / o.bench);
    }
  }
  return 1;
}

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--nommx") {
      o->nommx = 1;
      continue;
    }
    if (!next) return false;
    i++;
    if (a == "--track") o->track = next;
    else if (a == "--mode") o->mode = atoi(next);
    else if (a == "--texture") o->texture = atoi(next);
    else if (a == "--out") o->out = next;
    else if (a == "--bench") o->bench = atoi(next);
    else if (a == "--size") {
      if (sscanf(next, "%dx%d", &o->width, &o->height) != 2) return false;
    } else {
      return false;
    }
  }
  return !o->track.empty() && o->mode >= 1 && o->mode <= 3 && o->width >= 16 && o->height >= 16 &&
         o->width <= 8192 && o->height <= 8192 && o->texture >= 16 && o->texture <= 1024;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    fprintf(stderr,
            "usage: shots --track DATA/FOLDER --mode 1|2|3 [--size WxH] [--texture T] [--out DIR] "
            "[--nommx] [--bench N]\n");
    return 2;
  }
  // The track's parent folder is the data folder; the folder's name is the
  // track, as the game names it.
  size_t slash = o.track.find_last_of('/');
  std::string data = slash == std::string::npos ? "." : o.track.substr(0, slash);
  static std::string track = slash == std::string::npos ? o.track : o.track.substr(slash + 1);
  setenv("QZ_HOME", data.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  orba_log("ORBA_LOGFILE=%s/shots-log.txt", o.out.c_str());

  OrbaWindow* window = orba_gl_window_open("shots", o.width, o.height, 32, 8, 24, 8, 0);
  if (!window) {
    fprintf(stderr, "shots: no OpenGL window: %s\n", orba_last_error());
    return 1;
  }
  gl_probe();
  g_window_width = o.width;
  g_window_height = o.height;
  g_have_mmx = o.nommx ? 0 : ground_detect_mmx();
  g_ground_texture_size = o.texture;
  g_setting_render_texture.current = o.mode - 1;
  g_track_dir = track.c_str();
  int ok = track_load();
  if (!ok) {
    fprintf(stderr, "shots: can't load the track '%s' from '%s'\n", track.c_str(), data.c_str());
  } else {
    printf("%s: mode %d, textures of %d texels, %s spans, renderer %s\n", track.c_str(),
           g_terrain->render_mode, g_terrain->texture_size, g_have_mmx ? "16-bit" : "portable",
           g_gl.renderer);
    ok = shoot(window, o);
    track_free();
  }
  orba_gl_window_close(window);
  return ok ? 0 : 1;
}
