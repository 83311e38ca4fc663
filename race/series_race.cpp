// Points series in the race: recording the result of the event being
// raced for points.
#include "base/ui/settings.h"
#include "bike/bike.h"
#include "race/race.h"
#include "race/series.h"
#include "race/timing.h"

namespace {

// The local rider counts in a race left unfinished only when he finished
// without cutting the track.
int player_placed(Bike* bike) {
  if (g_results_final) return 1;
  return bike_check_finished(bike) && race_track_cutting_penalty(bike) == 0;
}

}  // namespace

void series_record_result() {
  if (g_series_active < 0) return;
  Series* series = g_series_active < g_series_count ? &g_series[g_series_active] : nullptr;
  if (series && series->completed == g_series_event) {
    const StandingsEntry* order = g_results_final ? g_results : g_standings;
    int slots[RIDER_SLOTS], local[RIDER_SLOTS];
    int count = g_standings_count < RIDER_SLOTS ? g_standings_count : RIDER_SLOTS;
    for (int k = 0; k < count; k++) {
      slots[k] = order[k].slot;
      Bike* bike = g_bikes[slots[k]];
      local[k] = bike && g_rider_kind[slots[k]] == RIDER_LOCAL && player_placed(bike);
    }
    series_place(series, slots, local, count);
  }
  g_series_active = -1;
  g_series_event = -1;
}

