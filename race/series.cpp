// Points series: loading the ".series" files and their standings, the
// round ranks, the grid of the next event, recording a result and the
// texts of the standings table.
#include "race/series.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/data/index.h"
#include "base/data/stream.h"
#include "base/gfx/texture.h"
#include "base/ui/ui.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "bike/bike.h"
#include "platform/log.h"
#include "race/demo.h"
#include "race/race.h"
#include "world/track_list.h"

// Reads every ".series" data file into one array, together with the finishing positions saved
// beside it, and derives round ranks from the two. Events run in order, and the completed count in
// each series marks where results end: series_place fills the next event, recomputes the ranks and
// saves, while series_lineup reads the last completed event to build the next grid. Riders share
// one index throughout, opponents 0 to n - 1 in file order and the player at n. Positions are
// 0-based in memory and 1-based in the standings file and the table texts.
Series* g_series = nullptr;
int g_series_count = 0;
int g_series_selected = 0;
int g_series_active = -1;
int g_series_event = -1;
int g_series_page = 0;
UiButton g_series_buttons[SERIES_BUTTONS];

namespace {

// The %1023s widths in the scans are this size less the terminator, so both must change together.
constexpr int TEXT_BYTES = 1024;

// Gates handed out for the events after the first, worst finisher first.
const int SMALL_FIELD_GATES[] = {6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34};
// Fourteen opponents and the player use up all 15 entries of SMALL_FIELD_GATES; a larger value
// needs a longer table.
constexpr int SMALL_FIELD = 14;
const int LARGE_FIELD_GATES[] = {10, 9,  11, 8,  12, 7,  13, 6,  14, 5,  15, 4,  16, 3,
                                 17, 2,  18, 1,  19, 0,  20, 21, 22, 23, 24, 25, 26, 27,
                                 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};

// A title or track name: a text in double quotes, else one word.
int read_name(DataStream* stream, char out[TEXT_BYTES]) {
  // Skips white space, so that the peek below sees the first character of the name.
  stream_scanf(stream, " ");
  if (stream_peekc(stream) != '"') return stream_scanf(stream, "%1023s", out) == 1;
  stream_getc(stream);
  int length = 0;
  for (;;) {
    int c = stream_getc(stream);
    // The end of the stream before the closing quote fails the read. The length is tested before
    // the quote, so a quoted name holds at most 1022 characters.
    if (c < 0 || length >= TEXT_BYTES - 1) return 0;
    if (c == '"') break;
    out[length++] = (char)c;
  }
  out[length] = '\0';
  return 1;
}

// A title as the game shows it: printable ASCII, as every outside text.
const char* title_of(const char* text) {
  char shown[TEXT_BYTES];
  msg_clean(shown, sizeof shown, text, strlen(text), false);
  return strutil_intern(shown);
}

// Stops at the first value that does not parse, leaving earlier ones stored; a count of 0
// succeeds.
int read_ints(DataStream* stream, int* out, int count) {
  for (int i = 0; i < count; i++) {
    if (stream_scanf(stream, "%d", &out[i]) != 1) return 0;
  }
  return 1;
}

int clamp_count(int value) { return value < 0 ? 0 : value > UNLIMITED_LAPS ? UNLIMITED_LAPS : value; }

// Fields come in a fixed order: title, track, minutes, laps, moto points, round points. The
// clearing also zeroes the finish and round_rank arrays, which series_cell_text may index with
// before the event is run.
int read_event(DataStream* stream, SeriesEvent* event) {
  char text[TEXT_BYTES];
  memset(event, 0, sizeof *event);
  if (!read_name(stream, text)) return 0;
  event->title = title_of(text);
  if (!read_name(stream, text)) return 0;
  event->track = track_list_find(text);
  // One unknown track makes read_series reject the whole file.
  if (event->track < 0) return 0;
  if (!read_ints(stream, &event->minutes, 1) || !read_ints(stream, &event->laps, 1)) return 0;
  // As the demo reader does: race start halves the laps plus one and the
  // finish test takes one off, neither safe at the ends of int.
  event->minutes = clamp_count(event->minutes);
  event->laps = clamp_count(event->laps);
  if (!read_ints(stream, event->moto_points, SERIES_TABLE_POINTS)) return 0;
  if (!read_ints(stream, event->round_points, SERIES_TABLE_POINTS)) return 0;
  if (g_debug_level >= 1) orba_log("  event %s (%s)\n", text, event->title);
  return 1;
}

// The match is case-sensitive, and any other word counts as the highest skill, 2.
int skill_of(const char* word) {
  if (strcmp(word, "Novice") == 0) return 0;
  if (strcmp(word, "Amateur") == 0) return 1;
  return 2;
}

// The events are read one at a time into a growing list, never
// allocated from the count the file announces.
int read_series(DataStream* stream, Series* series, const char* data_name) {
  char text[TEXT_BYTES];
  if (!read_name(stream, text)) return 0;
  series->title = title_of(text);
  if (g_debug_level >= 1) orba_log("series %s (%s)\n", data_name, series->title);
  int n;
  if (stream_scanf(stream, "%d %1023s", &n, text) != 2) return 0;
  if (n < 0 || n >= RIDER_SLOTS) return 0;  // room for the player too
  series->opponent_count = n;
  series->skill = skill_of(text);
  if (!read_ints(stream, series->opponent_numbers, n)) return 0;
  for (int j = 0; j < n; j++) {
    // A number becomes the slot kind SLOT_SERIES_ROBOT + number, which
    // must stay a series kind.
    if (series->opponent_numbers[j] < 0 || series->opponent_numbers[j] > INT_MAX - SLOT_SERIES_ROBOT)
      return 0;
  }
  int count;
  if (!read_ints(stream, &count, 1) || count < 0) return 0;
  GrowArray events;
  if (!grow_array_init(&events, sizeof(SeriesEvent))) fatal_out_of_memory();
  SeriesEvent event;
  for (int i = 0; i < count; i++) {
    if (!read_event(stream, &event)) {
      // The list belongs to this function until it is handed to the series below, so a bad event
      // must free it here.
      grow_array_free(&events);
      return 0;
    }
    if (!grow_array_push(&events, &event)) fatal_out_of_memory();
  }
  grow_array_shrink(&events);
  series->events = (SeriesEvent*)events.items;
  series->event_count = count;
  return 1;
}

// Positions of the standings file, one line per completed event; a value
// outside 1 .. n + 1 or a missing one ends the reading at that event.
void read_standings(Series* series) {
  // Relies on completed being 0 on entry. No file simply means that no event has been run.
  DataStream* stream = data_open(series->standings_path, "rb");
  if (!stream) return;
  int n = series->opponent_count;
  for (int e = 0; e < series->event_count; e++) {
    // Values are gathered here first, so a broken line leaves the event's finish array untouched.
    int values[RIDER_SLOTS];
    if (!read_ints(stream, values, n + 1)) break;
    int good = 1;
    // Repeated positions are accepted, because series_place gives every unplaced rider the last
    // one: with two opponents, "1 3 3" is a valid line.
    for (int i = 0; i <= n; i++) good &= values[i] >= 1 && values[i] <= n + 1;
    if (!good) break;
    for (int i = 0; i <= n; i++) series->events[e].finish[i] = values[i] - 1;
    series->completed++;
  }
  data_close(stream);
}

// The length test keeps the pointer from starting before the text. A name such as
// "x.series_standings" does not match ".series", so saved standings are not loaded as a series.
int ends_with(const char* text, const char* suffix) {
  size_t a = strlen(text), b = strlen(suffix);
  return a >= b && strcmp(text + a - b, suffix) == 0;
}

// k counts riders in the order gates are handed out, from 0. Beyond the large table the gate is k
// itself.
int gate_for(int opponents, int k) {
  if (opponents <= SMALL_FIELD) return SMALL_FIELD_GATES[k];
  return k < SERIES_TABLE_POINTS ? LARGE_FIELD_GATES[k] : k;
}

// A round is a run of events ending at the first one whose winner gets round points; the events
// before it have 0 there.
int closes_round(const SeriesEvent* event) { return event->round_points[0] != 0; }

}  // namespace

