// Where a crossing index falls in the loaded track's gate sequences: its
// entry and the learned-line segment it opens. They read the gates alone,
// so the bike's course point can ask for them from below race control.
#include "race/timing.h"
#include "world/gates.h"

namespace {

bool is_switch(int entry) { return entry >= 0 && entry < GATE_NO_SWITCH_POINT; }

// Switch points among sequence entries [from, from + count).
int switches_in(int from, int count) {
  int n = 0;
  for (int i = from; i < from + count; i++) n += is_switch(g_gates.sequence[i]);
  return n;
}

}  // namespace

int lap_sequence_entry(int n) {
  int first = g_gates.first_lap_len, lap = g_gates.lap_len;
  if (n < 0 || !g_gates.sequence) return -1;
  if (n < first) return g_gates.sequence[n];
  if (lap <= 0) return -1;
  return g_gates.sequence[first + (n - first) % lap];
}

int lap_segment_index(int n) {
  int first = g_gates.first_lap_len, lap = g_gates.lap_len;
  if (n <= 0 || !g_gates.sequence) return 0;
  if (n < first) return switches_in(0, n);
  if (lap <= 0) return g_gates.first_lap_switches;
  return g_gates.first_lap_switches + ((n - first) / lap) * g_gates.lap_switches +
         switches_in(first, (n - first) % lap);
}
