// Laps, lap times, segments, section averages, the track-cutting penalty
// and the race flow, all read from the bikes' gate histories.
#include "race/timing.h"

#include <algorithm>
#include <vector>

#include "bike/bike.h"
#include "race/net/net.h"
#include "race/race.h"
#include "world/gates.h"

float g_off_course_scale = OFF_COURSE_SCALE;
float g_off_course_bias = OFF_COURSE_BIAS;

namespace {

// The fallback when a section has no usable sample: 7680 ticks at 128 a second.
constexpr int NO_SECTION_TICKS = static_cast<int>(60 / TICK_SECONDS);

bool has_gates() { return g_gates.checkpoint_count > 0; }

int tick_at(const Bike* bike, int index) { return bike_get_gate_tick(bike, index); }

// One rider's section from crossing a to b: the ticks between, when a (tick
// 0 before the first crossing), b and every crossing between are known and
// in order; else -1.
int section_sample(const Bike* bike, int a, int b) {
  int ta = a < 0 ? 0 : tick_at(bike, a);
  int tb = tick_at(bike, b);
  if (ta == -1 || tb == -1) return -1;
  // One missed gate in between spoils the sample, as the rider may have cut that section himself.
  for (int j = std::max(a + 1, 0); j < b; j++)
    if (tick_at(bike, j) == -1) return -1;
  return tb - ta >= 0 ? tb - ta : -1;
}

// One remembered average: from and length are the key, ticks the answer.
struct SectionMemo {
  int from, length, ticks;
};
bool g_memo_on = false;
std::vector<SectionMemo> g_memo;

// The local rider watching an online race rides nothing of it.
bool spectating(int slot) {
  return g_net_socket != -1 && g_net_grid_pos == RIDER_SLOTS && g_rider_kind[slot] == RIDER_LOCAL;
}

}  // namespace

int lap_gates_passed(const Bike* bike) { return bike->gates_passed; }

void lap_set_gate_tick(Bike* bike, int index, int tick) {
  if (index < 0) return;
  GrowArray* ticks = &bike->gate_ticks;
  int missed = -1;
  // With 3 entries and index 5, three -1 entries are pushed and the last is then overwritten. If
  // the array cannot grow, the tick is not stored. gates_passed is left to the caller.
  while (ticks->count <= index)
    if (!grow_array_push(ticks, &missed)) return;
  static_cast<int*>(ticks->items)[index] = tick;
}

void lap_truncate(Bike* bike, int index) {
  // Must come before gates_passed is overwritten, as it compares the old count with the new.
  if (bike->gates_passed > index) bike->finished = 0;
  // Only ever shortens the history; one already shorter than index stays as it is.
  bike->gate_ticks.count = std::max(0, std::min(bike->gate_ticks.count, index));
  bike->gates_passed = index;
  bike->attempt_spoiled = 0;
}

// With a first lap of 10 gates and later laps of 8, 9 crossings give 0 laps, 10 to 17 give 1, and
// 18 give 2.
int lap_count_of_gates(int gates) {
  int first = g_gates.first_lap_len, lap = g_gates.lap_len;
  if (gates < first) return 0;
  return lap > 0 ? (gates - first) / lap + 1 : 1;
}

int lap_number(const Bike* bike) {
  if (!has_gates()) return 0;
  return lap_count_of_gates(bike->gates_passed);
}

int lap_gate_in_lap(const Bike* bike) {
  int first = g_gates.first_lap_len, lap = g_gates.lap_len, passed = bike->gates_passed;
  if (!has_gates()) return 0;
  if (passed < first || lap <= 0) return passed;
  // With the same 10 and 8, 10 gates passed give 1, 17 give 8, and 18 start again at 1.
  return (passed - first) % lap + 1;
}

// Crossings count from 0, so with 10 and 8 lap 1 ends at index 9 and lap 2 at 17.
int lap_end_crossing(int k) {
  return g_gates.first_lap_len + (k - 1) * g_gates.lap_len - 1;
}

float lap_time(const Bike* bike, int lap) {
  if (!has_gates()) return 0;
  int done = lap_number(bike);
  if (lap == -1) lap = done;
  // Also catches -1 when no lap is complete, since lap is then 0.
  if (lap <= 0 || lap > done) return 0;
  int end = tick_at(bike, lap_end_crossing(lap));
  int begin = lap == 1 ? g_start_tick : tick_at(bike, lap_end_crossing(lap - 1));
  if (end == -1 || begin == -1) return 0;
  return (float)(end - begin) * TICK_SECONDS;
}

