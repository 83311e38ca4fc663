// Checks of whole rides that the flat-field and the main-track tests share.
#pragma once

struct Bike;

// Every body of the bike moving forward at v, the wheels rolling.
void ride_roll(Bike* bike, float v);
// Kinetic energy of the bike's seven bodies, rotation included.
double ride_kinetic_energy(const Bike* bike);
// Raises the bike by height and rides, brakes held and a foot down, until
// 5 s after the impact: every
// body stays finite, no tyre sinks deeper than its tube radius, no part
// sphere deeper than its radius, and then at most 1 % of the energy at the
// impact is left.
void ride_drop_and_settle(Bike* bike, float height);
// Rolls two bikes that face each other at speed into one another for 2 s:
// they meet (the pair pass marks both), no sphere pair overlaps by more than the
// smaller radius, and both get the head-on contact timer, which then
// decays.
void ride_head_on(Bike* a, Bike* b, float speed);
