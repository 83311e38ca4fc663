/*
 * Turns camera cells into clip window origins and sample ranges into block ranges, both through
 * ground_floor_div, whose steps stay even across zero, followed by a clamp.
 */
#include "world/ground_windows.h"

#include <cmath>

#include "world/terrain.h"

namespace {

int clamp_int(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

}  // namespace

int ground_floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

int ground_cell_of(float value, float spacing) {
  float f = floorf(value / spacing);
  const float limit = (float)(1 << 24);
  // The negated test also sends NaN here, and the limits apply before the conversion, which is
  // undefined for a float beyond int.
  if (!(f > -limit)) return -(1 << 24);
  if (f > limit) return 1 << 24;
  return (int)f;
}

int ground_level_usable(const Terrain* t, int level) { return t->size_log2 - level >= 2; }

int ground_window_origin(const Terrain* t, int level, int cell) {
  // Away from the clamps at level 0, cells 9 and 10 give 3 and cell 11 gives 4.
  int a = ground_floor_div(cell - (1 << level), 2 << level) - 1;
  int limit = (1 << (t->size_log2 - level)) - CLIP_WINDOW;
  return a < 0 ? 0 : a > limit ? limit : a;
}

void ground_window_origins(const Terrain* t, int cell_x, int cell_z, int* origin_x, int* origin_z) {
  for (int d = 0; d < CLIP_LEVELS; d++) {
    bool known = cell_x > -999999 && cell_z > -999999;
    origin_x[d] = known ? ground_window_origin(t, d, cell_x) : TERRAIN_CELL_UNKNOWN;
    origin_z[d] = known ? ground_window_origin(t, d, cell_z) : TERRAIN_CELL_UNKNOWN;
  }
}

// Edges are shared: with stride 448, sample 448 alone gives blocks 0 and 1.
void ground_block_range(int low, int high, int stride, int count, int* first, int* last) {
  // floor division, also for samples left of the field
  *first = clamp_int(ground_floor_div(low + stride - 1, stride) - 1, 0, count - 1);
  *last = clamp_int(ground_floor_div(high, stride), 0, count - 1);
}
