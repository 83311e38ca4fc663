// The timing-gate tool: checkpoints moved by their position and turned and
// sized by their handle, and the robots' switch points set and cleared on
// the selected gate's passages of both laps.
#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "base/gfx/text.h"
#include "editor/editor_internal.h"
#include "world/gates.h"
#include "world/terrain.h"

namespace {

constexpr float PI = 3.14159265358979f;
// A handle closer than this to its checkpoint gives no direction.
constexpr float HANDLE_MIN = 0.001f;

// Null for -1, the value editor_gate_press sets when nothing is hit, and for an index past the
// end.
Checkpoint* selected() {
  int i = g_editor.selected_gate;
  return i >= 0 && i < g_gates.checkpoint_count ? &g_gates.checkpoints[i] : nullptr;
}

// The sequence holds the first lap's passages followed directly by those of the normal lap, so one
// loop over this length covers both.
int sequence_length() { return g_gates.sequence ? g_gates.first_lap_len + g_gates.lap_len : 0; }

}  // namespace

// Puts the handle one radius from the checkpoint along its direction, which need not be a unit
// vector: direction (3,0,4) and radius 10 give an offset of (6,8). A zero or non-finite direction
// leaves the handle on the checkpoint itself.
void editor_gate_handle(const Checkpoint* c, float* x, float* z) {
  float dx = c->direction[0], dz = c->direction[2];
  float length = sqrtf(dx * dx + dz * dz);
  *x = c->position[0], *z = c->position[2];
  if (!(length > 0) || !std::isfinite(length)) return;
  *x += dx / length * c->radius;
  *z += dz / length * c->radius;
}

// Each gate is tested by position and then by handle before the next one, so the lowest index
// wins. Only these hits start a drag.
void editor_gate_press() {
  float px, pz;
  editor_pointer_world(&px, &pz);
  float p = editor_pick_radius();
  for (int i = 0; i < g_gates.checkpoint_count; i++) {
    const Checkpoint& c = g_gates.checkpoints[i];
    if (editor_near(c.position[0], c.position[2], px, pz, p)) {
      g_editor.selected_gate = i;
      g_editor.drag = EDIT_DRAG_MOVE;
      return;
    }
    float hx, hz;
    editor_gate_handle(&c, &hx, &hz);
    if (editor_near(hx, hz, px, pz, p)) {
      g_editor.selected_gate = i;
      g_editor.drag = EDIT_DRAG_HANDLE;
      return;
    }
  }
  g_editor.drag = EDIT_DRAG_NONE;
  g_editor.selected_gate = -1;
  for (int i = 0; i < g_gates.checkpoint_count; i++) {
    const Checkpoint& c = g_gates.checkpoints[i];
    float dx = px - c.position[0], dz = pz - c.position[2];
    // Second chance: a press inside the half disc in front of a gate, the shape the overlay draws,
    // selects it without dragging. The dot product is positive only on the front side.
    if (dx * dx + dz * dz < c.radius * c.radius && dx * c.direction[0] + dz * c.direction[2] > 0) {
      g_editor.selected_gate = i;
      return;
    }
  }
}

void editor_gate_drag() {
  Checkpoint* c = selected();
  Terrain* t = g_editor.terrain;
  // A locked terrain also holds its gates still, and a press that only selected must not move
  // anything.
  if (!c || t->edit_lock || g_editor.drag == EDIT_DRAG_NONE) return;
  float px, pz;
  editor_pointer_world(&px, &pz);
  if (g_editor.drag == EDIT_DRAG_MOVE) {
    c->position[0] = px, c->position[1] = 0, c->position[2] = pz;
  } else {
    float dx = px - c->position[0], dz = pz - c->position[2];
    float length = sqrtf(dx * dx + dz * dz);
    if (!(length >= HANDLE_MIN) || !std::isfinite(length)) return;
    // The vector is stored unscaled, its length going into the radius as well; editor_gate_handle
    // normalises it when it finds the handle.
    c->direction[0] = dx, c->direction[1] = 0, c->direction[2] = dz;
    c->radius = length;
  }
  t->modified = 1;
}

// A passage is stored as the plain gate index when it has a switch point and as index plus
// GATE_NO_SWITCH_POINT when not. Each matching entry is swapped from one form to the other, so
// passages already in the wanted state stay as they are.
void editor_gate_switch(int set) {
  int gate = g_editor.selected_gate;
  if (gate < 0 || gate >= g_gates.checkpoint_count) return;
  int from = set ? gate + GATE_NO_SWITCH_POINT : gate, to = set ? gate : gate + GATE_NO_SWITCH_POINT;
  for (int k = 0; k < sequence_length(); k++)
    if (g_gates.sequence[k] == from) g_gates.sequence[k] = to;
}

// Counts the gate's passages in both forms: a with a switch point, b without. No selection leaves
// both at zero and reads the same as a gate the sequence doesn't use.
const char* editor_gate_panel_line() {
  int gate = g_editor.selected_gate, a = 0, b = 0;
  for (int k = 0; k < sequence_length() && gate >= 0; k++) {
    a += g_gates.sequence[k] == gate;
    b += g_gates.sequence[k] == gate + GATE_NO_SWITCH_POINT;
  }
  if (a > 0 && b > 0) return "Switch Point: Mixed";
  if (a > 0) return "Switch Point: Yes";
  if (b > 0) return "Switch Point: No";
  return "Gate not referenced";
}

void editor_gate_overlay() {
  float p = editor_pick_radius();
  char number[16];
  for (int i = 0; i < g_gates.checkpoint_count; i++) {
    const Checkpoint& c = g_gates.checkpoints[i];
    if (i == g_editor.selected_gate) glColor4f(1, 1, 1, 1);
    else glColor4f(1, 0.8f, 0.2f, 1);
    float x = c.position[0], z = c.position[2];
    float a0 = atan2f(c.direction[2], c.direction[0]);
    glBegin(GL_LINE_LOOP);
    glVertex3f(x, 0, z);
    // 33 points sweep from 90 degrees left to 90 degrees right of the direction; with the centre
    // as first vertex the loop closes into a half disc.
    for (int k = 0; k <= 32; k++) {
      float a = a0 - PI / 2 + (float)k * PI / 32;
      glVertex3f(x + c.radius * cosf(a), 0, z + c.radius * sinf(a));
    }
    glEnd();
    float hx, hz;
    editor_gate_handle(&c, &hx, &hz);
    editor_draw_circle(x, z, p, 16);
    editor_draw_circle(hx, hz, p, 16);
    GLfloat colour[4];
    // Reads back the colour chosen above, so the number matches its gate's outline.
    glGetFloatv(GL_CURRENT_COLOR, colour);
    snprintf(number, sizeof number, "%d", i);
    // Text lies in its own x-y plane, y up: world x right, world -z up.
    const GLfloat lay[16] = {25, 0, 0, 0, 0, 0, -25, 0, 0, 1, 0, 0, x, 0, z, 1};
    glPushMatrix();
    glMultMatrixf(lay);
    text_draw(colour[0], colour[1], colour[2], 1, number);
    glPopMatrix();
    // Keeps texturing off for the lines drawn after the text, such as the next gate's outline.
    glDisable(GL_TEXTURE_2D);
  }
}
