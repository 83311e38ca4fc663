// The "timing_gates" file: sections of start gates, checkpoints and the two
// laps' gate sequences.
#include "world/gates.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/data/stream.h"
#include "base/gfx/texture.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "platform/log.h"
#include "world/objects.h"
#include "world/terrain.h"

TimingGates g_gates;
LineSlot* g_line_store;
int* g_line_plan;
int g_line_id_counter;

namespace {

constexpr float PI = 3.14159265358979f;

// Holds the checkpoints and laps until accept has judged them together. Start gates bypass it and
// go straight into g_gates, so they stay even when the rest is refused.
struct Reading {
  Checkpoint checkpoints[GATE_MAX_CHECKPOINTS];
  int checkpoint_count;
  int laps[2][GATE_MAX_LAP_ENTRIES];
  int lap_len[2];
  bool stopped;  // a number that is not finite ends the file
};

bool finite_all(const float* values, int count) {
  for (int i = 0; i < count; i++)
    if (!std::isfinite(values[i])) return false;
  return true;
}

float wrap_angle(float a) {
  if (a >= -PI && a <= PI) return a;
  float turns = (a + PI) / (2 * PI);
  return (turns - floorf(turns)) * 2 * PI - PI;
}

void read_start_gates(DataStream* stream, Reading* reading) {
  // The section ends at the first entry that does not give all four numbers, or when the array is
  // full. Surplus gates then stand where a section name is expected; no name matches, and the
  // checkpoints and laps are not read.
  while (g_gates.start_gate_count < GATE_MAX_START_GATES) {
    float v[4];
    if (stream_scanf(stream, " [ %f %f %f ] %f ", &v[0], &v[1], &v[2], &v[3]) != 4) return;
    if (!finite_all(v, 4)) {
      reading->stopped = true;
      return;
    }
    StartGate* gate = &g_gates.start_gates[g_gates.start_gate_count++];
    float a = wrap_angle(v[3]);
    memcpy(gate->position, v, 3 * sizeof(float));
    gate->angle = a;
    // The statue stands 3 ft from the gate's position in the direction the riders face: with angle
    // 0 and z = 100 it is put at z = 97. The gate itself keeps the unshifted position, which is
    // what gate_file_write saves.
    gate->statue = statue_add(v[0] - 3 * sinf(a), v[1], v[2] - 3 * cosf(a), a, "@startgate.wm",
                              "@startgate.ppm", "@startgate.shp");
  }
}

// The file gives the radius first, then position and direction. A value that is not finite stops
// the reading before either lap, so accept then takes no checkpoints at all.
void read_checkpoints(DataStream* stream, Reading* reading) {
  while (reading->checkpoint_count < GATE_MAX_CHECKPOINTS) {
    float v[7];
    if (stream_scanf(stream, "%f [ %f %f %f ] [ %f %f %f ] ", &v[0], &v[1], &v[2], &v[3], &v[4],
                     &v[5], &v[6]) != 7)
      return;
    if (!finite_all(v, 7)) {
      reading->stopped = true;
      return;
    }
    Checkpoint* c = &reading->checkpoints[reading->checkpoint_count++];
    c->radius = v[0];
    memcpy(c->position, v + 1, 3 * sizeof(float));
    memcpy(c->direction, v + 4, 3 * sizeof(float));
    c->rider_near = 0;
  }
}

void read_lap(DataStream* stream, Reading* reading, int lap) {
  int value;
  while (reading->lap_len[lap] < GATE_MAX_LAP_ENTRIES && stream_scanf(stream, "%d", &value) == 1)
    reading->laps[lap][reading->lap_len[lap]++] = value;
}

// Reads the sections in their order; a section whose name is not the next
// word is skipped, and the word is compared with the following one.
void read_sections(DataStream* stream, Reading* reading) {
  const char* names[] = {"startinggate:", "checkpoints:", "firstlap:", "normallap:"};
  char word[81] = "";
  bool have_word = stream_scanf(stream, " %80s ", word) == 1;
  for (int section = 0; section < 4 && have_word && !reading->stopped; section++) {
    // The names are passed only once, so sections out of order are lost: with "firstlap:" ahead of
    // "checkpoints:", the checkpoints are not read and accept refuses the laps.
    if (strcmp(word, names[section]) != 0) continue;
    if (section == 0) read_start_gates(stream, reading);
    if (section == 1) read_checkpoints(stream, reading);
    if (section >= 2) read_lap(stream, reading, section - 2);
    have_word = !reading->stopped && stream_scanf(stream, " %80s ", word) == 1;
  }
}

// Counts the raw switch points, then limits every entry to a checkpoint.
int normalise_lap(int* entries, int count, int checkpoint_count) {
  int switches = 0;
  for (int i = 0; i < count; i++) {
    int v = entries[i];
    // Negative entries count as switch points too and become checkpoint 0, so the count still
    // equals the number of stored entries below GATE_NO_SWITCH_POINT. With 5 checkpoints, 3 stays
    // 3 and counts, -2 becomes 0 and counts, and 100007 becomes 100004 and does not.
    if (v < GATE_NO_SWITCH_POINT) switches++;
    if (v < 0) {
      entries[i] = 0;
      continue;
    }
    int index = v % GATE_NO_SWITCH_POINT;
    if (index > checkpoint_count - 1) index = checkpoint_count - 1;
    entries[i] = index + (v >= GATE_NO_SWITCH_POINT ? GATE_NO_SWITCH_POINT : 0);
  }
  return switches;
}

void line_store_create(int segments) {
  size_t slots = (size_t)segments * LINE_SLOTS;
  g_line_store = (LineSlot*)mem_alloc_or_die(slots * sizeof(LineSlot));
  for (size_t i = 0; i < slots; i++) {
    // line_slot_empty frees the slot's points, so the pointer in the new block has to be null
    // before the call.
    g_line_store[i].points = nullptr;
    line_slot_empty(&g_line_store[i]);
  }
  size_t plan = (size_t)segments * 3 * sizeof(int);
  g_line_plan = (int*)mem_alloc_or_die(plan);
  memset(g_line_plan, 0, plan);
  g_line_id_counter = 0;
}

void line_store_free() {
  if (g_line_store) {
    // The number of slots comes from the switch counts in g_gates, which must still be those the
    // store was made with.
    for (int i = 0, n = gate_segment_count() * LINE_SLOTS; i < n; i++) free(g_line_store[i].points);
  }
  free(g_line_store);
  free(g_line_plan);
  g_line_store = nullptr;
  g_line_plan = nullptr;
  g_line_id_counter = 0;
}

void accept(Reading* r) {
  int first_switches = normalise_lap(r->laps[0], r->lap_len[0], r->checkpoint_count);
  int switches = normalise_lap(r->laps[1], r->lap_len[1], r->checkpoint_count);
  // All or nothing: at least one checkpoint, and in each lap at least one entry and one switch
  // point. Otherwise g_gates keeps the empty state that gate_free left. The limiting above may
  // have run with no checkpoints, but its entries are then dropped here.
  if (!r->checkpoint_count || !r->lap_len[0] || !r->lap_len[1] || !first_switches || !switches)
    return;
  size_t checkpoints = (size_t)r->checkpoint_count * sizeof(Checkpoint);
  g_gates.checkpoints = (Checkpoint*)mem_alloc_or_die(checkpoints);
  memcpy(g_gates.checkpoints, r->checkpoints, checkpoints);
  int entries = r->lap_len[0] + r->lap_len[1];
  g_gates.sequence = (int*)mem_alloc_or_die((size_t)entries * sizeof(int));
  memcpy(g_gates.sequence, r->laps[0], (size_t)r->lap_len[0] * sizeof(int));
  // Both laps share one array, so the normal lap starts at index first_lap_len.
  memcpy(g_gates.sequence + r->lap_len[0], r->laps[1], (size_t)r->lap_len[1] * sizeof(int));
  g_gates.checkpoint_count = r->checkpoint_count;
  g_gates.first_lap_len = r->lap_len[0];
  g_gates.lap_len = r->lap_len[1];
  g_gates.first_lap_switches = first_switches;
  g_gates.lap_switches = switches;
  // Must match gate_segment_count, which adds the two counts just stored. With 3 and 5 switch
  // points there are 8 segments, giving 360 slots and 24 plan ids.
  line_store_create(first_switches + switches);
}

}  // namespace

