// The race screens over the menus' frame: their rows, drawing and keys,
// and the race starts they make from the setting records.
#include "frontend/race_pages.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/gfx/text.h"
#include "base/ui/settings.h"
#include "base/util/constants.h"
#include "base/util/msg.h"
#include "frontend/cmdline.h"
#include "frontend/frame.h"
#include "frontend/menu.h"
#include "frontend/startup.h"
#include "race/demo.h"
#include "race/net/client.h"
#include "race/net/net.h"
#include "race/race.h"
#include "race/series.h"

// Draws the New Race, Time Trial, Playback, Points Series and Multiplayer pages, handles their
// keys and starts local races. A key handler lets menu_move settle g_menu_item and then gives the
// key to that row's widget, so row numbers must agree between handler, drawing and rectangle list.
// The race starts set g_menu_page to MENU_NONE and go through race_local. The two list pages keep
// a page number and refill their button labels whenever it changes; drawing and hiding rows rely
// on a null label meaning an empty row.
int g_playback_page = 0;
UiButton g_playback_buttons[PLAYBACK_BUTTONS];
// The history entry last paged to: 0 is the newest, higher numbers are older, and -1 means that no
// entry is being shown.
int g_server_history_index = -1;
// The server name as it was when "Connect" was chosen. g_net_connect_host points at this buffer,
// so it must outlive the call, and later typing in the field does not alter it.
char g_connect_host[SERVER_HISTORY_BYTES];

