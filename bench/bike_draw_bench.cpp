// Drawing bikes: the rider's pose and skinning of body and plate per
// rider, at full detail and at the first variant; and the frame time of 40
// bikes from 20 to 300 ft under the offscreen driver at 640 x 480. Run with
// RUTLINE_DATA_DIR at the build's data folder.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdlib>
#include <vector>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/gfx/glcaps.h"
#include "base/gfx/model.h"
#include "base/gfx/model_draw.h"
#include "base/gfx/shaders.h"
#include "base/gfx/text.h"
#include "base/gfx/texture.h"
#include "base/ui/ui.h"
#include "bike/bike.h"
#include "bike/bike_draw.h"
#include "bike/physics.h"
#include "bike/shape.h"
#include "platform/window.h"
#include "world/lighting.h"
#include "world/scene.h"
#include "support/flat_ground.h"
#include "world/terrain.h"

namespace {

// The build's data alone: an empty home folder, the package second.
bool use_package() {
  const char* data = getenv("RUTLINE_DATA_DIR");
  if (!data) data = RUTLINE_BENCH_DATA_DIR;
  // mkdtemp writes the chosen name back into this array, so it is static: the folder is made once
  // per process, and later calls reuse both the name and the result, a failure included.
  static char home[] = "/tmp/rutline-draw-bench-XXXXXX";
  static bool made = mkdtemp(home) != nullptr;
  if (!made) return false;
  setenv("XDG_DATA_HOME", home, 1);
  setenv("QZ_HOME", data, 1);
  // The resets follow both setenv calls, so that what is looked up afterwards goes by the new
  // folders.
  data_folders_reset_for_test();
  data_index_reset_for_test();
  model_reset_for_test();
  shape_reset_for_test();
  return true;
}

// Ties the ground to a scope. Both benchmarks declare it before physics_create, so it is lifted
// only after physics_destroy has run.
struct Flat {
  FlatGround ground;
  Flat() { ground.lay(0); }
  ~Flat() { ground.lift(); }
};

void BM_RiderPoseAndSkin(benchmark::State& state) {
  if (!use_package()) {
    state.SkipWithError("no home folder for the data package");
    return;
  }
  Flat flat;
  physics_create();
  Bike* bike = bike_create("crf450(2011)", 1, "1", nullptr, nullptr, nullptr, nullptr);
  Model* body = bike ? bike->rider_model : nullptr;
  // Argument 0 keeps the full model and 1 takes one step along next_lod; a model with no variant
  // leaves body null, which skips the run below.
  for (int k = 0; body && k < state.range(0); k++) body = body->next_lod;
  // A non-null body implies a non-null bike, so the plate test may dereference it.
  if (!body || !bike->rider_plate_model) {
    state.SkipWithError("no rider model");
  } else {
    RiderBody rider;
    float origins[BONE_COUNT][3], rotations[BONE_COUNT][9];
    const float* rest = &bike->model.rider_bind_points[0][0];
    int vertices = 0;
    // Sums the body's mesh chain alone; the plate is skinned in the loop but not counted here.
    for (Mesh* m = body; m; m = m->next) vertices += m->vertex_count;
    for (auto _ : state) {
      // Each step feeds the next: the leaned rider gives the bone origins and rotations, and these
      // move the vertices.
      bikedraw_leaned_rider(bike, &rider);
      bikedraw_rider_bones(bike, &rider, origins, rotations);
      for (Mesh* m = body; m; m = m->next)
        model_mesh_skin(m, rest, &origins[0][0], &rotations[0][0], BONE_COUNT);
      model_mesh_skin(bike->rider_plate_model, rest, &origins[0][0], &rotations[0][0], BONE_COUNT);
      benchmark::ClobberMemory();
    }
    state.counters["vertices"] = vertices;
  }
  bike_destroy(bike);
  physics_destroy();
}
BENCHMARK(BM_RiderPoseAndSkin)->Arg(0)->Arg(1);

// 40 bikes in rows ahead of the camera, 20 to 300 ft away; one frame per
// iteration, finished.
void BM_FortyBikesFrame(benchmark::State& state) {
  // The final 0 keeps a value already in the environment, so another driver can be chosen from
  // outside. This must come before the window opens.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  if (!use_package()) {
    state.SkipWithError("no home folder for the data package");
    return;
  }
  const int width = 640, height = 480;
  OrbaWindow* window = orba_gl_window_open("bench", width, height, 32, 8, 24, 8, 0);
  if (!window) {
    state.SkipWithError("no GL context");
    return;
  }
  gl_probe();
  fonts_load();
  shader_programs_build();
  g_window_width = width;
  g_window_height = height;
  Flat flat;
  lighting_read("@ridge/lighting");
  physics_create();
  std::vector<Bike*> bikes;
  for (int i = 0; i < 40; i++) {
    Bike* b = bike_create(i % 2 ? "cr125" : "crf450(2011)", 1, "12", nullptr, nullptr, nullptr, nullptr);
    // The float factor avoids integer division: i = 0 gives 20 ft, i = 39 gives 300 ft.
    float distance = 20 + 280.0f * i / 39;
    // Five columns, -2 to 2, whose spacing grows with distance (15 ft apart at 100 ft), so they
    // keep the same angles as seen from the eye.
    bike_translate(b, 1000 + (i % 5 - 2) * 0.15f * distance, 0, 1000 - distance);
    bikes.push_back(b);
  }
  const float eye[3] = {1000, 6, 1000};
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  auto frame = [&]() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_view_setup(eye, rotation, 110);
    // Cleared per frame, so the counter read after the loop holds one frame's triangles, not a
    // sum.
    g_stat_model_tris = 0;
    for (Bike* b : bikes) bikedraw_draw(b, 0, eye);
    // Waits until GL has completed the drawing, so that its cost falls inside the timed frame.
    glFinish();
  };
  // The driver compiles its shader variants on first use.
  for (int k = 0; k < 3; k++) frame();
  for (auto _ : state) frame();
  state.counters["triangles"] = g_stat_model_tris;
  for (Bike* b : bikes) bike_destroy(b);
  physics_destroy();
  lighting_free();
  // GL objects have to go while their context still exists, hence before the window closes.
  tex_reset_for_test();
  model_reset_for_test();
  shader_programs_delete();
  orba_gl_window_close(window);
  gl_probe();
}
BENCHMARK(BM_FortyBikesFrame)->Unit(benchmark::kMillisecond);

}  // namespace
