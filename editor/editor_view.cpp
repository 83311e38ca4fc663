// The editor's view: the ground from straight above through the game's own
// ground renderer, the statues, the current mode's overlay and the panel.
#include <GL/gl.h>

#include <cmath>
#include <initializer_list>

#include "base/gfx/glcaps.h"
#include "base/gfx/model_draw.h"
#include "base/gfx/shaders.h"
#include "editor/editor.h"
#include "editor/editor_internal.h"
#include "world/ground_mesh.h"
#include "world/ground_textures.h"
#include "world/lighting.h"
#include "world/objects.h"
#include "world/scene.h"
#include "world/terrain.h"

namespace {

// Draws one editor frame. editor_draw sets the terrain's camera from the pointer and updates the
// ground textures, then looks straight down in an orthographic view and draws the ground, the
// statues, the overlay of the current mode and last the panel in a projection of its own. Overlays
// are flat shapes at y 0 drawn with the depth test passing, so later ones cover earlier ones.
// Depth function, alpha test and matrices carry over from one step to the next, so the order of
// the calls matters.
constexpr int GRAPH_LINES_MAX = 4096;
// One budget for the whole curve, shared by its segments in order, not a limit for each segment.
constexpr int CURVE_VERTICES_MAX = 4096;

void circle(float x, float z, float r, int segments) {
  glBegin(GL_LINE_LOOP);
  for (int i = 0; i < segments; i++) {
    float a = (float)i * 6.2831853f / (float)segments;
    glVertex3f(x + r * cosf(a), 0, z + r * sinf(a));
  }
  glEnd();
}

// Overlays lie on a plane above everything, depth test ALWAYS.
void brush_circles() {
  float x, z, r = editor_brush_radius();
  editor_pointer_world(&x, &z);
  glColor4f(1, 1, 1, 1);
  circle(x, z, r, 64);
  if (g_editor_panel.focus.value > 0) circle(x, z, r * (float)g_editor_panel.focus.value, 64);
}

void snap_cell() {
  const Terrain* t = g_editor.terrain;
  float x, z;
  editor_pointer_world(&x, &z);
  // Each snap level doubles the cell: with spacing 1 and level 3 the side is 8, and a pointer at x
  // = 13 gives the cell from 8 to 16.
  float side = t->spacing * exp2f((float)editor_snap_level());
  // floorf, not a cast to int, keeps cells whole below zero: with side 8, x = -1 falls in the cell
  // from -8 to 0.
  float x0 = floorf(x / side) * side, z0 = floorf(z / side) * side;
  glColor4f(1, 1, 1, 1);
  glBegin(GL_LINE_LOOP);
  glVertex3f(x0, 0, z0);
  glVertex3f(x0 + side, 0, z0);
  glVertex3f(x0 + side, 0, z0 + side);
  glVertex3f(x0, 0, z0 + side);
  glEnd();
}

void gradients() {
  float p = editor_pick_radius();
  const Gradient* gs = (const Gradient*)g_editor.gradients.items;
  for (int i = 0; i < g_editor.gradients.count; i++) {
    const Gradient& g = gs[i];
    int selected = i == g_editor.selected_gradient;
    glColor4f(1, 1, 1, selected && g_editor.mode == EDIT_GRADIENT_PLACEMENT ? 1.0f : 0.25f);
    glBegin(GL_LINES);
    glVertex3f(g.start[0], 0, g.start[1]);
    glVertex3f(g.end[0], 0, g.end[1]);
    // The cross, four pick radii each way, tells the start from the end, which has only its ring.
    glVertex3f(g.start[0] - 4 * p, 0, g.start[1]);
    glVertex3f(g.start[0] + 4 * p, 0, g.start[1]);
    glVertex3f(g.start[0], 0, g.start[1] - 4 * p);
    glVertex3f(g.start[0], 0, g.start[1] + 4 * p);
    glEnd();
    for (const float* q : {g.start, g.end}) {
      // A wide black ring under a thin white one shows on light and dark ground alike. The width
      // goes back to 1 because it is GL state that later lines would inherit.
      glLineWidth(3);
      glColor4f(0, 0, 0, 1);
      circle(q[0], q[1], p, 16);
      glLineWidth(1);
      glColor4f(1, 1, 1, 1);
      circle(q[0], q[1], p, 16);
    }
    if (!selected) continue;
    // The large ring passes through the gradient's end, or through the selected profile point
    // while the profile is being edited.
    float radius = hypotf(g.end[0] - g.start[0], g.end[1] - g.start[1]);
    int k = g_editor.selected_point;
    if (g_editor.mode == EDIT_GRADIENT_EDIT && k >= 0 && k < g.points.count)
      radius = ((const ProfilePoint*)g.points.items)[k].distance;
    glColor4f(1, 1, 1, 0.5f);
    if (std::isfinite(radius)) circle(g.start[0], g.start[1], radius, 64);
  }
}

// Grid lines counted with integers and capped, so a profile a million
// feet long still finishes its frame.
void grid_lines(float x0, float z0, float d0, float d1, float every, float alpha) {
  glColor4f(0, 0, 0, alpha);
  glBegin(GL_LINES);
  // A spacing of 10 gives 11 lines, from height 0 to 100; 2.5 gives 41.
  int rows = (int)(100 / every);
  for (int k = 0; k <= rows && k < GRAPH_LINES_MAX; k++) {
    // Heights run toward lower z, which is up on the screen.
    float h = (float)k * every;
    glVertex3f(x0 + d0, 0, z0 - h);
    glVertex3f(x0 + d1, 0, z0 - h);
  }
  // With d0 = 12, d1 = 47 and a spacing of 10, first is 2 and count is 3: lines at 20, 30 and 40.
  double first = ceil((double)d0 / every);
  double count = floor((double)d1 / every) - first + 1;
  // Past the cap the lines are thinned evenly, not cut off: a count of 8192 gives step 2, so every
  // second line is drawn.
  double step = count > GRAPH_LINES_MAX ? count / GRAPH_LINES_MAX : 1;
  for (int k = 0; k < GRAPH_LINES_MAX && (double)k * step < count; k++) {
    float d = (float)((first + floor((double)k * step)) * every);
    glVertex3f(x0 + d, 0, z0);
    glVertex3f(x0 + d, 0, z0 - 100);
  }
  glEnd();
}

void profile_graph() {
  Gradient* g = editor_gradient_selected();
  // The first and last points are read below, so an empty profile must stop here.
  if (!g || g->points.count == 0) return;
  const ProfilePoint* p = (const ProfilePoint*)g->points.items;
  const uint8_t* types = (const uint8_t*)g->types.items;
  int n = g->points.count;
  float x0 = g->start[0], z0 = g->start[1];
  float d0 = p[0].distance, d1 = p[n - 1].distance;
  glColor4f(1, 1, 1, 0.25f);
  glBegin(GL_QUADS);
  glVertex3f(x0 + d0, 0, z0);
  glVertex3f(x0 + d1, 0, z0);
  glVertex3f(x0 + d1, 0, z0 - 100);
  glVertex3f(x0 + d0, 0, z0 - 100);
  glEnd();
  grid_lines(x0, z0, d0, d1, 10, 0.25f);
  grid_lines(x0, z0, d0, d1, 2.5f, 0.0625f);
  glColor4f(0, 0, 0, 1);
  glBegin(GL_LINE_STRIP);
  int budget = CURVE_VERTICES_MAX;
  for (int i = 0; i < n; i++) {
    glVertex3f(x0 + p[i].distance, 0, z0 - p[i].height);
    // types[i] belongs to the segment from point i to i + 1. Only type 1 gets vertices in between;
    // the strip joins the others with a straight line.
    if (i + 1 >= n || types[i] != 1) continue;
    double length = (double)p[i + 1].distance - p[i].distance;
    // One step per 0.25 of distance: a length of 10 gives 40 steps and 39 inner vertices. The
    // limit is applied before the cast, so a huge length cannot overflow the int. With the budget
    // spent, the remaining segments are drawn straight.
    int steps = (int)fmin(length / 0.25, (double)budget);
    if (steps < 1) continue;
    budget -= steps;
    for (int k = 1; k < steps; k++) {
      float d = (float)(p[i].distance + length * k / steps);
      glVertex3f(x0 + d, 0, z0 - editor_gradient_profile_value(d));
    }
  }
  glEnd();
  float r = editor_pick_radius();
  for (int i = 0; i < n; i++) {
    if (i == g_editor.selected_point) glColor4f(1, 1, 0, 1);
    else glColor4f(0, 0, 0, 1);
    circle(x0 + p[i].distance, z0 - p[i].height, r, 16);
  }
}

void statues() {
  float position[4] = {g_lighting.sun_vector[0], g_lighting.sun_vector[1], g_lighting.sun_vector[2], 0};
  float ambient[4] = {g_lighting.ambient[0], g_lighting.ambient[1], g_lighting.ambient[2], 1};
  float sun[4] = {g_lighting.sun_color[0], g_lighting.sun_color[1], g_lighting.sun_color[2], 1};
  float global[4] = {g_lighting.global_ambient[0], g_lighting.global_ambient[1],
                     g_lighting.global_ambient[2], 1};
  // GL transforms this position by the current modelview matrix, so the view must be loaded before
  // statues() runs. The fourth component of 0 makes the light directional.
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, sun);
  glLightfv(GL_LIGHT0, GL_SPECULAR, sun);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
  // Unlike the overlays, statues need a real depth test to hide their own far sides; GL_ALWAYS is
  // put back at the end.
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.75f);
  const Statue* s = (const Statue*)g_statues.items;
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glColor4f(0, 0, 0, 1);
  for (int i = 0; i < g_statues.count; i++) {
    if (!s[i].model) continue;
    const float* o = s[i].orientation;
    // GL wants columns while the orientation is stored by rows, hence the order 0, 3, 6; the
    // position fills the last column.
    float m[16] = {o[0], o[3], o[6], 0, o[1], o[4], o[7], 0, o[2], o[5], o[8], 0, s[i].x, s[i].y, s[i].z, 1};
    glPushMatrix();
    glMultMatrixf(m);
    model_draw_wireframe(s[i].model);
    glPopMatrix();
  }
  float eye[3] = {0, 1000, 0};
  statue_draw_all(eye);
  glDisable(GL_ALPHA_TEST);
  glDepthFunc(GL_ALWAYS);
}

