/*
 * Builds the on-disk and in-memory state that the line tests run on. Constructing a fixture turns
 * two lists of gate entries into a gate file, has it read, and points the global track folder at
 * it; destruction undoes this. The free functions fill and count slots of the global line store
 * and generate point paths for them. The log capture redirects logging through an environment
 * variable, which takes a logger reset to switch files.
 */
#include "lines_fixture.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdlib>
#include <cstring>

#include "base/util/core.h"
#include "support/files.h"
#include "platform/log.h"
#include "world/terrain.h"

namespace {

constexpr char FOLDER[] = "lt";

std::string home() {
  const char* h = getenv("XDG_DATA_HOME");
  return std::string(h ? h : "/tmp") + "/Rutline/";
}

}  // namespace

LinesFixture::LinesFixture(int first_lap_switches, int lap_switches) {
  // The first lap runs over checkpoints 0.. and the normal lap over the
  // checkpoints after them, every one a switch point.
  std::vector<int> first, normal;
  for (int i = 0; i < first_lap_switches; i++) first.push_back(i);
  // Numbering continues from the first lap: 2 and 3 switches give 0 1, then 2 3 4.
  for (int i = 0; i < lap_switches; i++) normal.push_back(first_lap_switches + i);
  load(first, normal);
}

LinesFixture::LinesFixture(const std::vector<int>& first_lap, const std::vector<int>& normal_lap) {
  load(first_lap, normal_lap);
}

void LinesFixture::load(const std::vector<int>& first_lap, const std::vector<int>& normal_lap) {
  int n = 0;
  for (const std::vector<int>* lap : {&first_lap, &normal_lap})
    for (int e : *lap) n = std::max(n, e % GATE_NO_SWITCH_POINT + 1);
  std::string text = "checkpoints:\n";
  for (int i = 0; i < n; i++) text += "10 [" + std::to_string(i * 50) + " 0 0] [1 0 0]\n";
  for (const auto& [name, lap] : {std::pair{"firstlap:\n", &first_lap}, std::pair{"normallap:\n", &normal_lap}}) {
    text += name;
    // Entries are written with their mark still added, unlike in the count above.
    for (int e : *lap) text += std::to_string(e) + " ";
    text += "\n";
  }
  write("timing_gates", text);
  gate_file_read((std::string("@") + FOLDER + "/timing_gates").c_str());
  g_track_dir = FOLDER;
}

LinesFixture::~LinesFixture() {
  gate_free();
  g_track_dir = nullptr;
  test_remove_folder(folder());
}

std::string LinesFixture::folder() const { return home() + FOLDER + "/"; }

void LinesFixture::write(const std::string& name, const std::string& bytes) const {
  test_write_file(folder() + name, bytes);
}

std::string LinesFixture::read(const std::string& name) const {
  return test_read_file(folder() + name);
}

LineSlot* lines_put(int segment, int k, const std::vector<LinePoint>& points, int first_time,
                    int total_time) {
  // The store is one flat array, so k must stay below LINE_SLOTS or the index lands in the next
  // segment.
  LineSlot* slot = &g_line_store[segment * LINE_SLOTS + k];
  line_slot_empty(slot);
  slot->points = (LinePoint*)mem_alloc_or_die(points.size() * sizeof(LinePoint));
  memcpy(slot->points, points.data(), points.size() * sizeof(LinePoint));
  slot->count = (int)points.size();
  slot->first_time = first_time;
  slot->total_time = total_time;
  // A fresh id per call lets a test tell this line from an earlier one in the same slot.
  slot->id = ++g_line_id_counter;
  return slot;
}

int lines_used(int segment) {
  int used = 0;
  // A slot put with no points counts as unused.
  for (int k = 0; k < LINE_SLOTS; k++) used += g_line_store[segment * LINE_SLOTS + k].count > 0;
  return used;
}

std::vector<LinePoint> lines_straight(float x, float z, float dx, float dz, int n, float step,
                                      float speed) {
  std::vector<LinePoint> points;
  // The spacing equals step only if (dx, dz) has unit length; from x 0 heading (1, 0), step 5
  // gives 0, 5, 10.
  for (int i = 0; i < n; i++) points.push_back({x + dx * step * i, 0, z + dz * step * i, speed, 0});
  return points;
}

std::vector<LinePoint> lines_arc(float cx, float cz, float r, float a0, float step, int n,
                                 float speed) {
  std::vector<LinePoint> points;
  for (int i = 0; i < n; i++) {
    // n points span n - 1 steps, so the end angle is a0 + step * (n - 1).
    float a = a0 + step * i;
    points.push_back({cx + r * std::cos(a), 0, cz + r * std::sin(a), speed, 0});
  }
  return points;
}

LogCapture::LogCapture() : folder_(test_temp_folder("lines-log")) {
  setenv("ORBA_LOGFILE", (folder_ + "/log.txt").c_str(), 1);
  orba_log_reset_for_test();
}

LogCapture::~LogCapture() {
  // Flush and reset come before the folder holding the log is removed.
  orba_log(nullptr);
  orba_log_reset_for_test();
  unsetenv("ORBA_LOGFILE");
  test_remove_folder(folder_);
}

std::vector<std::string> LogCapture::lines() const {
  orba_log(nullptr);  // flushes; the next entry opens the file again
  orba_log_reset_for_test();
  return test_log_lines(folder_ + "/log.txt");
}
