// Demos: the recording's cost per tick (encode, write and flush of every
// recorded rider) and a demo's size per minute, for 40 and 160 riders.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "base/data/folders.h"
#include "bike/bike.h"
#include "bike/bike_state.h"
#include "bike/physics.h"
#include "race/demo.h"
#include "bench/bench_data.h"
#include "race/race.h"
#include "support/files.h"
#include "support/flat_ground.h"

namespace {

struct RecordBench {
  BenchHome home{"rutline-demo-bench"};
  FlatGround ground;
  explicit RecordBench(int riders) {
    physics_create();
    ground.lay(1, 0);
    for (int slot = 0; slot < riders; slot++) {
      g_bikes[slot] = bike_create("crf450(2011)", slot + 1, "21", nullptr, nullptr, nullptr, nullptr);
      bike_translate(g_bikes[slot], 100 + 6 * (float)(slot % 40), 1, 100 + 10 * (float)(slot / 40));
      g_rider_kind[slot] = slot == 0 ? RIDER_LOCAL : RIDER_ROBOT;
    }
    g_tick = 100;
  }
  ~RecordBench() {
    demo_record_stop();
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
      if (g_bikes[slot]) bike_destroy(g_bikes[slot]);
      g_bikes[slot] = nullptr;
      g_rider_kind[slot] = RIDER_REMOTE;
    }
    ground.lift();
    physics_destroy();
    g_tick = 0;
  }
};

void BM_DemoRecordTick(benchmark::State& state) {
  int riders = (int)state.range(0);
  RecordBench bench(riders);
  demo_record_start();
  int ticks = 0;
  for (auto _ : state) {
    demo_record_frames();
    // A new file every minute of race keeps the disk out of it.
    if (++ticks == 60 * TICK_RATE) {
      state.PauseTiming();
      demo_record_start();
      ticks = 0;
      state.ResumeTiming();
    }
  }
  state.counters["MB_per_minute"] = 60.0 * TICK_RATE * riders * 39 / 1e6;
}
BENCHMARK(BM_DemoRecordTick)->Arg(40)->Arg(160)->Unit(benchmark::kMicrosecond);

// The reference: encoding alone, every recorded rider once.
void BM_DemoEncodeOnly(benchmark::State& state) {
  int riders = (int)state.range(0);
  RecordBench bench(riders);
  uint8_t frame[39];
  for (auto _ : state) {
    for (int slot = 0; slot < riders; slot++) {
      bikestate_encode(g_bikes[slot], frame);
      benchmark::DoNotOptimize(frame);
    }
  }
}
BENCHMARK(BM_DemoEncodeOnly)->Arg(40)->Arg(160)->Unit(benchmark::kMicrosecond);

}  // namespace
