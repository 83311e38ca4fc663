// The view-dependent ground mesh. Every frame the split bits are rebuilt:
// the coarse levels always, 4 x 4 forced windows around the camera on each
// level, then every node whose squared refine radius the camera is inside.
// Drawing walks the split nodes and covers each unsplit child's quadrant
// with pieces of its parent's fan, farthest first; an edge midpoint goes
// into a fan exactly where the neighbour across that edge is split, which
// keeps the mesh free of cracks.
#include "world/ground_mesh.h"

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "base/gfx/model_draw.h"
#include "world/ground_windows.h"
#include "world/ground_lod.h"
#include "world/ground_textures.h"
#include "world/terrain.h"

namespace {

// Ring directions around a node's centre in half-sides; even ones are
// edge midpoints, odd ones corners.
constexpr int RING[8][2] = {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1},
                            {0, 1},  {1, 1},   {1, 0},  {1, -1}};
// Children nearest the camera first, by the camera's quadrant of the node.
constexpr int CHILD_ORDER[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {2, 0, 3, 1}, {3, 2, 1, 0}};
// The ring direction where the quadrant of the rank-0 child starts.
constexpr int RING_START[4] = {0, 6, 2, 4};

// What a node with some children split draws: a child of that rank
// (piece 0) or a fan piece (ring start offset, ring vertices).
struct FanAction {
  int piece;
  int a, b;
};
struct FanPlan {
  int count;
  FanAction actions[4];
};
constexpr FanAction R(int rank) { return {0, rank, 0}; }
constexpr FanAction P(int offset, int count) { return {1, offset, count}; }
// By the mask of split children (bit r for rank r), farthest parts first.
constexpr FanPlan FAN_TABLE[16] = {
    {0, {}},
    {2, {P(2, 7), R(0)}},
    {3, {P(3, 4), R(1), P(0, 4)}},
    {3, {P(2, 5), R(1), R(0)}},
    {3, {P(4, 4), R(2), P(7, 4)}},
    {3, {P(4, 5), R(2), R(0)}},
    {4, {P(4, 3), R(1), R(2), P(0, 3)}},
    {4, {P(4, 3), R(2), R(1), R(0)}},
    {2, {R(3), P(6, 7)}},
    {4, {R(3), P(6, 3), P(2, 3), R(0)}},
    {3, {R(3), R(1), P(0, 5)}},
    {4, {R(3), R(1), P(2, 3), R(0)}},
    {3, {R(3), R(2), P(6, 5)}},
    {4, {R(3), R(2), P(6, 3), R(0)}},
    {4, {R(3), R(2), R(1), P(0, 3)}},
    {4, {R(3), R(2), R(1), R(0)}},
};

struct Walk {
  Terrain* t;
  GroundFanSink sink;
  void* user;
  int n;
  int window_x[CLIP_LEVELS], window_z[CLIP_LEVELS];
  bool usable[CLIP_LEVELS];
};

inline bool split_at(const Terrain* t, int index) {
  return (t->lod_split[index >> 5] >> (index & 31)) & 1;
}
inline void split_set(Terrain* t, int index) { t->lod_split[index >> 5] |= 1u << (index & 31); }

inline bool split_node(const Walk& w, int level, int x, int z) {
  int side = 1 << level;
  if (x < 0 || z < 0 || x >= side || z >= side) return true;  // the field border
  return split_at(w.t, terrain_node_index(level, x, z));
}

void set_fixed_bits(Terrain* t, int n) {
  int words = (terrain_node_count(n) + 31) / 32;
  for (int i = 0; i < words; i++) t->lod_split[i] = 0;
  int fixed = n >= 5 ? terrain_node_count(n - 6) + 1 : 1;  // levels 0..n-6, one node more
  for (int i = 0; i < fixed; i++) split_set(t, i);
}

// Sets the split bits of a 4 x 4 window of nodes around the camera on
// every level, each widened where it would share an edge with the window
// of the level below it.
void set_forced_windows(Terrain* t, int n) {
  int low_x = 0, high_x = 0, low_z = 0, high_z = 0;
  for (int level = n; level >= 1; level--) {
    int s = n - level, side = 1 << level;
    int range[2][2];
    const int cells[2] = {t->camera_cell_x, t->camera_cell_z};
    for (int axis = 0; axis < 2; axis++) {
      int a = ((cells[axis] - (1 << s)) >> (s + 1)) - 1;
      a = a < 0 ? 0 : a > side - 4 ? side - 4 : a;
      int low = a, high = a + 4;
      if (level < n) {
        if (2 * a == (axis ? low_z : low_x)) low--;
        if (2 * (a + 4) == (axis ? high_z : high_x)) high++;
      }
      range[axis][0] = low < 0 ? 0 : low;
      range[axis][1] = high > side ? side : high;
    }
    for (int z = range[1][0]; z < range[1][1]; z++)
      for (int x = range[0][0]; x < range[0][1]; x++) split_set(t, terrain_node_index(level, x, z));
    low_x = range[0][0];
    high_x = range[0][1];
    low_z = range[1][0];
    high_z = range[1][1];
  }
}

