// The menus: immediate-mode pages of the widget toolkit, drawn over the
// view once a frame and fed key presses once a step. g_menu_page says
// which page is open and g_menu_item which of its rows is highlighted
// (both in base/ui/settings.h, where race/ reads them).
#pragma once

#include "base/ui/ui.h"
#include "frontend/menu_frame/menu_frame.h"

struct ControlBinding;

// ---- the dispatch by page ----
// Draws the open page (every frame, after the HUD); nothing for no page
// or an id without a page.
void menu_draw();
// Hands one key press (event code, character or UI_KEY_DRAG) to the open
// page; ignored while g_menu_changed is set, so the key that opened a page
// is not taken again by it.
void menu_key(int code);
// Moves the highlight to the row under the pointer, only when the pointer
// moved since the last call and no binding capture runs.
void menu_hover();
// The open page's hit rectangles in row order, null-ended; null for a page
// without rows.
UiRect* const* menu_page_rects(int page);
// The number of rows of a page (0 for one without rows or an unknown id).
int menu_page_rows(int page);

// ---- the framework the pages share (the row movement, the backdrop and
// a page's start are in menu_frame.h) ----
// The disclaimer's alpha at clock seconds: 1 up to 9 s, 0 from 10 s.
float menu_disclaimer_alpha(double clock);
// The key opens the chooser from a choice row: "enter", "keypad enter",
// space or the left button.
int menu_is_chooser_key(int key);
// 1 when the key activates the button (the toolkit's button input).
int menu_activated(const UiButton* button, int key);
// Opens page with item 0.
void menu_open(int page);

// ---- the paged list chooser ----
using ChooserCallback = void (*)(int index);
constexpr int CHOOSER_ROWS = 20;
constexpr int CHOOSER_PAGE_ROWS = 23;  // Cancel, Prev Page, 20 rows, Next Page
struct Chooser {
  const char* title;
  UiChoice* choice;
  ChooserCallback callback;
  int return_page;
  int page;
  UiButton rows[CHOOSER_ROWS];  // label null: an empty row
};
extern Chooser g_chooser;
void menu_chooser_open(const char* title, UiChoice* choice, ChooserCallback callback);
// A choice row that offers the chooser: its keys open it, any other key
// steps the choice. 1 when the chooser opened.
int menu_choice_or_chooser(UiChoice* choice, int key, const char* title, ChooserCallback callback);
// The usual pick: the chosen UiChoice's index becomes index.
void menu_chooser_pick(int index);
void menu_draw_chooser();
void menu_key_chooser(int key);

// ---- the main menu and the exit screen ----
void menu_draw_main();
void menu_key_main(int key);
void menu_draw_exit();
void menu_key_exit(int key);

// ---- the setup pages ----
void menu_draw_bike_setup();
void menu_key_bike_setup(int key);
void menu_draw_suspension();
void menu_key_suspension(int key);
void menu_draw_stability();
void menu_key_stability(int key);
void menu_draw_controls();
void menu_key_controls(int key);
void menu_draw_graphics();
void menu_key_graphics(int key);
void menu_draw_advanced_graphics();
void menu_key_advanced_graphics(int key);
// The chooser callback of "Choose Bike": a different bike runs the bike
// change; the bike already chosen changes nothing.
void menu_bike_chosen(int index);
// The value text of one binding row into out: "<<PRESS A KEY>>" while it
// is being captured, its key's name, its axis with "(Negative)" or
// "(Positive)", or "None".
void menu_binding_text(const ControlBinding* binding, char* out, int size);
void menu_draw_binding_row(ControlBinding* binding, int highlighted, const UiCursor* cursor,
                           const UiScale* scale, float width, float alignment, float split);
// Starts the capture of a key or an axis for the binding: every joystick
// axis that rests near its centre is watched; the frame loop ends it.
void menu_watch_axes(ControlBinding* binding);
// "Current Settings: " and the last preset that the twelve graphics
// settings match, or "Custom".
const char* menu_preset_label();
// The suspension row's value text (rows 1..16) for the model named by the
// "Bike" choice into out; 0 (out empty) when the row has none or the
// model is not in the table.
int menu_suspension_text(int row, const char* model_name, char* out, int size);
// The note of "Terrain Rendering Method" (row 6) or "Use Shader Programs"
// (row 7): 1 "Available", 0 "Not Available".
int menu_graphics_note_available(int row);

// The remembered pointer forgotten, the chooser emptied, for tests.
void menu_reset_for_test();
