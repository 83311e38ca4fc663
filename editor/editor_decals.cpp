// The decal tool: decals moved and turned in place (leaving and re-entering
// only their own bins), copied onto the ground by key or painted along the
// pointer's path with the chosen orientation, and removed around the
// pointer. "Hide different" narrows every pick to the selected decal's kind.
#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "editor/editor_internal.h"
#include "world/decal_bins.h"
#include "world/terrain.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float MOVE_MIN = 0.001f;
enum Orientation { ORIENT_COPY, ORIENT_RANDOM, ORIENT_FLOW, ORIENT_FLOW2, ORIENT_UPHILL };

Terrain* ground() { return g_editor.terrain; }
Decal* decals() { return (Decal*)ground()->decals.items; }
// Zero when the terrain carries no decals, so selected() returns null and loops over this count do
// nothing without a test of their own.
int decal_count() { return ground()->has_decals ? ground()->decals.count : 0; }

// The pointer goes straight into the decal array, so it holds only until that array grows or
// shifts; code that pushes or deletes copies the decal first.
Decal* selected() {
  int i = g_editor.selected_decal;
  return i >= 0 && i < decal_count() ? &decals()[i] : nullptr;
}

int same_kind(const Decal& a, const Decal& b) { return a.texture == b.texture && a.image == b.image; }

// Whether decal i may be picked: every decal, or with "Hide different"
// "Yes" only those of the selected decal's kind (none without one).
int shown(int i) {
  if (g_editor_panel.hide_different.current != 1) return 1;
  const Decal* s = selected();
  return s && same_kind(decals()[i], *s);
}

float spacing() { return (float)g_editor_panel.decal_spacing.value; }

// The C library's rand() reaches 2^31 - 1 here: its low 15 bits give the
// angle in -pi..pi that a 15-bit generator would.
float random_angle() { return (float)((rand() & 0x7fff) / 32767.0 * 2 * PI - PI); }

// Compares squares, which saves the root; a point exactly r away is outside.
int strictly_near(const Decal& d, float x, float z, float r) {
  float dx = d.x - x, dz = d.z - z;
  return dx * dx + dz * dz < r * r;
}

// The handle sits h behind the centre, against the heading (sin, cos). The handle branch of
// editor_decal_drag inverts this, so the two must change together.
void handle_point(const Decal& d, float* x, float* z) {
  float h = editor_handle_distance();
  *x = d.x - h * d.sin_angle;
  *z = d.z - h * d.cos_angle;
}

// Where a decal ends behind itself: the point the next one of a flow starts from.
void trailing_point(const Decal& d, float* x, float* z) {
  float half = spacing() * d.size / 2;
  *x = d.x - half * d.sin_angle;
  *z = d.z - half * d.cos_angle;
}

}  // namespace

// Clones the selected decal and gives the copy a new position and angle. By key it lands one
// length (spacing times size) from the selected one towards the pointer, otherwise at the pointer
// itself. Without a selection there is nothing to clone and nothing happens.
void editor_decal_place(int from_key) {
  Decal* s = selected();
  if (!s) return;
  // A copy on the stack, because the push below may move the array that s points into.
  Decal d = *s;
  float px, pz;
  editor_pointer_world(&px, &pz);
  float length = spacing() * s->size;
  if (from_key) {
    float dx = px - s->x, dz = pz - s->z, r = sqrtf(dx * dx + dz * dz);
    // On the decal itself its own heading gives the way.
    float ux = r > 0 ? dx / r : s->sin_angle, uz = r > 0 ? dz / r : s->cos_angle;
    d.x = s->x + length * ux;
    d.z = s->z + length * uz;
  } else {
    d.x = px;
    d.z = pz;
  }
  switch (g_editor_panel.orientation.current) {
    case ORIENT_COPY: d.angle = s->angle; break;
    case ORIENT_RANDOM: d.angle = random_angle(); break;
    // Heading runs from the pointer back to the selected decal, so the new decal's trailing side
    // faces the way the pointer went.
    case ORIENT_FLOW: d.angle = atan2f(-(px - s->x), -(pz - s->z)); break;
    // Chains end to end from the trailing point. With length 4, the selected decal at (0,0)
    // heading +z and the pointer at (0,-7), the joint is (0,-2). By key the centre becomes (0,-4),
    // starting at the joint; painted, it becomes (0,-5), ending at the pointer.
    case ORIENT_FLOW2: {
      float bx, bz;
      trailing_point(*s, &bx, &bz);
      d.angle = atan2f(-(px - bx), -(pz - bz));
      float hx = length / 2 * sinf(d.angle), hz = length / 2 * cosf(d.angle);
      if (from_key) d.x = bx - hx, d.z = bz - hz;
      else d.x = px + hx, d.z = pz + hz;
      break;
    }
    default: {
      float n[3];
      terrain_normal(ground(), d.x, d.z, n);
      float length3 = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      float nx = length3 > 0 ? n[0] / length3 : 0, nz = length3 > 0 ? n[2] / length3 : 0;
      // The horizontal part of the unit normal points downhill and becomes the heading, which
      // leaves the trailing side uphill. Below a length of 1/32, a slope of about 1.8 degrees, the
      // direction means little and a random angle is used.
      d.angle = nx * nx + nz * nz >= 1.0f / 1024 ? atan2f(nx, nz) : random_angle();
      break;
    }
  }
  d.sin_angle = sinf(d.angle);
  d.cos_angle = cosf(d.angle);
  if (!grow_array_push(&ground()->decals, &d)) return;
  // The new decal becomes the selection, so the next painted one measures its distance and flow
  // from it.
  g_editor.selected_decal = ground()->decals.count - 1;
  decal_bin(ground(), g_editor.selected_decal);
}

