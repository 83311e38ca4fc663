// Ground rendering on the main track: the mesh walk without GL, one clip
// texture and the first update's far blocks composed, a low-detail block
// refreshed and a brush-sized re-shading.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

#include "base/data/folders.h"
#include "base/gfx/glcaps.h"
#include "base/gfx/image.h"
#include "base/ui/ui.h"
#include "platform/window.h"
#include "world/ground_compose.h"
#include "world/ground_mesh.h"
#include "world/ground_textures.h"
#include "world/terrain.h"
#include "world/terrain_gl.h"

namespace {

OrbaWindow* g_bench_window;

// The main track in a render mode (with GL for modes 2 and 3), at a
// texture size; null when the data package has no main track.
Terrain* load_main_track(int mode, int texture_size) {
  static int loaded_mode = -1, loaded_size = -1;
  if (loaded_mode == mode && loaded_size == texture_size) return g_terrain;
  if (mode != 1 && !g_bench_window) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    g_bench_window = orba_gl_window_open("bench", 512, 512, 32, 8, 24, 8, 0);
    gl_probe();
    g_window_width = g_window_height = 512;
  }
  setenv("QZ_HOME", RUTLINE_BENCH_DATA_DIR, 1);
  data_folders_reset_for_test();
  terrain_free(g_terrain);
  g_ground_texture_size = texture_size;
  loaded_mode = loaded_size = -1;
  if (!terrain_load(g_terrain, "@ridge", mode)) return nullptr;
  loaded_mode = mode, loaded_size = texture_size;
  return g_terrain;
}

void aim(Terrain* t, float x, float y, float z, float fx, float fy, float fz) {
  t->camera_eye[0] = x, t->camera_eye[1] = y, t->camera_eye[2] = z;
  t->camera_forward[0] = fx, t->camera_forward[1] = fy, t->camera_forward[2] = fz;
}

void count_fan(Terrain*, const GroundFan*, void* user) { ++*(int*)user; }

// Of low cameras looking along the ground and high ones looking straight
// down, on a grid over the field, the one with the most ring vertices.
void aim_busiest(Terrain* t) {
  int best = -1;
  float at[6] = {};
  for (int i = 1; i < 8; i++)
    for (int j = 1; j < 8; j++)
      for (float up : {6.0f, 150.0f}) {
        float x = t->world_size * (float)i / 8, z = t->world_size * (float)j / 8;
        float f[3] = {up > 100 ? 0.0f : 0.7071f, up > 100 ? -1.0f : 0.0f, up > 100 ? 0.0f : 0.7071f};
        aim(t, x, terrain_height(t, x, z) + up, z, f[0], f[1], f[2]);
        int fans = 0;
        ground_mesh_walk(t, count_fan, &fans);
        if (t->fan_vertices > best) {
          best = t->fan_vertices;
          memcpy(at, t->camera_eye, sizeof(float) * 3);
          memcpy(at + 3, f, sizeof f);
        }
      }
  aim(t, at[0], at[1], at[2], at[3], at[4], at[5]);
}

void BM_GroundMeshWalk(benchmark::State& state) {
  Terrain* t = load_main_track(1, 128);
  if (!t) return state.SkipWithError("no main track");
  aim_busiest(t);
  int fans = 0;
  for (auto _ : state) {
    fans = 0;
    ground_mesh_walk(t, count_fan, &fans);
  }
  state.counters["fans"] = fans;
  state.counters["fan_vertices"] = t->fan_vertices;
}
BENCHMARK(BM_GroundMeshWalk)->Unit(benchmark::kMicrosecond);

// A level-3 clip texture at T = 256, its chain included, no upload.
void BM_ComposeClipSoftware(benchmark::State& state) {
  Terrain* t = load_main_track(1, 256);
  if (!t) return state.SkipWithError("no main track");
  g_have_mmx = (int)state.range(0);
  int cell = (1 << t->size_log2) / 2;
  for (auto _ : state) {
    ground_compose_software(t, cell, cell, 8);
    image_mip_chain_rgb(t->scratch, t->texture_size, t->texture_size);
  }
  g_have_mmx = ground_detect_mmx();
}
BENCHMARK(BM_ComposeClipSoftware)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The first update's far blocks of the whole field, at T = 128.
void BM_FirstUpdateFarBlocks(benchmark::State& state) {
  int mode = (int)state.range(0);
  Terrain* t = load_main_track(mode, 128);
  if (!t || t->render_mode != mode) return state.SkipWithError("no main track in that mode");
  int far = 1 << (t->size_log2 - 6);
  for (auto _ : state) {
    for (int i = 0; i < far * far; i++) t->far_dirty[i / 32] |= 1u << (i % 32);
    for (int i = 0; i < far * far; i++)
      ground_texture_render(t, t->far_textures[i], 64 * (i % far), 64 * (i / far), 64);
    if (mode != 1) glFinish();
  }
  state.counters["blocks"] = far * far;
}
BENCHMARK(BM_FirstUpdateFarBlocks)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_LowresRefresh(benchmark::State& state) {
  Terrain* t = load_main_track(3, 128);
  if (!t || t->render_mode != 3) return state.SkipWithError("no main track in mode 3");
  for (auto _ : state) {
    terrain_gl_lowres_block(t, 1, 1);
    glFinish();
  }
}
BENCHMARK(BM_LowresRefresh)->Unit(benchmark::kMicrosecond);

void BM_ShadeRegion64(benchmark::State& state) {
  Terrain* t = load_main_track(1, 128);
  if (!t) return state.SkipWithError("no main track");
  for (auto _ : state) ground_shade_region(t, 900, 900, 963, 963);
}
BENCHMARK(BM_ShadeRegion64)->Unit(benchmark::kMicrosecond);

}  // namespace
