// The course point for a rider the auto pilot has no learned line for:
// what the low-speed assist of every bike turns a stopped bike toward.
#include <ode/ode.h>

#include "bike/bike.h"
#include "race/autopilot/autopilot.h"
#include "world/gates.h"
#include "world/scene_rules.h"

// The checkpoint of the bike's next gate, the first lap's sequence first,
// then the normal lap's over and over; without gates, the bike's own
// position. Learned lines look further ahead once they exist.
void autopilot_course_point(const Bike* bike, int, float out[3]) {
  const TimingGates& g = g_gates;
  int index = gate_sequence_entry(bike->gates_passed, g.first_lap_len, g.lap_len);
  int entry = index < 0 ? -1 : g.sequence[index];
  if (entry >= GATE_NO_SWITCH_POINT) entry -= GATE_NO_SWITCH_POINT;
  if (entry < 0 || entry >= g.checkpoint_count) {
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    for (int k = 0; k < 3; k++) out[k] = (float)p[k];
    return;
  }
  for (int k = 0; k < 3; k++) out[k] = g.checkpoints[entry].position[k];
}
