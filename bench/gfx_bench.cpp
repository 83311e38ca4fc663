// Loading and uploading textures, and reading a terrain's 16-bit heights.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/gfx/glcaps.h"
#include "base/gfx/image.h"
#include "base/gfx/texture.h"
#include "platform/window.h"

namespace {

std::string bench_folder() {
  static std::string folder;
  // The static keeps one folder for the whole process, so later calls return the same path.
  // mkdtemp writes the final name over the X's, which is why the pattern is a local array and not
  // a literal.
  if (folder.empty()) {
    char pattern[] = "/tmp/rutline-gfx-bench-XXXXXX";
    folder = mkdtemp(pattern);
  }
  return folder;
}

// 100 different 512x512 RGB pictures with smooth shapes and some grain,
// about as compressible as real ground and bike textures.
std::vector<std::string> texture_files() {
  std::vector<std::string> names;
  std::vector<uint8_t> rgb(512 * 512 * 3);
  // A fixed seed gives the same pictures in every run, so timings can be compared.
  uint32_t noise = 12345;
  for (int i = 0; i < 100; i++) {
    for (int y = 0; y < 512; y++)
      for (int x = 0; x < 512; x++) {
        noise = noise * 1664525u + 1013904223u;
        uint8_t* p = &rgb[(y * 512 + x) * 3];
        // The shift leaves the top three bits, 0 to 7, so red stays within 28 to 235 and the cast
        // never wraps.
        p[0] = (uint8_t)(128 + 100 * std::sin((x + i * 7) * 0.02) + (noise >> 29));
        p[1] = (uint8_t)(128 + 100 * std::cos((y - i * 3) * 0.03) + (noise >> 28 & 7));
        // This one does wrap: 511 + 99 = 610 is stored as 98, which puts sharp edges beside the
        // smooth channels.
        p[2] = (uint8_t)((x ^ y) + i);
      }
    names.push_back(bench_folder() + "/tex" + std::to_string(i) + ".png");
    image_write_png_rgb(names.back().c_str(), rgb.data(), 512, 512);
  }
  return names;
}

void BM_LoadAndUpload100Png512(benchmark::State& state) {
  // The last argument 0 keeps a driver already set in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  OrbaWindow* window = orba_gl_window_open("bench", 64, 64, 32, 8, 24, 8, 0);
  if (!window) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  gl_probe();
  std::vector<std::string> names = texture_files();
  g_texture_detail = 0;
  for (auto _ : state) {
    for (const std::string& name : names) benchmark::DoNotOptimize(tex_load(name.c_str()));
    // Uploads may still be queued when the loads return; waiting here counts them in the measured
    // time.
    glFinish();
    state.PauseTiming();
    // Deleting needs the ids held in the cache entries, so it comes before the reset.
    for (int i = 0; i < g_texture_cache.count; i++) {
      GLuint id = ((TextureEntry**)g_texture_cache.items)[i]->id;
      glDeleteTextures(1, &id);
    }
    tex_reset_for_test();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)names.size());
  for (const std::string& name : names) unlink(name.c_str());
  orba_gl_window_close(window);
}
// Wall time, because processor time would miss any waiting in glFinish.
BENCHMARK(BM_LoadAndUpload100Png512)->Unit(benchmark::kMillisecond)->UseRealTime();

// The processor's share of the above: decoding and filtering alone.
void BM_Decode100Png512(benchmark::State& state) {
  std::vector<std::string> names = texture_files();
  for (auto _ : state)
    for (const std::string& name : names) {
      uint8_t* pixels;
      int w, h, depth;
      // A successful read hands over a malloc'd buffer; after a failed one pixels may be unset, so
      // it is not freed.
      if (image_read_png(name.c_str(), &pixels, &w, &h, &depth, nullptr)) free(pixels);
    }
  state.SetItemsProcessed(state.iterations() * (int64_t)names.size());
  for (const std::string& name : names) unlink(name.c_str());
}
BENCHMARK(BM_Decode100Png512)->Unit(benchmark::kMillisecond);

void BM_ReadHeights2049(benchmark::State& state) {
  const int side = 2049;
  // 2049 x 2049 is 4,198,401 samples, all between 20768 and 44864, so none wraps in 16 bits.
  std::vector<uint16_t> heights((size_t)side * side);
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++)
      heights[(size_t)y * side + x] =
          (uint16_t)(32768 + 12000 * std::sin(x * 0.004) * std::cos(y * 0.005) +
                     (x * 31 + y * 17) % 97);
  std::string name = bench_folder() + "/terrain.png";
  image_write_png_gray16(name.c_str(), heights.data(), side, side);
  for (auto _ : state) {
    // Starting from null makes the free below harmless if a failed read leaves the pointer alone.
    uint16_t* samples = nullptr;
    int w, h;
    if (!image_read_png_gray16(name.c_str(), &samples, &w, &h)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(samples);
    free(samples);
  }
  unlink(name.c_str());
}
BENCHMARK(BM_ReadHeights2049)->Unit(benchmark::kMillisecond);

}  // namespace
