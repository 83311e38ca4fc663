// Loading the first track from the data package, headless and through the
// framebuffer path, the digest's part of it, and the statue query a bike
// makes every step.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "bench/bench_data.h"
#include "base/gfx/glcaps.h"
#include "base/gfx/model.h"
#include "base/gfx/texture.h"
#include "base/ui/settings.h"
#include "bike/shape.h"
#include "platform/window.h"
#include "world/objects.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

// Each load starts cold, as the first track of a run does.
void forget_pictures_and_models() {
  tex_reset_for_test();
  model_reset_for_test();
}

bool load(int render_texture) {
  bench_use_data_package();
  g_setting_render_texture.current = render_texture;
  g_track_dir = "ridge";
  return track_load() == 1;
}

void BM_TrackLoadHeadless(benchmark::State& state) {
  for (auto _ : state) {
    if (!load(RENDER_TEXTURE_SOFTWARE)) state.SkipWithError("no track");
    state.PauseTiming();
    track_free();
    forget_pictures_and_models();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TrackLoadHeadless)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TrackLoadFramebuffer(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  OrbaWindow* window = orba_gl_window_open("bench", 640, 480, 32, 8, 24, 8, 0);
  if (!window) {
    state.SkipWithError("no GL");
    return;
  }
  gl_probe();
  for (auto _ : state) {
    if (!load(RENDER_TEXTURE_DIRECT)) state.SkipWithError("no track");
    state.PauseTiming();
    track_free();
    forget_pictures_and_models();
    state.ResumeTiming();
  }
  orba_gl_window_close(window);
}
BENCHMARK(BM_TrackLoadFramebuffer)->Unit(benchmark::kMillisecond)->Iterations(3);

// The digest's work alone: the files it covers, in its order.
void BM_TrackDigest(benchmark::State& state) {
  if (!load(RENDER_TEXTURE_SOFTWARE)) {
    state.SkipWithError("no track");
    return;
  }
  std::vector<std::string> names;
  for (const char* f : {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo",
                        "timing_gates", "statues"})
    names.push_back(std::string("@ridge/") + f);
  const Statue* statues = (const Statue*)g_statues.items;
  for (int i = 0; i < g_statues.count; i++) {
    if (!statues[i].shape) continue;
    std::string name = shape_name(statues[i].shape);
    bool seen = false;
    for (const std::string& n : names) seen = seen || n == name;
    if (!seen) names.push_back(name);
  }
  for (auto _ : state) {
    Rmd160Context context;
    rmd160_init(&context);
    for (const std::string& n : names) track_digest_file(&context, n.c_str());
    rmd160_final(&context);
    benchmark::DoNotOptimize(context.digest);
  }
  track_free();
}
BENCHMARK(BM_TrackDigest)->Unit(benchmark::kMillisecond)->Iterations(5);

// A bike where four grid cells meet, at the field's centre.
void BM_StatueGridQueryFourCells(benchmark::State& state) {
  if (!load(RENDER_TEXTURE_SOFTWARE)) {
    state.SkipWithError("no track");
    return;
  }
  float corner = g_terrain->world_size * 0.5f;
  const int* found = nullptr;
  int count = 0;
  for (auto _ : state) {
    count = statue_grid_query(corner + 0.3f, corner - 0.2f, 6.0f, &found);
    benchmark::DoNotOptimize(found);
  }
  state.counters["statues"] = count;
  track_free();
}
BENCHMARK(BM_StatueGridQueryFourCells);

}  // namespace