int race_compare_standings(const StandingsEntry* a, const StandingsEntry* b) {
  if (a->gates_passed != b->gates_passed) return b->gates_passed - a->gates_passed;
  if (a->last_tick != b->last_tick) return a->last_tick - b->last_tick;
  // Slots differ, so no two entries tie and the order does not hang on the sort, which need not be
  // stable.
  return a->slot - b->slot;
}

void race_section_memo(int on) {
  g_memo_on = on != 0;
  // Cleared when turned on as well, so averages from an earlier use cannot leak in.
  g_memo.clear();
}

static int average_section_time(int a, int b);

int race_average_section_time(int a, int b) {
  if (!g_memo_on) return average_section_time(a, b);
  int first = g_gates.first_lap_len, lap = g_gates.lap_len;
  // Folds later laps onto one: with 10 and 8, a = 27 and a = 19 both become 11.
  // average_section_time folds the same way, so the shared answer is exact.
  int from = a >= first && lap > 0 ? first + (a - first) % lap : a;
  for (const SectionMemo& m : g_memo)
    if (m.from == from && m.length == b - a) return m.ticks;
  int ticks = average_section_time(a, b);
  g_memo.push_back({from, b - a, ticks});
  return ticks;
}

// Averages over riders, each counting once however many laps he rode. Sections starting before the
// end of the first lap give one sample per rider.
static int average_section_time(int a, int b) {
  int first = g_gates.first_lap_len, lap = g_gates.lap_len;
  long long sum = 0;
  int samples = 0;
  for (int i = 0; i < g_standings_count; i++) {
    int slot = g_standings[i].slot;
    const Bike* bike = slot >= 0 && slot < RIDER_SLOTS ? g_bikes[slot] : nullptr;
    if (!bike || spectating(slot)) continue;
    if (a < first || lap <= 0) {
      int t = section_sample(bike, a, b);
      if (t >= 0) sum += t, samples++;
      continue;
    }
    // A later lap's section: the rider's mean over all his laps.
    long long own = 0;
    int laps = 0;
    // Steps the section lap by lap while its end crossing has been reached.
    for (int a2 = first + (a - first) % lap, b2 = a2 + (b - a); b2 < bike->gates_passed;
         a2 += lap, b2 += lap) {
      int t = section_sample(bike, a2, b2);
      if (t >= 0) own += t, laps++;
    }
    if (laps > 0) sum += own / laps, samples++;
  }
  return samples > 0 ? (int)(sum / samples) : NO_SECTION_TICKS;
}

// Walks the history and settles each run of misses at the next gate taken. Gate 3 at tick 1000, 4
// and 5 missed, 6 at 1200: an average of 400 allows 528, he took 200, so 328 are added. Misses
// with no later crossing add nothing.
int race_track_cutting_penalty(const Bike* bike) {
  int penalty = 0, last = 0, missed = 0;
  for (int j = 0; j < bike->gates_passed; j++) {
    int t = tick_at(bike, j);
    if (t == -1) {
      missed++;
      continue;
    }
    if (missed > 0) {
      int allowed = race_average_section_time(j - missed - 1, j) + TICK_RATE;
      int own = t - last;
      if (allowed > own) penalty += allowed - own;
    }
    missed = 0;
    last = t;
  }
  return penalty;
}

int race_rider_off_course(const Bike* bike) {
  int passed = bike->gates_passed;
  int last = passed == 0 ? g_start_tick : tick_at(bike, passed - 1);
  float now = (float)g_tick * TICK_SECONDS, since = (float)last * TICK_SECONDS;
  // Comes before the finished test, so a rider who has just finished stays in the flow for the
  // bias time.
  if (since + g_off_course_bias > now) return 0;
  if (bike->finished) return 1;
  if (g_standings_count < 2) return 0;
  for (int i = 0; i < g_standings_count; i++) {
    int slot = g_standings[i].slot;
    const Bike* other = slot >= 0 && slot < RIDER_SLOTS ? g_bikes[slot] : nullptr;
    if (!other) continue;
    // Standings run from the front, so once a rider is not ahead, nobody after him is either.
    if (other->gates_passed <= passed) return 0;
    int t0 = tick_at(other, passed - 1), t1 = tick_at(other, passed);
    if (t0 == -1 || t1 == -1) continue;
    float allowed = (float)(t1 - t0) * TICK_SECONDS * g_off_course_scale + g_off_course_bias;
    // The first rider ahead with both crossings known decides. At the default scale and bias, his
    // 4 seconds for the section allow 16.
    return since + allowed <= now ? 1 : 0;
  }
  return 0;
}