// Returns 0 when the series file is missing or malformed. Missing or cut-off standings are no
// failure and only leave fewer events completed.
int series_load(Series* series, const char* data_name) {
  memset(series, 0, sizeof *series);
  size_t size = strlen(data_name) + 2;
  char* path = (char*)mem_alloc_or_die(size);
  snprintf(path, size, "@%s", data_name);
  DataStream* stream = data_open(path, "rb");
  free(path);
  if (!stream) return 0;
  int ok = read_series(stream, series, data_name);
  data_close(stream);
  if (!ok) return 0;
  // One byte for "@", ten for "_standings" and one for the terminator.
  size = strlen(data_name) + 12;
  char* standings = (char*)mem_alloc_or_die(size);
  snprintf(standings, size, "@%s_standings", data_name);
  series->standings_path = strutil_intern(standings);
  free(standings);
  read_standings(series);
  series_compute_round_ranks(series);
  return 1;
}

// Titles and standings paths are interned, so only the event lists and the array are freed. The
// selection indexes are left alone; series_load_all resets them.
void series_free_all() {
  for (int i = 0; i < g_series_count; i++) free(g_series[i].events);
  free(g_series);
  g_series = nullptr;
  g_series_count = 0;
}

void series_load_all() {
  series_free_all();
  const char* const* names = data_names();
  int files = 0;
  for (int i = 0; names && names[i]; i++) files += ends_with(names[i], ".series");
  Series* list = files ? (Series*)mem_alloc_or_die(files * sizeof(Series)) : nullptr;
  int loaded = 0;
  for (int i = 0; names && names[i]; i++) {
    // A file that fails to load does not advance the count, so the next one clears and reuses its
    // entry, and the good series stay contiguous.
    if (ends_with(names[i], ".series") && series_load(&list[loaded], names[i])) loaded++;
  }
  if (!loaded) {
    free(list);
    list = nullptr;
  }
  g_series = list;
  g_series_count = loaded;
  g_series_selected = 0;
  g_series_active = -1;
  g_series_event = -1;
  g_series_page = 0;
  for (int i = 0; i < SERIES_BUTTONS; i++) {
    g_series_buttons[i].label = i < loaded ? list[i].title : nullptr;
    ui_rect_clear(&g_series_buttons[i].rect);
  }
}

