// The robots' learned lines: the store's files per skill, the score of a
// line, the choice of a line to evict, the pruning of crossing lines, the
// links between the lines of successive segments, their costs by plan mode,
// the cheapest chains of lines and the per-lap plans. The store itself
// (g_line_store, g_line_plan) lives beside the timing gates in world/gates.h.
#pragma once

#include <cstdint>

#include "world/gates.h"

struct Bike;
struct DataStream;

constexpr int LINE_SKILLS = 3;
// A back-pointer byte that names no line: the chain has no link there.
constexpr int LINE_NO_LINK = LINE_SLOTS;
// Chain costs: a line that does not meet its mode's need, and a missing link.
constexpr int64_t LINE_COST_UNMET = 1000000;
constexpr int64_t LINE_COST_NO_LINK = 100000000;
// Two-segment time a line is charged per fail ratio (5 s).
constexpr int LINE_FAIL_TICKS = 640;
// Counts past this end the reading of a file: no segment holds that many.
constexpr int LINE_MAX_COUNT = 100000;

// "lines_novice", "lines_amateur", "lines_expert".
extern const char* const g_lines_files[LINE_SKILLS];
// "--learn": lines are written at race start; 0 until start-up sets it.
extern int g_learn_lines;

// The store index of segment s: a normal-lap segment past the lap wraps
// into the normal lap.
int lines_stored_segment(int segment);
// The LINE_SLOTS slots of segment s (wrapped), or null without a store.
LineSlot* lines_segment(int segment);

// Writes the store to "@" + g_track_dir + "/" + file name through the safe
// replace; does nothing unless learning is on and a loaded track has a
// store. 1 when the file was written.
int lines_write(const char* file_name);
// Reads "@" + g_track_dir + "/" + file name into the store, which the caller
// has emptied: nothing of another segment count, at most LINE_SLOTS records
// a segment, what was read kept when a record cannot be read.
void lines_read(const char* file_name);
// One record into slot, or skipped when slot is null. 0 when the record
// cannot be read, which ends the reading; a point that is not a finite
// number within 1e6 ft leaves the slot empty.
int lines_read_record(DataStream* stream, LineSlot* slot);

// Frees every line of the store (race start, before the next skill's file).
void lines_empty_all();
// No line has been picked for a long time (race start).
void lines_reset_picks();

// The expected two-segment time of a line, in ticks.
int lines_slot_score(const LineSlot* slot);
// The slot of a segment's LINE_SLOTS to give to a new line; -1 none.
int lines_pick_victim(const LineSlot* slots);
// Thins the first-lap segments of more than 43 lines, dropping crossing
// lines first.
void lines_prune();

// Whether a and b lie on opposite sides of the line through p and q (x, z).
// Inline: the robots' rider-ahead pass runs it for every box edge it tests.
inline int lines_opposite_sides(const LinePoint* p, const LinePoint* q, const LinePoint* a,
                                const LinePoint* b) {
  auto side = [&](const LinePoint* v) {
    return (p->z - q->z) * (v->x - p->x) + (q->x - p->x) * (v->z - p->z) >= 0;
  };
  return side(a) != side(b);
}
// The centre of the circle through three points in x and z; y is p1's.
void lines_circle_center(LinePoint* out, const LinePoint* p1, const LinePoint* p2,
                         const LinePoint* p3);
// The x-z distance in double: about a circle centre that lies 1e6 point
// steps away (a straight end), float distances lose the feet that count.
double lines_xz_distance(const LinePoint& a, const LinePoint& b);
// Whether line x runs on into line y of the next segment.
int lines_link(const LineSlot* x, const LineSlot* y);
// The same in two steps, for testing one line against many: the circle
// that x ends on, then each y against it.
struct LineEnd {
  int links;  // x has the three points a circle needs
  LinePoint centre;
  double radius;
  float speed;  // of its last point, unsigned
};
void lines_line_end(const LineSlot* x, LineEnd* end);
int lines_link_from(const LineEnd* end, const LineSlot* y);
// A line's cost in plan mode 0..3 (3: testing), whole ticks.
int64_t lines_mode_cost(const LineSlot* slot, int mode);

// The cheapest chains over segments first .. first + segments - 1:
// times[x][y] starts with line x of the first segment and enters line y of
// the segment after the range; back holds, for each further segment k
// (1..segments - 1), the line of segment first + k on that chain.
struct LineChains {
  int64_t times[LINE_SLOTS][LINE_SLOTS];
  uint8_t* back;  // (segments - 1) tables of LINE_SLOTS x LINE_SLOTS
  int back_tables;  // room in back
  int first, segments;
};
void lines_transition_times(LineChains* chains, int mode, int first, int segments);
// The back-pointer of segment first + k on the chain (x, y).
inline int lines_chain_back(const LineChains* chains, int k, int x, int y) {
  return chains->back[((size_t)(k - 1) * LINE_SLOTS + x) * LINE_SLOTS + y];
}
void lines_chains_free(LineChains* chains);

// Fills plan row row with the lines of mode mode's cheapest laps.
void lines_plan_lap(int row, int mode);
// Rows 0, 1 and 2 with modes 0, 1 and 2.
void lines_plan_all();

// Gate crossing's work on the lines, in lap_gate_step's order:
// every 32 ticks a rider who is no robot samples his path into the buffer
// of his segment's parity;
void lines_sample_path(Bike* bike);
// a body that touched the ground (attempt spoiled 1) is charged once: a
// robot's line of this segment, and of the last crossing's segment when
// that is less than a second old, each get a fail;
void lines_charge_ground_touch(Bike* bike);
// at a crossing, a spoiled attempt taints the segment's path buffer;
void lines_taint_path(Bike* bike);
// at switch-point crossing n (offset from the gates passed before it): a
// robot's statistics for the line it rode, or the rider's clean path over
// the segment before learned as a line;
void lines_switch_point(Bike* bike, int n, int offset);
// a robot that has finished slows down along its follow path.
void lines_slow_finished_path(Bike* bike);
// Counts the changes that gate crossings make to the lines' statistics and
// points, so that work over the store can tell when it must be redone.
extern unsigned g_lines_changes;
