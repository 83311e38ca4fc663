// The editor's object tools and the terrain-working vehicle on the first
// track (n = 10, 2049 x 2049 samples of 1 ft) in a 640 x 480 window at the
// default sliders: a tile-painting application beside its re-shading, a
// statue drag step, a billboard painting step and a removal, a decal move,
// 'X', and the vehicle's step for each tool beside its own world step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <GL/gl.h>

#include "bench/bench_data.h"
#include "base/gfx/glcaps.h"
#include "platform/window.h"
#include "base/ui/settings.h"
#include "base/ui/ui.h"
#include "base/util/constants.h"
#include "bike/physics.h"
#include "editor/dozer/dozer.h"
#include "editor/editor.h"
#include "editor/editor_internal.h"
#include "world/decal_bins.h"
#include "world/ground_textures.h"
#include "world/objects.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

OrbaWindow* g_objects_window;

// The editor on the first track in a render mode (1 software, 3 through
// framebuffers on the offscreen GL driver), in a home folder of its own,
// unless it is loaded so already.
bool objects_on_track(int mode = 1) {
  static int loaded = 0;
  static char home[] = "/tmp/rutline-objects-bench-XXXXXX";
  if (loaded == mode && g_editor.terrain == g_terrain && g_terrain->render_mode == mode) return true;
  if (!loaded && !mkdtemp(home)) return false;
  if (mode != 1 && !g_objects_window) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    g_objects_window = orba_gl_window_open("bench", 640, 480, 32, 8, 24, 8, 0);
    if (!g_objects_window) return false;
    gl_probe();
  }
  setenv("XDG_DATA_HOME", home, 1);
  bench_use_data_package();
  g_setting_render_texture.current = mode == 1 ? RENDER_TEXTURE_SOFTWARE : RENDER_TEXTURE_DIRECT;
  g_track_dir = "ridge";
  g_editor_enabled = 1;
  g_window_width = 640, g_window_height = 480;
  loaded = track_load() == 1 ? mode : -1;
  return loaded == mode;
}

// The pointer on a world point: the view centred on it, the pointer in
// the window's middle.
void pointer_at(float x, float z) {
  g_mouse_x = g_window_width / 2, g_mouse_y = g_window_height / 2;
  g_editor.centre[0] = x, g_editor.centre[1] = z;
}

float mid() { return g_terrain->world_size / 2; }

void BM_EditorTilePaint(benchmark::State& state) {
  if (!objects_on_track()) return state.SkipWithError("no track");
  g_editor.mode = EDIT_TILEMAP;
  g_editor_panel.tile.value = 1;
  pointer_at(mid(), mid());
  size_t cells = (size_t)1 << (2 * g_terrain->size_log2);
  uint8_t* saved = (uint8_t*)malloc(cells);
  memcpy(saved, g_terrain->tile_map, cells);
  for (auto _ : state) {
    editor_tile_apply();
    state.PauseTiming();
    memcpy(g_terrain->tile_map, saved, cells);  // every application on the loaded map
    state.ResumeTiming();
  }
  free(saved);
  g_editor_panel.tile.value = 0;
  state.counters["r_ft"] = editor_brush_radius();
}

// The re-shading's share: the same rectangle shaded alone.
void BM_EditorTilePaintShadeShare(benchmark::State& state) {
  if (!objects_on_track()) return state.SkipWithError("no track");
  float r = editor_brush_radius(), s = g_terrain->spacing, x = mid(), z = mid();
  for (auto _ : state)
    ground_shade_region(g_terrain, (int)floorf((x - r) / s), (int)floorf((z - r) / s),
                        (int)ceilf((x + r) / s), (int)ceilf((z + r) / s));
}

void BM_EditorStatueDrag(benchmark::State& state) {
  if (!objects_on_track() || g_statues.count <= g_first_file_statue) return state.SkipWithError("no statues");
  g_editor.mode = EDIT_STATUES;
  int i = g_statues.count - 1;
  Statue saved = ((Statue*)g_statues.items)[i];
  g_editor.selected_statue = i;
  g_editor.drag = EDIT_DRAG_MOVE;
  int k = 0;
  for (auto _ : state) {
    pointer_at(saved.x + (float)(k++ & 1) * 10, saved.z);
    editor_statue_drag();
  }
  Statue& s = ((Statue*)g_statues.items)[i];
  s.x = saved.x, s.z = saved.z;
  statue_reseat(&s);
  statue_grid_rebuild();
  state.counters["statues"] = g_statues.count;
}

