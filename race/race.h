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

// ---- Race start and the tick (library race; the globals live beside the
// ones above, at their idle values) ----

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

// The arguments of a race start.
struct RaceSetup {
  const int* slot_kinds;  // SlotKind[RIDER_SLOTS]; null for a time trial
  int playback;           // play the chosen demo
  int record;             // record this race as a demo
  int time_limit;         // ticks; 0 for a race over laps
  int laps;               // the race's laps, or the laps added after the time limit
  int skill;              // learned-lines skill: 0 Novice, 1 Amateur, 2 Expert
};

// The start order of the next race (all SLOT_EMPTY at program start).
extern int g_lineup[RIDER_SLOTS];
// The race's length as started: ticks (0 = lap race) and laps.
extern int g_time_limit;
extern int g_lap_count;
// The race has no slot kinds: the player alone against his ghost.
extern int g_time_trial;
// The slot the cameras follow.
extern int g_view_slot;
// Skill index of the learned lines in memory, -1 none.
extern int g_lines_loaded;
// Per start gate: 1 raised .. 0 lying flat.
extern float g_start_gate_lift[RIDER_SLOTS];
// Online false-start rule: ticks the local rider is still held, and where
// he stood at the start.
extern int g_false_start_ticks;
extern float g_start_spot[3];
// Where the free camera starts: above the viewed bike.
extern float g_free_cam_pos[3];
// The final results (g_standings_count entries) once g_results_final is set.
extern StandingsEntry g_results[RIDER_SLOTS];
extern int g_results_final;
// The time trial's best and last flying laps in ticks, 0 none.
extern int g_tt_best_lap;
extern int g_tt_last_lap;
// "--practice": every robot gets the "tester" personality.
extern int g_practice;
// "forcereload": the next race start loads its track even when it is loaded.
extern int g_force_reload;
// Races started this run: the frame loop ends its pause at a new one.
extern int g_race_starts;

// Throws the old race away and starts the one set up: the track (loaded
// when it changed), a bike per occupied slot on the start grid, the clock,
// the laps and the running order. A track that fails to load leaves no
// bikes.
void race_start(const RaceSetup* setup);
// The time trial's next flying lap: only the player stays, put back just
// before the finish line.
void race_time_trial_restart();
// Race start's placement: the bike faces along angle (riders face
// -(sin a, cos a)) at (x, z), raised from the ground 0.25 ft at a time
// until it touches nothing (at most 4096 tries); the raise loop's contacts
// are emptied. 0 when every try touched.
int race_place_bike(Bike* bike, float x, float z, float angle);
// The start-grid spot and heading of grid position n.
void race_grid_spot(int n, float* x, float* z, float* angle);
// Bike model names that changed: old name, new name.
constexpr int BIKE_ALIAS_COUNT = 4;
extern const char* const g_bike_aliases[BIKE_ALIAS_COUNT][2];
// The new name for an old one (exact match), else name itself.
const char* race_bike_alias(const char* name);
// One fixed step of the running race.
void race_tick();
// -1 when a's frame moves faster than b's, 1 when slower, 0 when equal:
// the ascending heap sort puts the fastest first.
int race_compare_speed(const Bike* a, const Bike* b);

// Seconds spent in the parts of race_tick since the last reset, gathered
// only while g_race_timing is set (benchmarks).
struct RaceTickTimes {
  double collisions;   // world collisions and the pair pass
  double pair_pass;    // the pair pass alone (inside collisions)
  double world_step;   // dWorldStep and emptying the contacts
  double bike_step;
  double autopilot;    // the robots' own steps
  double particles;    // roost and particle_update
  double bookkeeping;  // gate steps, standings, start gates
  double whole;
  int ticks;
};
extern RaceTickTimes g_race_times;
extern int g_race_timing;