namespace {

constexpr float B = MENU_B, W = MENU_W, ROW = MENU_ROW;
// Carries the leading "@" because playback_start compares it with a path that has one.
const char DEFAULT_DEMO[] = "@demos/default.qzdemo";

UiButton g_new_race_back = {"Back to Main Menu", {-1, -1, -1, -1}};
UiButton g_new_race_start = {"Start", {-1, -1, -1, -1}};
UiButton g_trial_back = {"Back to Main Menu", {-1, -1, -1, -1}};
UiButton g_trial_start = {"Start", {-1, -1, -1, -1}};
UiButton g_playback_back = {"Back to Main Menu", {-1, -1, -1, -1}};
UiButton g_playback_prev = {"Prev Page", {-1, -1, -1, -1}};
UiButton g_playback_next = {"Next Page", {-1, -1, -1, -1}};
UiButton g_series_back = {"Back to Main Menu", {-1, -1, -1, -1}};
UiButton g_series_prev = {"Prev Page", {-1, -1, -1, -1}};
UiButton g_series_next = {"Next Page", {-1, -1, -1, -1}};
UiButton g_multi_back = {"Back to Main Menu", {-1, -1, -1, -1}};
UiButton g_multi_connect = {"Connect", {-1, -1, -1, -1}};
UiButton g_multi_restart = {"Request Restart", {-1, -1, -1, -1}};

// "Start" as a label in the green pair, strong while highlighted.
void start_label(UiButton* start, int highlighted, const UiCursor* c, const UiScale* s) {
  const UiColourPair* green = highlighted ? &g_ui_theme.green_strong : &g_ui_theme.green_faint;
  ui_label(start, 0, c, s, W, 0, &green->text, &green->box);
}

// The list's last page: pages of 20, at least one.
int last_page(int count) {
  // Rounds up: 21 demos give 40 / 20 = 2 pages, so the last is 1, while 20 demos give page 0.
  int pages = (count + PLAYBACK_BUTTONS - 1) / PLAYBACK_BUTTONS;
  return (pages > 1 ? pages : 1) - 1;
}

int clamp_page(int page, int last) { return page < 0 ? 0 : page > last ? last : page; }

// The 20 list rows as the chooser draws them: empty rows cleared.
void draw_list_rows(UiButton* rows, int first_item, UiCursor* c, UiScale* s, int plain) {
  for (int i = 0; i < PLAYBACK_BUTTONS; i++) {
    // The step is taken for empty rows too, so what is drawn below the list keeps its place on a
    // short page.
    ui_move(c, s, 0, -MENU_LIST_STEP);
    UiButton* row = &rows[i];
    int highlighted = g_menu_item == first_item + i;
    if (!row->label)
      ui_rect_clear(&row->rect);
    else if (plain)
      ui_button(row, highlighted, c, s, MENU_LIST_WIDTH, 0);
    else
      ui_list_row(row, highlighted, c, s, MENU_LIST_WIDTH, 0, i);
  }
}

// ---- starting races ----

// A local race: the server connection dropped first.
void race_local(const RaceSetup& setup) {
  net_drop_connection();
  race_start(&setup);
}

void new_race_start() {
  g_menu_page = MENU_NONE;
  // Writes the whole line-up: slots beyond the gate settings are set empty, so nothing from an
  // earlier race stays in them.
  for (int i = 0; i < RIDER_SLOTS; i++) g_lineup[i] = i < GATE_SETTINGS ? g_setting_gates[i].current : SLOT_EMPTY;
  // The race is started on the line-up as the gates show it; rotating first would already give
  // this race the next grid.
  race_local(frame_settings_race(g_lineup));
  // The next start uses the grid moved on, and the gates show it.
  menu_rotate_lineup(g_rotate_lineup);
  for (int i = 0; i < GATE_SETTINGS; i++) {
    int kind = g_lineup[i];
    // A slot kind doubles as an index into the gate's options, so a kind outside 0..count-1 is
    // shown as empty instead of selecting an option that does not exist.
    g_setting_gates[i].current = kind >= 0 && kind < g_setting_gates[i].count ? kind : SLOT_EMPTY;
  }
}

void time_trial_start() {
  g_menu_page = MENU_NONE;
  // No slot kinds: the gates and the time limit play no part.
  race_local({nullptr, 0, 0, 0, 1000, g_setting_skill.current});
}

void playback_start(int demo) {
  std::string path = std::string("@") + g_demo_files[demo];
  int kinds[RIDER_SLOTS] = {};
  int record = 0;
  // Playback mode 1 adds a human rider, in the first gate set to human or in slot 0 if no gate is.
  // The record setting counts in this mode alone; otherwise record stays 0.
  if (g_setting_playback_mode.current == 1) {
    int human = 0;
    for (int i = 0; i < GATE_SETTINGS; i++)
      if (g_setting_gates[i].current == SLOT_HUMAN) {
        human = i;
        break;
      }
    kinds[human] = SLOT_HUMAN;
    record = g_setting_record.current;
    // The comparison is on the whole text, so recording is turned off just for the demo that has
    // the default path.
    if (path == DEFAULT_DEMO) {
      msg_print("Can't record and play from same file - recording disabled");
      record = 0;
    }
  }
  g_menu_page = MENU_NONE;
  // Points into the local string, so it is good only until this function returns; race_local has
  // to run while path is alive.
  g_demo_path = path.c_str();
  // The demo's own header then rules the race.
  race_local({kinds, 1, record, 0, 10, g_setting_skill.current});
  // Cleared before path is destroyed, so that no later race start finds a dangling pointer.
  g_demo_path = nullptr;
}

// ---- the Points Series list's hidden rows ----

int series_last_page() { return g_series_count > 0 ? (g_series_count - 1) / SERIES_BUTTONS : 0; }

// Row 0 is the back button, so the twenty series take rows 2 to 21 and "Next Page" follows at 22.
constexpr int SERIES_PREV = 1, SERIES_FIRST = 2, SERIES_NEXT = 22;

// "Prev Page" on the first page, the empty rows and "Next Page" on the
// last page are hidden; with no series only "Back to Main Menu" shows.
void series_hidden(bool hidden[MENU_SERIES_LIST_ROWS]) {
  int p = g_series_page;
  // One row is shown in every case, so a move up through an empty list has somewhere to stop.
  hidden[0] = false;
  // With 45 series, page 2 shows it because 40 is less than 45; page 0 fails the first test.
  hidden[SERIES_PREV] = !(p > 0 && p * SERIES_BUTTONS < g_series_count);
  for (int i = 0; i < SERIES_BUTTONS; i++) hidden[SERIES_FIRST + i] = !g_series_buttons[i].label;
  // Truncated toward zero: with no series, (c - 1) / 20 is page 0.
  hidden[SERIES_NEXT] = p == (g_series_count - 1) / SERIES_BUTTONS;
}

// A new page; a highlight that the page hides moves on the way it came
// (off "Next Page" up into the list, off "Prev Page" down into it).
void set_series_page(int page) {
  g_series_page = clamp_page(page, series_last_page());
  menu_series_list_fill();
  bool hidden[MENU_SERIES_LIST_ROWS];
  // Has to come after the fill, because series_hidden reads the new page's labels.
  series_hidden(hidden);
  if (!hidden[g_menu_item]) return;
  // The key code is passed just to choose the direction. With 25 series, "Next Page" on page 0
  // opens page 1 with five rows and no further page, so the highlight goes up from 22 past the
  // empty rows to row 6, the last series.
  menu_move(g_menu_item == SERIES_NEXT ? g_keys.up : g_keys.down, MENU_SERIES_LIST_ROWS, hidden);
}

void set_playback_page(int page) {
  // "Prev Page" and "Next Page" stay visible at both ends of this list, and the clamp turns them
  // into a refill of the same page there.
  g_playback_page = clamp_page(page, last_page(g_demo_count));
  menu_playback_fill();
}

// ---- the Server field's history ----

void history_push(const char* text) {
  // An empty name and a repeat of the newest entry are not stored. Older entries are not compared,
  // so a name used earlier is stored again at the front. This return also leaves the history index
  // as it was.
  if (!text[0] || !strcmp(text, g_server_name_history[0])) return;
  // Shifts the entries one place down and drops the oldest. The ranges overlap, so this must be
  // memmove, and it has to come before entry 0 is overwritten.
  memmove(g_server_name_history[1], g_server_name_history[0],
          sizeof g_server_name_history[0] * (SERVER_HISTORY - 1));
  snprintf(g_server_name_history[0], SERVER_HISTORY_BYTES, "%s", text);
  // The next Page Up then begins at the newest entry again.
  g_server_history_index = -1;
}

void history_page(int key) {
  UiTextField* field = &g_setting_server_name;
  if (key == g_keys.page_up && g_keys.page_up) {
    int index = g_server_history_index + 1;
    if (index > SERVER_HISTORY - 1) index = SERVER_HISTORY - 1;
    // If the field already holds the newest name, the first Page Up goes on to the one before it,
    // since entry 0 would change nothing on screen.
    if (index == 0 && !strcmp(g_server_name_history[0], field->text)) index = 1;
    // An empty entry marks the end of the history; the field keeps its text and the index steps
    // back. With a single name stored and also in the field, the index goes from 0 to 1, finds
    // nothing there and settles at 0.
    if (!g_server_name_history[index][0]) {
      g_server_history_index = index - 1;
    } else {
      g_server_history_index = index;
      ui_text_field_set(field, g_server_name_history[index]);
    }
  } else if (key == g_keys.page_down && g_keys.page_down) {
    // Page Down on the newest entry leaves the history but keeps its text in the field.
    if (g_server_history_index == 0) {
      g_server_history_index = -1;
    } else if (g_server_history_index > 0) {
      g_server_history_index--;
      ui_text_field_set(field, g_server_name_history[g_server_history_index]);
    }
  } else {
    // Other keys change neither the text nor the caret here; the field's own input handles them
    // afterwards.
    return;
  }
  // A shorter name may have replaced a longer one, which would leave the caret beyond the end of
  // the text.
  int length = (int)strlen(field->text);
  if (field->caret > length) field->caret = length;
}

void connect_activate() {
  // One button serves both ways: with an open socket it asks for a disconnect, and otherwise it
  // prepares a connection.
  if (g_net_socket >= 0) {
    // Past contacting the client says goodbye itself; the menu stays.
    net_request_disconnect();
    return;
  }
  history_push(g_setting_server_name.text);
  snprintf(g_connect_host, SERVER_HISTORY_BYTES, "%s", g_setting_server_name.text);
  // No connection is made here; the name is left for the network side, and the menu closes.
  g_net_connect_host = g_connect_host;
  g_menu_item = 0;
  g_menu_page = MENU_NONE;
}

void restart_activate() {
  // A restart is requested only while connected and racing, but the menu closes in either case.
  if (g_net_socket >= 0 && g_net_state == NET_STATE_RACING) net_request_restart();
  g_menu_page = MENU_NONE;
}

// ---- the Multiplayer rider table ----

void rider_table() {
  // The rows step the current matrix down and do not restore it, so the table has to be the last
  // thing drawn before ui_end.
  ui_box(0, 0, 0, 0.25f, 0.5f, 1, 39.5f, 0);
  static const struct {
    const char* title;
    float x0, x1;
  } COLUMNS[] = {{"Slot", 0.5f, 4}, {"Ping", 4, 8}, {"No.", 8, 12}, {"Bike", 12, 20}, {"Name", 20, 39.5f}};
  for (const auto& c : COLUMNS) text_draw_centred_shadowed(1, 1, 1, 1, c.x0, c.x1, c.title);
  int drawn = 0;
  char text[32];
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    int kind = g_net_slot_kind[slot];
    // Slots with other kinds take no line in the table, so the line number and the slot number can
    // differ.
    if (kind != SLOT_HUMAN && kind != SLOT_NETWORK) continue;
    glTranslatef(0, -1, 0);
    // Counts drawn lines instead of slots, so the bands alternate even where slots are skipped:
    // the title line has one, the first rider none, the second one again.
    if (++drawn % 2 == 0) ui_box(0, 0, 0, 0.25f, 0.5f, 1, 39.5f, 0);
    const NetRider& rider = g_net_riders[slot];
    snprintf(text, sizeof text, "%d", slot);
    text_draw_centred_shadowed(1, 1, 1, 1, 0.5f, 4, text);
    // The ping is held in ticks; TICK_SECONDS turns it into seconds and 1000 into milliseconds,
    // rounded to the nearest.
    snprintf(text, sizeof text, "%d", (int)std::lround(g_net_ping[slot] * TICK_SECONDS * 1000));
    text_draw_centred_shadowed(1, 1, 1, 1, 4, 8, text);
    text_draw_centred_shadowed(1, 1, 1, 1, 8, 12, rider.number);
    text_draw_centred_shadowed(1, 1, 1, 1, 12, 20, rider.bike ? rider.bike : "");
    glPushMatrix();
    // The name is left-aligned, unlike the centred columns, so the matrix moves to the column's
    // start. The push and pop keep that shift out of the next row.
    glTranslatef(20, 0, 0);
    text_draw_shadowed(1, 1, 1, 1, rider.name ? rider.name : "");
    glPopMatrix();
  }
}

}  // namespace

