// The timing gates of the loaded track: start gates, the checkpoints riders
// must pass, the first-lap and normal-lap gate sequences with the robots'
// switch points, and the robots' learned-line store that the sequences size.
#pragma once

#include "base/util/constants.h"

// Added to a checkpoint index in a lap's sequence when that gate is not a
// robot switch point.
constexpr int GATE_NO_SWITCH_POINT = 100000;
constexpr int GATE_MAX_CHECKPOINTS = 256;
constexpr int GATE_MAX_LAP_ENTRIES = 256;
constexpr int GATE_MAX_START_GATES = RIDER_SLOTS;

struct Checkpoint {
  float position[3];
  float direction[3];  // riders pass it going this way
  float radius;
  int rider_near;  // set every frame by the renderer
};

struct StartGate {
  float position[3];  // y is the offset above the ground
  float angle;        // heading in -pi..pi; riders face -(sin a, cos a)
  int statue;         // index of the gate's statue in g_statues
};

struct TimingGates {
  Checkpoint* checkpoints;
  int checkpoint_count;
  int* sequence;  // first-lap entries, then normal-lap entries
  int first_lap_len;
  int lap_len;
  int first_lap_switches;
  int lap_switches;
  StartGate start_gates[GATE_MAX_START_GATES];
  int start_gate_count;
};

extern TimingGates g_gates;

// One sample of a learned line, every 32 ticks.
struct LinePoint {
  float x, y, z;
  float speed;  // ft/s, negative while both wheels are off the ground
  float lean;   // radians
};

// One learned line of a segment (the stretch between two switch points).
constexpr int LINE_SLOTS = 45;
constexpr int LINE_TIME_NONE = 1000000;
struct LineSlot {
  LinePoint* points;  // owned; null when empty
  int count;          // 0: empty slot
  int first_time;     // ticks to the next switch point when recorded
  int total_time;     // ticks over two segments when recorded
  int tested;
  int best_first;
  int best_total;
  int sum_first;
  int sum_total;
  int fails;
  int tick_last_picked;
  int id;  // unique in the loaded store, 0 none
};

// LINE_SLOTS slots per segment, first-lap segments first; null without
// gate sequences.
extern LineSlot* g_line_store;
// Three rows (plan modes 0..2) of one line id per segment.
extern int* g_line_plan;
extern int g_line_id_counter;

// Frees the slot's points and gives it the empty slot's values: count 0,
// no times (LINE_TIME_NONE), no statistics, id 0.
void line_slot_empty(LineSlot* slot);

// Segments of the line store: first-lap plus normal-lap switch points.
int gate_segment_count();

// Reads path (track path + "/timing_gates") into g_gates, adding a statue
// per start gate, and sizes the line store. A file that breaks the rules
// leaves no checkpoints and no sequences.
void gate_file_read(const char* path);
// Writes "@" + g_track_dir + "/timing_gates"; 1 on success.
int gate_file_write();
// Frees the checkpoints, the sequences and the line store; no start gates.
void gate_free();
