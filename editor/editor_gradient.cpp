// Gradients: height profiles laid along an axis on the ground, their
// placement and profile editing, and the panel's gradient actions.
#include <cmath>
#include <cstring>

#include "editor/editor_internal.h"
#include "world/terrain.h"

namespace {

// Upper bound on the samples editor_gradient_set_from_terrain takes along an axis.
constexpr int SET_FROM_TERRAIN_POINTS = 65537;

// Points and types are parallel arrays of equal length. The type at k belongs to the segment from
// point k to k + 1: 1 is a smooth curve, anything else a straight line.
ProfilePoint* points_of(Gradient* g) { return (ProfilePoint*)g->points.items; }
uint8_t* types_of(Gradient* g) { return (uint8_t*)g->types.items; }

float axis_length(const Gradient* g) {
  return hypotf(g->end[0] - g->start[0], g->end[1] - g->start[1]);
}

// The unit axis; a zero-length one counts as pointing along +x.
void axis_unit(const Gradient* g, float* ax, float* az) {
  float dx = g->end[0] - g->start[0], dz = g->end[1] - g->start[1];
  float l = hypotf(dx, dz);
  if (!(l > 0) || !std::isfinite(l)) {
    *ax = 1, *az = 0;
    return;
  }
  *ax = dx / l, *az = dz / l;
}

// Needs a point at i + 1. Two points at one distance count as level instead of dividing by zero.
float segment_slope(const ProfilePoint* p, int i) {
  float dd = p[i + 1].distance - p[i].distance;
  return dd != 0 ? (p[i + 1].height - p[i].height) / dd : 0;
}

// Removes from both arrays to keep them in step. The segments on either side of k merge into one,
// which keeps the type of the left one.
void remove_point(Gradient* g, int k) {
  ProfilePoint* p = points_of(g);
  uint8_t* t = types_of(g);
  int n = g->points.count;
  memmove(p + k, p + k + 1, (size_t)(n - k - 1) * sizeof *p);
  memmove(t + k, t + k + 1, (size_t)(n - k - 1));
  g->points.count--;
  g->types.count--;
}

int insert_point(Gradient* g, int k, float d, float h, int type) {
  // Pushing first makes room in both arrays; the pushed copy is then overwritten by the shift. The
  // pointers are fetched afterwards because growing may move the storage.
  if (!editor_gradient_push_point(g, d, h, type)) return 0;
  ProfilePoint* p = points_of(g);
  uint8_t* t = types_of(g);
  int n = g->points.count;
  memmove(p + k + 1, p + k, (size_t)(n - 1 - k) * sizeof *p);
  memmove(t + k + 1, t + k, (size_t)(n - 1 - k));
  p[k] = {d, h};
  t[k] = (uint8_t)type;
  return 1;
}

void clear_profile(Gradient* g) {
  g->points.count = 0;
  g->types.count = 0;
}

// Only for interior points, since it reads both neighbours.
float line_gap(const ProfilePoint* p, int k) {  // height off the line of its neighbours
  float dd = p[k + 1].distance - p[k - 1].distance;
  float f = dd != 0 ? (p[k].distance - p[k - 1].distance) / dd : 0;
  float line = p[k - 1].height + (p[k + 1].height - p[k - 1].height) * f;
  return fabsf(p[k].height - line);
}

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

int editor_gradient_push_point(Gradient* g, float distance, float height, int type) {
  ProfilePoint p = {distance, height};
  uint8_t t = (uint8_t)type;
  if (!grow_array_push(&g->points, &p)) return 0;
  if (!grow_array_push(&g->types, &t)) {
    // Takes the point back when its type can't be stored, so the two counts never differ.
    g->points.count--;
    return 0;
  }
  return 1;
}

// The pointer is into the gradient list and holds only until a gradient is added.
Gradient* editor_gradient_selected() {
  int k = g_editor.selected_gradient;
  if (k < 0 || k >= g_editor.gradients.count) return nullptr;
  return (Gradient*)g_editor.gradients.items + k;
}

// Tells an untouched profile, at most two points of height 0, from an edited one. Placement lets a
// flat gradient change length freely but keeps the length of an edited one.
int editor_gradient_flat(const Gradient* g) {
  if (g->points.count > 2) return 0;
  const ProfilePoint* p = (const ProfilePoint*)g->points.items;
  for (int i = 0; i < g->points.count; i++)
    if (p[i].height != 0) return 0;
  return 1;
}

Gradient* editor_gradient_add() {
  Gradient g;
  // Zeroed first, so the failure path below can free the types array even when its own
  // initialisation failed.
  memset(&g, 0, sizeof g);
  if (!grow_array_init(&g.points, sizeof(ProfilePoint))) return nullptr;
  if (!grow_array_init(&g.types, 1) || !grow_array_push(&g_editor.gradients, &g)) {
    grow_array_free(&g.points);
    grow_array_free(&g.types);
    return nullptr;
  }
  // The new gradient becomes the selected one; the parser and the copy action rely on that.
  g_editor.selected_gradient = g_editor.gradients.count - 1;
  g_editor.selected_point = -1;
  return editor_gradient_selected();
}

void editor_gradients_free() {
  Gradient* gs = (Gradient*)g_editor.gradients.items;
  // The list holds the gradients by value, so their inner arrays have to be freed before the list
  // itself.
  for (int i = 0; i < g_editor.gradients.count; i++) {
    grow_array_free(&gs[i].points);
    grow_array_free(&gs[i].types);
  }
  grow_array_free(&g_editor.gradients);
  g_editor.selected_gradient = -1;
  g_editor.selected_point = -1;
}

void editor_gradient_new() {
  Gradient* g = editor_gradient_add();
  if (!g) return;
  // Starts at the ground under the middle of the window and runs 50 units along +x; the reset then
  // makes a level profile of the same length.
  editor_pointer_to_world(g_window_width / 2, g_window_height / 2, &g->start[0], &g->start[1]);
  g->end[0] = g->start[0] + 50;
  g->end[1] = g->start[1];
  editor_gradient_reset_profile();
}

void editor_gradient_reset_profile() {
  Gradient* g = editor_gradient_selected();
  if (!g) return;
  clear_profile(g);
  editor_gradient_push_point(g, 0, 0, 0);
  // The second point lies at the axis length, so profile and axis end together.
  editor_gradient_push_point(g, finite_or(axis_length(g), 0), 0, 0);
  g_editor.selected_point = -1;
}

// The tangent at point k for the smooth curves. An end point takes its only segment's slope, and a
// point beside a straight segment takes that segment's, so the curve joins it without a kink.
// Between two smooth segments it is the mean: slopes 1 and 3 give 2.
float editor_gradient_slope(const Gradient* g, int k) {
  const ProfilePoint* p = (const ProfilePoint*)g->points.items;
  const uint8_t* t = (const uint8_t*)g->types.items;
  int n = g->points.count;
  if (n < 2) return 0;
  if (k <= 0) return segment_slope(p, 0);
  if (k >= n - 1) return segment_slope(p, n - 2);
  if (t[k - 1] != 1) return segment_slope(p, k - 1);
  if (t[k] != 1) return segment_slope(p, k);
  return (segment_slope(p, k - 1) + segment_slope(p, k)) * 0.5f;
}

static float profile_value(Gradient* g, float d) {
  int n = g->points.count;
  if (n == 0) return 0;
  ProfilePoint* p = points_of(g);
  // Outside the profile the end heights continue level. The negated test also sends a NaN distance
  // here, before the search.
  if (!(d >= p[0].distance)) return p[0].height;
  if (d >= p[n - 1].distance) return p[n - 1].height;
  int lo = 0, hi = n - 1;  // p[lo].distance <= d < p[hi].distance
  // The halving search relies on the points being in order of distance, which press and drag
  // preserve by accepting only positions strictly between two neighbours.
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (p[mid].distance <= d) lo = mid;
    else hi = mid;
  }
  float dd = p[hi].distance - p[lo].distance;
  if (!(dd > 0)) return p[lo].height;
  float u = (d - p[lo].distance) / dd;
  float h0 = p[lo].height, h1 = p[hi].height;
  if (types_of(g)[lo] != 1) return h0 + (h1 - h0) * u;
  // Slopes are scaled by the segment's length because u runs from 0 to 1. The cubic then meets h0
  // and h1 with those tangents: from 0 to 10 with level ends, u = 0.25 gives 1.5625, where a
  // straight line gives 2.5.
  float t0 = editor_gradient_slope(g, lo) * dd, t1 = editor_gradient_slope(g, hi) * dd;
  return h0 + t0 * u + (3 * (h1 - h0) - 2 * t0 - t1) * u * u + (2 * (h0 - h1) + t0 + t1) * u * u * u;
}

