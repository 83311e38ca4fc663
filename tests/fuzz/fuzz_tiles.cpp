// "tileinfo" and "texturelist" (the first byte's low bit), each in render
// mode 1 (processor images) or 2 (its next bit): every tile's material
// must come out finite and within the bounds the wheels can take.
#include <cmath>

#include "base/data/stream.h"
#include "base/gfx/texture.h"
#include "fuzz/fuzz_support.h"
#include "world/terrain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string path = fuzz_write("tiles", data + 1, size - 1);
  DataStream* stream = data_open(path.c_str(), "rb");
  if (!stream) return 0;
  static Terrain terrain;
  memset(&terrain, 0, sizeof terrain);
  terrain.render_mode = data[0] & 2 ? 2 : 1;
  if (data[0] & 1)
    texturelist_read(&terrain, stream);
  else
    tileinfo_read(&terrain, stream);
  data_close(stream);
  if (terrain.tile_count < 0 || terrain.tile_count > TILE_MAX) abort();
  for (int i = 0; i < terrain.tile_count; i++) {
    const TileInfo& tile = terrain.tiles[i];
    for (int k = 0; k < TILE_POINTS; k++) {
      float values[] = {tile.friction[k].coefficient, tile.friction[k].speed, tile.roll_resist[k].a,
                        tile.roll_resist[k].b, tile.roll_resist[k].speed};
      for (float v : values)
        if (!std::isfinite(v)) abort();
      if (std::fabs(values[0]) > 10 || std::fabs(values[2]) > 100 || std::fabs(values[3]) > 100)
        abort();
    }
  }
  terrain_free(&terrain);
  tex_reset_for_test();
  return 0;
}