UiRect* const g_menu_new_race_rects[] = {
    &g_new_race_back.rect, &g_new_race_start.rect, &g_setting_track.rect, &g_setting_record.rect,
    &g_setting_skill.rect, &g_setting_minutes.rect, &g_setting_laps.rect,
#define GATE(i) &g_setting_gates[i].rect
    GATE(0), GATE(1), GATE(2), GATE(3), GATE(4), GATE(5), GATE(6), GATE(7), GATE(8), GATE(9),
    GATE(10), GATE(11), GATE(12), GATE(13), GATE(14), GATE(15), GATE(16), GATE(17), GATE(18), GATE(19),
    GATE(20), GATE(21), GATE(22), GATE(23), GATE(24), GATE(25), GATE(26), GATE(27), GATE(28), GATE(29),
    GATE(30), GATE(31), GATE(32), GATE(33), GATE(34), GATE(35), GATE(36), GATE(37), GATE(38), GATE(39),
#undef GATE
    nullptr};
// The list has one entry per row and the closing null. A row added to the list but not to the
// count, or the other way round, stops the build here.
static_assert(sizeof g_menu_new_race_rects / sizeof g_menu_new_race_rects[0] == MENU_NEW_RACE_ROWS + 1);

UiRect* const g_menu_time_trial_rects[] = {&g_trial_back.rect, &g_trial_start.rect, &g_setting_track.rect,
                                           &g_setting_ghost_fade_distance.rect,
                                           &g_setting_time_trial_abort.rect, nullptr};

