// The editor on the first track (n = 10, 2049 x 2049 samples) in a
// 640 x 480 window at the default sliders: one application of each brush,
// Smooth beside a whole-disc sum of the same samples, a snapshot and an
// undo, the save untouched and after an edit, and Set From Terrain on a
// 2000-ft axis.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "bench/bench_data.h"
#include "base/ui/settings.h"
#include "base/ui/ui.h"
#include "editor/editor.h"
#include "editor/editor_internal.h"
#include "world/ground_textures.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

bool editor_on_track() {
  static bool loaded = false;
  if (loaded) return true;
  // The save writes the track's files: into a home folder of its own.
  static char home[] = "/tmp/rutline-editor-bench-XXXXXX";
  if (!mkdtemp(home)) return false;
  setenv("XDG_DATA_HOME", home, 1);
  bench_use_data_package();
  g_setting_render_texture.current = RENDER_TEXTURE_SOFTWARE;
  g_track_dir = "ridge";
  g_editor_enabled = 1;
  g_window_width = 640, g_window_height = 480;
  g_mouse_x = 400, g_mouse_y = 240;
  loaded = track_load() == 1;
  return loaded;
}

void brush(benchmark::State& state, int mode, double strength) {
  if (!editor_on_track()) return state.SkipWithError("no track");
  g_editor.mode = mode;
  g_editor_panel.strength.value = strength;
  for (auto _ : state) {
    editor_brush_apply();
    state.PauseTiming();
    editor_undo();  // the next application measures from the same ground
    state.ResumeTiming();
  }
  g_editor_panel.strength.value = 3;
}

void BM_EditorRaise(benchmark::State& s) { brush(s, EDIT_RAISE, 3); }
void BM_EditorSmoothJ32(benchmark::State& s) { brush(s, EDIT_SMOOTH, 5); }
void BM_EditorSmudge(benchmark::State& s) { brush(s, EDIT_SMUDGE, 5); }
void BM_EditorLinearPaint(benchmark::State& s) {
  if (editor_on_track() && !editor_gradient_selected()) editor_gradient_new();
  brush(s, EDIT_LINEAR_PAINT, 3);
}

// The shading's share of a Raise: the same rectangle shaded alone.
void BM_EditorRaiseShadeShare(benchmark::State& state) {
  if (!editor_on_track()) return state.SkipWithError("no track");
  float x, z, r = editor_brush_radius();
  editor_pointer_world(&x, &z);
  float s = g_terrain->spacing;
  for (auto _ : state)
    ground_shade_region(g_terrain, (int)((x - r) / s), (int)((z - r) / s), (int)((x + r) / s) + 1,
                        (int)((z + r) / s) + 1);
}

// Smooth's disc summed afresh per sample: what the running sum saves.
void BM_EditorSmoothWholeDisc(benchmark::State& state) {
  if (!editor_on_track()) return state.SkipWithError("no track");
  const Terrain* t = g_terrain;
  int U = t->samples, J = 32;
  float x, z, r = editor_brush_radius();
  editor_pointer_world(&x, &z);
  int x0 = (int)floorf((x - r) / t->spacing), x1 = (int)ceilf((x + r) / t->spacing);
  int z0 = (int)floorf((z - r) / t->spacing), z1 = (int)ceilf((z + r) / t->spacing);
  for (auto _ : state) {
    double total = 0;
    for (int j = z0; j <= z1; j++)
      for (int i = x0; i <= x1; i++) {
        float dx = i * t->spacing - x, dz = j * t->spacing - z;
        if (dx * dx + dz * dz >= r * r) continue;
        double sum = 0;
        for (int k = -(J - 1); k <= J - 1; k++) {
          int w = (int)floor(sqrt((double)J * J - k * k));
          int row = j + k < 0 ? 0 : j + k >= U ? U - 1 : j + k;
          for (int c = i - w; c <= i + w; c++)
            sum += g_editor.reference[(size_t)row * U + (c < 0 ? 0 : c >= U ? U - 1 : c)];
        }
        total += sum;
      }
    benchmark::DoNotOptimize(total);
  }
}

void BM_EditorSnap(benchmark::State& state) {
  if (!editor_on_track()) return state.SkipWithError("no track");
  g_editor_panel.strength.value = 5;
  for (auto _ : state) editor_snap_apply();
  g_editor_panel.strength.value = 3;
}

void BM_EditorSnapshot(benchmark::State& state) {
  if (!editor_on_track()) return state.SkipWithError("no track");
  for (auto _ : state) {
    g_editor.changed = 1;
    editor_undo_snapshot();
  }
}

void BM_EditorUndo(benchmark::State& state) {
  if (!editor_on_track()) return state.SkipWithError("no track");
  for (auto _ : state) {
    state.PauseTiming();
    g_editor.changed = 1;
    editor_undo_snapshot();
    g_editor.changed = 1;
    state.ResumeTiming();
    editor_undo();
  }
}

void BM_EditorSave(benchmark::State& state) {
  if (!editor_on_track()) return state.SkipWithError("no track");
  for (auto _ : state) editor_save();
}

// The save after an edit: one sample raised, so that every file is
// written anew (the untouched save above keeps the picture's bytes).
void BM_EditorSaveEdited(benchmark::State& state) {
  if (!editor_on_track()) return state.SkipWithError("no track");
  for (auto _ : state) {
    state.PauseTiming();
    g_terrain->heights[1000] += 0.001f;
    g_terrain->height_version++;
    state.ResumeTiming();
    editor_save();
  }
}

void BM_EditorSetFromTerrain2000(benchmark::State& state) {
  if (!editor_on_track()) return state.SkipWithError("no track");
  editor_gradient_new();
  Gradient* g = editor_gradient_selected();
  g->end[0] = g->start[0] + 2000 / 1.41421356f;
  g->end[1] = g->start[1] + 2000 / 1.41421356f;
  for (auto _ : state) editor_gradient_set_from_terrain();
}

}  // namespace

BENCHMARK(BM_EditorRaise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorRaiseShadeShare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorSmoothJ32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorSmoothWholeDisc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorSmudge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorLinearPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorSnap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorSnapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorUndo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorSetFromTerrain2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorSave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EditorSaveEdited)->Unit(benchmark::kMillisecond)->Iterations(3);
