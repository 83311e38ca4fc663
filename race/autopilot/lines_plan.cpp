// Links between the lines of successive segments, their costs by plan mode,
// the cheapest chains of lines over a run of segments and the plans of the
// first and the normal lap.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/gfx/texture.h"
#include "base/util/core.h"
#include "platform/log.h"
#include "race/autopilot/lines.h"

namespace {

constexpr double LINK_RADIUS_SLACK = 2.5;  // ft the next line may start off the curve
constexpr double LINK_TURN_SLACK = 2.0;    // ft it may turn away by its second point
constexpr float LINK_SPEED_DROP = 15;      // ft/s it may be slower

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

int bit_length(int64_t v) {
  int bits = 0;
  for (; v > 0; v >>= 1) bits++;
  return bits;
}

int64_t saturate(int64_t v) { return std::min<int64_t>(v, INT64_MAX / 4); }

// Which lines of segment s link to which of the next: links[x][y].
void segment_links(int s, uint8_t links[LINE_SLOTS][LINE_SLOTS]) {
  const LineSlot* from = lines_segment(s);
  const LineSlot* to = lines_segment(s + 1);
  for (int x = 0; x < LINE_SLOTS; x++) {
    LineEnd end;
    lines_line_end(&from[x], &end);
    for (int y = 0; y < LINE_SLOTS; y++) links[x][y] = (uint8_t)lines_link_from(&end, &to[y]);
  }
}

}  // namespace