int first_tree() {
  for (int i = g_first_file_billboard; i < g_billboards.count; i++) {
    const Billboard& b = ((Billboard*)g_billboards.items)[i];
    if (b.texture_name && strstr(b.texture_name, "tree-")) return i;
  }
  return -1;
}

// One painting step that places a copy; the copy is taken off again.
void BM_EditorBillboardPaintStep(benchmark::State& state) {
  if (!objects_on_track() || first_tree() < 0) return state.SkipWithError("no trees");
  g_editor.mode = EDIT_BILLBOARDS;
  g_editor.selected_billboard = first_tree();
  int count = g_billboards.count;
  // A copy far out, the pointer 100 ft from it: every step places one.
  pointer_at(8, 8);
  g_editor.placed_billboard = -1;
  editor_billboard_press();
  int first = g_editor.placed_billboard;
  for (auto _ : state) {
    pointer_at(8, 108);
    editor_billboard_drag();
    state.PauseTiming();
    g_billboards.count--, g_billboard_order.count -= 2;
    g_editor.placed_billboard = first;
    state.ResumeTiming();
  }
  g_billboards.count = count, g_billboard_order.count = 2 * count;
  state.counters["billboards"] = count;
}

// The first file billboard removed: the whole list closes up behind it.
void BM_EditorBillboardRemove(benchmark::State& state) {
  if (!objects_on_track() || first_tree() < 0) return state.SkipWithError("no trees");
  g_editor.mode = EDIT_BILLBOARDS;
  int count = g_billboards.count;
  for (auto _ : state) {
    state.PauseTiming();
    Billboard b = ((Billboard*)g_billboards.items)[g_first_file_billboard];
    g_editor.selected_billboard = -1;
    pointer_at(b.x, b.z);
    state.ResumeTiming();
    editor_billboard_delete();
    state.PauseTiming();
    billboard_add(b.x, b.y_offset, b.z, b.height, b.width_factor, b.texture_name);
    state.ResumeTiming();
  }
  state.counters["billboards"] = count;
}

void BM_EditorDecalMove(benchmark::State& state) {
  if (!objects_on_track() || !g_terrain->has_decals || !g_terrain->decals.count)
    return state.SkipWithError("no decals");
  g_editor.mode = EDIT_DECALS;
  g_editor.selected_decal = 0;
  g_editor.drag = EDIT_DRAG_MOVE;
  Decal d = ((Decal*)g_terrain->decals.items)[0];
  int k = 0;
  for (auto _ : state) {
    pointer_at(d.x + (float)(k++ & 1) * 10, d.z);
    editor_decal_drag();
  }
  pointer_at(d.x, d.z);
  editor_decal_drag();
  state.counters["decals"] = g_terrain->decals.count;
}

// 'X' over three copies on open ground, with its rebuild of every bin.
void BM_EditorDecalDeleteX(benchmark::State& state) {
  if (!objects_on_track() || !g_terrain->has_decals || !g_terrain->decals.count)
    return state.SkipWithError("no decals");
  g_editor.mode = EDIT_DECALS;
  g_editor_panel.orientation.current = 0;
  int count = g_terrain->decals.count;
  for (auto _ : state) {
    state.PauseTiming();
    g_editor.selected_decal = 0;
    for (int k = 0; k < 3; k++) {
      pointer_at(10 + 5 * (float)k, 10);
      editor_decal_place(0);
    }
    state.ResumeTiming();
    editor_decal_delete(50);
  }
  state.counters["decals"] = count;
}

