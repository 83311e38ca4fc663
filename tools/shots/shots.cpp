// Pictures of a track for people to look at, and frame-cost figures: loads
// a track folder in one render mode, draws the whole scene from fixed
// cameras in an offscreen window until the ground's texture windows have
// filled, and writes "<camera>-mode<m>.png" and "loading.png" into the
// output folder. "down" is drawn without sky over a magenta clear colour,
// so that any hole in the ground shows; "sun" looks into the sun, so that
// the lens flares show; "roost" is "low" with a spray of particles;
// "flagger" faces the start flagger; "grid-chase" and "grid-rider" put
// bikes on the start gates and look at the first from the chase camera and
// from its rider's eyes; "rider-<class>" shows a bike of each engine class
// alone on the course from its rider's eyes. "--editor" draws the editor's
// tools instead, and "--hud" the HUD over a race in its states.
//
//   shots --track DATA/FOLDER --mode 1|2|3 [--size 640x480] [--texture 128]
//         [--out DIR] [--nommx] [--bench N] [--lookahead L] [--editor | --hud]
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "base/gfx/glcaps.h"
#include "base/ui/settings.h"
#include "base/ui/ui.h"
#include "editor/editor.h"
#include "bike/bike.h"
#include "bike/bike_step.h"
#include "bike/physics.h"
#include "platform/window.h"
#include "race/race.h"
#include "tools/shots/offscreen.h"
#include "tools/shots/shots_menus.h"
#include "world/billboard_sort.h"
#include "world/camera.h"
#include "world/gates.h"
#include "world/ground_compose.h"
#include "world/ground_mesh.h"
#include "world/ground_textures.h"
#include "world/ground_windows.h"
#include "world/lighting.h"
#include "world/objects.h"
#include "world/particles.h"
#include "world/riders/scene_draw.h"
#include "world/scene.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

constexpr float FIELD_OF_VIEW = 110.0f;  // degrees, across a 4:3 view
constexpr int ROOST_PARTICLES = 300;
constexpr int ROOST_TICKS = 40;
// Windows fill one clip texture a frame: 96 at most, and a few to spare.
constexpr int FILL_FRAMES = 110;

struct Options {
  std::string track;
  int mode = 1;
  int width = 640, height = 480;
  int texture = 128;
  std::string out = ".";
  int bench = 0;
  int lookahead = 8;  // "billboard_optimize_lookahead"
  int nommx = 0;
  int editor = 0;  // the editor's pictures instead of the cameras'
  std::string only;  // with --editor: that tool's pictures alone
  int hud = 0;     // the HUD's pictures over a race instead
  int menus = 0;   // the menus' pictures instead of the cameras'
};

struct ShotCamera {
  const char* name;
  float eye[3];
  float forward[3];
  int fugly;   // no sky: the magenta clear colour instead
  int roost;   // particles thrown in front of the camera first
  int view;    // VIEW_FREE, or the player's bike on the grid chased or from his eyes
};

enum { VIEW_FREE, VIEW_CHASE, VIEW_RIDER };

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
  ShotCamera overview = {"overview", {mid, centre_y + 0.5f * w, 1.15f * w}, {}, 0, 0, VIEW_FREE};
  look_at(&overview, mid, centre_y, mid);
  list.push_back(overview);

  // On the start pad facing the way the riders face, else the centre.
  ShotCamera low = {"low", {mid, 0, mid}, {1, 0, 0}, 0, 0, VIEW_FREE};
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

  ShotCamera roost = low;
  roost.name = "roost";
  roost.roost = 1;
  list.push_back(roost);

  // From the start pad toward the sun, turned a little away from it, so
  // that the flare's elements string out through the middle of the view.
  ShotCamera sun = low;
  sun.name = "sun";
  const float* v = g_lighting.sun_vector;
  float turn = 0.3f, c = cosf(turn), s = sinf(turn);
  sun.forward[0] = v[0] * c + v[2] * s;
  sun.forward[1] = v[1] - 0.2f;
  sun.forward[2] = v[2] * c - v[0] * s;
  normalise(sun.forward);
  list.push_back(sun);

  // The start flagger from the start line's side, over the barriers.
  if (g_start_flagger.billboard >= 0) {
    const float* f = g_start_flagger.walk_start;
    float ground = terrain_height(t, f[0], f[2]);
    float dx = low.eye[0] - f[0], dz = low.eye[2] - f[2], d = sqrtf(dx * dx + dz * dz);
    ShotCamera flagger = {"flagger", {f[0], ground + 10, f[2]}, {}, 0, 0, VIEW_FREE};
    if (d > 0) flagger.eye[0] += dx / d * 18, flagger.eye[2] += dz / d * 18;
    look_at(&flagger, f[0], ground + 3, f[2]);
    list.push_back(flagger);
  }

  ShotCamera down = {"down", {mid, centre_y + 150, mid}, {0, -1, 0}, 1, 0, VIEW_FREE};
  list.push_back(down);

  ShotCamera corner = {"corner", {-0.08f * w, t->max_height + 0.2f * w, -0.08f * w}, {}, 0, 0, VIEW_FREE};
  look_at(&corner, mid, centre_y, mid);
  list.push_back(corner);
  return list;
}