// Moto points add up over a round, and the ranks are stored only in the event that closes it.
// Equal totals go to the better finish in that closing event: with 25 and 22 points for first and
// second, riders finishing 1-2 and 2-1 both have 47, and the second takes rank 0.
void series_compute_round_ranks(Series* series) {
  int n = series->opponent_count;
  int64_t totals[RIDER_SLOTS] = {};
  for (int e = 0; e < series->completed; e++) {
    SeriesEvent* event = &series->events[e];
    for (int i = 0; i <= n; i++) totals[i] += event->moto_points[event->finish[i]];
    if (!closes_round(event)) continue;
    bool taken[RIDER_SLOTS] = {};
    for (int r = 0; r <= n; r++) {
      int best = -1;
      for (int i = 0; i <= n; i++) {
        if (taken[i]) continue;
        if (best < 0 || totals[i] > totals[best] ||
            (totals[i] == totals[best] && event->finish[i] < event->finish[best]))
          best = i;
      }
      event->round_rank[best] = r;
      taken[best] = true;
    }
    // The next round starts from nothing.
    for (int i = 0; i <= n; i++) totals[i] = 0;
  }
}

// Writes completed events only, in the layout read_standings expects, adding the 1 that it takes
// off again.
int series_write_standings(const Series* series) {
  DataStream* stream = data_replace_open(series->standings_path);
  if (!stream) return 0;
  for (int e = 0; e < series->completed; e++) {
    for (int i = 0; i <= series->opponent_count; i++)
      stream_printf(stream, "%d ", series->events[e].finish[i] + 1);
    stream_puts(stream, "\n");
  }
  return data_replace_end(stream, series->standings_path);
}

void series_lineup(const Series* series, int lineup[RIDER_SLOTS]) {
  int n = series->opponent_count;
  for (int s = 0; s < RIDER_SLOTS; s++) lineup[s] = SLOT_EMPTY;
  // With no result to go by, opponents take slots 0 to n - 1 in file order and the player takes
  // slot n.
  if (series->completed == 0) {
    for (int j = 0; j < n; j++) lineup[j] = SLOT_SERIES_ROBOT + series->opponent_numbers[j];
    lineup[n] = SLOT_HUMAN;
    return;
  }
  const int* previous = series->events[series->completed - 1].finish;
  int k = 0;
  // Goes from the worst position to the best, and riders sharing a position each get a gate,
  // opponents before the player. With two opponents and finishes {0, 2, 1}, opponent 1 gets gate
  // 6, the player gate 8 and opponent 0 gate 10.
  for (int r = n; r >= 0; r--) {
    for (int j = 0; j < n; j++) {
      if ((previous[j] < n ? previous[j] : n) == r)
        lineup[gate_for(n, k++)] = SLOT_SERIES_ROBOT + series->opponent_numbers[j];
    }
    if ((previous[n] < n ? previous[n] : n) == r) lineup[gate_for(n, k++)] = SLOT_HUMAN;
  }
}

