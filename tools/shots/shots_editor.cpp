// The editor's pictures: each tool driven through the editor's keys and
// steps as a player would, the view before and after; the panel in every
// mode; and the game's own 3-D view over an edited spot.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/editor.h"
#include "editor/editor_internal.h"
#include "platform/window.h"
#include "tools/shots/offscreen.h"
#include "tools/trackgen/course.h"
#include "world/gates.h"
#include "world/ground_mesh.h"
#include "world/riders/scene_draw.h"
#include "world/terrain.h"

int shots_editor_objects(OrbaWindow* window, const std::string& out, int width, int height);

namespace {

constexpr int SETTLE_FRAMES = 110;
constexpr float SCENE_FIELD_OF_VIEW = 90.0f;
const char* const MODE_NAMES[EDIT_MODES] = {
    "raise", "lower", "smooth", "smudge", "snap", "linear-paint", "linear-add", "radial-paint",
    "radial-add", "gradient-placement", "gradient-edit", "timing-gate", "billboards", "statues",
    "tilemap", "decals"};

// Frames until the ground textures have settled, then the picture.
int picture(OrbaWindow* window, const std::string& path, int width, int height) {
  for (int frames = 0;; frames++) {
    OrbaFrame* frame = orba_frame_begin(window);
    if (!frame) return 0;
    editor_draw();
    bool done = frames + 1 >= SETTLE_FRAMES || shots_ground_settled(g_terrain);
    int written = !done || shots_frame_write(path.c_str(), width, height);
    orba_frame_end(window);
    if (!written) return 0;
    if (done) return 1;
  }
}

// As the frame loop runs them: the editor's step, then the ground's.
void steps(int count) {
  for (int k = 0; k < count; k++) {
    editor_frame();
    ground_lod_step(g_terrain);
  }
}

void world_to_pixel(float x, float z, int* px, int* py) {
  float view = editor_world_size() / exp2f((float)g_editor_panel.zoom.value);
  *px = (int)lroundf((x - g_editor.centre[0]) / view * (float)g_window_height) + g_window_width / 2;
  *py = (int)lroundf((z - g_editor.centre[1]) / view * (float)g_window_height) + g_window_height / 2;
}

// The places the tools work at, from the course the track was laid on.
struct Places {
  float whoops[2];     // the middle of the whoops
  float funnel[2];     // the funnel's middle, and its left and half width
  float funnel_left[2];
  float funnel_half;
  float infield[2];    // open ground right of the panel
};

Places places() {
  Places p = {};
  float mid = editor_world_size() / 2;
  p.infield[0] = mid + 170, p.infield[1] = mid;
  p.whoops[0] = p.funnel[0] = mid, p.whoops[1] = p.funnel[1] = mid;
  p.funnel_left[0] = 1, p.funnel_half = 20;
  static Course course;
  course_build(&course, COURSE_FIELD);
  for (const CourseFeature& f : course.loop.features)
    if (f.kind == COURSE_WHOOPS) {
      const CourseStation& s = course_station_at(course.loop, (f.start + f.end) / 2);
      p.whoops[0] = s.x, p.whoops[1] = s.z;
      break;
    }
  for (const CourseFeature& f : course.spur.features)
    if (f.kind == COURSE_FUNNEL) {
      const CourseStation& s = course_station_at(course.spur, (f.start + f.end) / 2);
      p.funnel[0] = s.x, p.funnel[1] = s.z;
      p.funnel_left[0] = s.dz, p.funnel_left[1] = -s.dx;
      p.funnel_half = s.width / 2;
      break;
    }
  return p;
}

// A ramp up 24 ft across the funnel, left side to right; absolute heights
// for the Paint brushes, added ones for the Add brushes.
void ramp_gradient(const Places& p, int absolute) {
  editor_gradients_free();
  grow_array_init(&g_editor.gradients, sizeof(Gradient));
  Gradient* g = editor_gradient_add();
  if (!g) return;
  float reach = p.funnel_half * 1.5f;
  g->start[0] = p.funnel[0] + p.funnel_left[0] * reach;
  g->start[1] = p.funnel[1] + p.funnel_left[1] * reach;
  g->end[0] = p.funnel[0] - p.funnel_left[0] * reach;
  g->end[1] = p.funnel[1] - p.funnel_left[1] * reach;
  float base = absolute ? terrain_height(g_terrain, g->start[0], g->start[1]) : 0;
  editor_gradient_push_point(g, 0, base, 0);
  editor_gradient_push_point(g, reach, base + 8, 1);
  editor_gradient_push_point(g, 2 * reach, base + 24, 0);
}

// A mound 24 ft high, falling off to nothing 80 ft from its middle.
void mound_gradient(const Places& p, int absolute) {
  editor_gradients_free();
  grow_array_init(&g_editor.gradients, sizeof(Gradient));
  Gradient* g = editor_gradient_add();
  if (!g) return;
  g->start[0] = p.infield[0], g->start[1] = p.infield[1];
  g->end[0] = g->start[0] + 80, g->end[1] = g->start[1];
  float base = absolute ? terrain_height(g_terrain, g->start[0], g->start[1]) : 0;
  editor_gradient_push_point(g, 0, base + 24, 1);
  editor_gradient_push_point(g, 80, base, 0);
}

struct Tool {
  int mode;
  const float* spot;  // the view's centre; the press is there
  float zoom;
  double strength;
  int drag_x, drag_y;  // how far the pointer goes while held, pixels
  int held;            // steps
  int gradient;        // 0 none, 1 the ramp, 2 the mound
};

// One tool: its before and after pictures, then undone.
int tool_pictures(OrbaWindow* window, const std::string& out, const Tool& t, const Places& p,
                  const char* suffix) {
  int width = g_window_width, height = g_window_height;
  g_editor.centre[0] = t.spot[0], g_editor.centre[1] = t.spot[1];
  g_editor_panel.zoom.value = t.zoom;
  g_editor_panel.strength.value = t.strength;
  int absolute = t.mode == EDIT_LINEAR_PAINT || t.mode == EDIT_RADIAL_PAINT ||
                 t.mode >= EDIT_GRADIENT_PLACEMENT;
  if (t.gradient == 1) ramp_gradient(p, absolute);
  if (t.gradient == 2) mound_gradient(p, absolute);
  editor_mode_switch(t.mode);
  int x = width / 2, y = height / 2;
  Gradient* g = editor_gradient_selected();
  if (t.mode == EDIT_GRADIENT_PLACEMENT && g) world_to_pixel(g->end[0], g->end[1], &x, &y);
  if (t.mode == EDIT_GRADIENT_EDIT && g) {
    // On the profile graph between its first two points: a new point.
    const ProfilePoint* q = (const ProfilePoint*)g->points.items;
    float d = (q[0].distance + q[1].distance) / 2, h = (q[0].height + q[1].height) / 2;
    world_to_pixel(g->start[0] + d, g->start[1] - h, &x, &y);
  }
  g_mouse_x = x, g_mouse_y = y;
  steps(1);
  std::string base = out + "/" + MODE_NAMES[t.mode] + suffix;
  if (!picture(window, base + "-before.png", width, height)) return 0;
  editor_key(g_keys.cursor_left, 1);
  steps(1);
  g_mouse_x = x + t.drag_x, g_mouse_y = y + t.drag_y;
  steps(t.held);
  editor_key(g_keys.cursor_left, 0);
  steps(1);
  // Where a brush may have changed the ground, for the comparison.
  float r = editor_brush_radius(), s = g_terrain->spacing;
  int x0, y0, x1, y1;
  world_to_pixel(floorf((t.spot[0] - r) / s - 1) * s, floorf((t.spot[1] - r) / s - 1) * s, &x0, &y0);
  world_to_pixel(ceilf((t.spot[0] + r) / s + 1) * s, ceilf((t.spot[1] + r) / s + 1) * s, &x1, &y1);
  // The last two lines (the pointer's place and height, the status)
  // reach from the status line's cursor up one row and one line.
  PanelLayout layout;
  editor_panel_layout(&layout);
  float unit = (float)height / 64;
  printf("editor %s%s: status '%s', brush pixels %d %d %d %d, last lines from row %d\n",
         MODE_NAMES[t.mode], suffix, g_editor.status, x0, y0, x1, y1,
         (int)floorf(-(layout.last_lines.y + 2.5f) * unit) - 1);
  if (!picture(window, base + "-after.png", width, height)) return 0;
  if (t.mode <= EDIT_RADIAL_ADD) editor_key(8, 1);  // each tool on the loaded ground
  return 1;
}

// The scene as the game draws it, from a camera above and south of the
// spot, looking at it.
int scene_picture(OrbaWindow* window, const std::string& path, const float* spot, int width,
                  int height) {
  float ground = terrain_height(g_terrain, spot[0], spot[1]);
  float eye[3] = {spot[0], ground + 45, spot[1] + 300};
  float f[3] = {spot[0] - eye[0], ground - eye[1], spot[1] - eye[2]};
  float rotation[9];
  shots_camera_rotation(f, rotation);
  for (int frames = 0;; frames++) {
    OrbaFrame* frame = orba_frame_begin(window);
    if (!frame) return 0;
    scene_draw(eye, rotation, SCENE_FIELD_OF_VIEW, -1);
    bool done = frames + 1 >= SETTLE_FRAMES || shots_ground_settled(g_terrain);
    int written = !done || shots_frame_write(path.c_str(), width, height);
    orba_frame_end(window);
    ground_lod_step(g_terrain);
    if (!written) return 0;
    if (done) return 1;
  }
}

}  // namespace

