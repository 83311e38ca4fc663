// Inside the menus: each page's hit-rectangle list in row order (null-
// ended) and its row count, which the dispatch's table holds.
#pragma once

#include "base/ui/ui.h"

constexpr int MENU_MAIN_ROWS = 9;
constexpr int MENU_BIKE_SETUP_ROWS = 24;
constexpr int MENU_SUSPENSION_ROWS = 17;
constexpr int MENU_STABILITY_ROWS = 16;
constexpr int MENU_CONTROLS_ROWS = 21;
constexpr int MENU_GRAPHICS_ROWS = 14;
constexpr int MENU_ADVANCED_GRAPHICS_ROWS = 13;
constexpr int MENU_CONSOLE_ROWS = 1;  // its input line

extern UiRect* const g_menu_main_rects[];
extern UiRect* const g_menu_chooser_rects[];
extern UiRect* const g_menu_bike_setup_rects[];
extern UiRect* const g_menu_suspension_rects[];
extern UiRect* const g_menu_stability_rects[];
extern UiRect* const g_menu_controls_rects[];
extern UiRect* const g_menu_graphics_rects[];
extern UiRect* const g_menu_advanced_graphics_rects[];
extern UiRect* const g_console_page_rects[];
