// Crashes: the rider thrown off the bike.
#pragma once

struct Bike;

// The rider leaves the bike: his joint to the frame is let go, his feet
// leave the pegs with the rider body's velocity there, and the crash runs
// for CRASH_STEPS ticks.
void bike_crash_start(Bike* bike);