void refine(Walk& w, int level, int x, int z) {
  Terrain* t = w.t;
  int f = 1 << (w.n - level);
  float dx = (float)((2 * x + 1) * f) * t->spacing - t->camera_eye[0];
  float dz = (float)((2 * z + 1) * f) * t->spacing - t->camera_eye[2];
  int index = terrain_node_index(level, x, z);
  if (!(dx * dx + dz * dz < t->lod_radius[index])) return;
  split_set(t, index);
  if (level == w.n) return;
  for (int c = 0; c < 4; c++) refine(w, level + 1, 2 * x + (c & 1), 2 * z + (c >> 1));
}

// The texture a node's fans lie in: the finest valid clip texture whose
// window holds the node, else the node's far block.
void choose_texture(const Walk& w, int level, int x, int z, GroundFan* fan) {
  const Terrain* t = w.t;
  int cells = w.n - level, cx = x << cells, cz = z << cells;
  int first = cells > g_ground_texture_detail ? cells : g_ground_texture_detail;
  for (int d = first < 0 ? 0 : first; d < CLIP_LEVELS; d++) {
    if (!w.usable[d]) continue;
    int l = (cz >> d) - w.window_z[d], m = (cx >> d) - w.window_x[d];
    if (l < 0 || m < 0 || l >= CLIP_WINDOW || m >= CLIP_WINDOW || !t->clip_valid[d][l][m]) continue;
    fan->texture = t->clip_textures[d][l][m];
    fan->level = d;
    fan->span = 2 << d;
    return;
  }
  int far = 1 << (w.n - 6);
  fan->texture = t->far_textures ? t->far_textures[(cz >> 6) * far + (cx >> 6)] : 0;
  fan->level = 6;
  fan->span = 128;
}

void emit_fan(Walk& w, GroundFan* fan, int level, int x, int z, int start, int count) {
  Terrain* t = w.t;
  int f = 1 << (w.n - level), U = t->samples;
  int cx = (2 * x + 1) * f, cz = (2 * z + 1) * f;
  fan->origin_x = cx & ~(fan->span - 1);
  fan->origin_z = cz & ~(fan->span - 1);
  int k = 0;
  fan->samples[k++] = cx + U * cz;
  for (int j = 0; j < count; j++) {
    int r = (start + j) & 7, dx = RING[r][0], dz = RING[r][1];
    if (!(r & 1) && !split_node(w, level, x + dx, z + dz)) continue;
    fan->samples[k++] = (cx + dx * f) + U * (cz + dz * f);
  }
  fan->count = k;
  t->fan_vertices += k - 1;
  w.sink(t, fan, w.user);
}

void draw_node(Walk& w, int level, int x, int z) {
  Terrain* t = w.t;
  int f = 1 << (w.n - level);
  const float* e = t->camera_eye;
  const float* v = t->camera_forward;
  // The corner lying farthest along the view; behind the eye, all is.
  float fx = (float)(v[0] >= 0 ? 2 * (x + 1) * f : 2 * x * f) * t->spacing;
  float fz = (float)(v[2] >= 0 ? 2 * (z + 1) * f : 2 * z * f) * t->spacing;
  float fy = v[1] >= 0 ? t->max_height : t->min_height;
  if ((fx - e[0]) * v[0] + (fy - e[1]) * v[1] + (fz - e[2]) * v[2] < 0) return;

  GroundFan fan;
  choose_texture(w, level, x, z, &fan);
  int q = (t->camera_cell_x >= (2 * x + 1) * f ? 1 : 0) | (t->camera_cell_z >= (2 * z + 1) * f ? 2 : 0);
  int mask = 0;
  if (level < w.n)
    for (int rank = 0; rank < 4; rank++) {
      int c = CHILD_ORDER[q][rank];
      if (split_at(t, terrain_node_index(level + 1, 2 * x + (c & 1), 2 * z + (c >> 1))))
        mask |= 1 << rank;
    }
  if (mask == 0) {
    emit_fan(w, &fan, level, x, z, 1, 9);
    return;
  }
  const FanPlan& plan = FAN_TABLE[mask];
  for (int k = 0; k < plan.count; k++) {
    const FanAction& act = plan.actions[k];
    if (act.piece) {
      emit_fan(w, &fan, level, x, z, RING_START[q] + act.a, act.b);
    } else {
      int c = CHILD_ORDER[q][act.a];
      draw_node(w, level + 1, 2 * x + (c & 1), 2 * z + (c >> 1));
    }
  }
}

// The frame's fans as the walk laid them out, before any GL call: their
// vertices in two arrays and, per fan, its texture and its run of them.
struct FanRun {
  int texture, level, first, count;
};
std::vector<FanRun> g_fan_runs;
std::vector<float> g_fan_xyz, g_fan_st;  // room for more than the count
size_t g_fan_vertex_count;
int g_bound_texture = -1, g_bound_level = -1;

