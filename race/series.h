// Points series: championships of one-moto events against a fixed field
// of roster robots, from ".series" data files. Motos are grouped into
// rounds; a round ranks its riders by the moto points of its own motos,
// and the round rank gives the series points. The player's results are
// kept in a standings file beside the series file.
//
// Riders of a series are numbered 0 .. n - 1 for the opponents in file
// order and n for the player; positions and ranks are 0-based.
#pragma once

#include <cstdint>

#include "base/util/constants.h"

struct UiButton;

constexpr int SERIES_TABLE_POINTS = 40;  // points entries a file gives
constexpr int SERIES_BUTTONS = 20;       // rows of the list page
constexpr int SERIES_BLOCK_ROUNDS = 8;   // rounds per block of the table

struct SeriesEvent {
  const char* title;  // interned
  int track;          // index into the track list
  int minutes;        // time limit, 0 = a race over laps
  int laps;
  int moto_points[RIDER_SLOTS];   // by finishing position
  int round_points[RIDER_SLOTS];  // by round rank; entry 0 nonzero: closes a round
  int finish[RIDER_SLOTS];        // per rider, the finishing position
  int round_rank[RIDER_SLOTS];    // per rider, when the event closes a round
};

struct Series {
  const char* title;           // interned
  const char* standings_path;  // "@" + data name + "_standings", interned
  int event_count;
  SeriesEvent* events;
  int completed;  // events with a recorded result
  int skill;      // 0 Novice, 1 Amateur, 2 Expert
  int opponent_count;
  int opponent_numbers[RIDER_SLOTS];
};

extern Series* g_series;  // null when none loaded
extern int g_series_count;
extern int g_series_selected;  // the series the event page shows
extern int g_series_active;    // the series whose event is raced for points, -1 none
extern int g_series_event;     // the event it is raced for, -1 none
extern int g_series_page;
extern UiButton g_series_buttons[SERIES_BUTTONS];

// Loads every ".series" data file and its standings; skips the broken.
void series_load_all();
// Frees the loaded series (shutdown, tests).
void series_free_all();
// Reads one ".series" file into series; 0 when it is skipped.
int series_load(Series* series, const char* data_name);
// The round ranks of the completed events.
void series_compute_round_ranks(Series* series);
// Writes the standings file through a safe replace; 0 when it failed.
int series_write_standings(const Series* series);

// The start order of the series' next event, as race start's slot kinds.
void series_lineup(const Series* series, int lineup[RIDER_SLOTS]);
// The time limit in ticks of an event.
int series_event_time_limit(const SeriesEvent* event);
// Records the event being raced for points: the final results, or the
// running order of a race left unfinished.
void series_record_result();
// Places the riders of the series' next event from an order of count
// slots (their bikes' numbers name the opponents; an entry with
// placed_local set is the player as well), marks it completed, ranks the
// rounds again and writes the standings.
void series_place(Series* series, const int* slots, const int* placed_local, int count);

// One row of the standings table.
struct SeriesRow {
  int rider;
  int64_t total;
  int last_rank;
};
// The higher total first, then the better last round rank.
int series_compare_totals(const void* a, const void* b);
// Rounds of the series: its round-closing events.
int series_round_count(const Series* series);
// The rows of table block b sorted, into rows (n + 1 entries); returns 1
// when the block reaches the last event.
int series_table_block(const Series* series, int block, SeriesRow rows[RIDER_SLOTS]);
// The text of the table cell of rider in round (0-based).
void series_cell_text(const Series* series, int rider, int round, char* out, int size);

