// "Customize Controls": one row per binding. The page only starts a
// capture; the frame loop takes the next key (Esc cancels) or a deflected
// joystick axis and ends it.
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

#include "base/gfx/texture.h"
#include "base/ui/settings.h"
#include "base/util/core.h"
#include "frontend/frame.h"
#include "frontend/menu.h"
#include "frontend/menu_pages.h"
#include "platform/orba.h"

namespace {

// Shows the control bindings and starts the capture of a new one. menu_key_controls turns Enter or
// a click on a row into a call of menu_watch_axes, which points g_binding_capture at that binding
// and opens the joystick axes to watch. While that pointer is set, menu_binding_text gives the
// captured row a prompt in place of its key or axis name, so drawing follows the capture without a
// state of its own.
UiButton g_controls_back = {"Back to Main Menu", {-1, -1, -1, -1}};

// Half of the readings' range: an axis resting further off centre than
// this would bind itself at once.
constexpr int CENTRED_LIMIT = 16384;

// Row 0 is the back button, so row 1 is entry 0 of the table; callers must not pass row 0.
ControlBinding* row_binding(int row) { return g_control_binding_keys[row - 1].binding; }

}  // namespace

UiRect* const g_menu_controls_rects[] = {
    &g_controls_back.rect,         &g_bind_throttle.rect,      &g_bind_front_brake.rect,
    &g_bind_rear_brake.rect,       &g_bind_left.rect,          &g_bind_right.rect,
    &g_bind_clutch.rect,           &g_bind_upshift.rect,       &g_bind_downshift.rect,
    &g_bind_dab.rect,              &g_bind_back_up.rect,       &g_bind_lean_forward.rect,
    &g_bind_lean_backward.rect,    &g_bind_pause.rect,         &g_bind_step.rect,
    &g_bind_rewind.rect,           &g_bind_skip.rect,          &g_bind_prev.rect,
    &g_bind_next.rect,             &g_bind_console.rect,       &g_bind_screenshot.rect,
    nullptr};

// The order decides what shows: the capture prompt hides the old binding, and a key name goes
// before an axis name. For an axis the sign of high picks the direction text.
void menu_binding_text(const ControlBinding* binding, char* out, int size) {
  if (binding == g_binding_capture)
    snprintf(out, size, "<<PRESS A KEY>>");
  else if (binding->key_name)
    snprintf(out, size, "%.1023s", binding->key_name);
  else if (binding->axis_name)
    snprintf(out, size, "%.1000s %s", binding->axis_name, binding->high < 0 ? "(Negative)" : "(Positive)");
  else
    snprintf(out, size, "None");
}

void menu_draw_binding_row(ControlBinding* binding, int highlighted, const UiCursor* cursor,
                           const UiScale* scale, float width, float alignment, float split) {
  // Holds the longest result: 1023 characters of a key name, or 1000 of an axis name with a space
  // and "(Negative)", 1011 in all, plus the terminator.
  char text[1100];
  menu_binding_text(binding, text, sizeof text);
  // The rectangle spans the label and the value together, so a click on either half starts the
  // capture.
  ui_rect_at(&binding->rect, cursor, scale, width);
  ui_text_box(binding->label, &g_ui_theme.plain.text, &g_ui_theme.plain.box, width * split - MENU_B,
              alignment);
  glPushMatrix();
  // The label box stops MENU_B before the split and the value starts MENU_B after it. At width
  // 41.99667 and split 0.25 the label is 10.374 wide and the value runs from 10.624 to the row's
  // right edge.
  glTranslatef(width * split + MENU_B, 0, 0);
  const UiColourPair* pair = highlighted ? &g_ui_theme.highlighted : &g_ui_theme.normal;
  ui_text_box(text, &pair->text, &pair->box, (1 - split) * width - MENU_B, alignment);
  glPopMatrix();
}

void menu_watch_axes(ControlBinding* binding) {
  g_binding_capture = binding;
  g_watch_axis_names = (const char**)orba_axis_names(g_window);
  if (g_debug_level >= 1) orba_log("Watching pots\n");
  int n = 0;
  while (g_watch_axis_names && g_watch_axis_names[n]) n++;
  // The name list ends with a null entry; a null list counts as no axes.
  g_watch_axis_count = n;
  if (n == 0) {
    g_watch_axes = nullptr;
    return;
  }
  g_watch_axes = (OrbaAxis**)calloc((size_t)n, sizeof(OrbaAxis*));
  if (!g_watch_axes) fatal_out_of_memory();
  for (int i = 0; i < n; i++) {
    const char* name = g_watch_axis_names[i];
    OrbaAxis* axis = orba_axis_open(g_window, name);
    // An axis reading 20000 or -20000 is closed again, while one at exactly 16384 is still
    // watched.
    if (axis && abs(orba_axis_read(axis)) > CENTRED_LIMIT) {
      if (g_debug_level >= 1) orba_log("\t%s Ignored (not centered)\n", name);
      orba_axis_close(axis);
      axis = nullptr;
    } else if (g_debug_level >= 1) {
      orba_log("\t%s %s\n", name, axis ? "Ok" : "Failed");
    }
    // A failed or ignored axis is stored as null rather than left out, so that index i means the
    // same axis in g_watch_axes and g_watch_axis_names.
    g_watch_axes[i] = axis;
  }
}

void menu_key_controls(int key) {
  menu_move(key, MENU_CONTROLS_ROWS, nullptr);
  int row = g_menu_item;
  if (row == 0) {
    if (menu_activated(&g_controls_back, key)) menu_open(MENU_MAIN);
    return;
  }
  ControlBinding* binding = row_binding(row);
  // A code of 0 in g_keys counts as not set; without the second test a key value of 0 would match
  // it.
  int enter = (key == g_keys.enter && g_keys.enter) || (key == g_keys.keypad_enter && g_keys.keypad_enter);
  int click = key == g_keys.cursor_left && g_keys.cursor_left && ui_mouse_in(&binding->rect);
  if (enter || click) menu_watch_axes(binding);
}

void menu_draw_controls() {
  UiCursor c;
  UiScale s;
  int item = g_menu_item;
  menu_begin_page("Customize Controls", &c, &s);
  ui_move(&c, &s, 0, -2);
  ui_button(&g_controls_back, item == 0, &c, &s, MENU_W, 0);
  // The 20 bindings and the back button make up MENU_CONTROLS_ROWS, 21; a new binding has to be
  // added to the count, this loop and the rectangle list together.
  for (int row = 1; row <= 20; row++) {
    ui_move(&c, &s, 0, row == 1 ? -0.5f - MENU_ROW : -MENU_ROW);
    menu_draw_binding_row(row_binding(row), item == row, &c, &s, MENU_LIST_WIDTH, 0, 0.25f);
  }
  ui_end();
}
