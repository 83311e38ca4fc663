// What gate crossing does with the learned lines: riders' path samples,
// the charges of a robot's lines when its body touches the ground, the
// robots' statistics at switch points, the learning of riders' clean laps
// and the slowing of a finished robot's path.
#include <cmath>
#include <cstring>

#include "base/gfx/texture.h"
#include "bike/bike.h"
#include "bike/body_vec.h"
#include "bike/rider.h"
#include "platform/log.h"
#include "race/autopilot/autopilot.h"
#include "race/autopilot/lines.h"
#include "race/race.h"
#include "race/timing.h"

namespace {

constexpr int SAMPLE_TICKS = 32;
constexpr float ON_LINE = 4;            // ft from the follow path
constexpr float LINE_SPEED_SHARE = 15.0f / 16;
constexpr float SAME_SPEED = 1.0f / 16;
constexpr float SAME_PLACE_SQUARED = 1.0f / 256;

int is_robot(const Bike* bike) { return bike->robot.personality != 0; }

// The tick of crossing n: -1 when missed or not yet reached, 0 before the
// first crossing.
int tick_of(const Bike* bike, int n) { return n < 0 ? 0 : bike_get_gate_tick(bike, n); }

// The last three switch-point crossings at or before n (n first, -1 where
// there is none).
void last_switches(int n, int a[3]) {
  // The result runs from oldest to newest: with switch points at crossings 2, 5 and 9, n = 9 gives
  // {2, 5, 9} and n = 5 gives {-1, 2, 5}.
  a[2] = n;
  int j = n - 1;
  for (int k = 1; k >= 0; k--) {
    while (j >= 0 && lap_sequence_entry(j) >= GATE_NO_SWITCH_POINT) j--;
    a[k] = j;
    if (j >= 0) j--;
  }
}

// The slot of segment s holding line id (0 charges nothing), or null.
LineSlot* line_of(int segment, int id) {
  LineSlot* slots = lines_segment(segment);
  if (!slots || !id) return nullptr;
  for (int k = 0; k < LINE_SLOTS; k++)
    if (slots[k].id == id) return &slots[k];
  return nullptr;
}

// A fail for the line the robot rode in segment s; its id is forgotten.
void charge(Bike* bike, int segment) {
  if (segment < 0) return;
  // A fail changes what lines cost, so the line totals memoised under the old count must no longer
  // match.
  g_lines_changes++;
  // The ids form a ring of four segments. Taken by reference, so that clearing it below keeps the
  // same ride from being charged twice.
  int& id = bike->robot.line_ids[segment % 4];
  if (LineSlot* line = line_of(segment, id)) line->fails++;
  id = 0;
}

void forget_lines(Bike* bike) { memset(bike->robot.line_ids, 0, sizeof bike->robot.line_ids); }

void empty_path(Bike* bike, int parity) {
  bike->line_points[parity].count = 0;
  bike->line_flags &= ~(1 << parity);
}

// Within 4 ft of the follow path where the bike is, and the path there
// not slower than the bike by more than 1/15.
int on_the_line(const Bike* bike) {
  const GrowArray& path = bike->robot_path;
  const LinePoint* points = (const LinePoint*)path.items;
  int P = (int)autopilot_path_progress(bike), last = path.count - 1;
  // Progress P lies between points P - 1 and P. At P = 0 both clamp to point 0, len2 is 0 and the
  // distance is taken to that point.
  if (!points || path.count <= 0 || P > last) return 0;
  const LinePoint& p = points[std::max(0, std::min(P - 1, last))];
  const LinePoint& q = points[std::max(0, std::min(P, last))];
  Vec3 b = body_position(bike->bodies[BODY_FRAME]);
  float ux = q.x - p.x, uy = q.y - p.y, uz = q.z - p.z, len2 = ux * ux + uy * uy + uz * uz;
  float wx = b.x - p.x, wy = b.y - p.y, wz = b.z - p.z;
  float t = len2 > 0 ? (wx * ux + wy * uy + wz * uz) / len2 : 0;
  float ox = wx - t * ux, oy = wy - t * uy, oz = wz - t * uz;
  if (ox * ox + oy * oy + oz * oz > ON_LINE * ON_LINE) return 0;
  Vec3 v = body_velocity(bike->bodies[BODY_FRAME]);
  float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Negative speeds mark points in the air, hence fabs. A bike at 64 ft/s needs 60 at either end
  // of the leg.
  return std::fabs(p.speed) >= LINE_SPEED_SHARE * speed ||
         std::fabs(q.speed) >= LINE_SPEED_SHARE * speed;
}

// Scores the line of the segment before the one just ended, since its total time also covers the
// segment after it. Off the path, the segment just ended is charged instead and nothing is timed.
void robot_statistics(Bike* bike, int n, int segment) {
  int a[3];
  last_switches(n, a);
  if (!on_the_line(bike)) {
    charge(bike, segment);
    forget_lines(bike);
    return;
  }
  // A gate missed in the older segment is charged to its line; one missed in the newer segment
  // only drops the timing.
  for (int j = a[0] + 1; j <= a[1]; j++)
    if (tick_of(bike, j) < 0) {
      charge(bike, lap_segment_index(j));
      forget_lines(bike);
      return;
    }
  for (int j = a[1] + 1; j <= a[2]; j++)
    if (tick_of(bike, j) < 0) return;
  if (tick_of(bike, a[0]) < 0) return;
  LineSlot* line = line_of(segment - 1, bike->robot.line_ids[(segment - 1) % 4]);
  if (!line) return;
  // Crossings at ticks 1000, 1500 and 2100 give t1 = 500 for the line's own segment and t2 = 1100
  // with the next one.
  int t1 = tick_of(bike, a[1]) - tick_of(bike, a[0]), t2 = tick_of(bike, a[2]) - tick_of(bike, a[0]);
  line->tested++;
  line->best_first = std::min(line->best_first, t1);
  line->best_total = std::min(line->best_total, t2);
  line->sum_first += t1;
  line->sum_total += t2;
}

int same_path(const LineSlot& slot, const LinePoint* points, int count) {
  if (slot.count != count) return 0;
  for (int i = 0; i < count; i++) {
    const LinePoint &a = slot.points[i], &b = points[i];
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    if (std::fabs(a.speed - b.speed) > SAME_SPEED || dx * dx + dy * dy + dz * dz > SAME_PLACE_SQUARED)
      return 0;
  }
  return 1;
}

// Works one segment late, as robot_statistics does: the path of segment - 1 has waited in its
// parity's buffer until the time through the following segment was known. One missed crossing from
// a[0] to a[2] rejects it.
void learn(Bike* bike, int n, int segment) {
  int a[3];
  last_switches(n, a);
  for (int j = a[0]; j <= a[2]; j++)
    if (tick_of(bike, j) < 0) return;
  const int m = lines_stored_segment(segment - 1), parity = (segment - 1) % 2;
  const int t1 = tick_of(bike, a[1]) - tick_of(bike, a[0]);
  const int t2 = tick_of(bike, a[2]) - tick_of(bike, a[0]);
  const GrowArray& buffer = bike->line_points[parity];
  const LinePoint* points = (const LinePoint*)buffer.items;
  const int debug = g_debug_level >= 1;
  // The flag bit is set by lines_taint_path and cleared when the buffer is emptied.
  if (!points || buffer.count <= 0 || (bike->line_flags & (1 << parity))) {
    if (debug) orba_log("auto pilot: %d canceled\n", m);
    return;
  }
  LineSlot* slots = lines_segment(m);
  for (int k = 0; k < LINE_SLOTS; k++)
    if (same_path(slots[k], points, buffer.count)) {
      if (debug) orba_log("auto pilot: %d rejected (duplicate)\n", m);
      return;
    }
  int target = -1;
  for (int k = 0; k < LINE_SLOTS && target < 0; k++)
    if (slots[k].count <= 0) target = k;
  if (target < 0) target = lines_pick_victim(slots);
  if (target < 0) return;
  LineSlot* slot = &slots[target];
  int64_t expected = slot->count > 0 ? lines_slot_score(slot) : (int64_t)LINE_TIME_NONE * 5 / 4;
  // Both sides carry the 5/4 that lines_slot_score puts on untested lines. With t2 = 1000 the bar
  // is 1250: a slot scoring 1200 stays, one scoring 1300 gives way, and a tie goes to the new
  // line.
  if (expected < (int64_t)t2 * 5 / 4) {
    if (debug) orba_log("auto pilot: %d rejected (too slow)\n", m);
    return;
  }
  if (debug) {
    const float s = TICK_SECONDS;
    double avg_first = slot->tested ? (double)slot->sum_first / slot->tested * s : 0;
    double avg_total = slot->tested ? (double)slot->sum_total / slot->tested * s : 0;
    orba_log("auto pilot: evicting %d (times: %.2f %.2f tested (%d %d): %.2f %.2f repl: %f %f)\n",
             m, slot->first_time * s, slot->total_time * s, slot->tested, slot->fails, avg_first,
             avg_total, t1 * s, t2 * s);
  }
  line_slot_empty(slot);
  // The points are copied because the rider's buffer is emptied and refilled with later segments.
  slot->points = (LinePoint*)mem_alloc_or_die((size_t)buffer.count * sizeof(LinePoint));
  memcpy(slot->points, points, (size_t)buffer.count * sizeof(LinePoint));
  slot->count = buffer.count;
  slot->first_time = t1;
  slot->total_time = t2;
  // A fresh id keeps robots and plans that still hold the evicted line's id from matching the new
  // one.
  slot->id = ++g_line_id_counter;
}

}  // namespace

