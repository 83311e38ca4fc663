// A bike against the loaded track: its ground contacts, then every statue
// binned near it. Lives above the bike library, which it calls.
#pragma once

struct Bike;

// Ground and statue contacts of one bike for this tick; a statue it
// touches records the tick. Non-zero when anything touched.
int statue_collide(Bike* bike);
// The statues alone: their shapes' centres and contact ticks are shared by
// every bike near them, so this part runs on the main thread.
int statue_collide_objects(Bike* bike);
// statue_collide of every bike in list order, with the same joints in the
// same order and the same bits: the ground contacts, which touch only their
// own bike, are found side by side when the step shares physics threads
// (physics_pass_threads); on the calling thread each bike's taped joints and
// crash start are made and its statues met, bike by bike, as soon as its
// ground contacts are found. Returns the threads shared.
int statue_collide_bikes(Bike* const* bikes, int count);