int series_event_time_limit(const SeriesEvent* event) {
  // trunc(minutes x 60 / TICK_SECONDS), kept inside int for any file.
  double ticks = (double)event->minutes * 60 * TICK_RATE;
  if (ticks <= 0) return 0;
  return ticks >= INT_MAX ? INT_MAX : (int)ticks;
}

// The slots must come in finishing order. Does nothing once every event is completed.
void series_place(Series* series, const int* slots, const int* placed_local, int count) {
  if (series->completed >= series->event_count) return;
  SeriesEvent* event = &series->events[series->completed];
  int n = series->opponent_count;
  // Riders not found in the list below keep the last position, n.
  for (int i = 0; i <= n; i++) event->finish[i] = n;
  int p = 0;
  for (int k = 0; k < count; k++) {
    const Bike* bike = g_bikes[slots[k]];
    if (!bike) continue;
    // Positions advance only for riders of the series, so a missing bike or a stranger leaves no
    // gap in the finishing order.
    if (placed_local[k] && p <= n) event->finish[n] = p++;
    char number[16];
    for (int j = 0; j < n; j++) {
      snprintf(number, sizeof number, "%d", series->opponent_numbers[j]);
      if (strcmp(number, bike_get_number(bike)) == 0) {
        if (p <= n) event->finish[j] = p++;
        break;
      }
    }
  }
  // The event must count as completed before the ranks are computed and the file written, since
  // both stop at this count.
  series->completed++;
  series_compute_round_ranks(series);
  // The event's result is gone at the next start unless it is saved: a
  // standings file that cannot be written is told.
  if (!series_write_standings(series)) data_replace_tell(series->standings_path);
}

// Higher total first; equal totals go to the better rank in the latest completed round counted.
int series_compare_totals(const void* a, const void* b) {
  const SeriesRow* x = (const SeriesRow*)a;
  const SeriesRow* y = (const SeriesRow*)b;
  if (x->total != y->total) return x->total > y->total ? -1 : 1;
  return x->last_rank < y->last_rank ? -1 : x->last_rank > y->last_rank ? 1 : 0;
}

int series_round_count(const Series* series) {
  int rounds = 0;
  for (int e = 0; e < series->event_count; e++) rounds += closes_round(&series->events[e]);
  return rounds;
}

// Totals run from the first round through the end of this block, not over the block alone. Rounds
// still to be run fill places in the block but add no points. Returns nonzero when no events
// remain after it.
int series_table_block(const Series* series, int block, SeriesRow rows[RIDER_SLOTS]) {
  int n = series->opponent_count;
  for (int i = 0; i <= n; i++) rows[i] = {i, 0, 0};
  int c = 0, e = 0;
  for (; e < series->event_count && c < SERIES_BLOCK_ROUNDS * (block + 1); e++) {
    const SeriesEvent* event = &series->events[e];
    if (!closes_round(event)) continue;
    if (e < series->completed) {
      for (int i = 0; i <= n; i++) {
        rows[i].total += event->round_points[event->round_rank[i]];
        rows[i].last_rank = event->round_rank[i];
      }
    }
    c++;
  }
  heap_sort(rows, n + 1, sizeof(SeriesRow), series_compare_totals);
  return e >= series->event_count;
}

// A round is counted from 0, and one that does not exist leaves "-". Two completed motos finished
// first and third, worth 22 points, give "22 (1-3)".
void series_cell_text(const Series* series, int rider, int round, char* out, int size) {
  snprintf(out, size, "-");
  int first = 0, c = 0;
  for (int e = 0; e < series->event_count; e++) {
    const SeriesEvent* event = &series->events[e];
    if (!closes_round(event)) continue;
    if (c++ != round) {
      // The next round begins right after the event that closed this one.
      first = e + 1;
      continue;
    }
    int m = e - first + 1;
    const SeriesEvent* motos = &series->events[first];
    int points = event->round_points[event->round_rank[rider]];
    int done = e < series->completed;
    if (m == 2 && done) {
      snprintf(out, size, "%d (%d-%d)", points, motos[0].finish[rider] + 1,
               motos[1].finish[rider] + 1);
    } else if (m == 2 && first < series->completed) {
      snprintf(out, size, "- (%d-)", motos[0].finish[rider] + 1);
    } else if (m == 3 && done) {
      snprintf(out, size, "%d (%d-%d-%d)", points, motos[0].finish[rider] + 1,
               motos[1].finish[rider] + 1, motos[2].finish[rider] + 1);
    } else if (m != 2 && m != 3 && done) {
      snprintf(out, size, "%d (%d)", points, event->round_rank[rider] + 1);
    }
    return;
  }
}
