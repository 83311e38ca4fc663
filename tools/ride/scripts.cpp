#include "tools/ride/scripts.h"

#include <cmath>
#include <cstring>

#include "base/util/constants.h"

const char* const RIDE_BUILTIN_SCRIPTS[] = {"rest", "accelerate", "turn-right", "turn-left", "brake",
                                            nullptr};

namespace {

void add(std::vector<RideEvent>* events, float seconds, RideControl control, float value) {
  events->push_back({(int)std::lround(seconds * TICK_RATE), -1, control, value});
}

// A turn as a rider rides one at speed: a part of full lock, then the
// counter-steer that stands the bike up again and the bars let go. Full
// lock held at 30 ft/s has the bike down within 1.25 s, and any steer held
// lets it fall further into the turn.
void turn(std::vector<RideEvent>* e, float side) {
  add(e, 0, RIDE_THROTTLE, 0.3f);
  add(e, 0, RIDE_AUTO_SHIFT, 1);
  add(e, 0, RIDE_AUTO_DAB, 1);
  add(e, 0.25f, RIDE_STEER, 0.35f * side);
  add(e, 0.75f, RIDE_STEER, -0.4f * side);
  add(e, 1.1f, RIDE_STEER, 0);
}

}  // namespace

bool ride_builtin_script(const char* name, std::vector<RideEvent>* e) {
  e->clear();
  add(e, 0, RIDE_CLUTCH, 1);
  if (!strcmp(name, "rest")) {
    add(e, 0, RIDE_SIT_DAB, 1);
    add(e, 0, RIDE_AUTO_DAB, 1);
  } else if (!strcmp(name, "accelerate")) {
    add(e, 0, RIDE_AUTO_SHIFT, 1);
    add(e, 0, RIDE_AUTO_DAB, 1);
    add(e, 0, RIDE_STOP_WHEELIES, 3);
    add(e, 0, RIDE_LEAN, -1);
    for (int t = 0; t <= 64; t++) add(e, t / 128.0f, RIDE_THROTTLE, t / 64.0f);
  } else if (!strcmp(name, "turn-right") || !strcmp(name, "turn-left")) {
    turn(e, name[5] == 'r' ? 1.0f : -1.0f);
  } else if (!strcmp(name, "brake")) {
    // Both brakes, and a foot down once the bike has stopped.
    add(e, 0, RIDE_FRONT_BRAKE, 1);
    add(e, 0, RIDE_REAR_BRAKE, 1);
    add(e, 0, RIDE_AUTO_DAB, 1);
  } else {
    e->clear();
    return false;
  }
  return true;
}
