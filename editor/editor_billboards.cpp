// The billboard tool: the track's own billboards picked in turn, copied
// onto empty ground and painted along the pointer's path, removed, and
// lifted by the "Height" slider. The roost's particle billboards and the
// flaggers lie below the first file billboard and are never touched.
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "editor/editor_internal.h"
#include "world/objects.h"
#include "world/terrain.h"

namespace {

Billboard* boards() { return (Billboard*)g_billboards.items; }

int own(int i) { return i >= g_first_file_billboard && i < g_billboards.count; }

// The first own billboard within r of (x, z) (strictly when strict), the
// search starting after the selected one and wrapping; -1 when none.
int search(float x, float z, float r, int strict) {
  int first = g_first_file_billboard, count = g_billboards.count - first;
  if (count <= 0) return -1;
  int start = own(g_editor.selected_billboard) ? g_editor.selected_billboard + 1 - first : 0;
  for (int k = 0; k < count; k++) {
    int i = first + (start + k) % count;
    const Billboard& b = boards()[i];
    float dx = b.x - x, dz = b.z - z, d2 = dx * dx + dz * dz;
    if (strict ? d2 < r * r : d2 <= r * r) return i;
  }
  return -1;
}

// A copy of the selected billboard at (x, z), under the name it was read
// with and in its tint, so that it is drawn where it can be and saved.
void place_copy(float x, float z) {
  Billboard source = boards()[g_editor.selected_billboard];
  int before = g_billboards.count;
  int copy = billboard_add(x, source.y_offset, z, source.height, source.width_factor,
                           source.texture_name);
  if (g_billboards.count == before) return;
  Billboard& b = boards()[copy];
  b.r = source.r, b.g = source.g, b.b = source.b, b.a = 255;
  g_editor.placed_billboard = copy;
}

}  // namespace

void editor_billboard_press() {
  float x, z;
  editor_pointer_world(&x, &z);
  int hit = search(x, z, editor_pick_radius(), 0);
  if (hit >= 0) {
    g_editor.selected_billboard = hit;
    g_editor.placed_billboard = -1;
    g_editor_panel.height.value = boards()[hit].y_offset;
    return;
  }
  if (own(g_editor.selected_billboard)) place_copy(x, z);
}

void editor_billboard_drag() {
  if (!own(g_editor.selected_billboard) || !own(g_editor.placed_billboard)) return;
  const Billboard& last = boards()[g_editor.placed_billboard];
  float d = last.width_factor * last.height * (float)g_editor_panel.spacing.value;
  // A billboard of no height would otherwise be copied every step.
  if (!(d > 0) || !std::isfinite(d)) return;
  float x, z;
  editor_pointer_world(&x, &z);
  float dx = x - last.x, dz = z - last.z;
  if (dx * dx + dz * dz < d * d || search(x, z, d, 1) >= 0) return;
  place_copy(x, z);
}

int editor_billboard_delete() {
  float x, z;
  editor_pointer_world(&x, &z);
  int i = search(x, z, editor_pick_radius(), 0);
  if (i < 0) return 0;
  memmove(boards() + i, boards() + i + 1, (size_t)(g_billboards.count - 1 - i) * sizeof(Billboard));
  g_billboards.count--;
  // Every billboard brought two entries of the renderer's sort scratch.
  g_billboard_order.count = g_billboard_order.count >= 2 ? g_billboard_order.count - 2 : 0;
  return 1;
}

void editor_billboard_height(float value) {
  if (!own(g_editor.selected_billboard)) return;
  Billboard& b = boards()[g_editor.selected_billboard];
  b.y_offset = value;
  b.y = terrain_height(g_editor.terrain, b.x, b.z) + value;
}

const char* editor_billboard_panel_line() {
  if (!own(g_editor.selected_billboard)) return "[none]";
  const char* name = boards()[g_editor.selected_billboard].texture_name;
  return name ? name : "[none]";
}

void editor_billboard_overlay() {
  float p = editor_pick_radius();
  for (int i = g_first_file_billboard; i < g_billboards.count; i++) {
    const Billboard& b = boards()[i];
    if (i == g_editor.selected_billboard) glColor4f(1, 1, 1, 1);
    else glColor4f(0.3f, 1, 0.3f, 1);
    editor_draw_circle(b.x, b.z, b.height * b.width_factor / 2, 32);
    editor_draw_circle(b.x, b.z, p, 16);
    editor_draw_circle(b.x, b.z, p / 2, 12);
  }
}
