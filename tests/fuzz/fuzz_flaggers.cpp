// "flaggers" on the small track: the start, lap and gate flaggers with
// their billboards and checkpoint indices.
#include "fuzz/fuzz_track.h"
#include "world/gates.h"
#include "world/objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_track_loaded();
  std::string path = fuzz_write("flaggers", data, size);
  objects_create();
  flaggers_read(path.c_str());
  const Flagger* flaggers = (const Flagger*)g_flaggers.items;
  for (int i = 0; i < g_flaggers.count; i++)
    for (int c : flaggers[i].checkpoints)
      if (c < -1 || c >= g_gates.checkpoint_count) abort();
  for (int b : {g_start_flagger.billboard, g_lap_flagger.billboard})
    if (b < -1 || b >= g_billboards.count) abort();
  objects_free();
  return 0;
}
