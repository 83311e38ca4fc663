// Race control's state: the rider slot table, the race clock, the lap
// state and the running order. The world, the bike and the front end read
// it; race start and the simulation tick write it. Until a race starts it
// holds its idle values: no bike in any slot and no standings.
#pragma once

#include <array>

#include "base/util/constants.h"

struct Bike;

// How a slot's bike is driven. Slots without a bike hold RIDER_REMOTE.
enum RiderKind {
  RIDER_LOCAL = 0,   // input of this computer
  RIDER_REMOTE = 1,  // network states or demo frames
  RIDER_ROBOT = 2,   // the auto pilot
};

// One rider of the running order.
struct StandingsEntry {
  int slot;
  int gates_passed;
  int tick;  // of the last crossing, 0 when no gate was passed
};

constexpr std::array<int, RIDER_SLOTS> race_idle_rider_kinds() {
  std::array<int, RIDER_SLOTS> kinds{};
  kinds.fill(RIDER_REMOTE);
  return kinds;
}

// The slot table.
inline Bike* g_bikes[RIDER_SLOTS] = {};
inline std::array<int, RIDER_SLOTS> g_rider_kind = race_idle_rider_kinds();

// The race clock in ticks, and the ticks before the start flagger shows
// the gates (5 s).
inline int g_tick = 0;
inline int g_prestart_ticks = static_cast<int>(5 / TICK_SECONDS);

// Laps of the race and the lap that is half way; a timed race holds
// UNLIMITED_LAPS until it fixes them.
inline int g_race_laps = UNLIMITED_LAPS;
inline int g_half_race_lap = UNLIMITED_LAPS;

// The running order, leader first.
inline StandingsEntry g_standings[RIDER_SLOTS] = {};
inline int g_standings_count = 0;