// For the lists below, ROW is a macro although a constant of that name exists above. A macro with
// parameters is replaced only where a parenthesis follows, and it is undefined again before the
// drawing code uses the constant.
#define ROW(buttons, i) &buttons[i].rect
#define TWENTY(b)                                                                                \
  ROW(b, 0), ROW(b, 1), ROW(b, 2), ROW(b, 3), ROW(b, 4), ROW(b, 5), ROW(b, 6), ROW(b, 7), ROW(b, 8), \
      ROW(b, 9), ROW(b, 10), ROW(b, 11), ROW(b, 12), ROW(b, 13), ROW(b, 14), ROW(b, 15), ROW(b, 16), \
      ROW(b, 17), ROW(b, 18), ROW(b, 19)
UiRect* const g_menu_playback_rects[] = {&g_playback_back.rect, &g_setting_playback_mode.rect,
                                         &g_playback_prev.rect, TWENTY(g_playback_buttons),
                                         &g_playback_next.rect, nullptr};
UiRect* const g_menu_series_list_rects[] = {&g_series_back.rect, &g_series_prev.rect,
                                            TWENTY(g_series_buttons), &g_series_next.rect, nullptr};
#undef TWENTY
#undef ROW
// Back, mode, "Prev Page", twenty demos and "Next Page" make 24 rows, and the null makes 25
// entries.
static_assert(sizeof g_menu_playback_rects / sizeof g_menu_playback_rects[0] == MENU_PLAYBACK_ROWS + 1);
// This page has no mode row, so it is 23 rows and the null.
static_assert(sizeof g_menu_series_list_rects / sizeof g_menu_series_list_rects[0] ==
              MENU_SERIES_LIST_ROWS + 1);

