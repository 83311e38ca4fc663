// The race screens: New Race, Time Trial, Playback Race, the list of
// points series and Multiplayer. Each local race they start drops a server
// connection first.
#pragma once

#include "base/ui/ui.h"

constexpr int MENU_NEW_RACE_ROWS = 47;
constexpr int MENU_TIME_TRIAL_ROWS = 5;
constexpr int MENU_PLAYBACK_ROWS = 24;
constexpr int MENU_SERIES_LIST_ROWS = 23;
constexpr int MENU_MULTIPLAYER_ROWS = 4;
constexpr int PLAYBACK_BUTTONS = 20;

extern UiRect* const g_menu_new_race_rects[];
extern UiRect* const g_menu_time_trial_rects[];
extern UiRect* const g_menu_playback_rects[];
extern UiRect* const g_menu_series_list_rects[];
extern UiRect* const g_menu_multiplayer_rects[];

// The Playback Race list: its page and 20 row buttons (labels = the
// demos' display names, null for an empty row).
extern int g_playback_page;
extern UiButton g_playback_buttons[PLAYBACK_BUTTONS];
// Fills the rows of the page from the demo list (start-up, paging).
void menu_playback_fill();
// The Points Series list's rows from the series titles.
void menu_series_list_fill();

// The Server field's place in the history while paging through it, -1
// none; and where "Connect" keeps the host it hands the network client.
extern int g_server_history_index;
extern char g_connect_host[];

// Moves the start order on by n slots: slot i's entry goes to
// (i + n) mod 160, n taken as its non-negative remainder.
void menu_rotate_lineup(int n);

void menu_draw_new_race();
void menu_key_new_race(int key);
void menu_draw_time_trial();
void menu_key_time_trial(int key);
void menu_draw_playback();
void menu_key_playback(int key);
void menu_draw_series_list();
void menu_key_series_list(int key);
void menu_draw_multiplayer();
void menu_key_multiplayer(int key);
