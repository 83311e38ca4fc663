// The menus' frame: the layout constants, the row movement, the backdrop
// and a page's start. Every page draws and moves with it, also the pages
// that stand above the menus' dispatch (the points-series event page).
#pragma once

#include "base/ui/ui.h"

// The layout constants: B, W, the stacked row step and the list rows.
constexpr float MENU_B = 0.125f;
constexpr float MENU_W = 15.0f;
constexpr float MENU_ROW = 1.0f + 3.0f * MENU_B;
constexpr float MENU_LIST_STEP = 1.0f + 2.0f * MENU_B;
constexpr float MENU_LIST_WIDTH = 41.99667f;
constexpr float MENU_ROWS = 32.0f;
// The version label's and the console's lines' grey.
constexpr UiColour MENU_GREY = {0.75f, 0.75f, 0.75f, 1.0f};

// "down" and "up" move g_menu_item by one, then it is clamped to
// 0..rows-1 (no wrap). Rows marked in hidden (rows entries, or null for
// none) are skipped in the direction of the move (any other key moves on
// downward), so a list's empty rows are never highlighted; a move that
// finds no row to show leaves the item where it was.
void menu_move(int key, int rows, const bool* hidden);
// One quad of the colour over the whole view at depth -1, blended, with
// texturing off: the backdrop's and the console's shade.
void menu_draw_shade(float r, float g, float b, float a);
// The translucent backdrop over the whole view and the version label at
// the top right; every page but the console draws it first.
void menu_draw_backdrop();
// Starts a page's layout: the backdrop, the menu frame of 32 rows at
// (0, -1 - B), and the title as a left-aligned plain text box.
void menu_begin_page(const char* title, UiCursor* cursor, UiScale* scale);
