// Crashes: the rider thrown off the bike.
#pragma once

struct Bike;

// The rider leaves the bike: his joint to the frame is let go, his feet
// leave the pegs with the rider body's velocity there, and the crash runs
// for CRASH_STEPS ticks.
void bike_crash_start(Bike* bike);

// Starts a crash when the rider is thrown off: moving more than 31 ft/s
// against the frame under him, or jolted by more than 1376 ft/s^2 over the
// last four ticks (gravity aside). Only while riding and not excused by a
// hit from another bike (contact_timer < 0).
void bike_detect_crash(Bike* bike);
// One tick of a running crash: the arms tethered to the bars while the
// rider tumbles, the countdown while he lies nearly still, the pull back to
// the seat, and the re-seating at 0.
void bike_crash_course(Bike* bike);
// While 0 < crash_timer < 512: three ropes that shorten to nothing at 128
// pull the rider back to his seat, and from 319 one foot is guided to its
// peg.
void rider_post_crash_pull(Bike* bike);