unsigned g_lines_changes = 0;

void lines_sample_path(Bike* bike) {
  if (g_tick % SAMPLE_TICKS != 0 || is_robot(bike)) return;
  dBodyID frame = bike->bodies[BODY_FRAME];
  Vec3 p = body_position(frame), v = body_velocity(frame);
  LinePoint point = {p.x, p.y, p.z, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z),
                     bike_lean_angle(frame)};
  // With neither wheel touching, the sign marks the point as airborne; the robots' splice, tow and
  // recovery read it.
  if (bike->front_wheel.contact.depth <= 0 && bike->rear_wheel.contact.depth <= 0)
    point.speed = -point.speed;
  GrowArray* buffer = &bike->line_points[lap_segment_index(bike->gates_passed) % 2];
  grow_array_push(buffer, &point);
}

// Moving attempt_spoiled from 1 to 2 makes each spoiling count once, however many ticks the touch
// lasts.
void lines_charge_ground_touch(Bike* bike) {
  if (bike->attempt_spoiled != 1) return;
  bike->attempt_spoiled = 2;
  if (!is_robot(bike)) return;
  charge(bike, lap_segment_index(bike->gates_passed));
  int last = bike->gates_passed - 1, tick = last >= 0 ? bike_get_gate_tick(bike, last) : -1;
  // A touch within a second of the last crossing is blamed on that crossing's segment too. If both
  // share a segment, the id is already 0 and nothing is added.
  if (tick >= 0 && g_tick - tick < TICK_RATE) charge(bike, lap_segment_index(last));
  forget_lines(bike);
}

