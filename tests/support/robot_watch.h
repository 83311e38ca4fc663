// What the robots of a race do, watched tick by tick from the drop: the
// longest time a robot goes without its progress index moving on (until it
// finishes), how many stretches ran past a given time, and its crashes and
// recoveries.
#pragma once

#include <vector>

#include "bike/bike.h"
#include "race/race.h"

struct RobotWatch {
  std::vector<int> last_index = std::vector<int>(RIDER_SLOTS, -1);
  std::vector<int> last_advance = std::vector<int>(RIDER_SLOTS, 0);
  std::vector<int> crashed = std::vector<int>(RIDER_SLOTS, 0);
  std::vector<int> recovering = std::vector<int>(RIDER_SLOTS, 0);
  int worst_stall = 0, worst_slot = -1, worst_end = 0;
  int crashes = 0, recoveries = 0;
  int long_stall_ticks = 10 * TICK_RATE, long_stalls = 0;

  // Call once after every race tick.
  void tick() {
    if (g_tick <= g_start_tick) return;
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
      const Bike* bike = g_bikes[slot];
      if (!bike || g_rider_kind[slot] != RIDER_ROBOT) continue;
      const RobotState& r = bike->robot;
      if (r.progress_index != last_index[slot] || last_index[slot] < 0) {
        long_stalls += last_index[slot] >= 0 && g_tick - last_advance[slot] > long_stall_ticks;
        last_index[slot] = r.progress_index;
        last_advance[slot] = g_tick;
      }
      if (!bike->finished && g_tick - last_advance[slot] > worst_stall)
        worst_stall = g_tick - last_advance[slot], worst_slot = slot, worst_end = g_tick;
      crashes += bike->crash_timer > 0 && !crashed[slot];
      crashed[slot] = bike->crash_timer > 0;
      recoveries += r.recovery_count == 3 && !recovering[slot];
      recovering[slot] = r.recovery_count != 0;
    }
  }
  float stall_seconds() const { return (float)worst_stall * TICK_SECONDS; }
};
