// The ground's queries at random points, loading the main track's ground
// headless and in render mode 3, and the refine-radius pass at n = 10:
// whole, and one frame's step of budget 1000.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "base/gfx/glcaps.h"
#include "base/gfx/texture.h"
#include "bench/bench_data.h"
#include "platform/window.h"
#include "world/ground_lod.h"
#include "world/terrain.h"

namespace {

bool load_ground(int mode) {
  bench_use_data_package();
  return terrain_load(g_terrain, "@ridge", mode) == 1;
}

// The main track, loaded once for the query benchmarks.
const Terrain* ground() {
  static bool loaded = load_ground(1);
  return loaded ? g_terrain : nullptr;
}

// Random points over the field, the same every run.
std::vector<float> points(float side) {
  std::vector<float> p(2 * 4096);
  uint32_t state = 7;
  for (float& v : p) {
    state = state * 1664525u + 1013904223u;
    v = (float)(state >> 8) / 16777216.0f * side;
  }
  return p;
}

void BM_TerrainHeight(benchmark::State& state) {
  const Terrain* t = ground();
  if (!t) return state.SkipWithError("no track");
  std::vector<float> p = points(t->world_size);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(terrain_height(t, p[i], p[i + 1]));
    i = (i + 2) & 8191;
  }
}
BENCHMARK(BM_TerrainHeight);

// Points within 64 ft, as a bike's wheels and body ask: the samples stay
// in the cache, so this is the arithmetic alone.
void BM_TerrainHeightNear(benchmark::State& state) {
  const Terrain* t = ground();
  if (!t) return state.SkipWithError("no track");
  std::vector<float> p = points(64);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(terrain_height(t, 1000 + p[i], 1000 + p[i + 1]));
    i = (i + 2) & 8191;
  }
}
BENCHMARK(BM_TerrainHeightNear);

void BM_TerrainNormal(benchmark::State& state) {
  const Terrain* t = ground();
  if (!t) return state.SkipWithError("no track");
  std::vector<float> p = points(t->world_size);
  size_t i = 0;
  float n[3];
  for (auto _ : state) {
    terrain_normal(t, p[i], p[i + 1], n);
    benchmark::DoNotOptimize(n);
    i = (i + 2) & 8191;
  }
}
BENCHMARK(BM_TerrainNormal);

void BM_TerrainHeightSmoothed4ft(benchmark::State& state) {
  const Terrain* t = ground();
  if (!t) return state.SkipWithError("no track");
  std::vector<float> p = points(t->world_size);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(terrain_height_smoothed(t, p[i], p[i + 1], 4));
    i = (i + 2) & 8191;
  }
}
BENCHMARK(BM_TerrainHeightSmoothed4ft);

void BM_TerrainLoadHeadless(benchmark::State& state) {
  ground();
  for (auto _ : state) {
    state.PauseTiming();
    terrain_free(g_terrain);
    state.ResumeTiming();
    if (!load_ground(1)) state.SkipWithError("no track");
  }
}
BENCHMARK(BM_TerrainLoadHeadless)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TerrainLoadFramebuffer(benchmark::State& state) {
  ground();
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  OrbaWindow* window = orba_gl_window_open("bench", 640, 480, 32, 8, 24, 8, 0);
  if (!window) return state.SkipWithError("no GL");
  gl_probe();
  for (auto _ : state) {
    state.PauseTiming();
    terrain_free(g_terrain);
    state.ResumeTiming();
    if (!load_ground(3) || g_terrain->render_mode != 3) state.SkipWithError("no mode 3");
  }
  terrain_free(g_terrain);
  orba_gl_window_close(window);
  gl_probe();
  load_ground(1);
}
BENCHMARK(BM_TerrainLoadFramebuffer)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GroundLodFullPass(benchmark::State& state) {
  if (!ground()) return state.SkipWithError("no track");
  for (auto _ : state) {
    g_terrain->height_version++;
    ground_lod_errors(g_terrain, TERRAIN_BUDGET_ALL);
  }
}
BENCHMARK(BM_GroundLodFullPass)->Unit(benchmark::kMillisecond)->Iterations(5);

// One frame's share; counts the frames a whole pass takes.
void BM_GroundLodStep1000(benchmark::State& state) {
  if (!ground()) return state.SkipWithError("no track");
  long calls = 0, passes = 0, whole = 0;
  g_terrain->height_version++;
  for (auto _ : state) {
    calls++;
    if (ground_lod_errors(g_terrain, 1000)) {
      passes++;
      whole = calls;
      g_terrain->height_version++;
    }
  }
  state.counters["frames_per_pass"] = passes ? (double)whole / (double)passes : 0;
}
BENCHMARK(BM_GroundLodStep1000)->Iterations(300000);

}  // namespace
