// A bike against the loaded track: its ground contacts, then every statue
// binned near it. Lives above the bike library, which it calls.
#pragma once

struct Bike;

// Ground and statue contacts of one bike for this tick; a statue it
// touches records the tick. Non-zero when anything touched.
int statue_collide(Bike* bike);
// statue_collide of every bike in list order, with the same joints in the
// same order and the same bits. When the step shares physics threads
// (physics_pass_threads), each bike's ground contacts and the statues in
// its reach are found side by side (they touch only the bike's own state),
// and on the calling thread, bike by bike as soon as its search is done,
// its taped joints and crash start are made and its statues met (a
// statue's shape and contact tick are shared by every bike near it).
// Returns the threads shared.
int statue_collide_bikes(Bike* const* bikes, int count);
