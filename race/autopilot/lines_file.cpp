// The lines files: one per robot skill in the track's folder, text in the C
// locale, read through the data streams' scanf and its -1 rule.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/data/stream.h"
#include "base/gfx/texture.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "platform/log.h"
#include "race/autopilot/lines.h"
#include "world/terrain.h"

// Saves the robots' learned lines to a text file per skill and loads them back into the store.
// Both directions build the same path and share one layout: a header with the segment count, then
// for each segment a record count and its records, each made of nine numbers and its points.
// Loading checks the header against the current track, bounds every count, drops points with
// unusable numbers and scales down statistics that are too large. The writer's formats and the
// reader's must therefore change together.
const char* const g_lines_files[LINE_SKILLS] = {"lines_novice", "lines_amateur", "lines_expert"};
int g_learn_lines;

namespace {

constexpr int64_t SUM_LIMIT = 100000000;
constexpr int COUNT_LIMIT = 65535;
constexpr float COORD_LIMIT = 1e6f;

// "@" + track folder + "/" + name; 0 when it does not fit or no track.
int lines_path(char* out, size_t size, const char* file_name) {
  if (!g_track_dir || !g_track_dir[0]) return 0;
  int n = snprintf(out, size, "@%s/%s", g_track_dir, file_name);
  // snprintf returns the length it wanted, so n >= size means the path was cut short; that counts
  // as failure rather than opening some other name.
  return n > 0 && (size_t)n < size;
}

// The coordinate limit already rejects NaN and infinity in x, y and z, but speed and lean have no
// range, so the loop is their only check.
int point_is_sound(const LinePoint& p) {
  const float values[5] = {p.x, p.y, p.z, p.speed, p.lean};
  for (float v : values)
    if (!std::isfinite(v)) return 0;
  return std::fabs(p.x) <= COORD_LIMIT && std::fabs(p.y) <= COORD_LIMIT &&
         std::fabs(p.z) <= COORD_LIMIT;
}

int clamp_int(int64_t v, int64_t low, int64_t high) {
  return (int)(v < low ? low : v > high ? high : v);
}

// Negative statistics become 0 and times beyond "none" become none; then
// overflowing statistics are halved down, their averages kept.
void reduce_statistics(int numbers[9], LineSlot* slot) {
  // Starts at 1 because numbers[0] is the point count, which the caller has already checked.
  for (int i = 1; i < 9; i++) numbers[i] = clamp_int(numbers[i], 0, INT32_MAX);
  int first = clamp_int(numbers[1], 0, LINE_TIME_NONE);
  int total = clamp_int(numbers[2], 0, LINE_TIME_NONE);
  int64_t tested = numbers[3];
  int best_first = clamp_int(numbers[4], 0, LINE_TIME_NONE);
  int best_total = clamp_int(numbers[5], 0, LINE_TIME_NONE);
  int64_t sum_first = numbers[6], sum_total = numbers[7], fails = numbers[8];
  // Sixteen halvings bring any int below COUNT_LIMIT. The cap also ends the loop when tested is 0
  // or 1, where the sums cannot shrink and are only clamped below.
  for (int pass = 0; pass < 16 && (sum_total > SUM_LIMIT || tested > COUNT_LIMIT ||
                                   fails > COUNT_LIMIT);
       pass++) {
    if (tested / 2 != 0) {
      // Each sum is rebuilt from its whole-number average: tested 70000 with sum 7000000 averages
      // 100 and becomes 35000 with 3500000. The sums must be computed before tested is halved.
      sum_first = (tested / 2) * (sum_first / tested);
      sum_total = (tested / 2) * (sum_total / tested);
      tested /= 2;
    }
    // Fails are halved in the same pass as tested, so the ratio between them stays about the same.
    fails /= 2;
  }
  slot->first_time = first;
  slot->total_time = total;
  slot->tested = clamp_int(tested, 0, COUNT_LIMIT);
  slot->best_first = best_first;
  slot->best_total = best_total;
  slot->sum_first = clamp_int(sum_first, 0, SUM_LIMIT);
  slot->sum_total = clamp_int(sum_total, 0, SUM_LIMIT);
  slot->fails = clamp_int(fails, 0, COUNT_LIMIT);
}

}  // namespace