float editor_gradient_profile_value(float d) {
  Gradient* g = editor_gradient_selected();
  return g ? profile_value(g, d) : 0;
}

float editor_gradient_linear(float x, float z) {
  Gradient* g = editor_gradient_selected();
  if (!g || g->points.count == 0) return 0;
  float ax, az;
  axis_unit(g, &ax, &az);
  // Projects the point onto the axis, so height is constant across it. With the start at (10,0)
  // and an axis along +x, (13,7) reads the profile at 3.
  return profile_value(g, (x - g->start[0]) * ax + (z - g->start[1]) * az);
}

float editor_gradient_radial(float x, float z) {
  Gradient* g = editor_gradient_selected();
  if (!g || g->points.count == 0) return 0;
  float ax, az;
  axis_unit(g, &ax, &az);
  float vx = x - g->start[0], vz = z - g->start[1];
  float along = vx * ax + vz * az;
  // Ahead of the start the distance is measured from the start, giving round contours. Behind it
  // the part along the axis is removed, leaving the distance from the axis line: an offset of
  // (-3,4) on a +x axis reads at 4. Both agree where along is 0, so the surface has no step there.
  if (along >= 0) return profile_value(g, hypotf(vx, vz));
  return profile_value(g, hypotf(vx - ax * along, vz - az * along));
}

