/*
 * Draws the standings screen of the selected points series, handles its keys and starts its races.
 * A key goes through series_event_key to series_event_activate, which changes the menu page,
 * starts a race or resets the series. Both race rows share menu_start_series_event, and the two
 * differ in whether the race is marked as the series' active one. The count of completed events
 * ties it together: it is the index of the next event, and once it reaches event_count there is
 * nothing left to race. Drawing reads the same series and moves the GL matrix down as it goes.
 */
#include "frontend/series_page/series_page.h"

#include <GL/gl.h>

#include <cstdio>

#include "base/gfx/text.h"
#include "base/ui/settings.h"
#include "frontend/menu_frame/menu_frame.h"
#include "race/net/client.h"
#include "race/race.h"
#include "race/series.h"

namespace {

UiButton g_event_buttons[SERIES_EVENT_ROWS] = {
    {"Back to Points Series List", {-1, -1, -1, -1}},
    {"Enter Next Event", {-1, -1, -1, -1}},
    {"Practice Next Event", {-1, -1, -1, -1}},
    {"Reset Points", {-1, -1, -1, -1}},
};

// Null when the selection is outside 0 to g_series_count - 1, so callers test the result before
// using it.
Series* selected_series() {
  if (g_series_selected < 0 || g_series_selected >= g_series_count) return nullptr;
  return &g_series[g_series_selected];
}

void draw_block_header(const Series* series, int block) {
  ui_box(0, 0, 0, 0.5f, 0, 1, 57, 0);
  text_draw_centred_shadowed(1, 1, 1, 1, 0, 3, "No.");
  text_draw_centred_shadowed(1, 1, 1, 1, 3, 6, "Total");
  int rounds = series_round_count(series);
  char text[32];
  for (int c = SERIES_BLOCK_ROUNDS * block; c < rounds && c < SERIES_BLOCK_ROUNDS * (block + 1); c++) {
    // Columns restart in each block: with eight rounds to a block, block 1 begins at c = 8, which
    // gives x = 6 and the label "Rd 9", and c = 15 gives x = 48.
    float x = 6.0f * (float)(c - SERIES_BLOCK_ROUNDS * block) + 6;
    snprintf(text, sizeof text, "Rd %d", c + 1);
    text_draw_centred_shadowed(1, 1, 1, 1, x, x + 6, text);
  }
}

void draw_block_row(const Series* series, int block, const SeriesRow* row, int k) {
  if (k & 1) ui_box(1, 1, 1, 0.25f, 0, 1, 57, 0);
  char text[64];
  // Rider indices below opponent_count are opponents; the index equal to it is the player, who has
  // no entry in opponent_numbers, so the number comes from the settings.
  if (row->rider == series->opponent_count) {
    text_draw_centred(0.75f, 0.75f, 1, 1, 0, 3, g_setting_number.text);
  } else {
    snprintf(text, sizeof text, "%d", series->opponent_numbers[row->rider]);
    text_draw_centred(1, 1, 1, 1, 0, 3, text);
  }
  int rounds = series_round_count(series);
  for (int c = SERIES_BLOCK_ROUNDS * block; c < rounds && c < SERIES_BLOCK_ROUNDS * (block + 1); c++) {
    float x = 6.0f * (float)(c - SERIES_BLOCK_ROUNDS * block) + 6;
    series_cell_text(series, row->rider, c, text, sizeof text);
    text_draw_centred_shadowed(1, 1, 1, 1, x, x + 6, text);
  }
  snprintf(text, sizeof text, "%lld", (long long)row->total);
  text_draw_centred_shadowed(1, 1, 1, 1, 3, 6, text);
}

// Each block repeats the header and all riders, opponent_count + 1 rows with the player, so that
// sum must fit in RIDER_SLOTS. The loop has no bound of its own and ends when series_table_block
// reports the last block.
void draw_table(const Series* series) {
  SeriesRow rows[RIDER_SLOTS];
  for (int block = 0;; block++) {
    draw_block_header(series, block);
    int last = series_table_block(series, block, rows);
    glTranslatef(0, -1, 0);
    for (int k = 0; k <= series->opponent_count; k++) {
      draw_block_row(series, block, &rows[k], k);
      glTranslatef(0, -1, 0);
    }
    if (last) break;
    glTranslatef(0, -0.5f, 0);
  }
}

}  // namespace

