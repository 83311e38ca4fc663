/*
 * Sends a thread's contact joints and crash starts to a tape instead, and later carries them out
 * in recorded order.
 */
#include "bike/collide_tape.h"

#include "bike/crash.h"

namespace {

thread_local ContactTape* t_tape = nullptr;

}  // namespace

void collide_tape_record(ContactTape* tape) { t_tape = tape; }

void collide_tape_play(ContactTape* tape) {
  // Taping is suspended during playback, since contact_joint_make would otherwise tape each joint
  // again and grow the list under this loop.
  ContactTape* recording = t_tape;
  t_tape = nullptr;
  for (const ContactTape::Entry& e : tape->entries) {
    if (e.crash)
      bike_crash_start(e.crash);
    else
      contact_joint_make(&e.joint.contact, e.joint.b1, e.joint.b2, e.joint.feedback);
  }
  tape->entries.clear();
  t_tape = recording;
}

int collide_tape_joint(const dContact* contact, dBodyID b1, dBodyID b2,
                       dJointFeedback* feedback) {
  if (!t_tape) return 0;
  t_tape->entries.push_back({contact_made(contact, b1, b2, feedback), nullptr});
  return 1;
}

int collide_tape_crash(Bike* bike) {
  if (!t_tape) return 0;
  ContactTape::Entry entry = {};
  entry.crash = bike;
  t_tape->entries.push_back(entry);
  return 1;
}
