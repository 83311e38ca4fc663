// Modes 11 to 15, the object tools: what a press, a held drag, the object
// keys, the overlay and the panel's text line reach in each of them.
#include <GL/gl.h>

#include <cmath>

#include "editor/editor_internal.h"
#include "world/terrain.h"

// Routes the work of the object modes to each tool's own functions, and gives the tools a shared
// distance test and arrow marker. Each router switches on the mode it is passed and does nothing
// for a mode it does not list. The tilemap appears in the drag router alone, because its painting
// runs from the held press. The key router also reports whether the mode has the command.
int editor_near(float x, float z, float px, float pz, float r) {
  float dx = x - px, dz = z - pz;
  return dx * dx + dz * dz <= r * r;
}

void editor_objects_press(int mode) {
  switch (mode) {
    case EDIT_TIMING_GATE: editor_gate_press(); break;
    case EDIT_BILLBOARDS: editor_billboard_press(); break;
    case EDIT_STATUES: editor_statue_press(); break;
    case EDIT_DECALS: editor_decal_press(); break;
    default: break;
  }
}

void editor_objects_drag(int mode) {
  switch (mode) {
    case EDIT_TIMING_GATE: editor_gate_drag(); break;
    case EDIT_BILLBOARDS: editor_billboard_drag(); break;
    case EDIT_STATUES: editor_statue_drag(); break;
    case EDIT_TILEMAP: editor_tile_apply(); break;
    case EDIT_DECALS: editor_decal_drag(); break;
    default: break;
  }
}

int editor_objects_command(int mode, int code) {
  int remove = code == 127 || code == 'x';
  switch (mode) {
    case EDIT_BILLBOARDS:
      if (!remove) return 0;
      editor_billboard_delete();
      return 1;
    case EDIT_STATUES:
      if (remove) editor_statue_delete();
      else if (code == 'd') editor_statue_duplicate();
      else if (code == 'i') editor_statue_interpolate();
      else return 0;
      return 1;
    case EDIT_DECALS:
      // Without decals on the terrain the same keys still count as this mode's commands, so the
      // result matches the one below, but no decal function is reached.
      if (!g_editor.terrain->has_decals) return remove || code == 'X' || code == 'd';
      if (remove) editor_decal_delete(0);
      else if (code == 'X') editor_decal_delete(50);
      else if (code == 'd') editor_decal_place(1);
      else return 0;
      return 1;
    default: return 0;
  }
}

const char* editor_objects_panel_line(int mode) {
  if (mode == EDIT_TIMING_GATE) return editor_gate_panel_line();
  if (mode == EDIT_BILLBOARDS) return editor_billboard_panel_line();
  return nullptr;
}

void editor_objects_overlay(int mode) {
  switch (mode) {
    case EDIT_TIMING_GATE: editor_gate_overlay(); break;
    case EDIT_BILLBOARDS: editor_billboard_overlay(); break;
    case EDIT_STATUES: editor_statue_overlay(); break;
    case EDIT_DECALS: editor_decal_overlay(); break;
    default: break;
  }
}

// Two rings and a shaft: the object at its position, heading along
// -(sin, cos) of its angle to where its handle lies.
void editor_draw_arrow(float x, float z, float angle, float scale) {
  // Unit vector of the heading: angle 0 gives (0, -1), so at scale 1 an object at (10, 10) has its
  // handle ring centred on (10, 6).
  float ux = -sinf(angle), uz = -cosf(angle), length = 4 * scale;
  float tx = x + ux * length, tz = z + uz * length;
  editor_draw_circle(x, z, scale, 16);
  editor_draw_circle(tx, tz, scale * 0.5f, 12);
  glBegin(GL_LINES);
  glVertex3f(x, 0, z);
  glVertex3f(tx, 0, tz);
  glVertex3f(tx, 0, tz);
  // Each barb runs back from the tip at 45 degrees to the shaft, about 1.41 * scale long; in that
  // example they end at (9, 7) and (11, 7).
  glVertex3f(tx - (ux - uz) * scale, 0, tz - (uz + ux) * scale);
  glVertex3f(tx, 0, tz);
  glVertex3f(tx - (ux + uz) * scale, 0, tz - (uz - ux) * scale);
  glEnd();
}
