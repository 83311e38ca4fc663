// The editor's pictures: each tool driven through the editor's keys and
// steps as a player would, the view before and after.
#include <cstdio>
#include <string>

#include "editor/editor.h"
#include "editor/editor_internal.h"
#include "platform/window.h"
#include "tools/shots/offscreen.h"
#include "world/ground_mesh.h"
#include "world/terrain.h"

int shots_editor_objects(OrbaWindow* window, const std::string& out, int width, int height);

namespace {

constexpr int SETTLE_FRAMES = 110;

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

void steps(int count) {
  for (int k = 0; k < count; k++) {
    editor_frame();
    ground_lod_step(g_terrain);
  }
}

struct Tool {
  const char* name;
  int mode;
  int x, y;          // the press, in pixels
  int drag_x, drag_y;  // where the pointer goes while held
  int held;          // steps
};

}  // namespace

int shots_editor(OrbaWindow* window, const std::string& out, int width, int height) {
  g_window_width = width, g_window_height = height;
  // A gradient across the view for the gradient tools: a ramp up 12 ft.
  editor_gradient_new();
  Gradient* g = editor_gradient_selected();
  if (g) {
    g->end[0] = g->start[0] + 120;
    ProfilePoint* p = (ProfilePoint*)g->points.items;
    p[1] = {120, 12};
    editor_gradient_push_point(g, 60, 4, 1);
    p = (ProfilePoint*)g->points.items;
    p[2] = p[1];
    p[1] = {60, 4};
    ((uint8_t*)g->types.items)[0] = 1;
  }
  int cx = width / 2 + 60, cy = height / 2;
  const Tool tools[] = {
      {"raise", EDIT_RAISE, cx, cy, cx, cy, 40},
      {"lower", EDIT_LOWER, cx, cy, cx, cy, 40},
      {"smooth", EDIT_SMOOTH, cx, cy, cx, cy, 40},
      {"smudge", EDIT_SMUDGE, cx - 40, cy, cx + 40, cy, 96},
      {"snap", EDIT_SNAP, cx, cy, cx, cy, 20},
      {"linear-paint", EDIT_LINEAR_PAINT, cx, cy, cx, cy, 40},
      {"linear-add", EDIT_LINEAR_ADD, cx, cy, cx, cy, 40},
      {"radial-paint", EDIT_RADIAL_PAINT, cx, cy, cx, cy, 40},
      {"radial-add", EDIT_RADIAL_ADD, cx, cy, cx, cy, 40},
      {"gradient-placement", EDIT_GRADIENT_PLACEMENT, width / 2, height / 2, width / 2 + 30,
       height / 2 + 30, 8},
      {"gradient-edit", EDIT_GRADIENT_EDIT, width / 2 + 40, height / 2 - 8, width / 2 + 40,
       height / 2 - 20, 8},
  };
  for (const Tool& t : tools) {
    g_editor.mode = t.mode;
    g_mouse_x = t.x, g_mouse_y = t.y;
    editor_frame();
    std::string base = out + "/" + t.name;
    if (!picture(window, base + "-before.png", width, height)) return 0;
    editor_key(g_keys.cursor_left, 1);
    steps(1);
    g_mouse_x = t.drag_x, g_mouse_y = t.drag_y;
    steps(t.held);
    editor_key(g_keys.cursor_left, 0);
    steps(1);
    if (!picture(window, base + "-after.png", width, height)) return 0;
    printf("editor %s: status '%s'\n", t.name, g_editor.status);
    if (t.mode <= EDIT_RADIAL_ADD) editor_key(8, 1);  // each tool on the loaded ground
  }
  return shots_editor_objects(window, out, width, height);
}

int shots_editor_picture(OrbaWindow* window, const std::string& path, int width, int height) {
  return picture(window, path, width, height);
}
void shots_editor_steps(int count) { steps(count); }
