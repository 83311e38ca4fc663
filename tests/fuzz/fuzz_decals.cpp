// "decals" in a whole ground load of the small track folder, in render
// mode 1 or 2 (the first byte's low bit): the records, their pictures and
// the bins they are filed in.
#include "base/gfx/texture.h"
#include "fuzz/fuzz_track.h"
#include "world/terrain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool written = (fuzz_track_write(), true);
  (void)written;
  if (size < 1) return 0;
  fuzz_track_put("decals", std::string((const char*)data + 1, size - 1));
  static Terrain terrain;
  if (terrain_load(&terrain, "@fx", data[0] & 1 ? 2 : 1) && terrain.has_decals) {
    const Decal* decals = (const Decal*)terrain.decals.items;
    for (int i = 0; i < terrain.decals.count; i++)
      if (!std::isfinite(decals[i].sin_angle) || !(decals[i].size > 0)) abort();
  }
  terrain_free(&terrain);
  tex_reset_for_test();
  return 0;
}
