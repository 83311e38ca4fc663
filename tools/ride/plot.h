// A picture of a ride's trace: the path seen from above coloured by speed
// (blue slow, red fast), then strips over time of speed, lean, gear, rpm
// and crash timer, one line per bike, a grid line each second. Strip
// scales: speed 0 to the ride's top (at least 10 mph), lean -pi/2..pi/2,
// gear 1..6, rpm 0..15000, crash timer 0..512.
#pragma once

// Writes the PNG; 0 when there is no trace or the file can't be written.
int ride_plot(const char* path, int bikes);

// A race seen from above: the checkpoints' circles with the way riders
// pass them, the start gates, every robot's follow path dim and every
// rider's path over it in his own colour.
int ride_race_plot(const char* path);