void overlay() {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthFunc(GL_ALWAYS);
  int mode = g_editor.mode;
  // These range tests rely on the order of the mode constants, so a new mode must be placed with
  // care.
  if (mode <= EDIT_SMUDGE || mode == EDIT_TILEMAP) brush_circles();
  else if (mode == EDIT_SNAP) snap_cell();
  if (mode >= EDIT_LINEAR_PAINT && mode <= EDIT_GRADIENT_EDIT) gradients();
  if (mode >= EDIT_LINEAR_PAINT && mode <= EDIT_RADIAL_ADD) brush_circles();
  if (mode == EDIT_GRADIENT_EDIT) profile_graph();
  editor_objects_overlay(mode);
}

}  // namespace

void editor_draw_circle(float x, float z, float r, int segments) { circle(x, z, r, segments); }

void editor_view_overlay() { overlay(); }

void editor_draw() {
  EditorState& e = g_editor;
  Terrain* t = e.terrain;
  if (!t) return;
  PanelLayout layout;
  editor_panel_layout(&layout);
  float px, pz;
  editor_pointer_world(&px, &pz);
  t->camera_eye[0] = px, t->camera_eye[1] = 0, t->camera_eye[2] = pz;
  t->camera_forward[0] = t->camera_forward[1] = t->camera_forward[2] = 0;
  for (int k = 0; k < (e.mode == EDIT_DECALS ? 4 : 1); k++) ground_textures_update(t);

  // The height divides below, so a window of height 0 counts as 1.
  int width = g_window_width, height = g_window_height < 1 ? 1 : g_window_height;
  glViewport(0, 0, width, height);
  // Each zoom step halves the visible span: a world size of 1000 at zoom 2 gives a half height of
  // 125.
  float half_h = editor_world_size() / exp2f((float)g_editor_panel.zoom.value) * 0.5f;
  float half_w = half_h * (float)width / (float)height;
  // Depth centred on the ground's middle height, covering all of it.
  float mid = (t->max_height + t->min_height) * 0.5f;
  // Heights from 0 to 3000 give mid 1500 and depth 1501; the extra 1 keeps the extremes off the
  // clip planes.
  float depth = fmaxf(1000.0f, (t->max_height - t->min_height) * 0.5f + 1.0f);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-half_w, half_w, -half_h, half_h, -depth, depth);
  glMatrixMode(GL_MODELVIEW);
  // Straight down: world x to the right, world z downward on the screen.
  float view[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, -e.centre[0], e.centre[1], -mid, 1};
  // Stored by columns: screen x is x - centre[0], screen y is centre[1] - z, and depth comes from
  // y - mid, so higher points are nearer.
  glLoadMatrixf(view);
  if (g_gl.fragment_shader) {
    static const float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    shader_set_envmat(IDENTITY);
  }
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  // The scene's billboards leave face culling on; the panel's quads and
  // the wireframes wind either way.
  glDisable(GL_CULL_FACE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The detail level is a global setting, so it is forced only for this draw and then restored.
  int detail = g_ground_texture_detail;
  if (e.mode != EDIT_DECALS) g_ground_texture_detail = 6;
  ground_draw(t);
  g_ground_texture_detail = detail;
  statues();
  overlay();

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The panel's space is 64 units high, with y from 0 at the top to -64 at the bottom; a 1600 by
  // 800 window is 128 wide. The cast avoids integer division.
  glOrtho(0, (double)width / height * 64.0, -64, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  editor_panel_draw(&layout);
  glEnable(GL_DEPTH_TEST);
}
