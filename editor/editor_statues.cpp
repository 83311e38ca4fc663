// The statue tool: statues moved (reseated on the ground and rebinned for
// the bikes' collisions) and turned by their handle, removed, duplicated at
// the pointer and spaced evenly between the selected one and the last.
#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "editor/editor_internal.h"
#include "world/objects.h"
#include "world/terrain.h"

namespace {

// A press picks a statue or its handle under the pointer and stores the index and the kind of drag
// in g_editor; the drag then reads both to move or turn that statue. Duplicating and spacing start
// from the same selection, while deleting picks afresh under the pointer. Edits stop while the
// terrain's edit_lock is set, and those that shift, add or remove statues end in changed(), which
// also rebuilds the grid.
constexpr float TWO_PI = 6.28318530717959f;

Statue* statues() { return (Statue*)g_statues.items; }

// Null for -1 and for an index past the end of the list, so callers need to test only the pointer.
Statue* selected() {
  int i = g_editor.selected_statue;
  return i >= 0 && i < g_statues.count ? &statues()[i] : nullptr;
}

int locked() { return g_editor.terrain->edit_lock; }

void changed() {
  g_editor.terrain->modified = 1;
  statue_grid_rebuild();
}

}  // namespace

// Angle 0 puts the handle toward lower z. The atan2f in editor_statue_drag is the inverse of this,
// so the two must change together.
void editor_statue_handle(const Statue* s, float* x, float* z) {
  float h = editor_handle_distance();
  *x = s->x - h * sinf(s->angle);
  *z = s->z - h * cosf(s->angle);
}

void editor_statue_press() {
  float px, pz;
  editor_pointer_world(&px, &pz);
  float p = editor_pick_radius();
  for (int i = 0; i < g_statues.count; i++)
    if (editor_near(statues()[i].x, statues()[i].z, px, pz, p)) {
      g_editor.selected_statue = i;
      g_editor.drag = EDIT_DRAG_MOVE;
      return;
    }
  // Handles are tried only after every centre has missed, so a handle lying over another statue
  // picks that statue.
  for (int i = 0; i < g_statues.count; i++) {
    float hx, hz;
    editor_statue_handle(&statues()[i], &hx, &hz);
    if (editor_near(hx, hz, px, pz, p)) {
      g_editor.selected_statue = i;
      g_editor.drag = EDIT_DRAG_HANDLE;
      return;
    }
  }
  g_editor.selected_statue = -1;
  g_editor.drag = EDIT_DRAG_NONE;
}

void editor_statue_drag() {
  Statue* s = selected();
  if (!s || locked()) return;
  float px, pz;
  editor_pointer_world(&px, &pz);
  if (g_editor.drag == EDIT_DRAG_MOVE) {
    s->x = px, s->y = 0, s->z = pz;
    statue_reseat(s);
    changed();
  } else if (g_editor.drag == EDIT_DRAG_HANDLE) {
    // The result lies within -pi to pi, below the facing mark. Less 4 pi it lies within -5 pi to
    // -3 pi, so the upright mark survives further drags.
    float a = atan2f(s->x - px, s->z - pz);
    // Statues marked 3.25 or more face the camera and keep no heading.
    if (s->angle < STATUE_FACING_ANGLE) {
      // A heading at or below -2 pi keeps the statue upright on a slope.
      s->angle = s->angle <= -TWO_PI ? a - 2 * TWO_PI : a;
      statue_reseat(s);
    }
    g_editor.terrain->modified = 1;
  }
}

void editor_statue_delete() {
  if (locked()) return;
  float px, pz;
  editor_pointer_world(&px, &pz);
  float p = editor_pick_radius();
  for (int i = g_first_file_statue; i < g_statues.count; i++) {
    if (!editor_near(statues()[i].x, statues()[i].z, px, pz, p)) continue;
    // The entry owns its shape, and the memmove overwrites the pointer, so the free comes first.
    free(statues()[i].shape);
    memmove(statues() + i, statues() + i + 1, (size_t)(g_statues.count - 1 - i) * sizeof(Statue));
    g_statues.count--;
    changed();
    return;
  }
}

void editor_statue_duplicate() {
  Statue* s = selected();
  if (!s || locked()) return;
  float px, pz;
  editor_pointer_world(&px, &pz);
  // The source may move when the list grows: take its values first.
  Statue source = *s;
  statue_add(px, source.y_offset, pz, source.angle, source.model_name, source.texture_name,
             source.shape_name);
  changed();
}

void editor_statue_interpolate() {
  int s = g_editor.selected_statue, l = g_statues.count - 1;
  // At least one statue must lie between the two ends.
  if (s < 0 || l - s < 2 || locked()) return;
  Statue* list = statues();
  for (int k = s + 1; k <= l; k++)
    if (list[k].model_name != list[s].model_name || list[k].texture_name != list[s].texture_name ||
        list[k].model != list[s].model || list[k].texture != list[s].texture) {
      editor_status("Bad match for interpolate!");
      return;
    }
  for (int k = s + 1; k < l; k++) {
    // With s = 2 and l = 6, statue 3 gets e = 0.25; both ends stay put.
    float e = (float)(k - s) / (float)(l - s);
    list[k].x = list[s].x + e * (list[l].x - list[s].x);
    list[k].z = list[s].z + e * (list[l].z - list[s].z);
    list[k].y = 0;
    statue_reseat(&list[k]);
  }
  changed();
}

void editor_statue_overlay() {
  float scale = editor_handle_distance() / 4;
  for (int i = 0; i < g_statues.count; i++) {
    const Statue& s = statues()[i];
    if (i == g_editor.selected_statue) glColor4f(1, 1, 1, 1);
    else glColor4f(0.4f, 0.7f, 1, 1);
    editor_draw_arrow(s.x, s.z, s.angle, scale);
  }
}