// The camera's rotation: columns right, up and back, level right.
void rotation_of(const ShotCamera& c, float* rotation) { shots_camera_rotation(c.forward, rotation); }

// A spray of dirt from a point in front of the camera, run a few ticks.
void throw_roost(const ShotCamera& c, int count) {
  const RoostType* type = &g_terrain->tiles[0].roost[0];
  float at[3] = {c.eye[0] + c.forward[0] * 14, 0, c.eye[2] + c.forward[2] * 14};
  at[1] = terrain_height(g_terrain, at[0], at[2]);
  particles_reset();
  for (int i = 0; i < count; i++) {
    // A fan of velocities, up and away from the camera, fixed by i alone.
    float a = 6.2831853f * (float)i / (float)count, s = 6 + (float)(i % 13);
    const float v[3] = {cosf(a) * s + c.forward[0] * 6, 10 + (float)(i % 11),
                        sinf(a) * s + c.forward[2] * 6};
    particle_spawn(at, v, type);
  }
  for (int t = 0; t < ROOST_TICKS; t++) particle_update();
}
int invalid_count(const Terrain* t) {
  int count = 0;
  int detail = g_ground_texture_detail < 0 ? 0 : g_ground_texture_detail;
  for (int d = detail; d < CLIP_LEVELS; d++)
    for (int l = 0; l < CLIP_WINDOW && ground_level_usable(t, d); l++)
      for (int m = 0; m < CLIP_WINDOW; m++) count += !t->clip_valid[d][l][m];
  return count;
}