// Centres are tried for all decals before any handle, so a centre under the pointer wins over
// another decal's handle. A press that hits neither places a copy and leaves the drag at NONE,
// which editor_decal_drag treats as painting.
void editor_decal_press() {
  if (!ground()->has_decals) return;
  float px, pz;
  editor_pointer_world(&px, &pz);
  float p = editor_pick_radius();
  int count = decal_count();
  for (int i = 0; i < count; i++)
    if (shown(i) && strictly_near(decals()[i], px, pz, p)) {
      g_editor.selected_decal = i;
      g_editor.drag = EDIT_DRAG_MOVE;
      return;
    }
  for (int i = 0; i < count; i++) {
    if (!shown(i)) continue;
    float hx, hz;
    handle_point(decals()[i], &hx, &hz);
    float dx = hx - px, dz = hz - pz;
    if (dx * dx + dz * dz < p * p) {
      g_editor.selected_decal = i;
      g_editor.drag = EDIT_DRAG_HANDLE;
      return;
    }
  }
  g_editor.drag = EDIT_DRAG_NONE;
  editor_decal_place(0);
}

void editor_decal_drag() {
  Decal* d = selected();
  if (!d) return;
  int i = g_editor.selected_decal;
  float px, pz;
  editor_pointer_world(&px, &pz);
  if (g_editor.drag == EDIT_DRAG_MOVE) {
    // Written as a negated >= so that a NaN pointer position also returns, before the bins are
    // touched.
    if (!(fabsf(px - d->x) >= MOVE_MIN || fabsf(pz - d->z) >= MOVE_MIN)) return;
    // Unbinning comes before the change, while the decal still has the position it was binned
    // under.
    decal_unbin(ground(), i);
    d->x = px, d->z = pz;
    decal_bin(ground(), i);
  } else if (g_editor.drag == EDIT_DRAG_HANDLE) {
    // Inverse of handle_point: with the decal at the origin and the pointer at (-5,0) this is
    // atan2(5,0), a quarter turn, whose handle lies on the -x side again.
    float a = atan2f(d->x - px, d->z - pz);
    if (!(fabsf(a - d->angle) >= MOVE_MIN)) return;
    decal_unbin(ground(), i);
    d->angle = a;
    d->sin_angle = sinf(a);
    d->cos_angle = cosf(a);
    decal_bin(ground(), i);
  } else {
    float dx = px - d->x, dz = pz - d->z, q = sqrtf(dx * dx + dz * dz);
    if (g_editor_panel.orientation.current == ORIENT_FLOW2) {
      float bx, bz;
      trailing_point(*d, &bx, &bz);
      // The smaller distance counts, so the pointer must be more than a length away from both the
      // centre and the trailing point.
      q = fminf(q, hypotf(px - bx, pz - bz));
    }
    if (q > spacing() * d->size) editor_decal_place(0);
  }
}

// A radius of zero or less means the pick radius. With "Hide different" on, only the selected
// decal's kind is removed, and nothing at all without a selection.
void editor_decal_delete(float radius) {
  Terrain* t = ground();
  if (!t->has_decals) return;
  float px, pz;
  editor_pointer_world(&px, &pz);
  float r = radius > 0 ? radius : editor_pick_radius();
  const Decal* before = selected();
  // Copied by value, since the removals below shift other decals into the slot before points to.
  Decal kind = before ? *before : Decal{};
  int had = before != nullptr;
  int hide = g_editor_panel.hide_different.current == 1;
  int sel = had ? g_editor.selected_decal : -1;
  for (int i = 0; i < t->decals.count;) {
    const Decal& d = decals()[i];
    if (!strictly_near(d, px, pz, r) || (hide && (!had || !same_kind(d, kind)))) {
      // The index advances only past decals that stay; after a removal the next decal has moved
      // into slot i.
      i++;
      continue;
    }
    decal_unbin(t, i);
    memmove(decals() + i, decals() + i + 1, (size_t)(t->decals.count - 1 - i) * sizeof(Decal));
    t->decals.count--;
    // Keeps sel on the same decal as the array closes up: with 5 selected, removing 2 makes it 4.
    if (sel == i) sel = -1;
    else if (sel > i) sel--;
  }
  // With the selection gone, the last remaining decal of its kind takes over, else the last of
  // all; an empty array gives -1.
  if (sel < 0) {
    sel = t->decals.count - 1;
    if (had)
      for (int i = t->decals.count - 1; i >= 0; i--)
        if (same_kind(decals()[i], kind)) {
          sel = i;
          break;
        }
  }
  g_editor.selected_decal = sel;
  // The bins store decal indices, and each removal has shifted those behind it.
  decal_bins_rebuild(t);
}

void editor_decal_overlay() {
  Terrain* t = ground();
  if (!t->has_decals) return;
  float px, pz;
  editor_pointer_world(&px, &pz);
  const GrowArray* near = decal_query(t, px - 100, pz - 100, px + 100, pz + 100);
  if (!near) return;
  float scale = editor_handle_distance() / 4;
  for (int k = 0; k < near->count; k++) {
    int i = ((const int*)near->items)[k];
    if (i < 0 || i >= t->decals.count || !shown(i)) continue;
    const Decal& d = decals()[i];
    // The query covers a square of side 200; this cuts its corners down to a circle of radius 100.
    if (!strictly_near(d, px, pz, 100)) continue;
    if (i == g_editor.selected_decal) glColor4f(1, 1, 1, 1);
    else glColor4f(1, 0.5f, 0.2f, 1);
    editor_draw_arrow(d.x, d.z, d.angle, scale);
  }
}
