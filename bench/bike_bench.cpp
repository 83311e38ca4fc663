// Making and freeing one bike, as race start does for every rider: without
// GL with warm caches, with GL (plate painting and upload), and the first
// bike, which fills the caches. Run with QZ_HOME at the build's data folder
// so that the plate gets its digits.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/gfx/glcaps.h"
#include "base/gfx/image.h"
#include "base/gfx/model.h"
#include "base/gfx/text.h"
#include "base/gfx/texture.h"
#include "bike/bike.h"
#include "bike/physics.h"
#include "bike/shape.h"
#include "platform/window.h"

namespace {

const char TRIANGLE_MODEL[] =
    "WM1\n32 1 1 1 1 3 1\n"
    "0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";

// A file that cannot be opened is skipped without a word.
void write_text(const std::string& path, const char* text) {
  if (FILE* out = fopen(path.c_str(), "w")) {
    fputs(text, out);
    fclose(out);
  }
}

// A home folder holding a row's models, textures and shapes.
void make_bike_folder() {
  // The benchmarks share one folder per process. The flag is set before the work, so a failed
  // mkdtemp is not tried again either.
  static bool made = false;
  if (made) return;
  made = true;
  // A writable array, since mkdtemp replaces the X's in place.
  char folder[] = "/tmp/rutline-bike-bench-XXXXXX";
  if (!mkdtemp(folder)) return;
  setenv("XDG_DATA_HOME", folder, 1);
  std::string home = std::string(folder) + "/Rutline/";
  mkdir(home.c_str(), 0755);
  for (const char* name :
       {"crf450_frame", "crf450_fork_upper", "crf450_fork_lower", "crf450_swingarm",
        "crf450_side_plates", "crf450_front_plate", "front_wheel", "rear_wheel", "rider_head",
        "rider_body", "rider_body_fp", "rider_plate"})
    write_text(home + name + ".wm", TRIANGLE_MODEL);
  // The first line is the row count, then come eight rows whose first number runs from 0 to 0.7.
  std::string spheres = "8\n";
  for (int i = 0; i < 8; i++) spheres += std::to_string(i * 0.1) + " 0 0 0.3 1 25000 2500\n";
  for (const char* name : {"generic_frame", "generic_fork_upper", "generic_fork_lower",
                           "generic_swingarm", "generic_rider", "front_wheel", "rear_wheel"})
    write_text(home + name + ".shp", spheres.c_str());
  // The images below are written by bare name, so the new home must be in force before them; the
  // index is reset once more afterwards because they are new files.
  data_folders_reset_for_test();
  data_index_reset_for_test();
  static uint8_t grey[64 * 64 * 3];
  for (const char* name : {"@crf450.png", "@wheels.png", "@rider_head.png", "@rider_body.png"})
    image_write_png_rgb(name, grey, 64, 64);
  data_index_reset_for_test();
}

// Freeing is inside the timed loop, so the figure covers both halves. The caller must have run
// physics_create.
void create_and_destroy(benchmark::State& state) {
  for (auto _ : state) {
    Bike* bike = bike_create("crf450(2011)", 1, "42", nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(bike);
    bike_destroy(bike);
  }
}

void BM_BikeCreateHeadless(benchmark::State& state) {
  make_bike_folder();
  physics_create();
  // One untimed bike fills the caches, so the loop measures warm ones.
  bike_destroy(bike_create("crf450(2011)", 1, "42", nullptr, nullptr, nullptr, nullptr));
  create_and_destroy(state);
  physics_destroy();
}
BENCHMARK(BM_BikeCreateHeadless);

void BM_BikeCreateWithGl(benchmark::State& state) {
  make_bike_folder();
  // The final 0 keeps a video driver that is already set in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  OrbaWindow* window = orba_gl_window_open("bench", 64, 64, 32, 8, 24, 8, 0);
  if (!window) {
    state.SkipWithError("no GL context");
    return;
  }
  // Needs the window's GL context, so it follows the open.
  gl_probe();
  fonts_load();
  physics_create();
  bike_destroy(bike_create("crf450(2011)", 1, "42", nullptr, nullptr, nullptr, nullptr));
  create_and_destroy(state);
  physics_destroy();
  // Textures go while their GL context still exists, before the window closes.
  tex_reset_for_test();
  orba_gl_window_close(window);
  // Probed again because the earlier result described a context that is now closed.
  gl_probe();
}
BENCHMARK(BM_BikeCreateWithGl);

// Each bike finds empty model, texture and shape caches.
void BM_BikeCreateCold(benchmark::State& state) {
  make_bike_folder();
  physics_create();
  for (auto _ : state) {
    // Emptying the caches is kept out of the time. The previous bike is already destroyed by then,
    // so no bike is alive when they are emptied.
    state.PauseTiming();
    model_reset_for_test();
    shape_reset_for_test();
    state.ResumeTiming();
    bike_destroy(bike_create("crf450(2011)", 1, "42", nullptr, nullptr, nullptr, nullptr));
  }
  physics_destroy();
}
BENCHMARK(BM_BikeCreateCold);

}  // namespace
