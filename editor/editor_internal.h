// What the editor's own files share: the state, the gradients, the panel
// records and the mode handlers.
#pragma once

#include <cstdint>

#include "base/ui/ui.h"
#include "base/util/core.h"

struct OrbaWindow;
struct Terrain;
struct DataStream;

enum EditorMode {
  EDIT_RAISE, EDIT_LOWER, EDIT_SMOOTH, EDIT_SMUDGE, EDIT_SNAP,
  EDIT_LINEAR_PAINT, EDIT_LINEAR_ADD, EDIT_RADIAL_PAINT, EDIT_RADIAL_ADD,
  EDIT_GRADIENT_PLACEMENT, EDIT_GRADIENT_EDIT, EDIT_TIMING_GATE,
  EDIT_BILLBOARDS, EDIT_STATUES, EDIT_TILEMAP, EDIT_DECALS, EDIT_MODES
};
enum EditorSubMode { EDIT_ASSIGN, EDIT_RAISE_ONLY, EDIT_LOWER_ONLY };
enum EditorDrag { EDIT_DRAG_NONE, EDIT_DRAG_MOVE, EDIT_DRAG_HANDLE };

constexpr int EDITOR_UNDO_LEVELS = 8;
constexpr int EDITOR_PANEL_PRESS = 0x10000;

struct EditorUndoRing {
  uint8_t* shading[EDITOR_UNDO_LEVELS];
  float* heights[EDITOR_UNDO_LEVELS];
  int next;
  int levels;
};

struct ProfilePoint {
  float distance, height;
};

struct Gradient {
  float start[2];
  float end[2];
  GrowArray points;  // ProfilePoint
  GrowArray types;   // uint8_t: 1 curve to the next point, else line
};

struct EditorState {
  OrbaWindow* window;
  Terrain* terrain;
  float* reference;  // the newest undo slot's heights, what every brush measures against
  int changed;
  float centre[2];
  int press;
  int pan;
  int press_ticks;
  float pan_last[2];
  int mode;
  int selected_gate;
  int drag;
  float smudge_point[2];
  GrowArray gradients;  // Gradient
  int selected_point;
  int selected_gradient;
  int selected_billboard;
  int placed_billboard;
  int selected_statue;
  int selected_decal;
  EditorUndoRing undo;
  const char* status;
  int hovered;
  int hover_pointer[2];
  char status_text[112];
};

extern EditorState g_editor;

// ---- panel (editor_panel.cpp) ----
enum PanelItem {
  ITEM_MODES = 0, ITEM_SUBMODE = 16, ITEM_SAVE, ITEM_ZOOM, ITEM_STRENGTH, ITEM_FOCUS,
  ITEM_RADIUS, ITEM_SPACING, ITEM_HEIGHT, ITEM_NEW_GRADIENT, ITEM_COPY_GRADIENT,
  ITEM_SEGMENT_TYPE, ITEM_GRANULARITY, ITEM_SET_FROM_TERRAIN, ITEM_FLATTEN,
  ITEM_SET_SWITCH, ITEM_CLEAR_SWITCH, ITEM_TILE, ITEM_DECAL_SPACING, ITEM_ORIENTATION,
  ITEM_HIDE_DIFFERENT, ITEM_DUMMY, PANEL_ITEMS
};
struct EditorPanel {
  UiButton modes[16];
  UiChoice submode;
  UiButton save;
  UiSlider zoom, strength, focus, radius, spacing, height;
  UiButton new_gradient, copy_gradient;
  UiChoice segment_type;
  UiSlider granularity;
  UiButton set_from_terrain, flatten, set_switch, clear_switch;
  UiSlider tile, decal_spacing;
  UiChoice orientation, hide_different;
  UiButton dummy;
};
extern EditorPanel g_editor_panel;

// Where each panel item goes for the current mode and window size; the
// items the mode hides get cleared rectangles. cursors[i] is the item's
// layout cursor (units from the top-left, y negative downward).
struct PanelLayout {
  UiScale scale;
  UiCursor cursors[PANEL_ITEMS];
  UiCursor radius_text, strength_text, tile_picture, mode_lines, last_lines;
};
void editor_panel_layout(PanelLayout* layout);
UiRect* editor_panel_rect(int item);
void editor_panel_action(int key);
void editor_panel_draw(const PanelLayout* layout);

