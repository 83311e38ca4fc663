#include "bike/ground_cells.h"

#include <algorithm>
#include <cmath>

#include "world/terrain.h"

namespace {

// Cell indices beyond this are kept off so that i + 1 and the sample
// positions stay in range.
constexpr float CELL_LIMIT = 1073741824.0f;  // 2^30
constexpr float STEEP = 0.0009765625f;       // 2^-10
constexpr float CLEAR_MARGIN = 1.0f / 64.0f;

int clamp_index(int i, int samples) { return i < 0 ? 0 : (i >= samples ? samples - 1 : i); }

Vec3 sample(const Terrain* terrain, int i, int j) {
  int u = terrain->samples;
  float y = terrain->heights[clamp_index(i, u) + u * clamp_index(j, u)];
  return {(float)i * terrain->spacing, y, (float)j * terrain->spacing};
}

int axis_range(float centre, float reach, float spacing, int* lo, int* hi) {
  float a = std::floor((centre - reach) / spacing), b = std::ceil((centre + reach) / spacing);
  if (!(a >= -CELL_LIMIT && b <= CELL_LIMIT)) return 0;  // also false for NaN
  *lo = (int)a;
  *hi = (int)b;
  return 1;
}

float height_at(const Terrain* terrain, int i, int j) {
  int u = terrain->samples;
  return terrain->heights[clamp_index(i, u) + u * clamp_index(j, u)];
}

// Contact tests' slack for rounding, as ground_cell_within takes it.
float slack_reach(float reach) { return reach * 1.0001f + 1e-4f; }

// First and last sample index of a box side, clamped to the field as the
// lookups clamp them.
void sample_span(float lo, float hi, float spacing, int samples, int* first, int* last) {
  float top = (float)(samples - 1);
  *first = (int)std::clamp(std::floor(lo / spacing), 0.0f, top);
  *last = (int)std::clamp(std::ceil(hi / spacing), 0.0f, top);
}

// How far v lies outside [lo, hi].
float outside(float v, float lo, float hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0f); }

}  // namespace

int g_collide_early_outs = 1;

int ground_cell_within(const Terrain* terrain, int i, int j, Vec3 c, float reach) {
  // A little slack for the rounding of the contact tests themselves.
  float r = slack_reach(reach), s = terrain->spacing;
  float dx = outside(c.x, (float)i * s, (float)(i + 1) * s);
  float dz = outside(c.z, (float)j * s, (float)(j + 1) * s);
  float flat = dx * dx + dz * dz;
  if (flat > r * r) return 0;
  float h0 = height_at(terrain, i, j), h1 = height_at(terrain, i + 1, j);
  float h2 = height_at(terrain, i, j + 1), h3 = height_at(terrain, i + 1, j + 1);
  float lo = std::min(std::min(h0, h1), std::min(h2, h3));
  float hi = std::max(std::max(h0, h1), std::max(h2, h3));
  // Below the cell's highest sample the ground may stand over the centre,
  // and a sunk ball or wheel is pushed up from any depth.
  if (c.y < hi) return 1;
  float dy = outside(c.y, lo, hi);
  return flat + dy * dy <= r * r;
}

int ground_cell_range(const Terrain* terrain, Vec3 centre, float reach, CellRange* range) {
  float s = terrain->spacing;
  return axis_range(centre.x, reach, s, &range->x0, &range->x1) &&
         axis_range(centre.z, reach, s, &range->z0, &range->z1);
}

void ground_cell_triangles(const Terrain* terrain, int i, int j, Vec3 tri[2][3]) {
  int p = ((i ^ j) & 1) == 0 ? 1 : 0;
  tri[0][0] = sample(terrain, i, j);
  tri[0][1] = sample(terrain, i, j + 1);
  tri[0][2] = sample(terrain, i + 1, j + p);
  tri[1][0] = sample(terrain, i + 1, j + 1);
  tri[1][1] = sample(terrain, i + 1, j);
  tri[1][2] = sample(terrain, i, j + 1 - p);
}

float ground_highest(const Terrain* terrain, float x_lo, float z_lo, float x_hi, float z_hi) {
  if (!(std::isfinite(x_lo) && std::isfinite(z_lo) && std::isfinite(x_hi) && std::isfinite(z_hi)))
    return INFINITY;
  // A ball's cells run from floor(lo / s) to ceil(hi / s) - 1 and read the
  // samples up to ceil(hi / s); inside the box its bounds are no wider.
  int u = terrain->samples, i0, i1, j0, j1;
  sample_span(x_lo, x_hi, terrain->spacing, u, &i0, &i1);
  sample_span(z_lo, z_hi, terrain->spacing, u, &j0, &j1);
  float highest = -INFINITY;
  for (int j = j0; j <= j1; j++) {
    const float* row = terrain->heights + (size_t)u * j;
    for (int i = i0; i <= i1; i++) highest = std::max(highest, row[i]);
  }
  return highest;
}

int ground_clear_below(float y, float reach, float highest) {
  // Above the highest sample by more than the reach (and a margin for the
  // squares), every cell's vertical gap alone exceeds the reach.
  return y - highest > slack_reach(reach) + CLEAR_MARGIN;
}

Vec3 ground_normal_repair(Vec3 n) {
  if (n.y < 0.0f) {
    if (n.x * n.x + n.z * n.z >= STEEP)
      n.y = 0.0f;
    else
      n = {0.0f, 1.0f, 0.0f};
  }
  return n * (1.0f / length(n));
}
