// Race control's state at rest: no bikes, no race under way.
#include "race/race.h"

Bike* g_bikes[RIDER_SLOTS];
int g_tick = 0;
int g_start_tick = 0;
int g_race_laps = UNLIMITED_LAPS;
StandingsEntry g_standings[RIDER_SLOTS];
int g_standings_count = 0;
