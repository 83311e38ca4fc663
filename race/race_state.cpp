// Race control's state at rest: no bikes, no race under way.
#include "race/race.h"

#include <cstring>

Bike* g_bikes[RIDER_SLOTS];
int g_rider_kind[RIDER_SLOTS];
int g_tick = 0;
int g_start_tick = 0;
int g_prestart_ticks = static_cast<int>(5 / TICK_SECONDS);
int g_race_laps = UNLIMITED_LAPS;
int g_half_race_lap = UNLIMITED_LAPS;
StandingsEntry g_standings[RIDER_SLOTS];
int g_standings_count = 0;

namespace {

// Every slot without a bike holds RIDER_REMOTE, from the start of the run.
const struct IdleRiderKinds {
  IdleRiderKinds() {
    for (int& kind : g_rider_kind) kind = RIDER_REMOTE;
  }
} g_idle_rider_kinds;

}  // namespace

int g_lineup[RIDER_SLOTS];
int g_time_limit = 0;
int g_lap_count = 0;
int g_time_trial = 0;
int g_view_slot = 0;
int g_lines_loaded = -1;
float g_start_gate_lift[RIDER_SLOTS];
int g_false_start_ticks = 0;
float g_start_spot[3];
float g_free_cam_pos[3];
StandingsEntry g_results[RIDER_SLOTS];
int g_results_final = 0;
int g_tt_best_lap = 0;
int g_tt_last_lap = 0;
int g_race_starts = 0;
int g_practice = 0;
int g_force_reload = 0;