// ---- state and keys (editor_state.cpp) ----
float editor_world_size();
float editor_view_scale();   // w: world units per pixel
float editor_pick_radius();  // p
float editor_handle_distance();  // h
float editor_brush_radius(); // r
float editor_strength();     // s
void editor_pointer_to_world(int px, int py, float* x, float* z);
void editor_pointer_world(float* x, float* z);
void editor_mode_switch(int mode);
void editor_hover();
void editor_status(const char* status);

// ---- undo and save (editor_undo.cpp) ----
void editor_undo_snapshot();
void editor_undo();
int editor_save();
// Objects whose foot lies in samples x0..x1, z0..z1 take the ground again.
void editor_objects_follow(int x0, int z0, int x1, int z1);

// ---- brushes (editor_brush.cpp) ----
// The coarse height at level k over the reference, at sample coordinates.
float editor_coarse_height(float sx, float sz, int level);
float editor_coarse_height_world(float x, float z, int level);
void editor_brush_apply();
void editor_snap_apply();
int editor_snap_level();

// ---- gradients (editor_gradient.cpp) ----
Gradient* editor_gradient_selected();
Gradient* editor_gradient_add();
void editor_gradient_new();
void editor_gradient_reset_profile();
float editor_gradient_profile_value(float d);
float editor_gradient_slope(const Gradient* g, int k);
float editor_gradient_linear(float x, float z);
float editor_gradient_radial(float x, float z);
void editor_gradient_copy();
void editor_gradient_set_from_terrain();
void editor_placement_press();
void editor_placement_drag();
void editor_placement_release();
void editor_profile_press();
void editor_profile_drag();
void editor_gradients_free();
int editor_gradient_flat(const Gradient* g);
int editor_gradient_push_point(Gradient* g, float distance, float height, int type);

// ---- files (editor_files.cpp) ----
void editor_edinfo_read();
int editor_edinfo_write();
// Reads edinfo text from a stream into new gradients.
void editor_edinfo_parse(DataStream* stream);
void editor_edinfo_print(DataStream* stream);
int editor_pov_export();
void editor_pov_identifier(DataStream* stream, const char* name);

// ---- object tools: modes 11-15 (editor_objects.cpp, one file a tool) ----
struct Checkpoint;
struct Statue;
void editor_objects_press(int mode);
// Every step of a held press (the tile painter at the brushes' cadence).
void editor_objects_drag(int mode);
// Delete (127), 'x', 'X', 'd' and 'i'; 1 when the mode has the command.
int editor_objects_command(int mode, int code);
void editor_objects_overlay(int mode);
// The mode's line of text on the panel, null when it has none.
const char* editor_objects_panel_line(int mode);
// Within r of (px, pz) on the ground plane, the edge included.
int editor_near(float x, float z, float px, float pz, float r);
void editor_draw_arrow(float x, float z, float angle, float scale);

void editor_gate_press();
void editor_gate_drag();
// "Set AI Switch Point" (set 1) and "Clear AI Switch Point" (set 0).
void editor_gate_switch(int set);
const char* editor_gate_panel_line();
void editor_gate_handle(const Checkpoint* checkpoint, float* x, float* z);
void editor_gate_overlay();

void editor_billboard_press();
void editor_billboard_drag();
int editor_billboard_delete();
// The "Height" slider's value on the selected billboard.
void editor_billboard_height(float value);
const char* editor_billboard_panel_line();
void editor_billboard_overlay();

void editor_statue_press();
void editor_statue_drag();
void editor_statue_delete();
void editor_statue_duplicate();
void editor_statue_interpolate();
void editor_statue_handle(const Statue* statue, float* x, float* z);
void editor_statue_overlay();

// One application of the tile painter at the pointer.
void editor_tile_apply();

void editor_decal_press();
void editor_decal_drag();
// from_key 1 for 'd', 0 when painting.
void editor_decal_place(int from_key);
// Removes the decals within radius of the pointer (0: the pick radius).
void editor_decal_delete(float radius);
void editor_decal_overlay();

// ---- view (editor_view.cpp) ----
void editor_view_overlay();
// A line loop on the ground plane (needs a GL context).
void editor_draw_circle(float x, float z, float r, int segments);