void lines_taint_path(Bike* bike) {
  if (bike->attempt_spoiled) bike->line_flags |= 1 << (lap_segment_index(bike->gates_passed) % 2);
}

// Must learn before emptying: when segment 5 ends, the path of segment 4 is learned from buffer 0,
// which is then cleared for segment 6, while buffer 1 keeps segment 5 for the next switch point. A
// nonzero offset discards both.
void lines_switch_point(Bike* bike, int n, int offset) {
  const int segment = lap_segment_index(n);
  g_lines_changes++;
  if (is_robot(bike)) {
    if (segment > 0 && g_line_store) robot_statistics(bike, n, segment);
    empty_path(bike, 0);
    empty_path(bike, 1);
  } else if (offset == 0) {
    if (segment > 0 && g_line_store) learn(bike, n, segment);
    empty_path(bike, lap_segment_index(n + 1) % 2);
  } else {
    empty_path(bike, 0);
    empty_path(bike, 1);
  }
}

void lines_slow_finished_path(Bike* bike) {
  if (!is_robot(bike)) return;
  LinePoint* points = (LinePoint*)bike->robot_path.items;
  int e = bike->robot_path.count, k = (int)autopilot_path_progress(bike);
  if (!points || k >= e) return;
  // The factor falls from 1 at the robot to near 0.25 at the end: with 10 points left the last
  // gets 0.325. It scales the stored speeds, so another call slows them further, and the airborne
  // sign survives.
  for (int j = k; j < e; j++) points[j].speed *= (float)(e - j) / (float)(e - k) * 0.75f + 0.25f;
}
