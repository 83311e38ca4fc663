// The menu framework: the dispatch by page and the hover highlight; the
// row movement and the backdrop are the menu frame's (menu_frame/).
#include "frontend/menu.h"

#include <GL/gl.h>

#include "base/gfx/glcaps.h"
#include "base/gfx/shaders.h"
#include "base/gfx/text.h"
#include "base/ui/settings.h"
#include "frontend/console.h"
#include "frontend/frame.h"
#include "frontend/menu_pages.h"
#include "frontend/race_pages.h"
#include "frontend/series_page/series_page.h"
#include "world/camera.h"

namespace {

struct MenuPageFunctions {
  void (*draw)();
  void (*key)(int code);
  UiRect* const* rects;  // in row order, null-ended; null: no rows to hover
  int rows;
};

// Indexed by page id.
const MenuPageFunctions PAGES[] = {
    /* MENU_MAIN */ {menu_draw_main, menu_key_main, g_menu_main_rects, MENU_MAIN_ROWS},
    /* MENU_NEW_RACE */
    {menu_draw_new_race, menu_key_new_race, g_menu_new_race_rects, MENU_NEW_RACE_ROWS},
    /* MENU_CHOOSER */ {menu_draw_chooser, menu_key_chooser, g_menu_chooser_rects, CHOOSER_PAGE_ROWS},
    /* MENU_PLAYBACK */
    {menu_draw_playback, menu_key_playback, g_menu_playback_rects, MENU_PLAYBACK_ROWS},
    /* MENU_SERIES_LIST */
    {menu_draw_series_list, menu_key_series_list, g_menu_series_list_rects, MENU_SERIES_LIST_ROWS},
    /* MENU_SERIES_EVENT */
    {series_draw_event_screen, series_event_key, g_series_event_rects, SERIES_EVENT_ROWS},
    /* MENU_TIME_TRIAL */
    {menu_draw_time_trial, menu_key_time_trial, g_menu_time_trial_rects, MENU_TIME_TRIAL_ROWS},
    /* MENU_BIKE_SETUP */
    {menu_draw_bike_setup, menu_key_bike_setup, g_menu_bike_setup_rects, MENU_BIKE_SETUP_ROWS},
    /* MENU_SUSPENSION */
    {menu_draw_suspension, menu_key_suspension, g_menu_suspension_rects, MENU_SUSPENSION_ROWS},
    /* MENU_STABILITY */
    {menu_draw_stability, menu_key_stability, g_menu_stability_rects, MENU_STABILITY_ROWS},
    /* MENU_CONTROLS */
    {menu_draw_controls, menu_key_controls, g_menu_controls_rects, MENU_CONTROLS_ROWS},
    /* MENU_GRAPHICS */
    {menu_draw_graphics, menu_key_graphics, g_menu_graphics_rects, MENU_GRAPHICS_ROWS},
    /* MENU_ADVANCED_GRAPHICS */
    {menu_draw_advanced_graphics, menu_key_advanced_graphics, g_menu_advanced_graphics_rects,
     MENU_ADVANCED_GRAPHICS_ROWS},
    /* MENU_MULTIPLAYER */
    {menu_draw_multiplayer, menu_key_multiplayer, g_menu_multiplayer_rects, MENU_MULTIPLAYER_ROWS},
    /* 14, 15: no page */ {nullptr, nullptr, nullptr, 0},
    {nullptr, nullptr, nullptr, 0},
    /* MENU_CONSOLE */ {console_draw, console_key, g_console_page_rects, MENU_CONSOLE_ROWS},
    /* 17: no page */ {nullptr, nullptr, nullptr, 0},
    /* MENU_EXIT: no rows */ {menu_draw_exit, menu_key_exit, nullptr, 0},
};
constexpr int PAGE_COUNT = sizeof PAGES / sizeof PAGES[0];
static_assert(PAGE_COUNT == MENU_EXIT + 1, "one entry per page id");

const MenuPageFunctions* page_functions(int page) {
  return page >= 0 && page < PAGE_COUNT ? &PAGES[page] : nullptr;
}

// The pointer at the last hover; none before the first.
int g_hover_known = 0;
int g_hover_x = 0, g_hover_y = 0;

// The 2-D state the pages draw in, whatever the view before them left:
// the scene ends with its alpha test, lighting or a program still set,
// which would drop the translucent boxes.
void flat_state() {
  if (g_gl.fragment_shader) shader_program_use(SHADER_FIXED);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
}

}  // namespace

void menu_draw() {
  const MenuPageFunctions* page = page_functions(g_menu_page);
  if (!page || !page->draw) return;
  flat_state();
  page->draw();
}

void menu_key(int code) {
  if (g_menu_changed) return;
  const MenuPageFunctions* page = page_functions(g_menu_page);
  if (page && page->key) page->key(code);
}

UiRect* const* menu_page_rects(int page) {
  const MenuPageFunctions* functions = page_functions(page);
  return functions ? functions->rects : nullptr;
}

int menu_page_rows(int page) {
  const MenuPageFunctions* functions = page_functions(page);
  return functions ? functions->rows : 0;
}

void menu_hover() {
  if (g_binding_capture) return;
  int moved = !g_hover_known || g_mouse_x != g_hover_x || g_mouse_y != g_hover_y;
  // The first position seen is where the pointer rests: it has not moved.
  if (!g_hover_known) moved = 0;
  g_hover_known = 1;
  g_hover_x = g_mouse_x;
  g_hover_y = g_mouse_y;
  if (!moved) return;
  UiRect* const* rects = menu_page_rects(g_menu_page);
  if (!rects) return;
  int hit = ui_hit_list(rects);
  if (hit >= 0) g_menu_item = hit;
}

float menu_disclaimer_alpha(double clock) {
  double alpha = 10 - clock;
  return alpha < 0 ? 0.0f : alpha > 1 ? 1.0f : (float)alpha;
}

int menu_is_chooser_key(int key) {
  return (key == g_keys.enter && g_keys.enter) || (key == g_keys.keypad_enter && g_keys.keypad_enter) ||
         (key == g_keys.cursor_left && g_keys.cursor_left) || key == ' ';
}

int menu_activated(const UiButton* button, int key) { return ui_button_input(button, key); }

int menu_choice_or_chooser(UiChoice* choice, int key, const char* title, ChooserCallback callback) {
  if (menu_is_chooser_key(key)) {
    menu_chooser_open(title, choice, callback);
    return 1;
  }
  ui_choice_input(choice, key);
  return 0;
}

void menu_open(int page) {
  g_menu_page = page;
  g_menu_item = 0;
}

void menu_reset_for_test() {
  g_hover_known = 0;
  g_hover_x = g_hover_y = 0;
  g_chooser = Chooser{};
}
