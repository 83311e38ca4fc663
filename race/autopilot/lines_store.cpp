// What a line is worth, which line gives way to a new one, and the pruning
// of crossing lines on the first lap, where the start funnels many lines
// into few.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "race/autopilot/lines.h"

namespace {

constexpr int PRUNE_KEEP = 43;
constexpr int WELL_TESTED_NEEDED = 23;
// Bounding boxes are widened by this before they reject a pair of pieces,
// so that rounding in the side test can never make a rejected pair cross.
constexpr float BOX_MARGIN = 1e-3f;

float square(float v) { return v * v; }

float distance_squared(const LinePoint& a, const LinePoint& b) {
  return square(a.x - b.x) + square(a.y - b.y) + square(a.z - b.z);
}

struct Box {
  float x0, z0, x1, z1;
};

Box piece_box(const LinePoint& a, const LinePoint& b) {
  return {std::min(a.x, b.x) - BOX_MARGIN, std::min(a.z, b.z) - BOX_MARGIN,
          std::max(a.x, b.x) + BOX_MARGIN, std::max(a.z, b.z) + BOX_MARGIN};
}

Box line_box(const LineSlot& l) {
  Box box = piece_box(l.points[0], l.points[0]);
  for (int i = 1; i < l.count; i++) {
    const Box p = piece_box(l.points[i], l.points[i]);
    box = {std::min(box.x0, p.x0), std::min(box.z0, p.z0), std::max(box.x1, p.x1),
           std::max(box.z1, p.z1)};
  }
  return box;
}

int boxes_meet(const Box& a, const Box& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.z0 <= b.z1 && b.z0 <= a.z1;
}

// Whether the two polylines cross at least once.
int lines_cross(const LineSlot& a, const Box& a_box, const LineSlot& b, const Box& b_box) {
  if (!boxes_meet(a_box, b_box)) return 0;
  for (int i = 0; i + 1 < a.count; i++) {
    const LinePoint *p = &a.points[i], *q = &a.points[i + 1];
    const Box pq = piece_box(*p, *q);
    if (!boxes_meet(pq, b_box)) continue;
    for (int j = 0; j + 1 < b.count; j++) {
      const LinePoint *s = &b.points[j], *t = &b.points[j + 1];
      if (!boxes_meet(pq, piece_box(*s, *t))) continue;
      if (lines_opposite_sides(p, q, s, t) && lines_opposite_sides(s, t, p, q)) return 1;
    }
  }
  return 0;
}

// Whether the later slot b goes before a among equally crossing lines: the
// faster of the two goes.
int later_goes_first(const LineSlot& a, const LineSlot& b) {
  if (a.tested && b.tested) return b.sum_total / b.tested < a.sum_total / a.tested;
  if (a.tested || b.tested) return b.tested != 0;
  return b.total_time < a.total_time;
}

// The used slot with the most crossings (none: -1).
int crossing_victim(const LineSlot* slots) {
  Box boxes[LINE_SLOTS];
  int crossings[LINE_SLOTS] = {};
  for (int i = 0; i < LINE_SLOTS; i++)
    if (slots[i].count > 1) boxes[i] = line_box(slots[i]);
  for (int i = 0; i < LINE_SLOTS; i++) {
    if (slots[i].count <= 1) continue;
    for (int j = i + 1; j < LINE_SLOTS; j++) {
      if (slots[j].count <= 1) continue;
      if (lines_cross(slots[i], boxes[i], slots[j], boxes[j])) {
        crossings[i]++;
        crossings[j]++;
      }
    }
  }
  int victim = -1;
  for (int i = 0; i < LINE_SLOTS; i++) {
    if (!crossings[i]) continue;
    if (victim < 0 || crossings[i] > crossings[victim] ||
        (crossings[i] == crossings[victim] && later_goes_first(slots[victim], slots[i])))
      victim = i;
  }
  return victim;
}

}  // namespace

int lines_slot_score(const LineSlot* slot) {
  int64_t score;
  if (slot->tested > 0)
    score = (int64_t)slot->sum_total / slot->tested +
            (int64_t)LINE_FAIL_TICKS * slot->fails / ((int64_t)slot->tested + slot->fails);
  else
    score = (int64_t)slot->total_time * 5 / 4 + (slot->fails > 0 ? LINE_FAIL_TICKS : 0);
  return (int)std::min<int64_t>(score, INT32_MAX);
}

int lines_pick_victim(const LineSlot* slots) {
  int well_tested = 0;
  for (int k = 0; k < LINE_SLOTS; k++)
    if (slots[k].count > 0 && slots[k].fails < slots[k].tested) well_tested++;
  const int spare = well_tested < WELL_TESTED_NEEDED;
  int victim = -1;
  int64_t worst = 0;
  for (int k = 0; k < LINE_SLOTS; k++) {
    const LineSlot& l = slots[k];
    if (l.count <= 0 || (spare && l.fails < l.tested)) continue;
    int64_t score = lines_slot_score(&l);
    int unique = 1;
    for (int j = 0; j < LINE_SLOTS && unique; j++)
      if (j != k && slots[j].count > 0 && distance_squared(slots[j].points[0], l.points[0]) < 4)
        unique = 0;
    if (unique) score = score * 3 / 4;
    if (victim < 0 || score > worst) {
      victim = k;
      worst = score;
    }
  }
  return victim;
}

void lines_empty_all() {
  for (int i = 0, n = g_line_store ? gate_segment_count() * LINE_SLOTS : 0; i < n; i++)
    line_slot_empty(&g_line_store[i]);
}

void lines_reset_picks() {
  for (int i = 0, n = g_line_store ? gate_segment_count() * LINE_SLOTS : 0; i < n; i++)
    g_line_store[i].tick_last_picked = -1000000;
}

void lines_prune() {
  if (!g_line_store) return;
  for (int s = 0; s < g_gates.first_lap_switches; s++) {
    LineSlot* slots = g_line_store + (size_t)s * LINE_SLOTS;
    int used = 0;
    for (int k = 0; k < LINE_SLOTS; k++) used += slots[k].count > 0;
    for (; used > PRUNE_KEEP; used -= 2) {
      int victim = crossing_victim(slots);
      if (victim >= 0) line_slot_empty(&slots[victim]);
      victim = lines_pick_victim(slots);
      if (victim >= 0) line_slot_empty(&slots[victim]);
    }
  }
}

void lines_circle_center(LinePoint* out, const LinePoint* p1, const LinePoint* p2,
                         const LinePoint* p3) {
  // Midpoints and directions of the two perpendicular bisectors.
  float m1x = (p1->x + p2->x) / 2, m1z = (p1->z + p2->z) / 2;
  float ux = p2->z - p1->z, uz = p1->x - p2->x;
  float m2x = (p2->x + p3->x) / 2, m2z = (p2->z + p3->z) / 2;
  float vx = p3->z - p2->z, vz = p2->x - p3->x;
  // m1 + t u = m2 + s v, by Cramer's rule.
  float det = vx * uz - ux * vz;
  *out = *p1;
  if (std::fabs(det) <= 1e-6f) {
    out->x = m1x + 1000000.0f * ux;
    out->z = m1z + 1000000.0f * uz;
    return;
  }
  float wx = m2x - m1x, wz = m2z - m1z;
  float t = (vx * wz - wx * vz) / det;
  out->x = m1x + t * ux;
  out->z = m1z + t * uz;
}
