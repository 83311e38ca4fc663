// The running order, the timed race's length, and the final results with
// their track-cutting penalties and "@results.txt".
#include <cstdio>
#include <ctime>

#include "base/data/stream.h"
#include "base/util/core.h"
#include "bike/bike.h"
#include "race/net/net.h"
#include "race/race.h"
#include "race/series.h"
#include "race/timing.h"
#include "world/gates.h"
#include "world/terrain.h"

namespace {

int compare_entries(const void* a, const void* b) {
  return race_compare_standings(static_cast<const StandingsEntry*>(a),
                                static_cast<const StandingsEntry*>(b));
}

Bike* entry_bike(const StandingsEntry& e) {
  return e.slot >= 0 && e.slot < RIDER_SLOTS ? g_bikes[e.slot] : nullptr;
}

// Every slot with a bike, in slot order; the count.
int list_riders(StandingsEntry* out) {
  int count = 0;
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    const Bike* bike = g_bikes[slot];
    if (!bike) continue;
    int passed = bike->gates_passed;
    int tick = passed > 0 ? bike_get_gate_tick(bike, passed - 1) : 0;
    out[count++] = {slot, passed, tick < 0 ? 0 : tick};
  }
  return count;
}

// A timed race: half distance and length fixed from the leader's laps once
// their time has come, and at most one lap added per call for a rider who
// ended the last lap before the limit.
void fix_race_length() {
  if (g_standings_count <= 0) return;
  int leader_laps = lap_number(g_bikes[g_standings[0].slot]);
  if (g_half_race_lap == UNLIMITED_LAPS && g_tick >= g_time_limit / 2)
    g_half_race_lap = leader_laps + 1;
  if (g_tick < g_time_limit) return;
  if (g_race_laps == UNLIMITED_LAPS) {
    g_race_laps = leader_laps + g_lap_count + 1;
    return;
  }
  int x = g_race_laps == g_lap_count ? 0 : lap_end_crossing(g_race_laps - g_lap_count);
  for (int i = 0; i < g_standings_count; i++) {
    int t = bike_get_gate_tick(entry_bike(g_standings[i]), x);
    if (t > 0 && t < g_time_limit) {
      g_race_laps += 1;
      return;
    }
  }
}

bool everybody_done() {
  bool online = g_net_socket != -1;
  for (int i = 0; i < g_standings_count; i++) {
    int slot = g_standings[i].slot;
    Bike* bike = entry_bike(g_standings[i]);
    if (bike_check_finished(bike)) continue;
    if (!online || slot == g_net_own_slot) return false;
    if (g_rider_kind[slot] == RIDER_LOCAL) {
      if (g_net_grid_pos != RIDER_SLOTS) return false;
      continue;
    }
    if ((float)(g_tick - g_net_state_tick[slot]) * TICK_SECONDS < NET_RIDER_GONE_SECONDS)
      return false;
  }
  return true;
}

// The fastest lap from lap 2 on (lap 1 has the standing start), 0 none;
// its time in seconds.
int best_lap(const Bike* bike, float* seconds) {
  int best = 0;
  *seconds = 0;
  for (int k = 2; k <= lap_number(bike); k++) {
    float t = lap_time(bike, k);
    if (t > 0 && (best == 0 || t < *seconds)) best = k, *seconds = t;
  }
  return best;
}

// The penalty on the clock, less the laps it is worth: each lap taken
// away pays the best lap's ticks.
void penalise(StandingsEntry* entry) {
  const Bike* bike = entry_bike(*entry);
  int penalty = race_track_cutting_penalty(bike);
  float seconds;
  int best = best_lap(bike, &seconds);
  if (best >= 2) {
    int lap_ticks = bike_get_gate_tick(bike, lap_end_crossing(best)) -
                    bike_get_gate_tick(bike, lap_end_crossing(best - 1));
    while (penalty > lap_ticks && entry->gates_passed > g_gates.first_lap_len) {
      entry->gates_passed -= g_gates.lap_len;
      penalty -= lap_ticks;
    }
  }
  entry->last_tick += penalty;
}

void put_time(DataStream* out, float seconds) {
  int ms = (int)(seconds * 1000);
  stream_printf(out, "%3d:%02d.%03d", ms / 60000, ms / 1000 - 60 * (ms / 60000), ms % 1000);
}

// The lap a crossing index belongs to (1-based).
int lap_of(int c) {
  int first = g_gates.first_lap_len, lap = g_gates.lap_len;
  if (c < first || lap <= 0) return 1;
  return (c - first) / lap + 2;
}