void editor_gradient_copy() {
  Gradient* old = editor_gradient_selected();
  if (!old) {
    editor_status("No gradient selected");
    return;
  }
  int from = g_editor.selected_gradient;
  Gradient* g = editor_gradient_add();
  if (!g) return;
  old = (Gradient*)g_editor.gradients.items + from;  // the list may have moved
  float ax, az;
  axis_unit(old, &ax, &az);
  // Shifts the copy 10 units at right angles to the axis, keeping it parallel and apart from the
  // old one: an axis along +x moves it by (0,-10).
  float ox = az * 10, oz = -ax * 10;
  float length = axis_length(old);
  if (!(length > 0) || !std::isfinite(length)) ox = 0, oz = 10;  // no axis to turn from
  g->start[0] = old->start[0] + ox, g->start[1] = old->start[1] + oz;
  g->end[0] = old->end[0] + ox, g->end[1] = old->end[1] + oz;
  for (int i = 0; i < old->points.count; i++) {
    const ProfilePoint& p = points_of(old)[i];
    editor_gradient_push_point(g, p.distance, p.height, types_of(old)[i]);
  }
}

// Samples the ground along the axis as smooth segments, then thins the points in two passes. Start
// and end are never removed, so the profile keeps the axis length.
void editor_gradient_set_from_terrain() {
  Gradient* g = editor_gradient_selected();
  if (!g) return;
  const Terrain* t = g_editor.terrain;
  float L = axis_length(g);
  clear_profile(g);
  g_editor.selected_point = -1;
  auto height_at = [&](float d) {
    float f = L > 0 ? d / L : 0;
    float x = g->start[0] + (g->end[0] - g->start[0]) * f;
    float z = g->start[1] + (g->end[1] - g->start[1]) * f;
    return finite_or(editor_coarse_height_world(x, z, t->size_log2), 0);
  };
  if (!(L > 0) || !std::isfinite(L)) {
    // Without a usable axis the profile is the single height at the start.
    editor_gradient_push_point(g, 0, height_at(0), 1);
    return;
  }
  // Counted with an integer, and capped: the step grows on a long axis.
  double step = t->spacing;
  // Two places are left for the end point and for rounding. An axis of 100 at spacing 1 keeps its
  // step and gives 100 samples plus the end.
  if (L / step > SET_FROM_TERRAIN_POINTS - 2) step = L / (SET_FROM_TERRAIN_POINTS - 2);
  for (int64_t k = 0; (double)k * step < L; k++) editor_gradient_push_point(g, (float)(k * step), height_at((float)(k * step)), 1);
  editor_gradient_push_point(g, L, height_at(L), 1);
  // Drops points within 1/1024 of the line through their neighbours and marks the merged segment
  // straight. Going backwards, a removal leaves the indices still to visit unchanged; level ground
  // shrinks to its two end points.
  for (int k = g->points.count - 2; k >= 1; k--) {
    if (line_gap(points_of(g), k) < 1.0f / 1024) {
      remove_point(g, k);
      types_of(g)[k - 1] = 0;
    }
  }
  // A looser tolerance, 1/16, where both sides are still smooth. The merged segment stays smooth,
  // and points touching a straight segment are kept.
  for (int k = g->points.count - 2; k >= 1; k--) {
    uint8_t* ty = types_of(g);
    if (ty[k - 1] == 1 && ty[k] == 1 && line_gap(points_of(g), k) < 0.0625f) remove_point(g, k);
  }
}

void editor_placement_press() {
  EditorState& e = g_editor;
  Gradient* g = editor_gradient_selected();
  if (!g) return;
  float x, z, p = editor_pick_radius();
  editor_pointer_world(&x, &z);
  auto near = [&](const float* q) { return hypotf(q[0] - x, q[1] - z) <= p; };
  // The start is tested first, so it wins when both ends lie within reach.
  if (near(g->start)) {
    e.drag = EDIT_DRAG_MOVE;
  } else if (near(g->end)) {
    e.drag = EDIT_DRAG_HANDLE;
  } else {
    e.drag = EDIT_DRAG_NONE;
    Gradient* gs = (Gradient*)e.gradients.items;
    // A press on another gradient's end only selects it; dragging takes a further press. The loop
    // runs on after a hit, so the last match wins.
    for (int i = 0; i < e.gradients.count; i++)
      if (near(gs[i].start) || near(gs[i].end)) {
        e.selected_gradient = i;
        e.selected_point = -1;
      }
  }
}

