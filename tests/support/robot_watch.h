// What the robots of a race do, watched tick by tick from the drop: the
// longest time a robot goes without forward progress along the lap (until
// it finishes), how many stretches ran past a given time, and its crashes
// and recoveries, and where each fall happened. Forward progress is a gate
// crossed or a new nearest approach, by a foot, to one of the gates the
// race would count next: the next gate or the two after it, which count
// once a rider has ridden past the ones before without crossing them. The
// progress index along the follow path moves by itself (at a splice, at
// the recovery's new start), so it cannot tell a robot that gets nowhere.
//
// That watch is a robot's own test of getting on, and a robot creeping or
// towed a few feet a second past a gate's nearest approach passes it. The
// crawl is the plain measure beside it: the robot's position along the
// course (its projection on the line through the gates in the order they
// are crossed), taken every second, and the longest stretch of at least
// CRAWL_SECONDS over which that advanced less than CRAWL_SPEED on average.
#pragma once

#include <algorithm>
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
  static constexpr float CRAWL_SPEED = 3;   // ft/s on average
  static constexpr int CRAWL_SECONDS = 20;  // over at least this long
  // Per slot, the position along the course at each whole second from the
  // drop until the robot finishes.
  std::vector<std::vector<float>> along = std::vector<std::vector<float>>(RIDER_SLOTS);
  std::vector<std::vector<Vec3>> where = std::vector<std::vector<Vec3>>(RIDER_SLOTS);
  std::vector<float> course_at;  // the course's length to crossing n's gate

  // The x-z position of the gate of crossing n; the first start gate's for
  // n < 0 (where every rider comes from); false without one.
  static bool gate_point(int n, float* x, float* z) {
    if (n < 0) {
      if (g_gates.start_gate_count <= 0) return false;
      *x = g_gates.start_gates[0].position[0], *z = g_gates.start_gates[0].position[2];
      return true;
    }
    int entry = lap_sequence_entry(n);
    if (entry < 0) return false;
    if (entry >= GATE_NO_SWITCH_POINT) entry -= GATE_NO_SWITCH_POINT;
    if (entry >= g_gates.checkpoint_count) return false;
    *x = g_gates.checkpoints[entry].position[0], *z = g_gates.checkpoints[entry].position[2];
    return true;
  }
  // The course's length from the start gate to crossing n's gate.
  float course_length_to(int n) {
    while ((int)course_at.size() <= n) {
      const int m = (int)course_at.size();
      float ax, az, bx, bz;
      const float before = m == 0 ? 0 : course_at[m - 1];
      const bool both = gate_point(m - 1, &ax, &az) && gate_point(m, &bx, &bz);
      course_at.push_back(before + (both ? std::hypot(bx - ax, bz - az) : 0));
    }
    return n < 0 ? 0 : course_at[n];
  }
  // The frame's projection on the course's line, from the leg the bike is
  // on (toward its next gate) or, nearest of them, one of the legs on to
  // the gates the race would count next or the leg before.
  float course_position(const Bike* bike) {
    const Vec3 p = body_position(bike->bodies[BODY_FRAME]);
    const int n = lap_gates_passed(bike);
    float best = HUGE_VALF, at = course_length_to(std::max(n - 1, 0));
    for (int m = std::max(n - 1, 0); m < n + GATES_AHEAD; m++) {
      float ax, az, bx, bz;
      if (!gate_point(m - 1, &ax, &az) || !gate_point(m, &bx, &bz)) continue;
      const float dx = bx - ax, dz = bz - az, l2 = dx * dx + dz * dz;
      const float t = l2 > 0 ? std::clamp(((p.x - ax) * dx + (p.z - az) * dz) / l2, 0.0f, 1.0f) : 0;
      const float d = std::hypot(p.x - (ax + t * dx), p.z - (az + t * dz));
      if (d < best) best = d, at = course_length_to(m - 1) + t * std::sqrt(l2);
    }
    return at;
  }
  // The longest stretch of a robot's seconds over which it advanced less
  // than CRAWL_SPEED on average, of at least CRAWL_SECONDS; 0 without one.
  // Its first second into from.
  static int crawl_of(const std::vector<float>& s, int* from = nullptr) {
    int longest = 0;
    const int n = (int)s.size();
    for (int i = 0; i < n; i++)
      for (int j = n - 1; j - i >= std::max(CRAWL_SECONDS, longest + 1); j--)
        if (s[j] - s[i] < CRAWL_SPEED * (float)(j - i)) {
          longest = j - i;
          if (from) *from = i;
          break;
        }
    return longest;
  }
  // The longest crawl of any robot in seconds, whose, from which second
  // after the drop, and where it began.
  float crawl_seconds(int* slot = nullptr, int* second = nullptr, Vec3* at = nullptr) const {
    int longest = 0, whose = -1, begun = 0;
    for (int i = 0; i < RIDER_SLOTS; i++) {
      int from = 0;
      const int c = crawl_of(along[i], &from);
      if (c > longest) longest = c, whose = i, begun = from;
    }
    if (slot) *slot = whose;
    if (second) *second = begun;
    if (at) *at = whose >= 0 ? where[whose][begun] : Vec3{0, 0, 0};
    return (float)longest;
  }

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
      if (!bike->finished && (g_tick - g_start_tick) % TICK_RATE == 0) {
        along[slot].push_back(course_position(bike));
        where[slot].push_back(body_position(bike->bodies[BODY_FRAME]));
      }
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
