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

int g_view_slot = 0;
int g_force_reload = 0;

const char* race_bike_alias(const char* name) {
  static const char* const ALIASES[][2] = {{"crf250", "crf250(2008)"},
                                           {"kx250f", "kx250f(2008)"},
                                           {"rmz250", "rmz250(2008)"},
                                           {"yz250f", "yz250f(2008)"}};
  if (!name) return name;
  for (const auto& alias : ALIASES)
    if (strcmp(name, alias[0]) == 0) return alias[1];
  return name;
}