void line_slot_empty(LineSlot* slot) {
  free(slot->points);
  // Clearing also nulls points, so emptying a slot twice frees nothing twice.
  memset(slot, 0, sizeof *slot);
  slot->first_time = slot->total_time = LINE_TIME_NONE;
  slot->best_first = slot->best_total = LINE_TIME_NONE;
}

int gate_segment_count() {
  return g_gates.first_lap_switches + g_gates.lap_switches;
}

void gate_free() {
  // Has to come before the switch counts are zeroed below, or the slots' points would not be
  // freed.
  line_store_free();
  free(g_gates.checkpoints);
  free(g_gates.sequence);
  g_gates.checkpoints = nullptr;
  g_gates.sequence = nullptr;
  g_gates.checkpoint_count = 0;
  g_gates.first_lap_len = g_gates.lap_len = 0;
  g_gates.first_lap_switches = g_gates.lap_switches = 0;
  g_gates.start_gate_count = 0;
}

void gate_file_read(const char* path) {
  // The old gates go before the file is opened, so a track without the file ends up with none.
  gate_free();
  DataStream* stream = data_open(path, "rb");
  if (!stream) return;
  Reading* reading = (Reading*)mem_alloc_or_die(sizeof(Reading));
  memset(reading, 0, sizeof *reading);
  read_sections(stream, reading);
  data_close(stream);
  accept(reading);
  free(reading);
  if (g_debug_level >= 1)
    orba_log("Found %d timing gates, first lap has %d gates, normal lap has %d\n",
             g_gates.checkpoint_count, g_gates.first_lap_len, g_gates.lap_len);
}

