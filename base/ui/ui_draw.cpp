// Widget layout and drawing in the 2-D plane at eye-space depth -1.
#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "base/gfx/text.h"
#include "base/ui/ui.h"

namespace {

// Copied during static initialisation, so the theme's border must already be set by a constant
// initialiser at that point.
const float B = g_ui_theme.border;

const UiColourPair* pair_for(int highlighted) {
  return highlighted ? &g_ui_theme.highlighted : &g_ui_theme.normal;
}

// The label part of a choice, slider or text field.
void draw_label(const char* label, float min_width) {
  ui_text_box(label, &g_ui_theme.plain.text, &g_ui_theme.plain.box, min_width, 0.0f);
}

// Shifts the drawing origin without moving the layout cursor, so hit rectangles must come from the
// unshifted cursor. The caller owes one glPopMatrix.
void push_moved(float dx) {
  glPushMatrix();
  glTranslatef(dx, 0.0f, 0.0f);
}

}  // namespace

// Fits a 4:3 area, rows units high, into the view and makes three things agree: the matrix for
// drawing, the cursor for the same point in units from the window's corner, and the scale that
// turns those units into pixels. A change to one branch's translation needs the same change in its
// cursor. Pair with ui_end.
void ui_begin_menu(float rows, float x_offset, float y_offset, UiCursor* cursor,
                   UiScale* scale) {
  float sx = g_view_slope_x, sy = g_view_slope_y;
  float w = static_cast<float>(g_window_width), h = static_cast<float>(g_window_height);
  float k;
  glPushMatrix();
  glLoadIdentity();
  if (sx / sy > 4.0f / 3.0f) {  // wider than 4:3: full height, centred
    glTranslatef(-sy * 4.0f / 3.0f, sy, -1.0f);
    // The side margin in units. At 1920x1080 with 30 rows it is (16/9 - 4/3) * 15 = 6.67, which at
    // 36 pixels a unit is 240 pixels.
    cursor->x = x_offset + (sx - sy * 4.0f / 3.0f) * rows / (2.0f * sy);
    cursor->y = y_offset;
    scale->x = h / rows;
    scale->y = -h / rows;
    k = 2.0f * sy / rows;
  } else {  // full width, 3/4 of it high, centred vertically
    glTranslatef(-sx, 0.75f * sx, -1.0f);
    cursor->x = x_offset;
    // The top margin in units, negative because y grows upward. At 1280x1024 with 30 rows the
    // scale is 32 pixels and the margin 1 unit, leaving 32 pixels above a menu 960 high.
    cursor->y = y_offset - (sy - 0.75f * sx) * (rows * 4.0f / 3.0f) / (2.0f * sx);
    scale->x = w / (rows * 4.0f / 3.0f);
    scale->y = -w / (rows * 4.0f / 3.0f);
    k = 2.0f * sx * 0.75f / rows;
  }
  glScalef(k, k, k);
  // Applied after the scale, so the offsets are in layout units, as already added to the cursor.
  glTranslatef(x_offset, y_offset, 0.0f);
}

void ui_begin_overlay(float rows) {
  float k = 2.0f * g_view_slope_y / rows;
  glPushMatrix();
  glLoadIdentity();
  // The origin sits one unit below the view's top-left corner, so a line drawn there at y 0..1
  // touches the top edge.
  glTranslatef(-g_view_slope_x, g_view_slope_y - k, -1.0f);
  glScalef(k, k, k);
}

void ui_end() { glPopMatrix(); }

// Moves accumulate until ui_end. Moving the matrix and cursor together keeps the hit rectangles
// over what is drawn.
void ui_move(UiCursor* cursor, const UiScale*, float dx, float dy) {
  glTranslatef(dx, dy, 0.0f);
  cursor->x += dx;
  cursor->y += dy;
}

void ui_rect_clear(UiRect* rect) { rect->x0 = rect->y0 = rect->x1 = rect->y1 = -1; }

void ui_rect_at(UiRect* rect, const UiCursor* cursor, const UiScale* scale, float width) {
  rect->x0 = static_cast<int>(cursor->x * scale->x);
  // The widget's top edge gives the smaller pixel y because scale->y is negative: cursor y -2 at
  // -36 pixels a unit gives y0 36 and y1 72.
  rect->y0 = static_cast<int>((cursor->y + 1.0f) * scale->y);
  rect->x1 = static_cast<int>((cursor->x + width) * scale->x);
  rect->y1 = static_cast<int>(cursor->y * scale->y);
}

// Corners are used unsorted. ui_frame passes the top edge first, winding opposite to
// ui_text_caret, so face culling must be off for both to show.
void ui_box(float r, float g, float b, float a, float x0, float y0, float x1, float y1) {
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(r, g, b, a);
  glBegin(GL_QUADS);
  glVertex2f(x0, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y1);
  glVertex2f(x0, y1);
  glEnd();
  glDisable(GL_BLEND);
}

void ui_box_colour(const UiColour* c, float x0, float y0, float x1, float y1) {
  ui_box(c->r, c->g, c->b, c->a, x0, y0, x1, y1);
}

// Four border strips and then the whole area, so the border is denser.
void ui_frame(const UiColour* c, float x0, float y0, float x1, float y1) {
  float left = x0 < x1 ? x0 : x1, right = x0 < x1 ? x1 : x0;
  float bottom = y0 < y1 ? y0 : y1, top = y0 < y1 ? y1 : y0;
  // The strips lie outside the given corners and don't overlap, so the border is blended exactly
  // twice: alpha 0.5 covers 0.75 there and 0.5 inside.
  ui_box_colour(c, left - B, top + B, right + B, top);
  ui_box_colour(c, left - B, bottom, right + B, bottom - B);
  ui_box_colour(c, left - B, top, left, bottom);
  ui_box_colour(c, right, top, right + B, bottom);
  ui_box_colour(c, left - B, top + B, right + B, bottom - B);
}