UiRect* const g_menu_multiplayer_rects[] = {&g_multi_back.rect, &g_multi_connect.rect, &g_multi_restart.rect,
                                            &g_setting_server_name.rect, nullptr};

void menu_rotate_lineup(int n) {
  // The remainder keeps the sign of n, so a negative one is brought into 0..RIDER_SLOTS-1. With n
  // = -1 the shift is RIDER_SLOTS - 1: riders move one slot towards the front and slot 0 goes to
  // the last slot.
  int shift = n % RIDER_SLOTS;
  if (shift < 0) shift += RIDER_SLOTS;
  int rotated[RIDER_SLOTS];
  // Built in a second array, because writing into g_lineup directly would overwrite kinds that
  // have not been moved yet.
  for (int i = 0; i < RIDER_SLOTS; i++) rotated[(i + shift) % RIDER_SLOTS] = g_lineup[i];
  memcpy(g_lineup, rotated, sizeof rotated);
}

void menu_playback_fill() {
  for (int i = 0; i < PLAYBACK_BUTTONS; i++) {
    // Page 1 begins at demo 20; with 25 demos its first five rows get titles and the other fifteen
    // a null label. The labels point at the title list, so they need a refill after that list is
    // read again.
    int demo = g_playback_page * PLAYBACK_BUTTONS + i;
    g_playback_buttons[i].label = demo < g_demo_count ? g_demo_titles[demo] : nullptr;
  }
}

void menu_series_list_fill() {
  for (int i = 0; i < SERIES_BUTTONS; i++) {
    int series = g_series_page * SERIES_BUTTONS + i;
    // The null label does double duty: series_hidden keeps the highlight off the row, and
    // draw_list_rows clears its rectangle.
    g_series_buttons[i].label = series < g_series_count ? g_series[series].title : nullptr;
  }
}

// ---- New Race ----