int lines_read_record(DataStream* stream, LineSlot* slot) {
  int n[9];
  if (stream_scanf(stream, " %d %d %d %d %d %d %d %d %d ", &n[0], &n[1], &n[2], &n[3], &n[4],
                   &n[5], &n[6], &n[7], &n[8]) != 9)
    return 0;
  int count = n[0];
  // Checked before the allocation, so a damaged count cannot ask for a huge or negative size.
  if (count < 0 || count > LINE_MAX_COUNT) return 0;
  LinePoint* points = slot && count ? (LinePoint*)mem_alloc_or_die(count * sizeof(LinePoint))
                                    : nullptr;
  int sound = 1;
  for (int i = 0; i < count; i++) {
    LinePoint p;
    if (stream_scanf(stream, " [ %f %f %f ] %f %f ", &p.x, &p.y, &p.z, &p.speed, &p.lean) != 5) {
      free(points);
      return 0;
    }
    // Reading goes on after a bad point, so that the stream still ends up at the start of the next
    // record.
    if (!point_is_sound(p)) sound = 0;
    if (points) points[i] = p;
  }
  if (!slot) return 1;
  // The slot is changed only after the whole record was read; a record that breaks off leaves it
  // as it was.
  line_slot_empty(slot);
  if (!sound || !count) {
    free(points);
    return 1;
  }
  // The slot takes over the points array here; every earlier exit frees it.
  slot->points = points;
  slot->count = count;
  reduce_statistics(n, slot);
  // Ids are not stored in the file, so each loaded line gets a fresh one.
  slot->id = ++g_line_id_counter;
  return 1;
}

void lines_read(const char* file_name) {
  char name[1024];
  if (!g_line_store || !lines_path(name, sizeof name, file_name)) return;
  DataStream* stream = data_open(name, "rb");
  if (!stream) return;
  int segments = 0;
  int read = stream_scanf(stream, "ct03 %d ", &segments);
  // The robots' rule: lines of other segments are ignored, and the store
  // starts empty. After an edit of the switch points the robots then hold
  // at the start until laps are ridden, which the player is told.
  if (read == 1 && segments != gate_segment_count())
    msg_printf("'%.200s' lines do not fit this track's switch points; robots wait for laps to "
               "learn from\n", file_name);
  // The count must match because s indexes g_line_store directly. A wrong header leaves read other
  // than 1 and nothing is loaded.
  if (read == 1 && segments == gate_segment_count()) {
    for (int s = 0; s < segments; s++) {
      int records = 0;
      if (stream_scanf(stream, " %d ", &records) != 1 || records < 0 || records > LINE_MAX_COUNT)
        break;
      if (g_debug_level >= 1) orba_log("%d: %d\n", s, records);
      LineSlot* slots = g_line_store + (size_t)s * LINE_SLOTS;
      // Counts records, not filled slots: those past LINE_SLOTS are parsed into null and dropped,
      // and an unusable one leaves its slot empty.
      int k = 0;
      while (k < records && lines_read_record(stream, k < LINE_SLOTS ? &slots[k] : nullptr)) k++;
      // After a failed record the position in the text is unknown, so the later segments are given
      // up too.
      if (k < records) break;
    }
  }
  data_close(stream);
}

int lines_write(const char* file_name) {
  char name[1024];
  if (!g_learn_lines || !g_line_store || !lines_path(name, sizeof name, file_name)) return 0;
  DataStream* stream = data_replace_open(name);
  if (!stream) {
    orba_log("Could not write %s\n", name);
    return 0;
  }
  int segments = gate_segment_count();
  stream_printf(stream, "ct03 %d\n", segments);
  for (int s = 0; s < segments; s++) {
    const LineSlot* slots = g_line_store + (size_t)s * LINE_SLOTS;
    // The reader needs the number of records first. Empty slots are skipped, so a line may come
    // back in a lower slot.
    int used = 0;
    for (int k = 0; k < LINE_SLOTS; k++) used += slots[k].count > 0;
    stream_printf(stream, "%d\n", used);
    for (int k = 0; k < LINE_SLOTS; k++) {
      const LineSlot& l = slots[k];
      if (l.count <= 0) continue;
      stream_printf(stream, "%d %d %d %d %d %d %d %d %d\n", l.count, l.first_time, l.total_time,
                    l.tested, l.best_first, l.best_total, l.sum_first, l.sum_total, l.fails);
      for (int i = 0; i < l.count; i++) {
        const LinePoint& p = l.points[i];
        stream_printf(stream, "[%f %f %f] %f %f\n", p.x, p.y, p.z, p.speed, p.lean);
      }
    }
  }
  if (!data_replace_end(stream, name)) {
    orba_log("Could not write %s\n", name);
    return 0;
  }
  return 1;
}
