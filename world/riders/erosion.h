// Erosion: wheels wear the track during a race. Every ground contact is
// queued in the bike's ring with its horizontal force; once the bike has
// moved on 10 ft, a smooth dip is dug where the wheel pressed and an equal
// mound raised a few feet away, against the force on the wheel. Only the
// heights change: the ground's shading and detail radii stay as loaded.
#pragma once

struct Bike;

// "--erode": 0 (off) .. 1; erosion_step runs only above 0.
extern float g_erode_amount;

// Queues this tick's wheel contacts and applies at most four old ones.
void erosion_step(Bike* bike);

// The environment is read on the first step of a run; this forgets that
// and the values read, for tests.
void erosion_reset_for_test();