void menu_draw_new_race() {
  UiCursor c;
  UiScale s;
  menu_begin_page("New Race", &c, &s);
  int item = g_menu_item;
  ui_move(&c, &s, 0, -2);
  ui_button(&g_new_race_back, item == 0, &c, &s, W, 0);
  ui_move(&c, &s, 0, -ROW);
  start_label(&g_new_race_start, item == 1, &c, &s);
  // Goes right and back up one row, so the settings column starts level with the back button.
  ui_move(&c, &s, 15.5f, ROW);
  // With the start at 15.5 this comes to 27.166668, so the column ends at 42.666668.
  const float width = 42.666668f - 15 - 4 * B, split = 0.375f;
  ui_choice(&g_setting_track, item == 2, &c, &s, width, 0, split);
  ui_move(&c, &s, 0, -ROW);
  ui_choice(&g_setting_record, item == 3, &c, &s, width, 0, split);
  ui_move(&c, &s, 0, -ROW);
  ui_choice(&g_setting_skill, item == 4, &c, &s, width, 0, split);
  ui_move(&c, &s, 0, -ROW);
  ui_slider(&g_setting_minutes, item == 5, &c, &s, width, 0, split);
  ui_move(&c, &s, 0, -ROW);
  ui_slider(&g_setting_laps, item == 6, &c, &s, width, 0, split);
  ui_end();
  // The forty gates do not fit the first layout, so they get a second one with 42 smaller rows. It
  // starts at 27.5 - 41 = -13.5, and twenty steps of 1.375 then end at -41, one row above the
  // bottom.
  ui_begin_menu(42, 4.66667f, 20 * ROW - 41, &c, &s);
  for (int i = 0; i < GATE_SETTINGS; i++) {
    ui_choice(&g_setting_gates[i], item == 7 + i, &c, &s, 18.6667f, 0, 0.33f);
    ui_move(&c, &s, 0, -ROW);
    // After gate 19 the cursor has gone down twenty steps; going up 20 * 1.375 = 27.5 and right 28
    // starts the second column at the first one's height.
    if (i == GATE_SETTINGS / 2 - 1) ui_move(&c, &s, 28, GATE_SETTINGS / 2 * ROW);
  }
  ui_end();
}

void menu_key_new_race(int key) {
  menu_move(key, MENU_NEW_RACE_ROWS, nullptr);
  switch (int item = g_menu_item) {
    case 0:
      if (menu_activated(&g_new_race_back, key)) menu_open(MENU_MAIN);
      break;
    case 1:
      if (menu_activated(&g_new_race_start, key)) new_race_start();
      break;
    case 2:
      // menu_chooser_pick is the callback, so a track picked from the paged list becomes this
      // setting's current option.
      menu_choice_or_chooser(&g_setting_track, key, "Choose Track", menu_chooser_pick);
      break;
    case 3:
      ui_choice_input(&g_setting_record, key);
      break;
    case 4:
      ui_choice_input(&g_setting_skill, key);
      break;
    case 5:
      ui_slider_input(&g_setting_minutes, key);
      break;
    case 6:
      ui_slider_input(&g_setting_laps, key);
      break;
    // Rows 7 to 46 are the gates, and menu_move's clamp keeps item - 7 within 0 to 39.
    default:
      ui_choice_input(&g_setting_gates[item - 7], key);
      break;
  }
}

// ---- Time Trial ----

void menu_draw_time_trial() {
  UiCursor c;
  UiScale s;
  menu_begin_page("Time Trial", &c, &s);
  int item = g_menu_item;
  ui_move(&c, &s, 0, -2);
  ui_button(&g_trial_back, item == 0, &c, &s, W, 0);
  ui_move(&c, &s, 0, -ROW);
  start_label(&g_trial_start, item == 1, &c, &s);
  ui_move(&c, &s, 0.33f, -1 - ROW);
  const float width = MENU_LIST_WIDTH, split = 0.4f;
  ui_choice(&g_setting_track, item == 2, &c, &s, width, 0, split);
  ui_move(&c, &s, 0, -ROW);
  ui_slider(&g_setting_ghost_fade_distance, item == 3, &c, &s, width, 0, split);
  ui_move(&c, &s, 0, -ROW);
  ui_choice(&g_setting_time_trial_abort, item == 4, &c, &s, width, 0, split);
  ui_end();
}

