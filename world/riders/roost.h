// Roost: dirt a spinning wheel throws up and water it throws aside, from
// the emitters of the ground tile under the wheel. Every random number
// comes from the shared generator in a fixed order and number, so races
// and replays repeat.
#pragma once

struct Bike;
struct WheelContact;

// Percent of one particle per emitter and tick, 0..1000; from "Roost
// Density".
extern int g_roost_frequency;

// The per-tick emitter of one bike; has_contact says whether this tick's
// collision pass filled the wheel records (local and robot riders).
void roost_emit(Bike* bike, int has_contact);
// One wheel: at most cap particles per emitter; spread (radians) limits
// the angle over which roost leaves the wheel.
void roost_emit_wheel(WheelContact* wheel, int has_contact, int cap, float spread);
