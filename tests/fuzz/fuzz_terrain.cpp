// "terrain.hf", plain or gzipped (the first byte's low bit), read by a
// whole ground load of the small track folder: the header, the inline
// samples or the picture's path, the field and its radii.
#include "fuzz/fuzz_track.h"
#include "world/terrain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool written = (fuzz_track_write(), true);
  (void)written;
  if (size < 1) return 0;
  bool gzip = data[0] & 1;
  std::string file((const char*)data + 1, size - 1);
  fuzz_track_put("terrain.hf", "");
  unlink(fuzz_track_path("terrain.hf").c_str());
  if (gzip)
    fuzz_track_put("terrain.hf.gz", fuzz_gzip(data + 1, size - 1));
  else
    fuzz_track_put("terrain.hf", file);
  static Terrain terrain;
  if (terrain_load(&terrain, "@fx", 1)) {
    size_t count = (size_t)terrain.samples * terrain.samples;
    fuzz_touch((const uint8_t*)terrain.heights, count * sizeof(float));
    for (size_t k = 0; k < count; k += 97)
      if (!std::isfinite(terrain.heights[k])) abort();
    if (!std::isfinite(terrain.world_size)) abort();
    terrain_height(&terrain, 10.5f, 20.25f);
  }
  terrain_free(&terrain);
  return 0;
}
