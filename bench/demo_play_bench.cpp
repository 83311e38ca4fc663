// Demos in the race: a tick of playback with 160 played riders (the world
// step and the played wheels' roost probes included), with and without
// roost as "--accurate-skip" runs it; a 60 s seek back in a 10-minute demo
// of 40 riders, and a 10 s accurate skip forward in it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "base/data/folders.h"
#include "bench_data.h"
#include "race/demo.h"
#include "race/race.h"
#include "support/files.h"
#include "support/race_fixture.h"
#include "tools/ride/ride.h"
#include "world/riders/roost.h"
#include "world/track.h"

namespace {

// A demo of riders gate chasers on the race field, 2 s of them recorded
// and their frames repeated to make seconds of demo; played from its start.
// What went wrong on the way is in `failure`, and then nothing plays.
struct PlayBench {
  BenchHome bench_home{"rutline-play-bench"};
  std::string home = bench_home.path;
  std::string failure;
  PlayBench(int riders, int seconds) {
    bench_use_data_package();
    data_folders_reset_for_test();
    ride_world_create();
    race_field_write("field");
    RideRace race;
    race.riders = riders;
    race.laps = 1;
    race.record = 1;
    if (home.empty() || !race_field_select("field") || !ride_race_start(race)) {
      failure = "the recorded race did not start";
      return;
    }
    for (int slot = 0; slot < riders; slot++) {
      RideChaser c;
      c.speed = 20.0f + (float)(slot % 5);
      ride_set_chaser(slot, &c);
    }
    const int RECORDED = 2 * TICK_RATE;
    for (int t = 0; t < RECORDED; t++) ride_tick();
    ride_stop();
    std::string demo = test_read_file(home + "/Rutline/demos/default.qzdemo");
    size_t tick_bytes = (size_t)riders * 39;
    if (demo.size() <= (size_t)(RECORDED + 1) * tick_bytes) {
      failure = "the recorded demo holds " + std::to_string(demo.size()) + " bytes, too few for " +
                std::to_string(RECORDED + 1) + " ticks";
      return;
    }
    size_t header = demo.size() - (size_t)(RECORDED + 1) * tick_bytes;
    std::string lengthened = demo.substr(0, header);
    lengthened.reserve(header + (size_t)seconds * TICK_RATE * tick_bytes);
    for (int t = 0; t < seconds * TICK_RATE; t++)
      lengthened.append(demo, header + (size_t)(t % (RECORDED + 1)) * tick_bytes, tick_bytes);
    test_write_file(home + "/Rutline/demos/long.qzdemo", lengthened);
    if (!ride_play_start("@demos/long.qzdemo")) failure = "the lengthened demo does not play";
  }
  ~PlayBench() {
    ride_stop();
    track_free();
    ride_world_destroy();
    g_tick = 0;
    g_accurate_skip = 0;
  }
};

void BM_DemoPlaybackTick(benchmark::State& state) {
  PlayBench bench((int)state.range(0), 60);
  if (!bench.failure.empty()) return state.SkipWithError(bench.failure.c_str());
  int saved = g_roost_frequency;
  g_roost_frequency = (int)state.range(1);
  for (auto _ : state) {
    race_tick();
    if (g_tick >= 59 * TICK_RATE) {
      state.PauseTiming();
      demo_seek(-58);
      state.ResumeTiming();
    }
  }
  g_roost_frequency = saved;
}
BENCHMARK(BM_DemoPlaybackTick)
    ->Args({160, 1000})
    ->Args({160, 0})
    ->Unit(benchmark::kMicrosecond)
    ->ArgNames({"riders", "roost"});

void BM_DemoSeekBack60(benchmark::State& state) {
  PlayBench bench(40, 600);
  if (!bench.failure.empty()) return state.SkipWithError(bench.failure.c_str());
  demo_seek(570);
  for (auto _ : state) {
    demo_seek(-60);
    state.PauseTiming();
    demo_seek(60);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DemoSeekBack60)->Unit(benchmark::kMillisecond);

void BM_DemoAccurateSkip10(benchmark::State& state) {
  PlayBench bench(40, 600);
  if (!bench.failure.empty()) return state.SkipWithError(bench.failure.c_str());
  demo_seek(300);
  for (auto _ : state) {
    g_accurate_skip = 1;
    demo_seek(10);
    state.PauseTiming();
    g_accurate_skip = 0;
    demo_seek(-10);
    state.ResumeTiming();
  }
  state.counters["times_real"] = benchmark::Counter(10.0 * (double)state.iterations(),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DemoAccurateSkip10)->Unit(benchmark::kMillisecond);

}  // namespace
