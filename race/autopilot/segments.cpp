// The line store by segment: a normal-lap segment past the lap wraps into
// the normal lap. Below the bike with the course point, which reads it.
#include <cstddef>

#include "race/autopilot/lines.h"

int lines_stored_segment(int segment) {
  int first = g_gates.first_lap_switches, lap = g_gates.lap_switches;
  if (segment < first || lap <= 0) return segment;
  return first + (segment - first) % lap;
}

LineSlot* lines_segment(int segment) {
  if (!g_line_store) return nullptr;
  return g_line_store + (size_t)lines_stored_segment(segment) * LINE_SLOTS;
}
