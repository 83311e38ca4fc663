// Seeded noise for the generators: a coordinate hash (the same numbers on
// every machine and library version) and smooth value noise over it.
#pragma once

#include <cstdint>

// A well-mixed 32-bit hash of two lattice coordinates and a seed.
uint32_t noise_hash(int x, int z, uint32_t seed);
// The hash as a float in [0, 1).
float noise_unit(int x, int z, uint32_t seed);
// Smooth value noise in [0, 1) at (x, z) in lattice units; with period > 0
// the lattice wraps every period cells in both directions.
float noise_value(float x, float z, uint32_t seed, int period = 0);
// Octaves of value noise, each half the cell and half the weight of the one
// before, normalised to [0, 1); periodic over period cells of the first.
float noise_fractal(float x, float z, uint32_t seed, int octaves, int period = 0);