// One frame of the scene from the camera.
void draw_frame(const ShotCamera& c) {
  float rotation[9];
  rotation_of(c, rotation);
  g_fugly = c.fugly;
  glClearColor(1, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (c.view == VIEW_FREE) {
    scene_draw(c.eye, rotation, FIELD_OF_VIEW, -1);
    return;
  }
  Camera camera;
  float origin[3];
  bike_rider_view_origin(g_bikes[0], origin);
  if (c.view == VIEW_CHASE)
    camera_chase(g_bikes[0]->bodies[BODY_FRAME], RIDER_LOCAL, 0, 0, 0, &camera);
  else
    camera_first_person(g_bikes[0]->bodies[BODY_RIDER], origin, &camera);
  scene_draw(camera.eye, camera.rotation, FIELD_OF_VIEW, c.view == VIEW_RIDER ? 0 : -1);
}

// Bikes of every engine kind at the start gates, the first the player's,
// the others robots'; 0 when the track has no start gates.
const char* const GRID_ROWS[] = {"crf450(2011)", "cr125", "kx250f(2009)", "yz250f_se(2006)",
                                 "rs50kx", "250sx(2012)", "rmz450(2011)", "yz125"};

int grid_place() {
  if (g_gates.start_gate_count == 0 || !physics_create()) return 0;
  for (int i = 0; i < g_gates.start_gate_count && i < 8; i++) {
    const StartGate& gate = g_gates.start_gates[i];
    char number[8];
    snprintf(number, sizeof number, "%d", 11 + 7 * i);
    Bike* bike = bike_create(GRID_ROWS[i], i + 1, number, nullptr, nullptr, nullptr, nullptr);
    bike_rotate(bike, 0, 1, 0, gate.angle);
    float ground = terrain_height(g_terrain, gate.position[0], gate.position[2]);
    bike_translate(bike, gate.position[0], ground + gate.position[1], gate.position[2]);
    g_bikes[i] = bike;
    g_rider_kind[i] = i == 0 ? RIDER_LOCAL : RIDER_ROBOT;
  }
  camera_chase_reset();
  return 1;
}

void grid_free() {
  for (int i = 0; i < RIDER_SLOTS; i++) {
    bike_destroy(g_bikes[i]);
    g_bikes[i] = nullptr;
    g_rider_kind[i] = RIDER_REMOTE;
  }
  physics_destroy();
}

// The processor-only part of a frame's billboard pass, on its own.
double billboard_pass_seconds(const ShotCamera& c);

double seconds_now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

double billboard_pass_seconds(const ShotCamera& c) {
  float rotation[9];
  rotation_of(c, rotation);
  const float back[3] = {rotation[2], rotation[5], rotation[8]};
  const float right[3] = {rotation[0], 0, rotation[6]};
  Billboard* boards = (Billboard*)g_billboards.items;
  int* order = (int*)g_billboard_order.items;
  const int rounds = 200;
  double start = seconds_now();
  for (int i = 0; i < rounds; i++) {
    int n = billboard_list(boards, g_billboards.count, c.eye, back, order);
    billboard_radix_sort(boards, order, n);
    order[n] = -1;
    billboard_batch(boards, order, g_setting_billboard_optimize_lookahead, c.eye, right);
  }
  return (seconds_now() - start) / rounds;
}

int count_fans(Terrain* t) {
  int fans = 0;
  ground_mesh_walk(t, [](Terrain*, const GroundFan*, void* user) { ++*(int*)user; }, &fans);
  return fans;
}

// The same view with "Enable Lens Flares" No, as "<camera>-noflare-mode<m>.png",
// so that what the flares add can be seen.
int shoot_without_flares(OrbaWindow* window, const Options& o, const ShotCamera& c) {
  if (!orba_frame_begin(window)) return 0;
  int saved = g_setting_lens_flare.current;
  g_setting_lens_flare.current = 0;
  draw_frame(c);
  g_setting_lens_flare.current = saved;
  std::string path = o.out + "/" + c.name + "-noflare-mode" + std::to_string(g_terrain->render_mode) + ".png";
  int written = shots_frame_write(path.c_str(), o.width, o.height);
  orba_frame_end(window);
  if (!written) return 0;
  // The frame with the flares again, so that their state is this frame's.
  if (!orba_frame_begin(window)) return 0;
  draw_frame(c);
  orba_frame_end(window);
  const LensFlare* f = (const LensFlare*)g_lens_flares.items;
  for (int i = 0; i < g_lens_flares.count; i++)
    printf("flare %d at %.4f %.4f, visibility %.3f\n", i, f[i].screen[0] / g_view_slope_x,
           f[i].screen[1] / g_view_slope_y, f[i].visibility);
  return 1;
}

// --bench: the camera's frames, each finished with glFinish, and the part
// of them that is our own processor work.
int bench_frames(OrbaWindow* window, const Options& o, const ShotCamera& c) {
  double cpu = 0, start = seconds_now();
  for (int i = 0; i < o.bench; i++) {
    if (!orba_frame_begin(window)) return 0;
    draw_frame(c);
    cpu += g_stat_scene_cpu_seconds;
    glFinish();
    orba_frame_end(window);
  }
  double frame = (seconds_now() - start) / o.bench;
  printf("bench %s mode %d %dx%d: %.3f ms a frame, our own processor time %.3f ms, "
         "billboard pass %.3f ms, %d billboards, %d texture changes\n",
         c.name, g_terrain->render_mode, o.width, o.height, frame * 1000.0, cpu / o.bench * 1000.0,
         billboard_pass_seconds(c) * 1000.0, g_stat_billboards, g_stat_texture_changes);
  return 1;
}

// One camera: frames until the ground textures have filled, its picture
// and line of figures, and with --bench its frame cost.
int shoot_camera(OrbaWindow* window, const Options& o, const ShotCamera& c) {
  Terrain* t = g_terrain;
  if (c.roost)
    throw_roost(c, ROOST_PARTICLES);
  else
    particles_reset();
  int frames = 0;
  std::string path = o.out + "/" + c.name + "-mode" + std::to_string(t->render_mode) + ".png";
  for (bool done = false; !done; frames++) {
    OrbaFrame* frame = orba_frame_begin(window);
    if (!frame) return 0;
    draw_frame(c);
    done = frames + 1 >= FILL_FRAMES || shots_ground_settled(t);
    int written = !done || shots_frame_write(path.c_str(), o.width, o.height);
    orba_frame_end(window);
    if (!written) return 0;
  }
  if (strcmp(c.name, "sun") == 0 && !shoot_without_flares(window, o, c)) return 0;
  int visible = 0;
  for (int i = 0; i < g_lens_flares.count; i++) visible += ((LensFlare*)g_lens_flares.items)[i].visibility > 0;
  printf("%s mode %d: %d frames, %d textures invalid, %d fans, %d ring vertices, "
         "%d billboards, %d texture changes, %d of %d flares\n",
         c.name, t->render_mode, frames, invalid_count(t), count_fans(t), t->fan_vertices,
         g_stat_billboards, g_stat_texture_changes, visible, g_lens_flares.count);
  if (o.bench > 0) {
    if (!bench_frames(window, o, c)) return 0;
    // What the lens flares' read-backs cost: the same frames without them.
    if (strcmp(c.name, "sun") == 0) {
      int saved = g_setting_lens_flare.current;
      g_setting_lens_flare.current = 0;
      ShotCamera bare = c;
      bare.name = "sun-noflare";
      int ok = bench_frames(window, o, bare);
      g_setting_lens_flare.current = saved;
      if (!ok) return 0;
    }
    // The figures ask for a full pool too.
    if (c.roost && g_particles.free) {
      throw_roost(c, PARTICLE_POOL);
      ShotCamera full = c;
      full.name = "roost-2000";
      if (!bench_frames(window, o, full)) return 0;
    }
  }
  return 1;
}

// One bike of each engine class alone on the course, a little before the
// second checkpoint and facing through it, seen from its rider's eyes as
// "rider-<class>-mode<m>.png": the bars and the ground ahead.
const char* const CLASS_ROWS[] = {"crf450(2011)", "kx250f(2009)", "250sx(2012)", "cr125", "rs50kx"};

int shoot_rider_views(OrbaWindow* window, const Options& o) {
  if (g_gates.checkpoint_count < 2) return 1;
  const Checkpoint& gate = g_gates.checkpoints[1];
  float dx = gate.direction[0], dz = gate.direction[2], n = std::hypot(dx, dz);
  if (n <= 0) return 1;
  dx /= n, dz /= n;
  int ok = 1;
  for (const char* row : CLASS_ROWS) {
    if (!ok || !physics_create()) return 0;
    Bike* bike = bike_create(row, 1, "11", nullptr, nullptr, nullptr, nullptr);
    g_bikes[0] = bike;
    g_rider_kind[0] = RIDER_LOCAL;
    // Riders face -(sin a, cos a).
    ok = bike && race_place_bike(bike, gate.position[0] - dx * 30, gate.position[2] - dz * 30,
                                 std::atan2(-dx, -dz));
    std::string name = std::string("rider-") + (bike ? bike->model.engine_class : row);
    ShotCamera c = {name.c_str(), {}, {0, 0, -1}, 0, 0, VIEW_RIDER};
    ok = ok && shoot_camera(window, o, c);
    grid_free();
  }
  return ok;
}

int shoot(OrbaWindow* window, const Options& o) {
  for (const ShotCamera& c : cameras(g_terrain))
    if (!shoot_camera(window, o, c)) return 0;
  if (grid_place()) {
    const ShotCamera grid[] = {{"grid-chase", {}, {0, 0, -1}, 0, 0, VIEW_CHASE},
                               {"grid-rider", {}, {0, 0, -1}, 0, 0, VIEW_RIDER}};
    int ok = 1;
    for (const ShotCamera& c : grid) ok = ok && shoot_camera(window, o, c);
    grid_free();
    if (!ok) return 0;
  }
  if (!shoot_rider_views(window, o)) return 0;
  g_fugly = 0;
  return 1;
}

// The loading screen over the title picture.
int shoot_loading(OrbaWindow* window, const Options& o) {
  OrbaFrame* frame = orba_frame_begin(window);
  if (!frame) return 0;
  scene_set_projection((float)o.width, (float)o.height, FIELD_OF_VIEW);
  scene_draw_loading("Loading track...");
  std::string path = o.out + "/loading.png";
  int written = shots_frame_write(path.c_str(), o.width, o.height);
  orba_frame_end(window);
  return written;
}

// The menus over the title and over the player's bike on the grid, seen
// from the chase camera once the ground has settled.
int shoot_menus(OrbaWindow* window, const Options& o) {
  const ShotCamera chase = {"grid-chase", {}, {0, 0, -1}, 0, 0, VIEW_CHASE};
  int placed = grid_place();
  for (int frames = 0; placed && frames < FILL_FRAMES && !shots_ground_settled(g_terrain); frames++) {
    if (!orba_frame_begin(window)) return 0;
    draw_frame(chase);
    orba_frame_end(window);
  }
  std::function<void()> race;
  if (placed) race = [&] { draw_frame(chase); };
  int ok = shots_menus(window, o.out, o.width, o.height, race, o.bench);
  if (placed) grid_free();
  return ok;
}

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--nommx") {
      o->nommx = 1;
      continue;
    }
    if (a == "--editor") {
      o->editor = 1;
      continue;
    }
    if (a == "--hud") {
      o->hud = 1;
      continue;
    }
    if (a == "--menus") {
      o->menus = 1;
      continue;
    }
    if (!next) return false;
    i++;
    if (a == "--track") o->track = next;
    else if (a == "--only") o->only = next;
    else if (a == "--mode") o->mode = atoi(next);
    else if (a == "--texture") o->texture = atoi(next);
    else if (a == "--out") o->out = next;
    else if (a == "--bench") o->bench = atoi(next);
    else if (a == "--lookahead") o->lookahead = atoi(next);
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