double lines_xz_distance(const LinePoint& a, const LinePoint& b) {
  double dx = (double)a.x - b.x, dz = (double)a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

void lines_line_end(const LineSlot* x, LineEnd* end) {
  end->links = x->count > 2;
  if (!end->links) return;
  const LinePoint* last = x->points + x->count - 3;
  lines_circle_center(&end->centre, &last[0], &last[1], &last[2]);
  end->radius = lines_xz_distance(end->centre, last[2]);
  end->speed = std::fabs(last[2].speed);
}

int lines_link_from(const LineEnd* end, const LineSlot* y) {
  if (!end->links || y->count <= 1) return 0;
  if (end->speed > std::fabs(y->points[0].speed) + LINK_SPEED_DROP) return 0;
  double d0 = lines_xz_distance(end->centre, y->points[0]);
  double d1 = lines_xz_distance(end->centre, y->points[1]);
  double low = end->radius - LINK_RADIUS_SLACK, high = end->radius + LINK_RADIUS_SLACK;
  if (d0 * d0 < low * low || d0 * d0 > high * high) return 0;
  return std::fabs(d1 - d0) <= LINK_TURN_SLACK;
}

int lines_link(const LineSlot* x, const LineSlot* y) {
  LineEnd end;
  lines_line_end(x, &end);
  return lines_link_from(&end, y);
}

int64_t lines_mode_cost(const LineSlot* slot, int mode) {
  int64_t tested = slot->tested, fails = slot->fails;
  if (mode == 3) {
    if (tested + fails > 5 && 4 * tested < fails) return 100000;
    int64_t tries = tested + 4 * fails;
    return tries == 0 ? 0 : 1000 * (4 + bit_length(tries));
  }
  static const double RATIO_SCALE[3] = {1.0, 8.0 / 7.0, 4.0};
  if (mode < 0 || mode > 2 || tested < (mode == 2 ? 1 : 5)) return LINE_COST_UNMET;
  double ratio = (double)fails / (double)(tested + fails);
  double cost = (double)slot->sum_first / (double)tested +
                clamp01(ratio * RATIO_SCALE[mode]) * LINE_FAIL_TICKS;
  return (int64_t)cost;
}

void lines_transition_times(LineChains* chains, int mode, int first, int segments) {
  chains->first = first;
  chains->segments = segments;
  if (segments - 1 > chains->back_tables) {
    free(chains->back);
    chains->back = (uint8_t*)mem_alloc_or_die((size_t)(segments - 1) * LINE_SLOTS * LINE_SLOTS);
    chains->back_tables = segments - 1;
  }
  uint8_t links[LINE_SLOTS][LINE_SLOTS];
  int64_t cost[LINE_SLOTS];
  const LineSlot* slots = lines_segment(first);
  segment_links(first, links);
  for (int x = 0; x < LINE_SLOTS; x++) {
    int64_t c = lines_mode_cost(&slots[x], mode);
    for (int y = 0; y < LINE_SLOTS; y++)
      chains->times[x][y] = links[x][y] ? c : LINE_COST_NO_LINK;
  }
  int64_t next[LINE_SLOTS][LINE_SLOTS];
  for (int k = 1; k < segments; k++) {
    slots = lines_segment(first + k);
    segment_links(first + k, links);
    for (int m = 0; m < LINE_SLOTS; m++) cost[m] = lines_mode_cost(&slots[m], mode);
    uint8_t* back = chains->back + (size_t)(k - 1) * LINE_SLOTS * LINE_SLOTS;
    // The lines m that link to each y, lowest first.
    uint8_t into[LINE_SLOTS][LINE_SLOTS];
    int into_count[LINE_SLOTS] = {};
    for (int y = 0; y < LINE_SLOTS; y++)
      for (int m = 0; m < LINE_SLOTS; m++)
        if (links[m][y]) into[y][into_count[y]++] = (uint8_t)m;
    for (int x = 0; x < LINE_SLOTS; x++) {
      const int64_t* row = chains->times[x];
      for (int y = 0; y < LINE_SLOTS; y++) {
        int64_t best = LINE_COST_NO_LINK;
        int best_m = LINE_NO_LINK;
        for (int j = 0; j < into_count[y]; j++) {
          const int m = into[y][j];
          int64_t sum = saturate(row[m] + cost[m]);
          if (best_m == LINE_NO_LINK || sum < best) {
            best = sum;
            best_m = m;
          }
        }
        next[x][y] = best;
        back[x * LINE_SLOTS + y] = (uint8_t)best_m;
      }
    }
    memcpy(chains->times, next, sizeof next);
  }
}

void lines_chains_free(LineChains* chains) {
  free(chains->back);
  chains->back = nullptr;
  chains->back_tables = 0;
}

namespace {

// The line x of the first segment whose chain into line y (y < 0: into x
// itself) is cheapest; the lowest on equal costs.
int cheapest_start(const LineChains& chains, int y) {
  int best = 0;
  for (int x = 1; x < LINE_SLOTS; x++) {
    int into = y < 0 ? x : y, best_into = y < 0 ? best : y;
    if (chains.times[x][into] < chains.times[best][best_into]) best = x;
  }
  return best;
}

// Writes the chain that starts with line start and enters line end after
// the range into plan row row: ids of lines tested 5 times, else 0.
void plan_chain(int* row, const LineChains& chains, int start, int end) {
  int line = end;
  for (int k = chains.segments - 1; k >= 0; k--) {
    int s = lines_stored_segment(chains.first + k);
    if (k > 0) line = line == LINE_NO_LINK ? LINE_NO_LINK : lines_chain_back(&chains, k, start, line);
    else line = start;
    const LineSlot* slot = line == LINE_NO_LINK ? nullptr : &lines_segment(s)[line];
    row[s] = slot && slot->count > 0 && slot->tested >= 5 ? slot->id : 0;
  }
}

}  // namespace

void lines_plan_lap(int row, int mode) {
  const int segments = gate_segment_count();
  if (!g_line_store || segments <= 0) return;
  int* plan = g_line_plan + (size_t)row * segments;
  const int first = g_gates.first_lap_switches, lap = g_gates.lap_switches;
  static LineChains chains;  // big; kept between calls, as is its back table
  lines_transition_times(&chains, mode, first, lap);
  const int f = cheapest_start(chains, -1);
  const int64_t normal = chains.times[f][f];
  plan_chain(plan, chains, f, f);
  lines_transition_times(&chains, mode, 0, first);
  const int w = cheapest_start(chains, f);
  const int64_t first_lap = chains.times[w][f];
  plan_chain(plan, chains, w, f);
  if (g_debug_level >= 1) {
    orba_log("First lap: %f\n", first_lap * (double)TICK_SECONDS);
    orba_log("Normal lap: %f\n", normal * (double)TICK_SECONDS);
  }
}

void lines_plan_all() {
  if (gate_segment_count() <= 0) return;
  for (int mode = 0; mode < 3; mode++) lines_plan_lap(mode, mode);
}
