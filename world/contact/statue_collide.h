// A bike against the loaded track: its ground contacts, then every statue
// binned near it. Lives above the bike library, which it calls.
#pragma once

struct Bike;

// Ground and statue contacts of one bike for this tick; a statue it
// touches records the tick. Non-zero when anything touched.
int statue_collide(Bike* bike);
