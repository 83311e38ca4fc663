// "statues" on the small track: each statue's model, texture and shape,
// its place on the ground and its cells in the statue grid.
#include "bike/shape.h"
#include "fuzz/fuzz_track.h"
#include "world/objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_track_loaded();
  std::string path = fuzz_write("statues", data, size);
  objects_create();
  statues_read(path.c_str());
  statue_grid_rebuild();
  const int* indices = nullptr;
  for (float x : {0.0f, 128.0f, 255.0f}) {
    int count = statue_grid_query(x, x, 4, &indices);
    for (int i = 0; i < count; i++)
      if (indices[i] < 0 || indices[i] >= g_statues.count) abort();
  }
  objects_free();
  shape_reset_for_test();
  return 0;
}