void menu_key_time_trial(int key) {
  menu_move(key, MENU_TIME_TRIAL_ROWS, nullptr);
  switch (g_menu_item) {
    case 0:
      if (menu_activated(&g_trial_back, key)) menu_open(MENU_MAIN);
      break;
    case 1:
      if (menu_activated(&g_trial_start, key)) time_trial_start();
      break;
    case 2:
      menu_choice_or_chooser(&g_setting_track, key, "Choose Track", menu_chooser_pick);
      break;
    case 3:
      ui_slider_input(&g_setting_ghost_fade_distance, key);
      break;
    default:
      ui_choice_input(&g_setting_time_trial_abort, key);
      break;
  }
}

// ---- Playback Race ----

namespace {
// The playback mode takes row 1, so the list rows sit one further down than in the series list:
// demos at 3 to 22 and "Next Page" at 23.
constexpr int PLAYBACK_PREV = 2, PLAYBACK_FIRST = 3, PLAYBACK_NEXT = 23;
}

void menu_draw_playback() {
  UiCursor c;
  UiScale s;
  menu_begin_page("Playback Race", &c, &s);
  int item = g_menu_item;
  ui_move(&c, &s, 0, -2);
  ui_button(&g_playback_back, item == 0, &c, &s, W, 0);
  // The mode choice ends at 21.9933 + 20.3333 = 42.3266, in line with the right edge of the list
  // below it.
  ui_move(&c, &s, 21.9933f, 0);
  ui_choice(&g_setting_playback_mode, item == 1, &c, &s, 20.3333f, 0, 0.5f);
  // Back to 21.9933 - 21.6633 = 0.33, the left edge of the list.
  ui_move(&c, &s, -21.6633f, -2);
  ui_button(&g_playback_prev, item == PLAYBACK_PREV, &c, &s, MENU_LIST_WIDTH, 0);
  ui_move(&c, &s, 0, -B);
  draw_list_rows(g_playback_buttons, PLAYBACK_FIRST, &c, &s, 0);
  ui_move(&c, &s, 0, -ROW);
  ui_button(&g_playback_next, item == PLAYBACK_NEXT, &c, &s, MENU_LIST_WIDTH, 0);
  ui_end();
}

void menu_key_playback(int key) {
  // The rows past the last demo of a page that is not full are skipped.
  bool hidden[MENU_PLAYBACK_ROWS] = {};
  // Demos from this page's start to the end of the list. It can exceed twenty, and then no row is
  // hidden; 25 demos on page 1 leave 5, which hides rows 8 to 22.
  int shown = g_demo_count - g_playback_page * PLAYBACK_BUTTONS;
  for (int i = 0; i < PLAYBACK_BUTTONS; i++) hidden[PLAYBACK_FIRST + i] = i >= shown;
  menu_move(key, MENU_PLAYBACK_ROWS, hidden);
  int item = g_menu_item;
  if (item == 0) {
    if (menu_activated(&g_playback_back, key)) menu_open(MENU_MAIN);
  } else if (item == 1) {
    ui_choice_input(&g_setting_playback_mode, key);
  } else if (item == PLAYBACK_PREV) {
    if (menu_activated(&g_playback_prev, key)) set_playback_page(g_playback_page - 1);
  } else if (item == PLAYBACK_NEXT) {
    if (menu_activated(&g_playback_next, key)) set_playback_page(g_playback_page + 1);
  } else {
    int row = item - PLAYBACK_FIRST;
    int demo = g_playback_page * PLAYBACK_BUTTONS + row;
    // Keeps the index inside the demo list, since playback_start uses it on g_demo_files without a
    // check of its own.
    if (demo < g_demo_count && menu_activated(&g_playback_buttons[row], key)) playback_start(demo);
  }
}

// ---- Points Series ----

