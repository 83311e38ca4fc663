// The editor's side panel: its 37 items, their layout for the current mode
// (GL-free, so that a pointer can be put on an item without drawing), the
// actions of keys on the hovered item, and its drawing.
#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "base/gfx/text.h"
#include "editor/editor_internal.h"
#include "world/terrain.h"

namespace {

// Lays out, operates and draws the panel, with the PanelItem number tying the three together: it
// indexes the rectangles and the cursors and selects the widget. The layout writes rectangles and
// slider bars into g_editor_panel for the current mode, the hover test turns the rectangles into
// g_editor.hovered, and the action applies a key to that item. Drawing takes the cursors of the
// same layout, so a layout has to be made first, and again after the mode or the window size
// changes.
const char* SUBMODES[] = {"Assign", "Raise Only", "Lower Only"};
// The index of the choice is stored as the segment's type in the gradient, so Curve has to stay at
// 1, the value the slope display tests for.
const char* SEGMENT_TYPES[] = {"Line", "Curve"};
const char* ORIENTATIONS[] = {"Copy", "Random", "Flow", "Flow2", "Uphill"};
const char* NO_YES[] = {"No", "Yes"};

// Lengths are in layout units, 64 to the window's height: in a window 640 pixels high a unit is 10
// pixels and an item is 200 pixels wide.
constexpr float ITEM_WIDTH = 20.0f;
constexpr float ITEM_LEFT = 0.5f;
constexpr float ROW = 1.5f;
// The share of an item's width left of a slider's bar or a choice's value; layout and drawing must
// use the same one.
constexpr float SPLIT = 0.5f;

// Indexed by PanelItem, so the order here must follow that enum exactly; a swapped pair would make
// a click act on another item than the one drawn there.
UiRect* const RECTS[PANEL_ITEMS] = {
    &g_editor_panel.modes[0].rect,  &g_editor_panel.modes[1].rect,
    &g_editor_panel.modes[2].rect,  &g_editor_panel.modes[3].rect,
    &g_editor_panel.modes[4].rect,  &g_editor_panel.modes[5].rect,
    &g_editor_panel.modes[6].rect,  &g_editor_panel.modes[7].rect,
    &g_editor_panel.modes[8].rect,  &g_editor_panel.modes[9].rect,
    &g_editor_panel.modes[10].rect, &g_editor_panel.modes[11].rect,
    &g_editor_panel.modes[12].rect, &g_editor_panel.modes[13].rect,
    &g_editor_panel.modes[14].rect, &g_editor_panel.modes[15].rect,
    &g_editor_panel.submode.rect,   &g_editor_panel.save.rect,
    &g_editor_panel.zoom.rect,      &g_editor_panel.strength.rect,
    &g_editor_panel.focus.rect,     &g_editor_panel.radius.rect,
    &g_editor_panel.spacing.rect,   &g_editor_panel.height.rect,
    &g_editor_panel.new_gradient.rect, &g_editor_panel.copy_gradient.rect,
    &g_editor_panel.segment_type.rect, &g_editor_panel.granularity.rect,
    &g_editor_panel.set_from_terrain.rect, &g_editor_panel.flatten.rect,
    &g_editor_panel.set_switch.rect, &g_editor_panel.clear_switch.rect,
    &g_editor_panel.tile.rect,      &g_editor_panel.decal_spacing.rect,
    &g_editor_panel.orientation.rect, &g_editor_panel.hide_different.rect,
    &g_editor_panel.dummy.rect,
};

// Doubles as the test of an item's kind: null means the item is no slider, and layout, action and
// drawing branch on that. choice_of works the same way for choices.
UiSlider* slider_of(int item) {
  EditorPanel& p = g_editor_panel;
  switch (item) {
    case ITEM_ZOOM: return &p.zoom;
    case ITEM_STRENGTH: return &p.strength;
    case ITEM_FOCUS: return &p.focus;
    case ITEM_RADIUS: return &p.radius;
    case ITEM_SPACING: return &p.spacing;
    case ITEM_HEIGHT: return &p.height;
    case ITEM_GRANULARITY: return &p.granularity;
    case ITEM_TILE: return &p.tile;
    case ITEM_DECAL_SPACING: return &p.decal_spacing;
    default: return nullptr;
  }
}

UiChoice* choice_of(int item) {
  EditorPanel& p = g_editor_panel;
  switch (item) {
    case ITEM_SUBMODE: return &p.submode;
    case ITEM_SEGMENT_TYPE: return &p.segment_type;
    case ITEM_ORIENTATION: return &p.orientation;
    case ITEM_HIDE_DIFFERENT: return &p.hide_different;
    default: return nullptr;
  }
}

// The items a mode adds below the common ones, in table order.
int mode_items(int mode, int* items) {
  // The order of the entries is the order of the rows on the panel, top to bottom.
  int n = 0;
  switch (mode) {
    case EDIT_BILLBOARDS: items[n++] = ITEM_SPACING; items[n++] = ITEM_HEIGHT; break;
    case EDIT_GRADIENT_PLACEMENT: items[n++] = ITEM_NEW_GRADIENT; items[n++] = ITEM_COPY_GRADIENT; break;
    case EDIT_GRADIENT_EDIT:
      items[n++] = ITEM_SEGMENT_TYPE; items[n++] = ITEM_GRANULARITY;
      items[n++] = ITEM_SET_FROM_TERRAIN; items[n++] = ITEM_FLATTEN;
      break;
    case EDIT_TIMING_GATE: items[n++] = ITEM_SET_SWITCH; items[n++] = ITEM_CLEAR_SWITCH; break;
    case EDIT_TILEMAP: items[n++] = ITEM_TILE; break;
    case EDIT_DECALS:
      items[n++] = ITEM_DECAL_SPACING; items[n++] = ITEM_ORIENTATION; items[n++] = ITEM_HIDE_DIFFERENT;
      break;
    default: break;
  }
  return n;
}

// Records the item's cursor for drawing and its pixel rectangle for hit testing from the same
// position, so the two agree.
void place(PanelLayout* layout, int item, float y) {
  UiCursor& c = layout->cursors[item];
  c.x = ITEM_LEFT;
  c.y = y;
  ui_rect_at(RECTS[item], &c, &layout->scale, ITEM_WIDTH);
  if (UiSlider* s = slider_of(item)) {
    // As the slider's drawing places its bar, so a drag maps the same.
    float x = ITEM_WIDTH * SPLIT + g_ui_theme.border;
    // At 10 pixels a unit the bar ends at pixel 205, (0.5 + 20) * 10, and starts at 105 plus the
    // theme border's width.
    s->bar_x0 = (int)((c.x + x) * layout->scale.x);
    s->bar_x1 = (int)((c.x + ITEM_WIDTH) * layout->scale.x);
  }
}

}  // namespace

