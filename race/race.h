// Race control's state: the rider slots, the race clock, the laps and the
// running order. Bikes, the scene and the robots read it; race start and the
// tick write it.
#pragma once

#include "base/util/constants.h"

struct Bike;

// How a slot's bike is driven. Slots without a bike hold RIDER_REMOTE.
enum RiderKind {
  RIDER_LOCAL = 0,   // input of this computer
  RIDER_REMOTE = 1,  // network states or demo frames
  RIDER_ROBOT = 2,   // the auto pilot
};

// One rider in the running order.
struct StandingsEntry {
  int slot;
  int gates_passed;
  int last_tick;  // tick of the last crossing; 0 when no gate was passed
};

// One bike per rider slot, null for an empty slot.
extern Bike* g_bikes[RIDER_SLOTS];
extern int g_rider_kind[RIDER_SLOTS];
// Simulation ticks since race start, and the tick at which the gates drop.
extern int g_tick;
extern int g_start_tick;
// Ticks from race start until the start flagger shows the gates (5 s).
extern int g_prestart_ticks;
// Laps of the race; UNLIMITED_LAPS while a timed race has not fixed them.
extern int g_race_laps;
// The lap that is half way; UNLIMITED_LAPS as g_race_laps.
extern int g_half_race_lap;
// The running order, leader first, with g_standings_count entries.
extern StandingsEntry g_standings[RIDER_SLOTS];
extern int g_standings_count;

// ---- Read by the frame loop before race start is built. ----
// The slot the player watches (his own while riding); -1 none.
extern int g_view_slot;
// Set while the race is a time trial.
extern int g_time_trial;
