// "timing_gates" through gate_file_read: the sections, the lap entries'
// normalisation and the learned-line store it sets up.
#include "fuzz/fuzz_track.h"
#include "world/gates.h"
#include "world/objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_track_loaded();
  std::string path = fuzz_write("timing_gates", data, size);
  objects_create();
  gate_file_read(path.c_str());
  const TimingGates& g = g_gates;
  for (int i = 0; i < g.first_lap_len + g.lap_len; i++)
    if (g.sequence[i] % GATE_NO_SWITCH_POINT >= g.checkpoint_count) abort();
  if (g.start_gate_count > GATE_MAX_START_GATES) abort();
  gate_segment_count();
  gate_free();
  objects_free();
  return 0;
}
