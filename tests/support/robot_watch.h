// What the robots of a race do, watched tick by tick from the drop: the
// longest time a robot goes without forward progress along the lap (until
// it finishes), how many stretches ran past a given time, and its crashes
// and recoveries, and where each fall happened. Forward progress is a gate
// crossed or a new nearest approach, by a foot, to one of the gates the
// race would count next: the next gate or the two after it, which count
// once a rider has ridden past the ones before without crossing them. The
// progress index along the follow path moves by itself (at a splice, at
// the recovery's new start), so it cannot tell a robot that gets nowhere.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "bike/bike.h"
#include "bike/body_vec.h"
#include "race/race.h"
#include "race/timing.h"
#include "world/gates.h"

struct RobotWatch {
  std::vector<int> best_gates = std::vector<int>(RIDER_SLOTS, -1);
  // The race's crossing test looks this many gates ahead, from the next.
  static constexpr int GATES_AHEAD = 3;
  // Per slot, the nearest approach to each gate the race would count next.
  using Approaches = std::array<float, GATES_AHEAD>;
  std::vector<Approaches> best_distance = std::vector<Approaches>(RIDER_SLOTS);
  std::vector<int> last_advance = std::vector<int>(RIDER_SLOTS, 0);
  std::vector<int> crashed = std::vector<int>(RIDER_SLOTS, 0);
  std::vector<int> recovering = std::vector<int>(RIDER_SLOTS, 0);
  std::vector<Vec3> falls;  // the frame where each crash began
  int worst_stall = 0, worst_slot = -1, worst_end = 0;
  int crashes = 0, recoveries = 0;
  int long_stall_ticks = 10 * TICK_RATE, long_stalls = 0;

  // The x-z distance from the frame to the checkpoint of the bike's next
  // gate, or of one that many after it; 0 without one.
  static float to_next_gate(const Bike* bike, int after = 0) {
    int entry = lap_sequence_entry(lap_gates_passed(bike) + after);
    if (entry < 0) return 0;
    if (entry >= GATE_NO_SWITCH_POINT) entry -= GATE_NO_SWITCH_POINT;
    if (entry >= g_gates.checkpoint_count) return 0;
    const float* c = g_gates.checkpoints[entry].position;
    const Vec3 p = body_position(bike->bodies[BODY_FRAME]);
    return std::hypot(p.x - c[0], p.z - c[2]);
  }
  bool moved_on(int slot, const Bike* bike) {
    const int gates = lap_gates_passed(bike);
    Approaches& best = best_distance[slot];
    if (gates > best_gates[slot]) {
      best_gates[slot] = gates;
      for (int i = 0; i < GATES_AHEAD; i++) best[i] = to_next_gate(bike, i);
      return true;
    }
    bool on = false;
    for (int i = 0; i < GATES_AHEAD; i++) {
      const float d = to_next_gate(bike, i);
      if (d < best[i] - 1) best[i] = d, on = true;
    }
    return on;
  }

  // Call once after every race tick.
  void tick() {
    if (g_tick <= g_start_tick) return;
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
      const Bike* bike = g_bikes[slot];
      if (!bike || g_rider_kind[slot] != RIDER_ROBOT) continue;
      const RobotState& r = bike->robot;
      const bool first = best_gates[slot] < 0;
      if (moved_on(slot, bike)) {
        long_stalls += !first && g_tick - last_advance[slot] > long_stall_ticks;
        last_advance[slot] = g_tick;
      }
      if (!bike->finished && g_tick - last_advance[slot] > worst_stall)
        worst_stall = g_tick - last_advance[slot], worst_slot = slot, worst_end = g_tick;
      if (bike->crash_timer > 0 && !crashed[slot]) {
        crashes++;
        falls.push_back(body_position(bike->bodies[BODY_FRAME]));
      }
      crashed[slot] = bike->crash_timer > 0;
      recoveries += r.recovery_count == 3 && !recovering[slot];
      recovering[slot] = r.recovery_count != 0;
    }
  }
  float stall_seconds() const { return (float)worst_stall * TICK_SECONDS; }
};