void ground_bind_texture(int texture, int level) {
  if (texture == g_bound_texture && level == g_bound_level) return;
  g_bound_texture = texture;
  g_bound_level = level;
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
}

void fan_collect(Terrain* t, const GroundFan* fan, void*) {
  int U = t->samples;
  float inverse = 1.0f / (float)fan->span;
  double per_row = 1.0 / (double)U;
  size_t first = g_fan_vertex_count;
  g_fan_runs.push_back({fan->texture, fan->level, (int)first, fan->count});
  g_fan_vertex_count += fan->count;
  if (g_fan_st.size() < g_fan_vertex_count * 2) {
    g_fan_xyz.resize(g_fan_vertex_count * 6);
    g_fan_st.resize(g_fan_vertex_count * 4);
  }
  float* xyz = &g_fan_xyz[first * 3];
  float* st = &g_fan_st[first * 2];
  for (int k = 0; k < fan->count; k++, xyz += 3, st += 2) {
    // The row by a multiplication, set right where it rounded: a division
    // per vertex was the larger part of the walk's time.
    int s = fan->samples[k], sz = (int)((double)s * per_row);
    if (sz * U > s) sz--;
    else if ((sz + 1) * U <= s) sz++;
    int sx = s - sz * U;
    xyz[0] = (float)sx * t->spacing;
    xyz[1] = t->heights[s];
    xyz[2] = (float)sz * t->spacing;
    st[0] = (float)(sx - fan->origin_x) * inverse;
    st[1] = (float)(sz - fan->origin_z) * inverse;
  }
}

}  // namespace

void ground_mesh_walk(Terrain* t, GroundFanSink sink, void* user) {
  Walk w = {t, sink, user, t->size_log2, {}, {}, {}};
  t->camera_cell_x = ground_cell_of(t->camera_eye[0], t->spacing);
  t->camera_cell_z = ground_cell_of(t->camera_eye[2], t->spacing);
  t->fan_vertices = 0;
  t->view_octant = (t->camera_forward[0] >= 0 ? 1 : 0) | (t->camera_forward[1] >= 0 ? 2 : 0) |
                   (t->camera_forward[2] >= 0 ? 4 : 0);
  for (int d = 0; d < CLIP_LEVELS; d++) {
    w.usable[d] = ground_level_usable(t, d);
    w.window_x[d] = ground_window_origin(t, d, t->camera_cell_x);
    w.window_z[d] = ground_window_origin(t, d, t->camera_cell_z);
  }
  set_fixed_bits(t, w.n);
  set_forced_windows(t, w.n);
  refine(w, 0, 0, 0);
  draw_node(w, 0, 0, 0);
}

void ground_draw_prepare(Terrain* t) {
  g_fan_runs.clear();
  g_fan_vertex_count = 0;
  if (!t->heights || !t->lod_split) return;
  ground_mesh_walk(t, fan_collect, nullptr);
  t->frame_counter = t->frame_counter == 2147483647 ? 1 : t->frame_counter + 1;
}

namespace {

// The laid-out fans, one glBegin each, for drivers whose vertex arrays
// are broken or missing.
void ground_fan_immediate(const float* xyz, const float* st) {
  for (const FanRun& f : g_fan_runs) {
    ground_bind_texture(f.texture, f.level);
    glBegin(GL_TRIANGLE_FAN);
    glColor4f(1, 1, 1, 1);
    for (int k = f.first; k < f.first + f.count; k++) {
      glTexCoord2fv(st + 2 * k);
      glVertex3fv(xyz + 3 * k);
    }
    glEnd();
  }
}

// The laid-out fans from the frame's two arrays, one draw a fan.
void ground_fan_arrays(const float* xyz, const float* st) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, xyz);
  glTexCoordPointer(2, GL_FLOAT, 0, st);
  for (const FanRun& f : g_fan_runs) {
    ground_bind_texture(f.texture, f.level);
    glDrawArrays(GL_TRIANGLE_FAN, f.first, f.count);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

}  // namespace

void ground_draw_issue(Terrain*) {
  if (g_fan_runs.empty()) return;
  g_bound_texture = g_bound_level = -1;
  glColor4f(1, 1, 1, 1);
  if (g_no_vertex_arrays)
    ground_fan_immediate(g_fan_xyz.data(), g_fan_st.data());
  else
    ground_fan_arrays(g_fan_xyz.data(), g_fan_st.data());
}

void ground_draw(Terrain* t) {
  ground_draw_prepare(t);
  ground_draw_issue(t);
}

void ground_lod_step(Terrain* t) {
  ground_lod_errors(t, 1000);
  ground_lowres_update(t, 1);
}

void ground_lod_rebuild(Terrain* t) {
  ground_lod_errors(t, TERRAIN_BUDGET_ALL);
  ground_lowres_update(t, 1);
  t->camera_cell_x = TERRAIN_CELL_UNKNOWN;
  t->camera_cell_z = TERRAIN_CELL_UNKNOWN;
}