UiRect* const g_series_event_rects[] = {&g_event_buttons[0].rect, &g_event_buttons[1].rect,
                                        &g_event_buttons[2].rect, &g_event_buttons[3].rect, nullptr};

int menu_start_series_event() {
  // A series race left unfinished is recorded before the next event is
  // chosen, so that the next event is the one after it, on the grid its
  // result gives (race start's own call then finds nothing to record).
  series_record_result();
  Series* series = selected_series();
  // With five events and completed at 5, this returns before events[5] would be read.
  if (!series || series->completed >= series->event_count) return 0;
  const SeriesEvent* event = &series->events[series->completed];
  int lineup[RIDER_SLOTS];
  series_lineup(series, lineup);
  g_setting_track.current = event->track;
  net_drop_connection();
  RaceSetup setup = {lineup, 0, g_setting_record.current, series_event_time_limit(event), event->laps,
                     series->skill};
  race_start(&setup);
  return 1;
}

void series_event_activate(int row) {
  Series* series = selected_series();
  switch (row) {
    case 0:
      g_menu_page = MENU_SERIES_LIST;
      g_menu_item = 0;
      break;
    case 1:
      // That series' event is being raced already.
      if (g_series_active == g_series_selected) break;
      g_menu_page = MENU_NONE;
      // Marked active only once a race has started; completed is read afterwards because recording
      // an unfinished result inside the call can move it on.
      if (menu_start_series_event()) {
        g_series_active = g_series_selected;
        g_series_event = series->completed;
      }
      break;
    case 2:
      // Practice runs the same event but does not set g_series_active or g_series_event here.
      g_menu_page = MENU_NONE;
      menu_start_series_event();
      break;
    case 3:
      // The standings file is rewritten with the next recorded result.
      if (series) series->completed = 0;
      break;
  }
}

void series_event_key(int key) {
  menu_move(key, SERIES_EVENT_ROWS, nullptr);
  if (ui_button_input(&g_event_buttons[g_menu_item], key)) series_event_activate(g_menu_item);
}

void series_draw_event_screen() {
  const Series* series = selected_series();
  if (!series) return;
  const float W = MENU_W, ROW = MENU_ROW;
  UiCursor cursor;
  UiScale scale;
  menu_begin_page(series->title, &cursor, &scale);
  ui_move(&cursor, &scale, 0, -2);
  ui_button(&g_event_buttons[0], g_menu_item == 0, &cursor, &scale, W, 0);
  ui_move(&cursor, &scale, 0, -ROW);
  const UiColourPair* green = g_menu_item == 1 ? &g_ui_theme.green_strong : &g_ui_theme.green_faint;
  ui_label(&g_event_buttons[1], 0, &cursor, &scale, W, 0, &green->text, &green->box);
  ui_move(&cursor, &scale, 0, -ROW);
  ui_button(&g_event_buttons[2], g_menu_item == 2, &cursor, &scale, W, 0);
  ui_move(&cursor, &scale, 0, -ROW);
  ui_button(&g_event_buttons[3], g_menu_item == 3, &cursor, &scale, W, 0);
  ui_move(&cursor, &scale, 2.33333f, -2);
  ui_box(0, 0, 0, 0.5f, 0, 1, 38, 0);
  char heading[1024];
  if (series->completed < series->event_count) {
    snprintf(heading, sizeof heading, "Next Event: %.900s", series->events[series->completed].title);
  } else {
    snprintf(heading, sizeof heading, "%.900s Final Standings", series->title);
  }
  text_draw_centred_shadowed(1, 1, 1, 1, 0, 38, heading);
  // At two thirds scale the table's width of 57 matches the heading bar's 38; the 1.5 scale below
  // undoes it.
  glScalef(2.0f / 3, 2.0f / 3, 2.0f / 3);
  glTranslatef(0, -1, 0);
  draw_table(series);
  glScalef(1.5f, 1.5f, 1.5f);
  ui_end();
}