void ui_text_box(const char* text, const UiColour* text_colour,
                 const UiColour* box_colour, float min_width, float alignment) {
  if (!text) text = "";
  float e = text_width(text);
  // Text wider than min_width widens the box instead of being clipped, while ui_label's hit
  // rectangle keeps the requested width.
  float h = min_width > e ? min_width : e;
  ui_frame(box_colour, 0.0f, 0.0f, h, 1.0f);
  // Alignment shares out the spare width: 0 is left, 0.5 centred, 1 right.
  push_moved((h - e) * alignment);
  text_draw(text_colour->r, text_colour->g, text_colour->b, text_colour->a, text);
  glPopMatrix();
}

void ui_label(UiButton* button, int, const UiCursor* cursor, const UiScale* scale,
              float width, float alignment, const UiColour* text_colour,
              const UiColour* box_colour) {
  ui_rect_at(&button->rect, cursor, scale, width);
  ui_text_box(button->label, text_colour, box_colour, width, alignment);
}

void ui_button(UiButton* button, int highlighted, const UiCursor* cursor,
               const UiScale* scale, float width, float alignment) {
  const UiColourPair* p = pair_for(highlighted);
  ui_label(button, 0, cursor, scale, width, alignment, &p->text, &p->box);
}

void ui_list_row(UiButton* button, int highlighted, const UiCursor* cursor,
                 const UiScale* scale, float width, float alignment, int row) {
  const UiColourPair* p = highlighted ? &g_ui_theme.highlighted
                          : (row & 1) ? &g_ui_theme.row_odd
                                      : &g_ui_theme.row_even;
  ui_label(button, 0, cursor, scale, width, alignment, &p->text, &p->box);
}

void ui_choice(UiChoice* choice, int highlighted, const UiCursor* cursor,
               const UiScale* scale, float width, float alignment, float split) {
  // Also guards the options[current] read below, as a list can be empty before start-up fills it.
  if (choice->count < 1 || choice->current < 0 || choice->current >= choice->count) {
    ui_rect_clear(&choice->rect);  // nothing to show or to click
    return;
  }
  ui_rect_at(&choice->rect, cursor, scale, width);
  draw_label(choice->label, width * split - B);
  const UiColourPair* p = pair_for(highlighted);
  // The B on each side of the split leaves room for both borders, which then meet exactly at width
  // * split.
  push_moved(width * split + B);
  ui_text_box(choice->options[choice->current], &p->text, &p->box,
              width * (1.0f - split) - B, alignment);
  glPopMatrix();
}

void ui_slider(UiSlider* slider, int highlighted, const UiCursor* cursor,
               const UiScale* scale, float width, float, float split) {
  ui_rect_at(&slider->rect, cursor, scale, width);
  char number[64];
  // Measures the widest expected number, at least "1000.00", so the column keeps its width as the
  // value changes and lines up between sliders with smaller maxima.
  snprintf(number, sizeof number, "%.2f", slider->max > 1000.0 ? slider->max : 1000.0);
  float n = text_width(number);
  snprintf(number, sizeof number, "%.2f", slider->value);
  double range = slider->max - slider->min;
  double f = range != 0.0 ? (slider->value - slider->min) / range : 0.0;
  // Only the bar is clamped; the number still shows an out-of-range value as it is.
  f = f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f);
  float w = width, l = width * split;
  draw_label(slider->label, l - n - 3.0f * B);
  push_moved(l - n - B);
  ui_text_box(number, &g_ui_theme.plain.text, &g_ui_theme.plain.box, n, 1.0f);
  glPopMatrix();
  float x = l + B;
  // The bar's own pixel span, since rect also covers the label and number.
  slider->bar_x0 = static_cast<int>((cursor->x + x) * scale->x);
  slider->bar_x1 = static_cast<int>((cursor->x + w) * scale->x);
  const UiColourPair* p = pair_for(highlighted);
  ui_frame(&p->box, x, 0.0f, w, 1.0f);
  ui_box_colour(&p->text, x, 1.0f, x + (w - x) * static_cast<float>(f), 0.0f);
}

void ui_text_field(UiTextField* field, int focused, const UiCursor* cursor,
                   const UiScale* scale, float width, float, float split) {
  ui_rect_at(&field->rect, cursor, scale, width);
  draw_label(field->label, width * split - B);
  const UiColourPair* p = pair_for(focused);
  push_moved(width * split + B);
  ui_frame(&p->box, 0.0f, 0.0f, width * (1.0f - split) - B, 1.0f);
  // Drawn before the text because the caret is an opaque block that would otherwise cover its
  // character.
  if (focused) ui_text_caret(field, 0.5f, 0.5f, 0.5f, field->caret);
  if (field->text) text_draw(p->text.r, p->text.g, p->text.b, p->text.a, field->text);
  glPopMatrix();
}

void ui_text_caret(const UiTextField* field, float r, float g, float b, int position) {
  if (!field->text || position < 0) return;
  int length = static_cast<int>(strlen(field->text));
  // A position equal to length is valid: the caret then stands after the text, one space wide. In
  // "abc", position 1 covers the b and 3 follows the c.
  if (position > length) return;
  float x0 = text_width_n(field->text, position);
  char at[2] = {position < length ? field->text[position] : ' ', '\0'};
  float x1 = x0 + text_width(at);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glColor3f(r, g, b);
  glBegin(GL_QUADS);
  glVertex2f(x0, 0.0f);
  glVertex2f(x1, 0.0f);
  glVertex2f(x1, 1.0f);
  glVertex2f(x0, 1.0f);
  glEnd();
}
