// The state frame from demos and peers: bikestate_apply of any 39-byte
// frame (version 5) or 26-byte frame (version 4, the first byte's low
// bit) onto a bike on the small track, then a few ticks of its physics.
// Every body must stay finite.
#include <cmath>

#include "bike/bike.h"
#include "bike/bike_state.h"
#include "bike/bike_step.h"
#include "bike/collide_bike.h"
#include "bike/physics.h"
#include "fuzz/fuzz_track.h"
#include "race/autopilot/autopilot.h"
#include "race/race.h"

// The robots' course ahead is the race issue's; the bike's own place
// stands in for it here.
void autopilot_course_point(const Bike* bike, int, float out[3]) {
  const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
  for (int k = 0; k < 3; k++) out[k] = (float)p[k];
}

namespace {

constexpr int TICKS = 8;

Bike* g_bike;
uint8_t g_rest[BIKE_STATE_BYTES];

void make_bike() {
  fuzz_track_loaded();
  if (!physics_create()) abort();
  g_bike = bike_create("crf450(2011)", 1, "1", nullptr, nullptr, nullptr, nullptr);
  if (!g_bike) abort();
  bike_translate(g_bike, 128, 16, 128);
  bikestate_encode(g_bike, g_rest);
}

bool finite(const Bike* bike) {
  for (dBodyID body : bike->bodies) {
    const dReal* values[] = {dBodyGetPosition(body), dBodyGetLinearVel(body),
                             dBodyGetAngularVel(body)};
    for (const dReal* v : values)
      for (int k = 0; k < 3; k++)
        if (!std::isfinite(v[k])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_bike) make_bike();
  if (size < 1) return 0;
  int version = data[0] & 1 ? 4 : 5;
  int steps = (data[0] >> 1) & 3;
  uint8_t frame[BIKE_STATE_BYTES] = {};
  memcpy(frame, data + 1, size - 1 < sizeof frame ? size - 1 : sizeof frame);
  g_tick = 100;
  bikestate_apply(g_bike, g_rest, 5, 0);
  for (dBodyID body : g_bike->bodies) {
    dBodySetLinearVel(body, 0, 0, 0);
    dBodySetAngularVel(body, 0, 0, 0);
  }
  g_tick = 101;
  bikestate_apply(g_bike, frame, version, steps);
  for (int tick = 0; tick < TICKS; tick++, g_tick++) {
    collide_pass_start();
    collide_bike_terrain(g_bike);
    bike_step(g_bike, 1);
    dWorldStep(g_world, TICK_SECONDS);
    dJointGroupEmpty(g_contact_group);
  }
  if (!finite(g_bike)) abort();
  // Back to the seat for the next input.
  bikestate_apply(g_bike, g_rest, 5, 0);
  return 0;
}