void editor_placement_drag() {
  Gradient* g = editor_gradient_selected();
  if (!g || g_editor.drag == EDIT_DRAG_NONE) return;
  float x, z;
  editor_pointer_world(&x, &z);
  if (!std::isfinite(x) || !std::isfinite(z)) return;
  int flat = editor_gradient_flat(g);
  if (g_editor.drag == EDIT_DRAG_MOVE) {
    // An untouched gradient moves only its start and so changes length. An edited one moves as a
    // whole, which keeps its axis as long as its profile.
    if (flat) {
      g->start[0] = x, g->start[1] = z;
    } else {
      float dx = x - g->start[0], dz = z - g->start[1];
      g->start[0] = x, g->start[1] = z;
      g->end[0] += dx, g->end[1] += dz;
    }
    return;
  }
  if (flat) {
    g->end[0] = x, g->end[1] = z;
    return;
  }
  float dx = x - g->start[0], dz = z - g->start[1], l = hypotf(dx, dz);
  if (!(l > 0)) return;  // onto the start: the end stays
  // The end only turns about the start at the profile's length: 50 with the pointer (3,4) away
  // gives an offset of (30,40). The index is valid because an empty profile counts as flat and has
  // returned above.
  float length = points_of(g)[g->points.count - 1].distance;
  g->end[0] = g->start[0] + dx / l * length;
  g->end[1] = g->start[1] + dz / l * length;
}

void editor_placement_release() {
  Gradient* g = editor_gradient_selected();
  // A flat gradient may have changed length during the drag, so its end point is laid out anew to
  // match the axis.
  if (g && g_editor.drag != EDIT_DRAG_NONE && editor_gradient_flat(g)) editor_gradient_reset_profile();
  g_editor.drag = EDIT_DRAG_NONE;
}

void editor_profile_press() {
  EditorState& e = g_editor;
  Gradient* g = editor_gradient_selected();
  e.drag = EDIT_DRAG_NONE;
  if (!g) return;
  float x, z, p = editor_pick_radius();
  editor_pointer_world(&x, &z);
  ProfilePoint* pts = points_of(g);
  for (int k = 0; k < g->points.count; k++) {
    // The profile is drawn on the ground from the gradient's start, distance along +x and height
    // along -z, whatever way the axis points.
    if (hypotf(g->start[0] + pts[k].distance - x, g->start[1] - pts[k].height - z) <= p) {
      e.selected_point = k;
      e.drag = EDIT_DRAG_MOVE;
      g_editor_panel.segment_type.current = types_of(g)[k] == 1;
      return;
    }
  }
  float D = x - g->start[0];
  for (int i = 1; i < g->points.count; i++) {
    // A press over a segment, at whatever height, inserts a point there and starts dragging it.
    // Strict comparisons keep distances distinct, and the new point takes the type of the segment
    // it splits, so both halves keep their shape.
    if (pts[i - 1].distance < D && D < pts[i].distance) {
      if (!insert_point(g, i, D, g->start[1] - z, types_of(g)[i - 1])) return;
      e.selected_point = i;
      e.drag = EDIT_DRAG_MOVE;
      g_editor_panel.segment_type.current = types_of(g)[i] == 1;
      return;
    }
  }
}

void editor_profile_drag() {
  EditorState& e = g_editor;
  Gradient* g = editor_gradient_selected();
  int k = e.selected_point;
  if (!g || e.drag != EDIT_DRAG_MOVE || k < 0 || k >= g->points.count) return;
  float x, z;
  editor_pointer_world(&x, &z);
  float D = x - g->start[0], H = g->start[1] - z;
  float gran = (float)g_editor_panel.granularity.value;
  if (gran != 0) {
    // Rounds to the nearest multiple: with a granularity of 5, 12.6 becomes 15. Zero turns the
    // snapping off.
    D = floorf(D / gran + 0.5f) * gran;
    H = floorf(H / gran + 0.5f) * gran;
  }
  if (!std::isfinite(D) || !std::isfinite(H)) return;
  ProfilePoint* p = points_of(g);
  int n = g->points.count;
  // End points change height only, so the profile's length stays equal to the axis.
  if (k == 0 || k == n - 1) {
    p[k].height = H;
    return;
  }
  if (p[k - 1].distance < D && D < p[k + 1].distance) {
    p[k] = {D, H};
    return;
  }
  // Dragging an interior point onto or past a neighbour's distance deletes it. The drag ends too,
  // since index k now belongs to another point.
  remove_point(g, k);
  e.selected_point = -1;
  e.drag = EDIT_DRAG_NONE;
}
