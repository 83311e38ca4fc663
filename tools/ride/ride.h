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
};

// Every tick's rows, bike by bike, since ride_start.
extern GrowArray g_ride_trace;
// Set when a body's state stopped being finite: the tick and the slot.
extern int g_ride_failed_tick;
extern int g_ride_failed_slot;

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

// One tick: each bike against the world, the bike pairs fastest first, the
// world step, the contacts emptied, the clock advanced, a trace row per
// bike. 0 when some body's state is no longer finite.
int ride_tick();
// The tick in its two halves: the contacts, then the step and the checks.
void ride_collide();
int ride_step();
