// The main menu, with the disclaimer that fades out after start-up, and
// the exit screen.
#include "base/gfx/text.h"
#include "base/ui/settings.h"
#include "base/util/core.h"
#include "frontend/frame.h"
#include "frontend/menu.h"
#include "frontend/menu_pages.h"
#include "frontend/startup.h"

#include <GL/gl.h>

namespace {

UiButton g_buttons[MENU_MAIN_ROWS] = {
    {"New Race", {-1, -1, -1, -1}},           {"Playback Race", {-1, -1, -1, -1}},
    {"Points Series", {-1, -1, -1, -1}},      {"Time Trial", {-1, -1, -1, -1}},
    {"Multiplayer", {-1, -1, -1, -1}},        {"Bike Setup", {-1, -1, -1, -1}},
    {"Graphics/Sound Setup", {-1, -1, -1, -1}}, {"Customize Controls", {-1, -1, -1, -1}},
    {"Quit", {-1, -1, -1, -1}},
};
// Where each row leads; the last one, "Quit", is the exit screen.
const int TARGETS[MENU_MAIN_ROWS] = {MENU_NEW_RACE, MENU_PLAYBACK,  MENU_SERIES_LIST,
                                     MENU_TIME_TRIAL, MENU_MULTIPLAYER, MENU_BIKE_SETUP,
                                     MENU_GRAPHICS, MENU_CONTROLS,  MENU_EXIT};
constexpr int ROW_QUIT = MENU_MAIN_ROWS - 1;

constexpr float DISCLAIMER_ROWS = 40;
constexpr float DISCLAIMER_ROW = 37;

void disclaimer_draw() {
  float alpha = menu_disclaimer_alpha(g_clock);
  if (alpha <= 0) return;
  ui_begin_overlay(DISCLAIMER_ROWS);
  glTranslatef(0, -DISCLAIMER_ROW, 0);
  float width = DISCLAIMER_ROWS * g_view_slope_x / g_view_slope_y;
  text_draw_centred_shadowed(1, 1, 1, alpha, 0, width,
                             "Although this software depicts real objects and places, it is not");
  glTranslatef(0, -1, 0);
  text_draw_centred_shadowed(1, 1, 1, alpha, 0, width,
                             "endorsed by or affiliated with any of the subjects depicted.");
  ui_end();
}

}  // namespace

UiRect* const g_menu_main_rects[] = {
    &g_buttons[0].rect, &g_buttons[1].rect, &g_buttons[2].rect, &g_buttons[3].rect, &g_buttons[4].rect,
    &g_buttons[5].rect, &g_buttons[6].rect, &g_buttons[7].rect, &g_buttons[8].rect, nullptr};

void menu_draw_main() {
  menu_draw_backdrop();
  UiCursor cursor;
  UiScale scale;
  ui_begin_menu(MENU_ROWS, 0, -4.5f, &cursor, &scale);
  for (int i = 0; i < MENU_MAIN_ROWS; i++) {
    if (i > 0) ui_move(&cursor, &scale, 0, -MENU_ROW);
    ui_button(&g_buttons[i], g_menu_item == i, &cursor, &scale, MENU_W, 0);
  }
  ui_end();
  disclaimer_draw();
}

void menu_key_main(int key) {
  menu_move(key, MENU_MAIN_ROWS, nullptr);
  int item = g_menu_item;
  if (!menu_activated(&g_buttons[item], key)) return;
  // A demo recorded since the list was read belongs in it.
  if (TARGETS[item] == MENU_PLAYBACK) startup_demo_list();
  menu_open(TARGETS[item]);
  // The press that chose "Quit" must not also leave: the exit screen
  // waits for the next key.
  if (item == ROW_QUIT) g_menu_changed = 1;
}

void menu_draw_exit() {
  menu_draw_backdrop();
  UiCursor cursor;
  UiScale scale;
  ui_begin_menu(25, 16.6667f, -10, &cursor, &scale);
  text_draw_centred_shadowed(1, 1, 1, 1, -12.5f, 12.5f, "Rutline");
  glTranslatef(0, -4, 0);
  text_draw_centred_shadowed(1, 1, 1, 1, -12.5f, 12.5f, "Press any key to exit or ESC to keep playing");
  ui_end();
}

void menu_key_exit(int key) {
  // A drag is the pointer moving with the button held after the click
  // that chose "Quit", not a key.
  if (key == UI_KEY_DRAG) return;
  g_quit = 1;
}