// Appends "%8.3f" of ticks / 128 s as printf gives it (the exact value
// rounded half to even), or "%8d" of -1 for a missed gate, without
// printf's cost: a results file of 160 riders holds tens of thousands.
static_assert(TICK_RATE == 128, "crossing times are sixteenths of thousandths");
int put_crossing(char* out, int tick) {
  char text[24];
  int n = sizeof text;
  bool negative;
  if (tick == -1) {
    text[--n] = '1';
    negative = true;
  } else {
    long long ticks = (long long)tick - g_start_tick;
    negative = ticks < 0;
    long long magnitude = negative ? -ticks : ticks;
    long long q = magnitude * 125 / 16, r = magnitude * 125 % 16;
    if (r > 8 || (r == 8 && (q & 1))) q++;
    negative = negative && q;
    for (int k = 0; k < 3; k++, q /= 10) text[--n] = (char)('0' + q % 10);
    text[--n] = '.';
    do {
      text[--n] = (char)('0' + q % 10);
      q /= 10;
    } while (q);
  }
  if (negative) text[--n] = '-';
  int length = (int)sizeof text - n, pad = length < 8 ? 8 - length : 0;
  for (int k = 0; k < pad; k++) out[k] = ' ';
  for (int k = 0; k < length; k++) out[pad + k] = text[n + k];
  return pad + length;
}

void write_crossings(DataStream* out, const Bike* bike) {
  int passed = bike->gates_passed;
  stream_printf(out, "\r\n%d\r\n", passed);
  char line[4096];
  int used = 0;
  for (int j = 0; j < passed; j++) {
    used += put_crossing(line + used, bike_get_gate_tick(bike, j));
    bool more = j + 1 < passed && lap_of(j + 1) == lap_of(j);
    if (more) {
      line[used++] = ' ';
    } else {
      line[used++] = '\r';
      line[used++] = '\n';
    }
    // A lap of many gates fills the buffer: it goes out as it fills.
    if (!more || used > (int)sizeof line - 64) {
      stream_write(out, line, (size_t)used);
      used = 0;
    }
  }
}

}  // namespace

int race_write_results() {
  DataStream* out = data_open("@results.txt", "wb");
  if (!out) {
    data_replace_tell("@results.txt");
    return 0;
  }
  stream_printf(out, "Time=%.2f|Laps=%d|Track=%s|Date=%ld\r\n",
                (double)((float)g_time_limit * TICK_SECONDS), g_lap_count,
                g_track_dir ? g_track_dir : "", (long)time(nullptr));
  stream_printf(out, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps",
                "Total Time", "BLap", "Best Time");
  int first = g_gates.first_lap_len, lap = g_gates.lap_len;
  for (int i = 0; i < g_standings_count; i++) {
    const Bike* bike = entry_bike(g_results[i]);
    if (!bike || !bike->finished) continue;
    int gates = g_results[i].gates_passed;
    int laps = gates < first || lap <= 0 ? 0 : (gates - first) / lap + 1;
    stream_printf(out, "%4s | %12s | %4d | ", bike->number, bike->model.name, laps);
    put_time(out, (float)(g_results[i].last_tick - g_start_tick) * TICK_SECONDS);
    float seconds;
    int best = best_lap(bike, &seconds);
    stream_printf(out, " | %4d | ", best);
    put_time(out, seconds);
    stream_puts(out, "\r\n");
  }
  for (int i = 0; i < g_standings_count; i++) {
    const Bike* bike = entry_bike(g_results[i]);
    if (bike && bike->finished) write_crossings(out, bike);
  }
  if (data_close_written(out)) return 1;
  data_replace_tell("@results.txt");
  return 0;
}

void race_update_standings() {
  if (g_results_final) return;
  g_standings_count = list_riders(g_standings);
  heap_sort(g_standings, (size_t)g_standings_count, sizeof g_standings[0], compare_entries);
  fix_race_length();
  if (!everybody_done()) return;
  list_riders(g_results);
  race_section_memo(1);
  for (int i = 0; i < g_standings_count; i++) penalise(&g_results[i]);
  race_section_memo(0);
  heap_sort(g_results, (size_t)g_standings_count, sizeof g_results[0], compare_entries);
  if (g_standings_count > 0 && entry_bike(g_results[0])->finished) race_write_results();
  g_results_final = 1;
  // At once: the series page shows the new table and a crash before the
  // next race start loses nothing.
  series_record_result();
}
