// Race control's state: the rider slots, the race clock, the laps and the
// running order. Bikes, the scene and the robots read it; race start and the
// tick write it.
#pragma once

#include "base/util/constants.h"

struct Bike;

// One rider in the running order.
struct StandingsEntry {
  int slot;
  int gates_passed;
  int last_tick;  // tick of the last crossing; 0 when no gate was passed
};

// One bike per rider slot, null for an empty slot.
extern Bike* g_bikes[RIDER_SLOTS];
// Simulation ticks since race start, and the tick at which the gates drop.
extern int g_tick;
extern int g_start_tick;
// Laps of the race; UNLIMITED_LAPS while a timed race has not fixed them.
extern int g_race_laps;
// The running order, leader first, with g_standings_count entries.
extern StandingsEntry g_standings[RIDER_SLOTS];
extern int g_standings_count;
