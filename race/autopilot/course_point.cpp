// The course point: where a robot heads on its follow path, and for any
// other rider a point on the fastest learned line of his segment, or his
// next gate. The low-speed assist turns a stopped bike toward it.
#include <ode/ode.h>

#include "bike/bike.h"
#include "race/autopilot/autopilot.h"
#include "race/autopilot/lines.h"
#include "race/timing.h"
#include "world/gates.h"
#include "world/scene_rules.h"

namespace {

void copy_point(const LinePoint& p, float out[3]) {
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
}

// The checkpoint of the bike's next gate; without one, the bike's own
// position.
void next_gate(const Bike* bike, float out[3]) {
  const TimingGates& g = g_gates;
  int index = gate_sequence_entry(bike->gates_passed, g.first_lap_len, g.lap_len);
  int entry = index < 0 ? -1 : g.sequence[index];
  if (entry >= GATE_NO_SWITCH_POINT) entry -= GATE_NO_SWITCH_POINT;
  if (entry < 0 || entry >= g.checkpoint_count) {
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    for (int k = 0; k < 3; k++) out[k] = (float)p[k];
    return;
  }
  for (int k = 0; k < 3; k++) out[k] = g.checkpoints[entry].position[k];
}

// The used slot of the segment with the smallest first time (the lower
// slot on ties); null when the segment has none.
const LineSlot* fastest_line(int segment) {
  if (lines_stored_segment(segment) >= gate_segment_count()) return nullptr;
  const LineSlot* slots = lines_segment(segment);
  if (!slots) return nullptr;
  const LineSlot* best = nullptr;
  for (int i = 0; i < LINE_SLOTS; i++)
    if (slots[i].count > 0 && (!best || slots[i].first_time < best->first_time)) best = &slots[i];
  return best;
}

}  // namespace

void autopilot_course_point(const Bike* bike, int depth, float out[3]) {
  if (bike->robot.personality != 0) {
    const LinePoint* path = (const LinePoint*)bike->robot_path.items;
    int k = bike->robot.progress_index;
    if (path && k >= 0 && k < bike->robot_path.count)
      copy_point(path[k], out);
    else
      next_gate(bike, out);
    return;
  }
  const int s = lap_segment_index(bike->gates_passed) + depth;
  const LineSlot* line = fastest_line(s);
  if (!line || line->count < 2 || depth > 1) {
    next_gate(bike, out);
    return;
  }
  const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
  int m = 0;
  double best = 0;
  for (int i = 0; i < line->count; i++) {
    const LinePoint& q = line->points[i];
    double dx = q.x - p[0], dy = q.y - p[1], dz = q.z - p[2];
    double d = dx * dx + dy * dy + dz * dz;
    if (i == 0 || d < best) best = d, m = i;
  }
  if (m == line->count - 1) {
    autopilot_course_point(bike, depth + 1, out);
    return;
  }
  if (m + 4 < line->count) {
    copy_point(line->points[m + 4], out);
    return;
  }
  const LineSlot* next = fastest_line(s + 1);
  if (!next) {
    copy_point(line->points[m], out);
    return;
  }
  int j = m + 4 - line->count;
  copy_point(next->points[j < next->count - 1 ? j : next->count - 1], out);
}