// A decal move in the Decals mode and the frame's four bringings up to
// date of the ground textures, with the camera at the pointer as the
// editor's view puts it, finished with glFinish.
void BM_EditorDecalMoveFrame(benchmark::State& state) {
  int mode = (int)state.range(0);
  if (!objects_on_track(mode) || !g_terrain->has_decals || !g_terrain->decals.count)
    return state.SkipWithError("no track in this mode");
  Terrain* t = g_terrain;
  g_editor.mode = EDIT_DECALS;
  g_editor.selected_decal = 0;
  g_editor.drag = EDIT_DRAG_MOVE;
  Decal d = ((Decal*)t->decals.items)[0];
  auto updates = [&] {
    t->camera_eye[0] = g_editor.centre[0], t->camera_eye[1] = 0, t->camera_eye[2] = g_editor.centre[1];
    t->camera_forward[0] = t->camera_forward[1] = t->camera_forward[2] = 0;
    for (int k = 0; k < 4; k++) ground_textures_update(t);
    if (mode != 1) glFinish();
  };
  pointer_at(d.x, d.z);
  for (int k = 0; k < 200; k++) updates();  // the windows filled first
  int k = 0;
  for (auto _ : state) {
    pointer_at(d.x + (float)(k++ & 1) * 10, d.z);
    editor_decal_drag();
    updates();
  }
  pointer_at(d.x, d.z);
  editor_decal_drag();
  state.counters["mode"] = t->render_mode;
}

// The vehicle on the loaded ground, heading -z from the field's middle with
// its blade half a foot into the ground (above it to fill); each step moves it on by what a
// step at 5 ft/s covers, so that every step works new ground.
struct DozerBench {
  Dozer* d = nullptr;
  bool open() {
    if (!objects_on_track() || !physics_create()) return false;
    d = dozer_create();
    return d != nullptr;
  }
  // The blade depth below the ground (negative: above it).
  void place(float x, float z, float depth = 0.5f) {
    const dReal* c = dBodyGetPosition(dozer_chassis_body(d));
    float ground = terrain_height(g_terrain, x, z - DOZER_BLADE_REACH);
    dozer_translate(d, x - (float)c[0], ground + DOZER_HEIGHT - depth - (float)c[1], z - (float)c[2]);
  }
  ~DozerBench() {
    dozer_destroy(d);
    physics_destroy();
  }
};

void dozer_tool(benchmark::State& state, int tool) {
  DozerBench b;
  if (!b.open()) return state.SkipWithError("no track or physics");
  size_t n = (size_t)g_terrain->samples * g_terrain->samples;
  float* heights = (float*)malloc(n * sizeof(float));
  memcpy(heights, g_terrain->heights, n * sizeof(float));
  dozer_set_tool(b.d, tool);
  b.d->blade = 0;
  float z = mid() + 300;
  for (auto _ : state) {
    state.PauseTiming();
    z -= 5 * TICK_SECONDS;
    b.place(mid(), z, tool == DOZER_FILL ? -0.5f : 0.5f);  // fill: over the ground
    state.ResumeTiming();
    dozer_step(b.d);
    dJointGroupEmpty(g_contact_group);
  }
  memcpy(g_terrain->heights, heights, n * sizeof(float));
  free(heights);
  ground_shade_region(g_terrain, 0, 0, g_terrain->samples, g_terrain->samples);
}

void BM_DozerStepCutPush(benchmark::State& s) { dozer_tool(s, DOZER_CUT_PUSH); }
void BM_DozerStepCut(benchmark::State& s) { dozer_tool(s, DOZER_CUT); }
void BM_DozerStepFill(benchmark::State& s) { dozer_tool(s, DOZER_FILL); }
void BM_DozerStepSmooth(benchmark::State& s) { dozer_tool(s, DOZER_SMOOTH); }

// The vehicle's own world step: its nine bodies, eight hinges and the
// wheels' contacts (the blade left out under the edit lock).
void BM_DozerWorldStep(benchmark::State& state) {
  DozerBench b;
  if (!b.open()) return state.SkipWithError("no track or physics");
  b.place(mid(), mid());
  g_terrain->edit_lock = 1;
  for (auto _ : state) {
    state.PauseTiming();
    dozer_step(b.d);
    state.ResumeTiming();
    dWorldStep(g_world, TICK_SECONDS);
    state.PauseTiming();
    dJointGroupEmpty(g_contact_group);
    b.place(mid(), mid());
    state.ResumeTiming();
  }
  g_terrain->edit_lock = 0;
}

}  // namespace

BENCHMARK(BM_EditorTilePaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorTilePaintShadeShare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorStatueDrag)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorBillboardPaintStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorBillboardRemove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorDecalMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorDecalDeleteX)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorDecalMoveFrame)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DozerStepCutPush)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DozerStepCut)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DozerStepFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DozerStepSmooth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DozerWorldStep)->Unit(benchmark::kMicrosecond);
