// The riding harness: bikes on a loaded track, stepped through the physics
// order of the simulation tick, outside the game. It stands in openly for
// what start-up, race start and the tick will own: the physics world, the
// placement on the start grid and the tick's collision and world step.
// Tests, benchmarks and the "ride" program use it; the game never does.
#pragma once

#include "base/util/core.h"
#include "base/util/constants.h"

struct Bike;

// One bike's state after a tick.
struct RideTraceRow {
  int tick;
  int slot;
  float position[3];  // frame body
  float velocity[3];
  float front_depth, rear_depth;  // ground contacts of the tick
  float contact_timer;
  int crash_timer;
  float heading;  // radians, 0 facing -z, growing clockwise seen from above
  float speed_mph;  // forward
  float lean;
  int gear;
  float rpm, throttle;
  float fork_travel, swingarm_travel;  // compression: ft and radians
};

// The controls a script sets, through the bike's own setters.
enum RideControl {
  RIDE_THROTTLE,
  RIDE_CLUTCH,
  RIDE_FRONT_BRAKE,
  RIDE_REAR_BRAKE,
  RIDE_STEER,
  RIDE_SIT_DAB,
  RIDE_BACK_UP,
  RIDE_LEAN,
  RIDE_SHIFT,  // bike_shift's input, -1, 0 or +1
  RIDE_AUTO_SHIFT,
  RIDE_AUTO_DAB,
  RIDE_STOP_WHEELIES,
  RIDE_ARCADE,
  RIDE_DIRECT_STEERING,
  RIDE_CONTROL_COUNT
};
// From tick on, the control of the slot's bike (-1: every bike) is value.
struct RideEvent {
  int tick;
  int slot;
  RideControl control;
  float value;
};
// The control's name as scripts write it ("throttle", "auto_shift", ...),
// and back; -1 for an unknown name.
const char* ride_control_name(RideControl control);
int ride_control_find(const char* name);
// The script for the coming ticks, sorted by tick: events of a tick apply
// before its collisions. The harness keeps a copy; count 0 clears it.
void ride_set_script(const RideEvent* events, int count);
// Also called before every tick's collisions, after the table's events.
using RideScriptFunction = void (*)(int tick);
void ride_set_script_function(RideScriptFunction function);
// Applies one control change through the setters.
void ride_apply(Bike* bike, RideControl control, float value);

// Every body moving forward along the frame's heading at v ft/s, the
// wheels rolling without slip (spin v / (R + r)), the rider's velocity
// history at that speed and the engine turning with the rear wheel in the
// bike's gear: a bike that has been riding so.
void ride_set_speed(Bike* bike, float v);

// Every tick's rows, bike by bike, since ride_start.
extern GrowArray g_ride_trace;
// Set when a body's state stopped being finite or a crash timer left
// 0..512: the tick and the slot.
extern int g_ride_failed_tick;
extern int g_ride_failed_slot;

// Seconds spent in each part of the ticks since the last reset, gathered
// while g_ride_timing is set (benchmarks).
struct RideTimes {
  double world_step;        // dWorldStep and emptying the contacts
  double world_collisions;  // each bike against the ground and the statues
  double pair_pass;         // the bike pairs
  double bike_step;
  int ticks;
};
extern RideTimes g_ride_times;
extern int g_ride_timing;

// The physics world, through the one create/destroy pair the game uses.
int ride_world_create();
void ride_world_destroy();

// Loads the track folder headless; 1 on success.
int ride_track_load(const char* folder);
void ride_track_free();

// count bikes of the model in slots 0..count-1 of g_bikes, placed on the
// start grid, the clock at tick 0; 0 when a bike could not be made.
int ride_start(int count, const char* model);
// Destroys the bikes and the trace.
void ride_stop();
// Race start's placement of the bike of slot n: gate n mod G, rows 10 ft
// apart from 0.625 ft behind the gates, raised 0.25 ft at a time from the
// ground until nothing of it touches (at most 4096 tries).
void ride_place(Bike* bike, int slot);
// The same placement at any spot and heading (riders face -(sin a, cos a)).
void ride_place_at(Bike* bike, float x, float z, float angle);

// One tick: each bike against the world, the bike pairs fastest first, the
// world step, the contacts emptied, the clock advanced, a trace row per
// bike. 0 when some body's state is no longer finite or a crash timer left
// its range.
int ride_tick();
// The tick in its two halves: the contacts, then the step and the checks.
void ride_collide();
int ride_step();