// The mode buttons stand in EditorMode order, since a button's index is the mode it switches to.
// Zoom and Strength hold exponents of two, so a Strength of 3 means 8. Zoom's lower limit and both
// limits of Strength are repeated as literals in view_key and must change together with these.
// Tile's upper limit is replaced in editor_start by the track's last plain tile.
EditorPanel g_editor_panel = {
    {{"Raise", {}}, {"Lower", {}}, {"Smooth", {}}, {"Smudge", {}}, {"Snap", {}},
     {"Gradient Linear Paint", {}}, {"Gradient Linear Add", {}}, {"Gradient Radial Paint", {}},
     {"Gradient Radial Add", {}}, {"Gradient Placement", {}}, {"Gradient Edit", {}},
     {"Timing Gate", {}}, {"Billboards", {}}, {"Statues", {}}, {"Tilemap Edit", {}}, {"Decals", {}}},
    {"SubMode", SUBMODES, 3, 0, {}},
    {"Save", {}},
    {"Zoom", 1, 0.125, -3, 8, {}, 0, 0},
    {"Strength", 3, 0.25, -5, 5, {}, 0, 0},
    {"Focus", 0.5, 0.03125, 0, 1, {}, 0, 0},
    {"Radius", 64, 1, 1, 128, {}, 0, 0},
    {"Spacing", 1, 0.25, 0.25, 1000, {}, 0, 0},
    {"Height", 0, 0.25, -50, 50, {}, 0, 0},
    {"New Gradient", {}},
    {"Copy Gradient", {}},
    {"Segment Type", SEGMENT_TYPES, 2, 0, {}},
    {"Granularity", 0, 0.0625, 0, 1, {}, 0, 0},
    {"Set From Terrain", {}},
    {"Flatten", {}},
    {"Set AI Switch Point", {}},
    {"Clear AI Switch Point", {}},
    {"Tile", 0, 1, 0, 255, {}, 0, 0},
    {"Spacing", 0.75, 0.0625, 0.25, 4, {}, 0, 0},
    {"Orientation", ORIENTATIONS, 5, 0, {}},
    {"Hide different", NO_YES, 2, 0, {}},
    {"dummy", {}},
};

