// A bike's ground contacts can be found on a pool thread while other bikes'
// are found on others. What they would do to the state all bikes share (a
// contact joint in g_contact_group, a crash start, which lets go of a joint
// and must run on the main thread) is then taped in the order the pass
// would do it, and the main thread plays the tapes back bike by bike in the
// order the pass would visit them: the group gets the same joints in the
// same order as from one thread, so the step's bits stay the same.
#pragma once

#include <vector>

#include "bike/contact_joint.h"

struct Bike;

struct ContactTape {
  struct Entry {
    ContactMade joint;
    Bike* crash;  // a crash start instead of a joint
  };
  std::vector<Entry> entries;
};

// The calling thread tapes into tape until it is given nullptr.
void collide_tape_record(ContactTape* tape);
// Makes every taped joint and crash start in order on this thread, and
// empties the tape.
void collide_tape_play(ContactTape* tape);

// Called by the joint maker and the pass: 1 when this thread tapes (the
// effect is taped, not done).
int collide_tape_joint(const dContact* contact, dBodyID b1, dBodyID b2,
                       dJointFeedback* feedback);
int collide_tape_crash(Bike* bike);
