// Low-speed assists for a rider who dabs (sit/dab non-zero): the foot
// comes down, a stopped and leaning bike pivots toward the course and is
// lifted while it turns, and a bike leaning more than its speed allows is
// pushed upright.
#pragma once

struct Bike;

// Once per tick from the bike step, after the drivetrain.
void bike_low_speed_assist(Bike* bike);
