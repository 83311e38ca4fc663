// A picture of a ride's trace: the path seen from above coloured by speed
// (blue slow, red fast), then strips over time of speed, lean, gear, rpm
// and crash timer, one line per bike, a grid line each second.
#pragma once

// Writes the PNG; 0 when there is no trace or the file can't be written.
int ride_plot(const char* path, int bikes);