int shots_editor(OrbaWindow* window, const std::string& out, int width, int height,
                 const char* only);
int shots_hud(OrbaWindow* window, const std::string& out, int width, int height, int bench);

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    fprintf(stderr,
            "usage: shots --track DATA/FOLDER --mode 1|2|3 [--size WxH] [--texture T] [--out DIR] "
            "[--nommx] [--bench N] [--lookahead L] [--editor [--only TOOL] | --hud | --menus]\n");
    return 2;
  }
  // The track's parent folder is the data folder; the folder's name is the
  // track, as the game names it.
  size_t slash = o.track.find_last_of('/');
  std::string data = slash == std::string::npos ? "." : o.track.substr(0, slash);
  static std::string track = slash == std::string::npos ? o.track : o.track.substr(slash + 1);
  setenv("QZ_HOME", data.c_str(), 1);
  std::string log = o.out + "/shots-log.txt";
  OrbaWindow* window = shots_window_open("shots", o.width, o.height, log.c_str());
  if (!window) return 1;
  g_setting_billboard_optimize_lookahead = o.lookahead;
  g_have_mmx = o.nommx ? 0 : ground_detect_mmx();
  g_ground_texture_size = o.texture;
  g_setting_render_texture.current = o.mode - 1;
  g_track_dir = track.c_str();
  g_editor_enabled = o.editor;
  if (o.editor) {
    g_keys.cursor_left = 0x1001;  // as start-up looks the pointer's buttons up
    g_keys.cursor_right = 0x1002;
  }
  int ok = track_load();
  if (!ok) {
    fprintf(stderr, "shots: can't load the track '%s' from '%s'\n", track.c_str(), data.c_str());
  } else {
    printf("%s: mode %d, textures of %d texels, %s spans, renderer %s\n", track.c_str(),
           g_terrain->render_mode, g_terrain->texture_size, g_have_mmx ? "16-bit" : "portable",
           g_gl.renderer);
    if (o.editor)
      ok = shots_editor(window, o.out, o.width, o.height, o.only.empty() ? nullptr : o.only.c_str());
    else if (o.hud) ok = shots_hud(window, o.out, o.width, o.height, o.bench);
    else if (o.menus) ok = shoot_menus(window, o);
    else ok = shoot(window, o) && shoot_loading(window, o);
    track_free();
  }
  orba_gl_window_close(window);
  return ok ? 0 : 1;
}
