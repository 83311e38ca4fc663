// Lines files as race start reads them: the store sized from the input's
// own segment count (a "timing_gates" of that many switch points, at most
// 64), then the reading, the pruning of the first lap and the plans.
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "race/autopilot/lines.h"
#include "world/gates.h"
#include "world/terrain.h"

namespace {

int segment_count(const uint8_t* data, size_t size) {
  std::string head((const char*)data, size < 32 ? size : 32);
  int n = 0;
  if (sscanf(head.c_str(), "ct03 %d", &n) != 1) n = 2;
  return n < 2 ? 2 : n > 64 ? 64 : n;
}

void write_gates(int segments) {
  int first = segments / 2, lap = segments - first;
  std::string text = "checkpoints:\n";
  for (int i = 0; i < segments; i++) text += "10 [" + std::to_string(i * 40) + " 0 0] [1 0 0]\n";
  text += "firstlap:\n";
  for (int i = 0; i < first; i++) text += std::to_string(i) + "\n";
  text += "normallap:\n";
  for (int i = 0; i < lap; i++) text += std::to_string(first + i) + "\n";
  fuzz_write("home/Rutline/fz/timing_gates", (const uint8_t*)text.data(), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string folder = std::string(fuzz_folder()) + "/home/Rutline/fz";
  mkdir(folder.c_str(), 0755);
  write_gates(segment_count(data, size));
  gate_file_read("@fz/timing_gates");
  fuzz_write("home/Rutline/fz/lines_novice", data, size);
  g_track_dir = "fz";
  for (int i = 0, n = gate_segment_count() * LINE_SLOTS; i < n; i++) line_slot_empty(&g_line_store[i]);
  lines_read(g_lines_files[0]);
  lines_prune();
  lines_plan_all();
  for (int i = 0, n = gate_segment_count() * LINE_SLOTS; i < n; i++)
    fuzz_touch((const uint8_t*)g_line_store[i].points, sizeof(LinePoint) * g_line_store[i].count);
  fuzz_touch((const uint8_t*)g_line_plan, sizeof(int) * 3 * gate_segment_count());
  gate_free();
  g_track_dir = nullptr;
  return 0;
}
