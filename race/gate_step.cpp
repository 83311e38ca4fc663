// Gate crossing: the front wheel inside a checkpoint's circle, on its far
// side, counts that gate. After a missed gate the three gates behind the
// next one are tested too, so that a rider who rides back through the gate
// he missed has it counted; a lap's last gate that is still open blocks
// the next lap's gates.
#include "race/gate_step.h"

#include <cstdint>

#include "bike/bike.h"
#include "race/autopilot/lines.h"
#include "race/race.h"
#include "race/timing.h"
#include "world/gates.h"

namespace {

constexpr int OFFSETS[] = {-3, -2, 0, 1, 2};

// The front wheel is within the checkpoint's radius and past its line.
bool at_gate(const Bike* bike, int n) {
  int entry = lap_sequence_entry(n);
  if (entry < 0) return false;
  if (entry >= GATE_NO_SWITCH_POINT) entry -= GATE_NO_SWITCH_POINT;
  if (entry >= g_gates.checkpoint_count) return false;
  const Checkpoint& c = g_gates.checkpoints[entry];
  const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRONT_WHEEL]);
  float dx = (float)p[0] - c.position[0], dz = (float)p[2] - c.position[2];
  return dx * dx + dz * dz <= c.radius * c.radius &&
         dx * c.direction[0] + dz * c.direction[2] >= 0;
}

bool ends_lap(int n) {
  int first = g_gates.first_lap_len, lap = g_gates.lap_len, k = n + 1 - first;
  return k >= 0 && (lap > 0 ? k % lap == 0 : k == 0);
}

// The gate the bike crosses in this step, -1 none.
int crossing(const Bike* bike) {
  bool gap = false;
  for (int i : OFFSETS) {
    int n = bike->gates_passed + i;
    if (n < 0) continue;
    bool open = bike_get_gate_tick(bike, n) == -1;
    gap = gap || open;
    if (at_gate(bike, n)) {
      if (i >= 0 || gap) return n;
    } else if (ends_lap(n) && open) {
      return -1;
    }
  }
  return -1;
}

// The finish latches at the race's last lap line, and for everyone else
// at the first lap line crossed once the leader has passed it.
void latch_finish(Bike* bike) {
  int first = g_gates.first_lap_len, lap = g_gates.lap_len, passed = bike->gates_passed;
  int k = passed - first;
  if (k < 0 || (lap > 0 ? k % lap != 0 : k != 0) || bike->finished) return;
  int laps = g_race_laps;
  int64_t last = laps == 0 ? 0 : first + (int64_t)lap * (laps - 1) - 1;
  int completed = lap > 0 ? k / lap + 1 : 1;
  if ((g_standings_count > 0 && g_standings[0].gates_passed > last) || completed >= laps)
    bike->finished = 1;
}

}  // namespace

void lap_gate_step(Bike* bike) {
  if (g_gates.checkpoint_count <= 0 || bike->finished) return;
  lines_sample_path(bike);
  lines_charge_ground_touch(bike);
  int n = crossing(bike);
  if (n < 0) return;
  const int offset = n - bike->gates_passed;
  lines_taint_path(bike);
  bike->gates_passed = n;
  lap_set_gate_tick(bike, n, g_tick);
  int entry = lap_sequence_entry(n);
  if (entry >= 0 && entry < GATE_NO_SWITCH_POINT) lines_switch_point(bike, n, offset);
  bike->gates_passed = n + 1;
  const int was_finished = bike->finished;
  latch_finish(bike);
  if (bike->finished && !was_finished) lines_slow_finished_path(bike);
  race_update_standings();
  bike->attempt_spoiled = 0;
}
