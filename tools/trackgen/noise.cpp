/*
 * Hashes lattice points to repeatable numbers, then blends them into smooth noise and sums that
 * over octaves.
 */
#include "tools/trackgen/noise.h"

#include <cmath>

uint32_t noise_hash(int x, int z, uint32_t seed) {
  uint32_t h = seed * 0x9e3779b9u ^ (uint32_t)x * 0x85ebca6bu ^ (uint32_t)z * 0xc2b2ae35u;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

float noise_unit(int x, int z, uint32_t seed) {
  // A float holds 24 bits exactly, so the largest result is 16777215/16777216; converting all 32
  // bits could round up to 1.
  return (float)(noise_hash(x, z, seed) >> 8) * (1.0f / 16777216.0f);
}

float noise_value(float x, float z, uint32_t seed, int period) {
  float fx = floorf(x), fz = floorf(z);
  int ix = (int)fx, iz = (int)fz;
  float u = x - fx, v = z - fz;
  u = u * u * (3 - 2 * u);
  v = v * v * (3 - 2 * v);
  auto at = [&](int a, int b) {
    if (period > 0) {
      // % keeps the sign of a negative coordinate: with period 4, -1 gives -1, then 3.
      a = ((a % period) + period) % period;
      b = ((b % period) + period) % period;
    }
    return noise_unit(a, b, seed);
  };
  float top = at(ix, iz) + (at(ix + 1, iz) - at(ix, iz)) * u;
  float bottom = at(ix, iz + 1) + (at(ix + 1, iz + 1) - at(ix, iz + 1)) * u;
  return top + (bottom - top) * v;
}

float noise_fractal(float x, float z, uint32_t seed, int octaves, int period) {
  float sum = 0, weight = 1, total = 0;
  for (int k = 0; k < octaves; k++) {
    sum += weight * noise_value(x, z, seed + (uint32_t)k * 101u, period);
    total += weight;
    x *= 2;
    z *= 2;
    // Doubles along with x and z, so the finer octaves wrap at the same place; 0 stays unwrapped.
    period *= 2;
    weight *= 0.5f;
  }
  return sum / total;
}
