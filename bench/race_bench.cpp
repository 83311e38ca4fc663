// The race's figures on the main track, headless: race_tick with 1, 40 and
// 160 scripted riders in two phases (standing behind the raised gates, then
// off the grid at half throttle after the drop), each part of the tick
// beside the world step; race_start of 40 and 160 riders, warm and as the
// first start of a run; and race_update_standings for a running order and
// for the final results of 160 riders over 20 laps of 20 gates.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/gfx/model.h"
#include "base/gfx/texture.h"
#include "base/util/random.h"
#include "bench_data.h"
#include "bike/bike.h"
#include "bike/shape.h"
#include "race/race.h"
#include "race/timing.h"
#include "tools/ride/ride.h"
#include "tools/trackgen/trackgen.h"
#include "world/gates.h"

namespace {

constexpr const char* MODEL = "450sxf(2011)";

bool main_track() { return bench_main_track(); }

const RideEvent HOLD[] = {{0, -1, RIDE_CLUTCH, 1},
                          {0, -1, RIDE_SIT_DAB, 1},
                          {0, -1, RIDE_FRONT_BRAKE, 1},
                          {0, -1, RIDE_REAR_BRAKE, 1}};

void report(benchmark::State& state, const char* phase, const RaceTickTimes& t) {
  double us = 1e6 / t.ticks;
  std::string p = phase;
  state.counters[p + "_collide_us"] = t.collisions * us;
  state.counters[p + "_pairs_us"] = t.pair_pass * us;
  state.counters[p + "_world_step_us"] = t.world_step * us;
  state.counters[p + "_bike_step_us"] = t.bike_step * us;
  state.counters[p + "_roost_particles_us"] = t.particles * us;
  state.counters[p + "_bookkeeping_us"] = t.bookkeeping * us;
  state.counters[p + "_whole_us"] = t.whole * us;
  state.counters[p + "_ratio"] = t.whole / t.world_step;
}

void BM_RaceTick(benchmark::State& state) {
  if (!main_track()) {
    state.SkipWithError("no main track in the data folder");
    return;
  }
  int count = (int)state.range(0);
  for (auto _ : state) {
    ride_start(count, MODEL);
    ride_set_script(HOLD, 4);
    g_start_tick = 100000;  // raised for now
    for (int t = 0; t < 64; t++) ride_tick();
    g_race_times = {};
    g_race_timing = 1;
    for (int t = 0; t < 512; t++) race_tick();
    g_race_timing = 0;
    report(state, "standing", g_race_times);
    g_start_tick = g_tick;
    const RideEvent go[] = {{g_tick, -1, RIDE_FRONT_BRAKE, 0}, {g_tick, -1, RIDE_REAR_BRAKE, 0},
                            {g_tick, -1, RIDE_SIT_DAB, 0},     {g_tick, -1, RIDE_AUTO_SHIFT, 1},
                            {g_tick, -1, RIDE_THROTTLE, 0.5f}};
    ride_set_script(go, 5);
    ride_tick();
    g_race_times = {};
    g_race_timing = 1;
    for (int t = 0; t < 512; t++) race_tick();
    g_race_timing = 0;
    report(state, "riding", g_race_times);
    ride_stop();
  }
}
BENCHMARK(BM_RaceTick)->ArgName("riders")->Arg(1)->Arg(40)->Arg(160)->Iterations(1)->Unit(
    benchmark::kMillisecond);

void BM_RaceStart(benchmark::State& state) {
  if (!main_track()) {
    state.SkipWithError("no main track in the data folder");
    return;
  }
  int count = (int)state.range(0);
  bool cold = state.range(1);
  static bool started = false;
  // Cold: the run's first race start, the bikes' models, textures and
  // shapes read from the data; run it alone (--benchmark_filter).
  if (cold && started) {
    state.SkipWithError("not the first race start of the run");
    return;
  }
  double ms = 0;
  for (auto _ : state) {
    if (!cold) ride_start(count, MODEL);
    started = true;
    auto t0 = std::chrono::steady_clock::now();
    ride_start(count, MODEL);
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  ride_stop();
  state.counters["race_start_ms"] = ms / state.iterations();
}
BENCHMARK(BM_RaceStart)
    ->ArgNames({"riders", "cold"})
    ->Args({40, 0})
    ->Args({160, 0})
    ->Args({40, 1})
    ->Args({160, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// 160 riders' histories on 20-gate laps (no bodies): 20 laps each, 5 % of
// the crossings missed, all finished.
struct Histories {
  std::vector<Bike*> bikes;
  std::vector<Checkpoint> checkpoints = std::vector<Checkpoint>(20);
  std::vector<int> sequence;
  TimingGates saved = g_gates;
  Histories(bool finished) {
    for (int i = 0; i < 40; i++) sequence.push_back(i % 20 + GATE_NO_SWITCH_POINT);
    g_gates.checkpoints = checkpoints.data();
    g_gates.checkpoint_count = 20;
    g_gates.sequence = sequence.data();
    g_gates.first_lap_len = g_gates.lap_len = 20;
    g_race_laps = g_lap_count = 20;
    g_time_limit = 0;
    g_start_tick = 0;
    mt_seed(1);
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
      Bike* b = new Bike{};
      grow_array_init(&b->gate_ticks, sizeof(int));
      int tick = 0;
      for (int j = 0; j < 400; j++) {
        tick += 600 + (int)(mt_next() % 200);
        lap_set_gate_tick(b, j, mt_next() % 20 == 0 ? -1 : tick);
      }
      b->gates_passed = 400;
      b->finished = finished || slot > 0;
      b->model.name = MODEL;
      g_bikes[slot] = b;
      bikes.push_back(b);
    }
  }
  ~Histories() {
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
      grow_array_free(&g_bikes[slot]->gate_ticks);
      delete g_bikes[slot];
      g_bikes[slot] = nullptr;
    }
    g_standings_count = 0;
    g_results_final = 0;
    g_gates = saved;
  }
};

void BM_RunningOrder(benchmark::State& state) {
  Histories h(false);  // one rider still out: no results
  for (auto _ : state) race_update_standings();
}
BENCHMARK(BM_RunningOrder)->Unit(benchmark::kMicrosecond);

void BM_FinalResults(benchmark::State& state) {
  Histories h(true);
  setenv("XDG_DATA_HOME", "/tmp/rutline-bench-home", 1);
  data_folders_reset_for_test();
  for (auto _ : state) {
    g_results_final = 0;
    race_update_standings();
  }
}
BENCHMARK(BM_FinalResults)->Unit(benchmark::kMillisecond);

}  // namespace