int shots_editor(OrbaWindow* window, const std::string& out, int width, int height,
                 const char* only) {
  g_window_width = width, g_window_height = height;
  Places p = places();
  const Tool tools[] = {
      {EDIT_RAISE, p.infield, 1, 3, 0, 0, 40, 0},
      {EDIT_LOWER, p.infield, 1, 3, 0, 0, 40, 0},
      {EDIT_SMOOTH, p.whoops, 2, 5, 0, 0, 40, 0},
      {EDIT_SMUDGE, p.whoops, 2, 5, 80, 0, 96, 0},
      {EDIT_SNAP, p.infield, 1, 5, 0, 0, 20, 0},
      {EDIT_LINEAR_PAINT, p.funnel, 2, 3, 0, 0, 40, 1},
      {EDIT_LINEAR_ADD, p.funnel, 2, 3, 0, 0, 40, 1},
      {EDIT_RADIAL_PAINT, p.infield, 1, 3, 0, 0, 40, 2},
      {EDIT_RADIAL_ADD, p.infield, 1, 3, 0, 0, 40, 2},
      {EDIT_GRADIENT_PLACEMENT, p.funnel, 2, 3, 30, 30, 8, 1},
      {EDIT_GRADIENT_EDIT, p.funnel, 2, 3, 0, -20, 8, 1},
  };
  // In another render mode the Raise pair alone, named by the mode.
  std::string suffix = g_terrain->render_mode == 1 ? "" : "-mode" + std::to_string(g_terrain->render_mode);
  for (const Tool& t : tools) {
    if (only && strcmp(only, MODE_NAMES[t.mode]) != 0) continue;
    if (!tool_pictures(window, out, t, p, suffix.c_str())) return 0;
  }
  if (only) return 1;
  // The panel of every mode over the funnel's gradient.
  ramp_gradient(p, 1);
  g_editor.centre[0] = p.funnel[0], g_editor.centre[1] = p.funnel[1];
  g_mouse_x = width / 2, g_mouse_y = height / 2;
  for (int mode = 0; mode < EDIT_MODES; mode++) {
    editor_mode_switch(mode);
    steps(1);
    if (!picture(window, out + "/panel-" + MODE_NAMES[mode] + ".png", width, height)) return 0;
  }
  if (!shots_editor_objects(window, out, width, height)) return 0;
  // A Raise of 32 ft kept, then back to the race as Tab does it, and the
  // scene.
  editor_mode_switch(EDIT_RAISE);
  g_editor_panel.zoom.value = 1;
  g_editor_panel.strength.value = 5;
  g_editor.centre[0] = p.infield[0], g_editor.centre[1] = p.infield[1];
  g_mouse_x = width / 2, g_mouse_y = height / 2;
  steps(1);
  editor_key(g_keys.cursor_left, 1);
  steps(1);
  editor_key(g_keys.cursor_left, 0);
  ground_lod_rebuild(g_terrain);
  return scene_picture(window, out + "/scene-after.png", p.infield, width, height);
}

int shots_editor_picture(OrbaWindow* window, const std::string& path, int width, int height) {
  return picture(window, path, width, height);
}
void shots_editor_steps(int count) { steps(count); }
