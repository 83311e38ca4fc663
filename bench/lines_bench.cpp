// Race start's work on the robots' lines on the main track (as many
// segments as its switch points make), with a full store: every segment
// 45 lines of 50 points, side by side and weaving, so that neighbours
// cross. Reading, pruning and planning each on its own, and writing the
// store. The files go to a private home folder.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "bench/bench_data.h"
#include "race/autopilot/lines.h"
#include "tools/trackgen/furnish.h"
#include "tools/trackgen/seed_lines.h"
#include "tools/trackgen/trackgen.h"
#include "world/gates.h"
#include "world/objects.h"
#include "world/terrain.h"

namespace {

constexpr int POINTS = 50;

// The main track's gates and a private home folder for the files, once.
bool set_up() {
  static int ready = -1;
  if (ready >= 0) return ready;
  // The benchmarks after these run in homes of their own and put this
  // one back; it goes at the exit.
  static BenchHome home("rutline-lines-bench");
  if (home.path.empty()) return (ready = 0);
  bench_use_data_package();
  data_folders_reset_for_test();
  data_index_reset_for_test();
  objects_create();
  gate_file_read("@ridge/timing_gates");
  g_track_dir = "ridge";
  g_learn_lines = 1;
  return (ready = gate_segment_count() > 0);
}

void fill_store() {
  const int segments = gate_segment_count();
  for (int s = 0; s < segments; s++)
    for (int k = 0; k < LINE_SLOTS; k++) {
      LineSlot* slot = &g_line_store[s * LINE_SLOTS + k];
      line_slot_empty(slot);
      slot->points = (LinePoint*)malloc(POINTS * sizeof(LinePoint));
      slot->count = POINTS;
      for (int i = 0; i < POINTS; i++) {
        // Lanes 0.5 ft apart weaving 2 ft: each crosses a few neighbours.
        float x = s * 700.0f + i * 14.0f;
        float z = k * 0.5f + 2.0f * std::sin(i * 0.3f + k * 1.7f);
        slot->points[i] = {x, 10, z, 40.0f + (k % 5), 0.01f * k};
      }
      slot->first_time = 1000 + k;
      slot->total_time = 2000 + 3 * k;
      slot->tested = k % 7;
      slot->fails = k % 3;
      slot->sum_first = slot->tested * (1000 + k);
      slot->sum_total = slot->tested * (2000 + k);
      slot->id = ++g_line_id_counter;
    }
}

void empty_store() {
  for (int i = 0, n = gate_segment_count() * LINE_SLOTS; i < n; i++) line_slot_empty(&g_line_store[i]);
}

void BM_LinesRead(benchmark::State& state) {
  if (!set_up()) return state.SkipWithError("no main track gates");
  fill_store();
  lines_write("lines_bench");
  for (auto _ : state) {
    state.PauseTiming();
    empty_store();
    state.ResumeTiming();
    lines_read("lines_bench");
  }
  empty_store();
}
BENCHMARK(BM_LinesRead)->Unit(benchmark::kMillisecond);

void BM_LinesPrune(benchmark::State& state) {
  if (!set_up()) return state.SkipWithError("no main track gates");
  for (auto _ : state) {
    state.PauseTiming();
    fill_store();
    state.ResumeTiming();
    lines_prune();
  }
  empty_store();
}
BENCHMARK(BM_LinesPrune)->Unit(benchmark::kMillisecond);

void BM_LinesPlanAll(benchmark::State& state) {
  if (!set_up()) return state.SkipWithError("no main track gates");
  fill_store();
  for (auto _ : state) lines_plan_all();
  empty_store();
}
BENCHMARK(BM_LinesPlanAll)->Unit(benchmark::kMillisecond);

void BM_LinesWrite(benchmark::State& state) {
  if (!set_up()) return state.SkipWithError("no main track gates");
  fill_store();
  for (auto _ : state) lines_write("lines_bench");
  empty_store();
}
BENCHMARK(BM_LinesWrite)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The data tool's seed lines for the main track, all three skills, on a
// ground made once beforehand.
void BM_SeedLinesThreeSkills(benchmark::State& state) {
  static TrackGround ground;
  static Furnishing gates;
  if (ground.heights.empty()) {
    trackgen_ground(TrackOptions(), &ground);
    furnish_layout(ground.course, &gates);
  }
  SeedGround seed = seed_ground_of(ground, 2.0f, 2.6f);
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (int skill = 0; skill < 3; skill++) bytes += seed_lines_text(ground.course, gates, seed, skill).size();
  }
  state.counters["bytes"] = (double)bytes;
}
BENCHMARK(BM_SeedLinesThreeSkills)->Unit(benchmark::kMillisecond);

void BM_TrackGroundForSeeds(benchmark::State& state) {
  for (auto _ : state) {
    TrackGround ground;
    trackgen_ground(TrackOptions(), &ground);
    benchmark::DoNotOptimize(ground.heights.data());
  }
}
BENCHMARK(BM_TrackGroundForSeeds)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
