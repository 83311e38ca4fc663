// The editor's state, its start and end, the key table and the per-step
// work of held buttons.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/editor.h"
#include "editor/editor_internal.h"
#include "world/terrain.h"

// Keeps the editor's state and turns keys and held buttons into work for the panel, the view and
// the tools. editor_start sets up g_editor and the undo ring for one terrain, and editor_free
// undoes it; a null terrain makes the key and frame handlers return at once. editor_key records a
// press in g_editor.press, and editor_frame reads that on every step to continue the drag or brush
// until the release clears it. Both refresh the hovered item first, because it decides whether the
// panel or the terrain gets the input.
int g_editor_enabled = 0;
EditorState g_editor;

namespace {

int clamp_int(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

// The leading entries of the tile table that are plain tiles.
int plain_tile_count(const Terrain* t) {
  // An entry is plain while bits 8-15 and 16-23 of its code both equal its own index: 0x050500
  // passes at index 5, 0x050300 ends the count.
  int count = 0;
  while (count < t->tile_count && count < TILE_MAX) {
    int code = t->tiles[count].transition_code;
    if (((code >> 16) & 255) != count || ((code >> 8) & 255) != count) break;
    count++;
  }
  return count;
}

int over_panel() { return g_editor.hovered >= 0; }

void left_press() {
  // Zero makes the first editor_frame after the press apply the brush at once, as 0 is a multiple
  // of every interval there.
  g_editor.press_ticks = 0;
  int mode = g_editor.mode;
  g_editor.press = 1;
  switch (mode) {
    case EDIT_RAISE: case EDIT_LOWER: case EDIT_SMOOTH: case EDIT_SNAP:
      editor_status("OK");
      // Taken before the stroke changes anything, so the brush measures against the ground as it
      // was at the press.
      editor_undo_snapshot();
      break;
    case EDIT_SMUDGE:
      editor_pointer_world(&g_editor.smudge_point[0], &g_editor.smudge_point[1]);
      editor_status("OK");
      editor_undo_snapshot();
      break;
    case EDIT_GRADIENT_PLACEMENT: editor_placement_press(); break;
    case EDIT_GRADIENT_EDIT: editor_profile_press(); break;
    case EDIT_TIMING_GATE: case EDIT_BILLBOARDS: case EDIT_STATUES: case EDIT_DECALS:
      editor_objects_press(mode);
      break;
    default: break;
  }
}

void left_release() {
  // Just a press on the terrain is 1; a panel press carries the flag and ends without a snapshot.
  if (g_editor.press == 1) {
    if (g_editor.mode <= EDIT_SNAP) {
      editor_status("OK");
      editor_undo_snapshot();
    } else if (g_editor.mode == EDIT_GRADIENT_PLACEMENT) {
      editor_placement_release();
    }
  }
  g_editor.press = 0;
}

int view_key(int code) {
  // A quarter of the visible height: a 1024-unit world at zoom 1 shows 512 units and moves by 128.
  float quarter = editor_world_size() / exp2f((float)g_editor_panel.zoom.value) * 0.25f;
  // The bound direction keys are tested before the fixed characters below, so a binding wins over
  // a command on the same code.
  if (code == g_keys.left) { g_editor.centre[0] -= quarter; return 1; }
  if (code == g_keys.right) { g_editor.centre[0] += quarter; return 1; }
  if (code == g_keys.up) { g_editor.centre[1] -= quarter; return 1; }
  if (code == g_keys.down) { g_editor.centre[1] += quarter; return 1; }
  UiSlider& zoom = g_editor_panel.zoom;
  UiSlider& strength = g_editor_panel.strength;
  switch (code) {
    case '=': zoom.value += 0.5; return 1;
    case '-': zoom.value = zoom.value - 0.5 < -3 ? -3 : zoom.value - 0.5; return 1;
    case ']': strength.value = strength.value + 0.25 > 5 ? 5 : strength.value + 0.25; return 1;
    case '[': strength.value = strength.value - 0.25 < -5 ? -5 : strength.value - 0.25; return 1;
    case 8: editor_undo(); return 1;
    case 's': editor_save(); return 1;
    case 'p':
      // "Pov!" only for a scene that was written; a failed one is told.
      if (editor_pov_export()) editor_status("Pov!");
      return 1;
    case 'u': editor_status("OK"); editor_undo_snapshot(); return 1;
    case 'f': editor_gradient_reset_profile(); return 1;
    // Consumed in every mode, though it acts on statues alone.
    case 'i': if (g_editor.mode == EDIT_STATUES) editor_objects_command(EDIT_STATUES, 'i'); return 1;
    default: break;
  }
  if (code >= '1' && code <= '9') {
    static const int KEY_MODES[9] = {EDIT_SMOOTH, EDIT_SNAP, EDIT_LINEAR_PAINT, EDIT_LINEAR_ADD,
                                     EDIT_RADIAL_PAINT, EDIT_RADIAL_ADD, EDIT_GRADIENT_PLACEMENT,
                                     EDIT_GRADIENT_EDIT, EDIT_TIMING_GATE};
    editor_mode_switch(KEY_MODES[code - '1']);
    return 1;
  }
  if (code == 127 || code == 'x' || code == 'X' || code == 'd')
    return editor_objects_command(g_editor.mode, code);
  return 0;
}

}  // namespace

float editor_world_size() { return g_editor.terrain ? g_editor.terrain->world_size : 1.0f; }

// A window below one pixel high counts as one, so nothing divides by zero.
static float window_height() { return (float)(g_window_height < 1 ? 1 : g_window_height); }

// A 1024-unit world at zoom 1 in a window 512 pixels high gives 1024 / (2 * 512) = 1 unit per
// pixel.
float editor_view_scale() {
  return editor_world_size() / (exp2f((float)g_editor_panel.zoom.value) * window_height());
}

// A hundredth of the visible height, but at least 1: 5.12 when 512 units show, giving a pick
// radius of 2.56. Once 100 units or fewer show, that radius stays at 0.5.
static float view_hundredth() {
  float v = editor_world_size() / exp2f((float)g_editor_panel.zoom.value) * 0.01f;
  return v > 1 ? v : 1;
}

float editor_pick_radius() { return view_hundredth() * 0.5f; }
float editor_handle_distance() { return view_hundredth() * 4; }
// The slider counts pixels, so the brush keeps its size on screen while its reach in the world
// changes with zoom.
float editor_brush_radius() { return (float)g_editor_panel.radius.value * editor_view_scale(); }
float editor_strength() { return exp2f((float)g_editor_panel.strength.value); }

void editor_pointer_to_world(int px, int py, float* x, float* z) {
  int h = g_window_height < 1 ? 1 : g_window_height;
  // Both axes are divided by the window's height, which keeps pixels square. With 600 units
  // showing in an 800 by 600 window, pixel (700, 300) lies 300 units right of the centre.
  float view = editor_world_size() / exp2f((float)g_editor_panel.zoom.value);
  *x = (float)(px - g_window_width / 2) / (float)h * view + g_editor.centre[0];
  *z = (float)(py - h / 2) / (float)h * view + g_editor.centre[1];
}

void editor_pointer_world(float* x, float* z) { editor_pointer_to_world(g_mouse_x, g_mouse_y, x, z); }

void editor_status(const char* status) { g_editor.status = status; }

void editor_mode_switch(int mode) {
  if (mode == g_editor.mode) return;
  editor_status("OK");
  // The gradient paint and add modes take no snapshot at the press, so this one sets the heights
  // they start measuring against.
  editor_undo_snapshot();
  g_editor.mode = mode;
}

// Runs whether or not the pointer moved: the layout can change under a
// still pointer, and a press must never reach an item no longer under it.
void editor_hover() {
  PanelLayout layout;
  editor_panel_layout(&layout);
  UiRect* rects[PANEL_ITEMS + 1];
  for (int i = 0; i < PANEL_ITEMS; i++) rects[i] = editor_panel_rect(i);
  // The null entry ends the list for ui_hit_list.
  rects[PANEL_ITEMS] = nullptr;
  g_editor.hovered = ui_hit_list(rects);
  g_editor.hover_pointer[0] = g_mouse_x;
  g_editor.hover_pointer[1] = g_mouse_y;
}

// Overwrites the ring's pointers, so editor_free has to run before a second start.
void editor_start(OrbaWindow* window, Terrain* terrain) {
  EditorState& e = g_editor;
  e.window = window;
  e.terrain = terrain;
  e.press = e.pan = e.press_ticks = 0;
  e.mode = EDIT_RAISE;
  e.selected_gate = e.selected_point = e.selected_gradient = e.placed_billboard = -1;
  e.selected_billboard = e.selected_statue = e.selected_decal = 0;
  e.drag = EDIT_DRAG_NONE;
  e.centre[0] = e.centre[1] = terrain->world_size / 2;
  editor_gradients_free();
  grow_array_init(&e.gradients, sizeof(Gradient));
  // Widened before multiplying to avoid int overflow. At 1025 samples a side a slot holds 1050625
  // samples of 7 bytes, so eight slots take about 59 MB.
  size_t count = (size_t)terrain->samples * terrain->samples;
  for (int i = 0; i < EDITOR_UNDO_LEVELS; i++) {
    e.undo.heights[i] = (float*)mem_alloc_or_die(count * sizeof(float));
    e.undo.shading[i] = (uint8_t*)mem_alloc_or_die(count * 3);
  }
  e.undo.levels = e.undo.next = 0;
  e.changed = 1;
  editor_undo_snapshot();
  UiSlider& tile = g_editor_panel.tile;
  tile.max = clamp_int(plain_tile_count(terrain) - 1, 0, 255);
  // A value kept from a track with more plain tiles would paint a
  // transition tile or an index past the table.
  if (tile.value > tile.max) tile.value = tile.max;
  editor_edinfo_read();
  editor_status("OK");
  e.hovered = -1;
}

void editor_free() {
  EditorState& e = g_editor;
  // The reference is the newest undo slot, freed with the ring.
  e.reference = nullptr;
  for (int i = 0; i < EDITOR_UNDO_LEVELS; i++) {
    free(e.undo.heights[i]);
    free(e.undo.shading[i]);
    e.undo.heights[i] = nullptr;
    e.undo.shading[i] = nullptr;
  }
  e.undo.levels = e.undo.next = 0;
  editor_gradients_free();
  // Marks the editor as stopped for editor_key and editor_frame.
  e.terrain = nullptr;
}

int editor_key(int code, int pressed) {
  if (code == 9) return 0;
  if (!g_editor.terrain) return 0;
  // isgraph is defined only for unsigned char values and EOF, hence the range test. The message
  // for 's' is "Pressed 0x73 ('s')"; a command that sets its own status below replaces it.
  if (pressed && code >= 0 && code < 256) {
    if (isgraph(code) || code == ' ')
      snprintf(g_editor.status_text, sizeof g_editor.status_text, "Pressed 0x%02x ('%c')", code, code);
    else
      snprintf(g_editor.status_text, sizeof g_editor.status_text, "Pressed 0x%02x", code);
    g_editor.status = g_editor.status_text;
  }
  editor_hover();
  if (code == g_keys.cursor_left) {
    if (pressed) {
      if (over_panel()) {
        g_editor.press_ticks = 0;
        // The flag keeps item numbers apart from the terrain's press value: item 1 would otherwise
        // look like a press on the ground.
        g_editor.press = g_editor.hovered | EDITOR_PANEL_PRESS;
        editor_panel_action(code);
        return 0;
      }
      left_press();
    } else {
      // Runs wherever the pointer is, so a stroke that ends over the panel is still closed.
      left_release();
    }
    return 1;
  }
  if (code == g_keys.cursor_right) {
    g_editor.pan = pressed;
    if (pressed) {
      g_editor.pan_last[0] = (float)g_mouse_x;
      g_editor.pan_last[1] = (float)g_mouse_y;
    }
    return 1;
  }
  // Over the panel other keys go to the item and never reach view_key, so 's' there does not save.
  if (over_panel()) {
    if (pressed) editor_panel_action(code);
    return 1;
  }
  if (!pressed) return 0;
  return view_key(code);
}

void editor_frame() {
  EditorState& e = g_editor;
  if (!e.terrain) return;
  editor_hover();
  if (e.pan) {
    float f = editor_view_scale();
    // The centre moves against the pointer, so the ground follows it: 10 pixels right at 2 units a
    // pixel moves the centre 20 units left.
    e.centre[0] += (e.pan_last[0] - (float)g_mouse_x) * f;
    e.centre[1] += (e.pan_last[1] - (float)g_mouse_y) * f;
    e.pan_last[0] = (float)g_mouse_x;
    e.pan_last[1] = (float)g_mouse_y;
  }
  if (e.press == 0) return;
  if (e.press & EDITOR_PANEL_PRESS) {
    // A drag acts only while the pointer is on the item first pressed, so sliding onto a neighbour
    // leaves that one alone.
    if (e.hovered == (e.press & ~EDITOR_PANEL_PRESS)) editor_panel_action(UI_KEY_DRAG);
    return;
  }
  int mode = e.mode;
  // These ranges rely on the order of EditorMode; snap lies between them and runs twice as often,
  // every 16 steps instead of 32.
  if (mode <= EDIT_SMUDGE || (mode >= EDIT_LINEAR_PAINT && mode <= EDIT_RADIAL_ADD)) {
    if (e.press_ticks % 32 == 0) editor_brush_apply();
    e.press_ticks++;
  } else if (mode == EDIT_SNAP) {
    if (e.press_ticks % 16 == 0) editor_snap_apply();
    e.press_ticks++;
  } else if (mode == EDIT_TILEMAP) {
    if (e.press_ticks % 32 == 0) editor_objects_drag(mode);
    e.press_ticks++;
  } else if (mode == EDIT_GRADIENT_PLACEMENT) {
    editor_placement_drag();
  } else if (mode == EDIT_GRADIENT_EDIT) {
    editor_profile_drag();
  } else {
    editor_objects_drag(mode);
  }
}

