// The engine and drivetrain: an engine speed and crank angle integrated
// each tick, the crank coupled to the rear wheel through the gearbox by a
// stiff torsion spring whose windup the clutch limits; automatic shifting;
// the brakes as velocity motors on both axles with anti-lock and stoppie
// release.
#pragma once

struct Bike;

float bike_get_rpm(const Bike* bike);
// The engine's torque now: the closed- and open-throttle curves blended by
// the throttle, cut while wheelies are stopped and the front is up.
float bike_engine_torque(const Bike* bike);
// One tick of shifting, clutch, crank coupling, engine and brakes.
void bike_drivetrain_step(Bike* bike);
// Engine turns per rear-wheel turn in the bike's gear.
float bike_gear_ratio(const Bike* bike, int gear);
