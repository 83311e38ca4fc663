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

// ---- Race length, results and the time trial (read by demos and series) ----
// Time limit in ticks (0 = a race over laps) and the laps asked for.
extern int g_time_limit;
extern int g_lap_count;
// The final results, once g_results_final is set; g_standings_count entries.
extern StandingsEntry g_results[RIDER_SLOTS];
extern int g_results_final;
// The race has no slot kinds: the player alone against his fastest lap.
extern int g_time_trial;
// The time trial's best and last lap, in ticks (0 = none yet).
extern int g_tt_best_lap;
extern int g_tt_last_lap;
// What a start slot holds in a race setup.
enum SlotKind {
  SLOT_EMPTY = 0,              // no rider; in a played demo, its next recorded rider
  SLOT_HUMAN = 1,              // the player; only the first such slot stays human
  SLOT_ROBOT = 2,              // the next robot of the shuffled roster
  SLOT_ROBOT_TWO_STROKE = 3,   // a robot on a "125"
  SLOT_ROBOT_FOUR_STROKE = 4,  // a robot on a "250"
  SLOT_NETWORK = 5,            // a rider of another network client
  SLOT_SERIES_ROBOT = 1000,    // + n: the roster robot with rider number n
};