UiRect* editor_panel_rect(int item) { return RECTS[item]; }

void editor_panel_layout(PanelLayout* layout) {
  float unit = (float)(g_window_height < 1 ? 1 : g_window_height) / 64.0f;
  layout->scale.x = unit;
  // Cursor y runs negative downward while pixel rows count up downward, hence the sign: y -64
  // lands on the window's bottom edge.
  layout->scale.y = -unit;
  // Clearing everything first keeps items of the previous mode from being hit or drawn where they
  // last stood.
  for (int i = 0; i < PANEL_ITEMS; i++) ui_rect_clear(RECTS[i]);
  float y = -ROW;
  // The 22 common items, through ITEM_RADIUS, take rows -1.5 to -33; the two text lines follow at
  // -34.5 and -36, and the mode's own items start at -37.5.
  for (int i = 0; i <= ITEM_RADIUS; i++, y -= ROW) place(layout, i, y);
  layout->radius_text = {ITEM_LEFT, y};
  y -= ROW;
  layout->strength_text = {ITEM_LEFT, y};
  y -= ROW;
  // Gradient edit fills all four entries; a mode with more items needs a larger array.
  int items[4];
  int n = mode_items(g_editor.mode, items);
  for (int k = 0; k < n; k++, y -= ROW) {
    if (items[k] == ITEM_SET_FROM_TERRAIN) y -= 3.0f;
    place(layout, items[k], y);
  }
  // In tilemap mode the Tile slider sits at -37.5 and this cursor at -42. The picture is drawn 4
  // units up from it, from -38 to -42, and the text lines then start below it at -43.5.
  layout->tile_picture = {ITEM_LEFT, y - 3.0f};
  if (g_editor.mode == EDIT_TILEMAP) y -= 4.5f;
  layout->mode_lines = {ITEM_LEFT, y};
  layout->last_lines = {ITEM_LEFT, -63.5f};
  // The dummy covers the panel's background, so a pointer in a gap between items still counts as
  // over the panel and a press there does not reach the terrain.
  UiRect& d = g_editor_panel.dummy.rect;
  d.x0 = 0;
  d.y0 = 0;
  d.x1 = (int)(20.0f * unit);
  d.y1 = (int)(64.0f * unit);
}

void editor_panel_action(int key) {
  int item = g_editor.hovered;
  if (item < 0 || item == ITEM_DUMMY) return;
  EditorPanel& p = g_editor_panel;
  if (item < 16) {
    if (ui_button_input(&p.modes[item], key)) editor_mode_switch(item);
    return;
  }
  if (UiChoice* c = choice_of(item)) {
    ui_choice_input(c, key);
    if (item == ITEM_SEGMENT_TYPE) {
      Gradient* g = editor_gradient_selected();
      int k = g_editor.selected_point;
      // The choice also becomes the type of the segment that starts at the selected point; with no
      // gradient or no valid point only the widget changes.
      if (g && k >= 0 && k < g->types.count) ((uint8_t*)g->types.items)[k] = (uint8_t)c->current;
    }
    return;
  }
  // Handled ahead of the other sliders because each input, drags included, is also passed on to
  // the selected billboard.
  if (item == ITEM_HEIGHT) {
    ui_slider_input(&p.height, key);
    editor_billboard_height((float)p.height.value);
    return;
  }
  if (UiSlider* s = slider_of(item)) {
    ui_slider_input(s, key);
    return;
  }
  // The button is looked up first and its action run in a second switch, so that one acceptance
  // test covers them all; a new button needs a case in both.
  const UiButton* button = nullptr;
  switch (item) {
    case ITEM_SAVE: button = &p.save; break;
    case ITEM_NEW_GRADIENT: button = &p.new_gradient; break;
    case ITEM_COPY_GRADIENT: button = &p.copy_gradient; break;
    case ITEM_SET_FROM_TERRAIN: button = &p.set_from_terrain; break;
    case ITEM_FLATTEN: button = &p.flatten; break;
    case ITEM_SET_SWITCH: button = &p.set_switch; break;
    case ITEM_CLEAR_SWITCH: button = &p.clear_switch; break;
    default: return;
  }
  // A held press sends drags every step: only an accepted key acts.
  if (!ui_button_input(button, key)) return;
  switch (item) {
    case ITEM_SAVE: editor_save(); break;
    case ITEM_NEW_GRADIENT: editor_gradient_new(); break;
    case ITEM_COPY_GRADIENT: editor_gradient_copy(); break;
    case ITEM_SET_FROM_TERRAIN: editor_gradient_set_from_terrain(); break;
    case ITEM_FLATTEN: editor_gradient_reset_profile(); break;
    case ITEM_SET_SWITCH: editor_gate_switch(1); break;
    case ITEM_CLEAR_SWITCH: editor_gate_switch(0); break;
    default: break;
  }
}

