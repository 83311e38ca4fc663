// "billboards" on the small track: positions, sizes and the texture
// names with their colour variants.
#include "fuzz/fuzz_track.h"
#include "world/objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_track_loaded();
  std::string path = fuzz_write("billboards", data, size);
  objects_create();
  billboards_read(path.c_str());
  fuzz_touch((const uint8_t*)g_billboards.items, (size_t)g_billboards.count * sizeof(Billboard));
  objects_free();
  return 0;
}