void menu_draw_series_list() {
  UiCursor c;
  UiScale s;
  menu_begin_page("Points Series", &c, &s);
  int item = g_menu_item;
  bool hidden[MENU_SERIES_LIST_ROWS];
  // Worked out afresh here and in the key handler from the same state, so the rows that are drawn
  // and the rows that can be highlighted agree.
  series_hidden(hidden);
  ui_move(&c, &s, 0, -2);
  ui_button(&g_series_back, item == 0, &c, &s, W, 0);
  ui_move(&c, &s, 0.33f, -2);
  if (!hidden[SERIES_PREV])
    ui_button(&g_series_prev, item == SERIES_PREV, &c, &s, MENU_LIST_WIDTH, 0);
  else
    ui_rect_clear(&g_series_prev.rect);
  // The cursor moves whether or not "Prev Page" was drawn, so the list does not jump between the
  // first page and the next.
  ui_move(&c, &s, 0, -B);
  draw_list_rows(g_series_buttons, SERIES_FIRST, &c, &s, 1);
  ui_move(&c, &s, 0, -ROW);
  if (!hidden[SERIES_NEXT])
    ui_button(&g_series_next, item == SERIES_NEXT, &c, &s, MENU_LIST_WIDTH, 0);
  else
    ui_rect_clear(&g_series_next.rect);
  ui_end();
}

void menu_key_series_list(int key) {
  bool hidden[MENU_SERIES_LIST_ROWS];
  series_hidden(hidden);
  menu_move(key, MENU_SERIES_LIST_ROWS, hidden);
  int item = g_menu_item;
  if (item == 0) {
    if (menu_activated(&g_series_back, key)) menu_open(MENU_MAIN);
  } else if (item == SERIES_PREV) {
    if (!hidden[item] && menu_activated(&g_series_prev, key)) set_series_page(g_series_page - 1);
  } else if (item == SERIES_NEXT) {
    // The test matters because menu_move can leave the highlight on a hidden row: standing on 22,
    // a key other than up finds no row further down and puts the highlight back.
    if (!hidden[item] && menu_activated(&g_series_next, key)) set_series_page(g_series_page + 1);
  } else {
    int row = item - SERIES_FIRST;
    if (!hidden[item] && menu_activated(&g_series_buttons[row], key)) {
      // The index in the whole list: row 3 of page 1 is series 23. It is set before the event page
      // opens, so that page starts with the new selection.
      g_series_selected = g_series_page * SERIES_BUTTONS + row;
      menu_open(MENU_SERIES_EVENT);
    }
  }
}

// ---- Multiplayer ----

void menu_draw_multiplayer() {
  UiCursor c;
  UiScale s;
  menu_begin_page("Multiplayer", &c, &s);
  int item = g_menu_item;
  ui_move(&c, &s, 0, -2);
  ui_button(&g_multi_back, item == 0, &c, &s, W, 0);
  ui_move(&c, &s, 0, -ROW);
  // Uses the same socket test as connect_activate, so the label names what the button will do.
  g_multi_connect.label = g_net_socket >= 0 ? "Disconnect" : "Connect";
  ui_button(&g_multi_connect, item == 1, &c, &s, W, 0);
  ui_move(&c, &s, 0, -ROW);
  ui_button(&g_multi_restart, item == 2, &c, &s, W, 0);
  ui_move(&c, &s, 5.33333f, -1.5f - ROW);
  ui_text_field(&g_setting_server_name, item == 3, &c, &s, 32, 0, 0.1875f);
  ui_move(&c, &s, 16, -0.5f - ROW);
  if (g_net_socket >= 0 && g_net_state == NET_STATE_RACING) {
    // Brings the cursor to 5.33333 + 16 - 20 = 1.33333, which gives the 39.5 wide table room to
    // the right.
    ui_move(&c, &s, -20, -0.5f);
    rider_table();
  }
  ui_end();
}

void menu_key_multiplayer(int key) {
  menu_move(key, MENU_MULTIPLAYER_ROWS, nullptr);
  switch (g_menu_item) {
    case 0:
      if (menu_activated(&g_multi_back, key)) menu_open(MENU_MAIN);
      break;
    case 1:
      if (menu_activated(&g_multi_connect, key)) connect_activate();
      break;
    case 2:
      if (menu_activated(&g_multi_restart, key)) restart_activate();
      break;
    default:
      // Runs before the field's own input, so that input sees the text and caret that paging
      // through the history left.
      history_page(key);
      ui_text_field_input(&g_setting_server_name, key);
      break;
  }
}