namespace {

const UiColour TEXT = {0.9f, 0.9f, 0.9f, 1};
const UiColour BOX = {0, 0, 0, 0.25f};

// Leaves a matrix pushed: the caller must call glPopMatrix when its item is drawn.
void at(const UiCursor& c) {
  glPushMatrix();
  glTranslatef(c.x, c.y, 0);
}

void text_line(const UiCursor& c, const char* text) {
  at(c);
  ui_text_box(text, &TEXT, &BOX, ITEM_WIDTH, 0);
  glPopMatrix();
}

// The chosen tile as the ground shows it, 4 units square, its top-left
// corner at the cursor's row top: its texture, or in render mode 1, which
// keeps no GL textures of tiles, its image's first level.
void tile_picture(const UiCursor& c, float unit) {
  const double chosen = g_editor_panel.tile.value;
  // Clamped as a double before the cast, which drops the fraction: 3.7 picks tile 3, and the index
  // stays within 0 to 255.
  int k = chosen < 0 ? 0 : chosen > 255 ? 255 : (int)chosen;
  const TileInfo& tile = g_editor.terrain->tiles[k];
  float x0 = c.x, y0 = c.y + 4;
  if (tile.tile_texture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, (GLuint)tile.tile_texture);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0); glVertex2f(x0, y0);
    glTexCoord2f(1, 0); glVertex2f(x0 + 4, y0);
    glTexCoord2f(1, 1); glVertex2f(x0 + 4, c.y);
    glTexCoord2f(0, 1); glVertex2f(x0, c.y);
    glEnd();
    glDisable(GL_TEXTURE_2D);
  } else if (const TileImage& image = tile.tile_image; image.pixels && image.width > 0) {
    // Rows top first: drawn downward from the top-left corner.
    glRasterPos2f(x0, y0);
    // Scales the image to 4 units whatever its size: at 10 pixels a unit, 64 pixels shrink by 40 /
    // 64 = 0.625. The negative factor makes the rows run downward.
    glPixelZoom(4 * unit / (float)image.width, -4 * unit / (float)image.height);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels);
    glPixelZoom(1, 1);
  }
}

}  // namespace

