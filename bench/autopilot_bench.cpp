// The robots' figures on the main track with the novice lines: whole ticks
// of 40 and 160 robots racing (from 128 ticks past the drop to 60 s past
// it) beside the world step of the same bikes, the robots' own step per
// robot and tick, the slowest tick of the race (the picks at tick 0), the
// rider-ahead pass with and without its early-out, and one line pick over
// a full store with the chain table and with the exact best totals.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "bench_data.h"
#include "bike/bike.h"
#include "race/autopilot/autopilot.h"
#include "race/autopilot/lines.h"
#include "race/race.h"
#include "tools/ride/ride.h"
#include "tools/trackgen/trackgen.h"

namespace {

// This thread's processor time: a tick's own work, without the waits of a
// machine that others share.
double cpu_now() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// A race of robots (slot 0 a rider who waits) on the novice lines.
bool robot_race(int riders) {
  if (!bench_main_track()) return false;
  RideRace r;
  r.riders = riders;
  r.robots = riders - 1;
  r.laps = 3;
  r.seed_tick = 4321;
  return ride_race_start(r) == 1;
}

void BM_RobotRace(benchmark::State& state) {
  const int riders = (int)state.range(0);
  for (auto _ : state) {
    if (!robot_race(riders)) {
      state.SkipWithError("no main track in the data folder");
      return;
    }
    // The race's own ticks, without the harness's trace growing beside them.
    double slowest = 0, first = 0;
    while (g_tick < g_start_tick + 128) {
      const int tick = g_tick;
      double t0 = cpu_now();
      race_tick();
      const double t = cpu_now() - t0;
      slowest = std::max(slowest, t);
      if (tick == 0) first = t;
    }
    g_race_times = {};
    g_race_timing = 1;
    const double cpu0 = cpu_now();
    while (g_tick < g_start_tick + 60 * TICK_RATE) race_tick();
    const double cpu = cpu_now() - cpu0;
    g_race_timing = 0;
    const RaceTickTimes& t = g_race_times;
    const double ms = 1e3 / t.ticks;
    state.counters["whole_ms"] = t.whole * ms;
    // The same ticks in this thread's processor time, which the other
    // programs of a shared machine do not stretch.
    state.counters["whole_cpu_ms"] = cpu * ms;
    state.counters["world_step_ms"] = t.world_step * ms;
    state.counters["ratio"] = t.whole / t.world_step;
    state.counters["ticks_per_s"] = t.ticks / t.whole;
    state.counters["real_time_x"] = t.ticks / t.whole / TICK_RATE;
    state.counters["autopilot_us_per_robot"] = t.autopilot * 1e6 / t.ticks / (riders - 1);
    // The rest of the tick, each part in world steps.
    state.counters["collide_ws"] = (t.collisions - t.pair_pass) / t.world_step;
    state.counters["pairs_ws"] = t.pair_pass / t.world_step;
    state.counters["bike_step_ws"] = t.bike_step / t.world_step;
    state.counters["autopilot_ws"] = t.autopilot / t.world_step;
    state.counters["roost_particles_ws"] = t.particles / t.world_step;
    state.counters["gates_ws"] = t.bookkeeping / t.world_step;
    state.counters["slowest_start_tick_ms"] = slowest * 1e3;
    state.counters["first_tick_ms"] = first * 1e3;
    ride_stop();
  }
}
BENCHMARK(BM_RobotRace)->ArgName("riders")->Arg(40)->Arg(160)->Iterations(1)->Unit(
    benchmark::kMillisecond);

void BM_RiderAhead(benchmark::State& state) {
  const int early_out = (int)state.range(0);
  if (!robot_race(RIDER_SLOTS)) {
    state.SkipWithError("no main track in the data folder");
    return;
  }
  while (g_tick < g_start_tick + 10 * TICK_RATE) ride_tick();
  // One iteration is one tick's passes, every bike's box made again as
  // the tick makes it.
  for (auto _ : state) {
    if (early_out) autopilot_footprints_begin();
    for (Bike* bike : g_bikes) {
      if (!bike) continue;
      const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
      float speed = (float)std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      benchmark::DoNotOptimize(autopilot_rider_ahead(bike, autopilot_velocity_basis(bike), speed, early_out));
    }
    if (early_out) autopilot_footprints_end();
  }
  ride_stop();
}
BENCHMARK(BM_RiderAhead)->ArgName("early_out")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Every slot of every segment holds a line on one straight, so that each
// links to every line of the next: the most work a pick can meet.
void fill_store() {
  for (int s = 0; s < gate_segment_count(); s++)
    for (int k = 0; k < LINE_SLOTS; k++) {
      LineSlot& slot = lines_segment(s)[k];
      line_slot_empty(&slot);
      slot.points = (LinePoint*)malloc(4 * sizeof(LinePoint));
      for (int i = 0; i < 4; i++) slot.points[i] = {100, 0, 500 - 10.0f * (float)i, 30, 0};
      slot.count = 4;
      slot.tested = 5 + k;
      slot.sum_first = slot.tested * (600 + 7 * k);
      slot.id = 1 + s * LINE_SLOTS + k;
    }
}

void BM_LinePick(benchmark::State& state) {
  const int exact = (int)state.range(0);
  if (!robot_race(2)) {
    state.SkipWithError("no main track in the data folder");
    return;
  }
  fill_store();
  static LineChains chains;
  int64_t totals[LINE_SLOTS];
  for (auto _ : state) {
    if (exact) {
      autopilot_line_totals(0, 1, 8, totals);
    } else {
      lines_transition_times(&chains, 0, 1, 8);
      for (int x = 0; x < LINE_SLOTS; x++)
        totals[x] = *std::min_element(chains.times[x], chains.times[x] + LINE_SLOTS);
    }
    benchmark::DoNotOptimize(totals);
  }
  lines_chains_free(&chains);
  ride_stop();
}
BENCHMARK(BM_LinePick)->ArgName("exact")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