int gate_file_write() {
  char name[1024];
  snprintf(name, sizeof name, "@%s/timing_gates", g_track_dir ? g_track_dir : "");
  DataStream* out = data_replace_open(name);
  if (!out) {
    data_replace_tell(name);
    return 0;
  }
  // Sections are written in the order read_sections expects, and empty ones are left out, which
  // the reader accepts. Lap entries keep their added GATE_NO_SWITCH_POINT, so the switch points
  // survive a save and reload.
  const TimingGates& g = g_gates;
  if (g.start_gate_count) {
    stream_printf(out, "startinggate:\n");
    for (int i = 0; i < g.start_gate_count; i++) {
      const float* p = g.start_gates[i].position;
      stream_printf(out, "[%f %f %f]", p[0], p[1], p[2]);
      stream_printf(out, " %f\n", g.start_gates[i].angle);
    }
  }
  if (g.checkpoint_count) {
    stream_printf(out, "checkpoints:\n");
    for (int i = 0; i < g.checkpoint_count; i++) {
      const Checkpoint& c = g.checkpoints[i];
      stream_printf(out, "%f ", c.radius);
      stream_printf(out, "[%f %f %f]", c.position[0], c.position[1], c.position[2]);
      stream_printf(out, " ");
      stream_printf(out, "[%f %f %f]", c.direction[0], c.direction[1], c.direction[2]);
      stream_printf(out, "\n");
    }
  }
  const char* lap_names[2] = {"firstlap:\n", "normallap:\n"};
  const int* lap_start[2] = {g.sequence, g.sequence + g.first_lap_len};
  const int lap_count[2] = {g.first_lap_len, g.lap_len};
  for (int lap = 0; lap < 2; lap++) {
    if (!lap_count[lap]) continue;
    stream_printf(out, "%s", lap_names[lap]);
    for (int i = 0; i < lap_count[lap]; i++) stream_printf(out, "%d ", lap_start[lap][i]);
    stream_printf(out, "\n");
  }
  // Success is known only here, so 1 is returned only after the replacement has been completed.
  if (!data_replace_end(out, name)) {
    data_replace_tell(name);
    return 0;
  }
  return 1;
}