void editor_panel_draw(const PanelLayout* layout) {
  EditorPanel& p = g_editor_panel;
  const UiScale* scale = &layout->scale;
  int hovered = g_editor.hovered;
  // The backing: black at half alpha, its right edge fading out.
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBegin(GL_QUADS);
  glColor4f(0, 0, 0, 0.5f);
  glVertex2f(0, 0); glVertex2f(20.75f, 0); glVertex2f(20.75f, -64); glVertex2f(0, -64);
  // GL gives each vertex the colour current at that moment, so switching it between vertices makes
  // alpha fall from 0.5 at x 20.75 to 0 at x 21.
  glVertex2f(20.75f, 0); glColor4f(0, 0, 0, 0); glVertex2f(21, 0); glVertex2f(21, -64);
  glColor4f(0, 0, 0, 0.5f); glVertex2f(20.75f, -64);
  glEnd();
  // Stops before the dummy, which is last in the enum and has no look of its own.
  for (int i = 0; i < PANEL_ITEMS - 1; i++) {
    if (RECTS[i]->x0 < 0 && RECTS[i]->x1 < 0) continue;
    const UiCursor& c = layout->cursors[i];
    at(c);
    int lit = hovered == i;
    if (i < 16) {
      ui_button(&p.modes[i], lit || g_editor.mode == i, &c, scale, ITEM_WIDTH, 0.5f);
    } else if (UiChoice* choice = choice_of(i)) {
      ui_choice(choice, lit, &c, scale, ITEM_WIDTH, 0.5f, SPLIT);
    } else if (UiSlider* s = slider_of(i)) {
      ui_slider(s, lit, &c, scale, ITEM_WIDTH, 0.5f, SPLIT);
    } else {
      // The last branch catches whatever is left, so a new button must be named in this chain or
      // it is drawn as Clear AI Switch Point.
      UiButton* b = i == ITEM_SAVE ? &p.save : i == ITEM_NEW_GRADIENT ? &p.new_gradient
                    : i == ITEM_COPY_GRADIENT ? &p.copy_gradient
                    : i == ITEM_SET_FROM_TERRAIN ? &p.set_from_terrain
                    : i == ITEM_FLATTEN ? &p.flatten
                    : i == ITEM_SET_SWITCH ? &p.set_switch : &p.clear_switch;
      ui_button(b, lit, &c, scale, ITEM_WIDTH, 0.5f);
    }
    glPopMatrix();
  }
  if (g_editor.mode == EDIT_TILEMAP) tile_picture(layout->tile_picture, scale->x);
  char line[128];
  float r = editor_brush_radius();
  // The second figure is the radius times Focus: 40 with a Focus of 0.5 reads "40.00 (20.00)".
  snprintf(line, sizeof line, "Actual Radius: %.2f (%.2f)", r, r * p.focus.value);
  text_line(layout->radius_text, line);
  snprintf(line, sizeof line, "Actual Strength: %.3f", editor_strength());
  text_line(layout->strength_text, line);
  UiCursor lines = layout->mode_lines;
  Gradient* g = editor_gradient_selected();
  if (g_editor.mode == EDIT_GRADIENT_PLACEMENT && g) {
    snprintf(line, sizeof line, "Length: %.2f",
             hypotf(g->end[0] - g->start[0], g->end[1] - g->start[1]));
    text_line(lines, line);
  } else if (g_editor.mode == EDIT_GRADIENT_EDIT && g && g_editor.selected_point >= 0 &&
             g_editor.selected_point < g->points.count) {
    int k = g_editor.selected_point;
    const ProfilePoint* pts = (const ProfilePoint*)g->points.items;
    float slope = 0;
    // A curve, or the last point, takes the slope computed at the point itself. A line takes rise
    // over run to the next point: from distance 10, height 1 to distance 14, height 3 is 0.5.
    // Testing for the last point here keeps pts[k + 1] inside the array, and two points at one
    // distance show 0.
    if (((uint8_t*)g->types.items)[k] == 1 || k + 1 >= g->points.count) {
      slope = editor_gradient_slope(g, k);
    } else {
      float dd = pts[k + 1].distance - pts[k].distance;
      slope = dd != 0 ? (pts[k + 1].height - pts[k].height) / dd : 0;
    }
    snprintf(line, sizeof line, "Slope: %.3f", slope);
    text_line(lines, line);
    lines.y -= ROW;
    snprintf(line, sizeof line, "Height: %.2f", pts[k].height);
    text_line(lines, line);
  }
  // Shares the cursor with the gradient lines above without overlap, since the gradient modes have
  // no object text.
  if (const char* text = editor_objects_panel_line(g_editor.mode)) text_line(lines, text);
  float x, z;
  editor_pointer_world(&x, &z);
  snprintf(line, sizeof line, "%.2f %.2f %.2f", x, terrain_height(g_editor.terrain, x, z), z);
  UiCursor last = layout->last_lines;
  // One row above the status line: -62 against -63.5.
  last.y += ROW;
  text_line(last, line);
  text_line(layout->last_lines, g_editor.status ? g_editor.status : "");
}
