// A whole track_load of the small track folder with one file replaced by
// the input: the first byte picks which (plain or gzipped), the rest is
// its bytes.
#include "base/gfx/texture.h"
#include "bike/shape.h"
#include "fuzz/fuzz_track.h"

namespace {

const char* const FILES[] = {"terrain.hf", "texturelist", "tileinfo",   "tilemap",
                             "shading.ppm", "shadows.pgm", "decals",    "timing_gates",
                             "flaggers",    "billboards",  "statues",   "lighting",
                             "a.shp",       "terrain.png", "map.png",   "shadingx2.ppm"};
constexpr int FILE_COUNT = sizeof FILES / sizeof FILES[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz_track_write();
  std::string file = FILES[(data[0] & 0x7f) % FILE_COUNT];
  if (data[0] & 0x80) {
    fuzz_track_put(file, "");
    unlink(fuzz_track_path(file).c_str());
    fuzz_track_put(file + ".gz", fuzz_gzip(data + 1, size - 1));
  } else {
    fuzz_track_put(file, std::string((const char*)data + 1, size - 1));
  }
  g_track_dir = "fx";
  if (track_load()) {
    if (!std::isfinite(g_terrain->world_size) || !std::isfinite(g_terrain->min_height)) abort();
    track_free();
  }
  g_track_dir = nullptr;
  unlink(fuzz_track_path(file).c_str());
  unlink(fuzz_track_path(file + ".gz").c_str());
  shape_reset_for_test();
  tex_reset_for_test();
  return 0;
}
