// "tilemap" in a whole ground load of the small track folder: every byte
// the map keeps must name a tile.
#include "fuzz/fuzz_track.h"
#include "world/terrain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool written = (fuzz_track_write(), true);
  (void)written;
  fuzz_track_put("tilemap", std::string((const char*)data, size));
  static Terrain terrain;
  if (terrain_load(&terrain, "@fx", 1)) {
    size_t count = (size_t)1 << (2 * terrain.size_log2);
    for (size_t k = 0; k < count; k++)
      if (terrain.tile_map[k] >= terrain.tile_count) abort();
  }
  terrain_free(&terrain);
  return 0;
}
