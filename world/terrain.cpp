// The height queries every part of the game shares, and deformation.
#include "world/terrain.h"

#include <cmath>

namespace {

Terrain g_terrain_record;

// Wild coordinates are brought into a range where every index still
// clamps to the same edge sample, before any conversion to int; NaN goes
// to the low end.
inline float clamp_coordinate(float value, float low, float high) {
  if (!(value >= low)) return low;
  return value > high ? high : value;
}

inline int clamp_index(int index, int samples) {
  return index < 0 ? 0 : index >= samples ? samples - 1 : index;
}

inline float sample(const Terrain* t, int a, int b) {
  return t->heights[clamp_index(a, t->samples) + t->samples * clamp_index(b, t->samples)];
}

// The cell and the place within it of a world point.
struct CellPoint {
  int i, j;
  float u, v;
};

CellPoint cell_point(const Terrain* t, float x, float z) {
  float inverse = 1.0f / t->spacing;
  float limit = (float)t->samples;
  float fx = clamp_coordinate(x * inverse, -1.0f, limit);
  float fz = clamp_coordinate(z * inverse, -1.0f, limit);
  // Floors without a library call: the values are small after clamping.
  int i = (int)fx, j = (int)fz;
  i -= fx < (float)i;
  j -= fz < (float)j;
  return {i, j, fx - (float)i, fz - (float)j};
}

}  // namespace

Terrain* g_terrain = &g_terrain_record;
const char* g_track_dir = nullptr;

// Built-in "Ground Geometric Detail" 70, "Ground Texture Levels" 9 and
// "Ground Texture Resolution" 64x64 of the Compatibility preset.
float g_ground_detail = 0.125f / 70.0f;
int g_ground_texture_size = 64;
int g_ground_texture_detail = 1;

// The four samples around a cell, edge indices clamped once.
struct Cell {
  float h00, h10, h01, h11;  // H(i, j), H(i+1, j), H(i, j+1), H(i+1, j+1)
};

inline Cell cell_samples(const Terrain* t, int i, int j, const float* heights) {
  int U = t->samples;
  int i0 = clamp_index(i, U), i1 = clamp_index(i + 1, U);
  const float* r0 = heights + (size_t)U * clamp_index(j, U);
  const float* r1 = heights + (size_t)U * clamp_index(j + 1, U);
  return {r0[i0], r0[i1], r1[i0], r1[i1]};
}

float terrain_height(const Terrain* t, float x, float z) {
  return terrain_height_over(t, t->heights, x, z);
}

float terrain_height_over(const Terrain* t, const float* heights, float x, float z) {
  CellPoint p = cell_point(t, x, z);
  Cell c = cell_samples(t, p.i, p.j, heights);
  float u = p.u, v = p.v;
  if (((p.i + p.j) & 1) == 0) {
    if (v <= u) return c.h10 + (1 - u) * (c.h00 - c.h10) + v * (c.h11 - c.h10);
    return c.h01 + u * (c.h11 - c.h01) + (1 - v) * (c.h00 - c.h01);
  }
  if (u + v <= 1) return c.h00 + u * (c.h10 - c.h00) + v * (c.h01 - c.h00);
  return c.h11 + (1 - u) * (c.h01 - c.h11) + (1 - v) * (c.h10 - c.h11);
}

void terrain_normal(const Terrain* t, float x, float z, float* normal) {
  CellPoint p = cell_point(t, x, z);
  Cell c = cell_samples(t, p.i, p.j, t->heights);
  // The triangle's right-angled corner, its neighbours along x and z, and
  // the directions (+1 or -1) toward them.
  float corner, along_x, along_z, sx, sz;
  if (((p.i + p.j) & 1) == 0) {
    if (p.v <= p.u) {
      corner = c.h10, along_x = c.h00, along_z = c.h11, sx = -1, sz = 1;
    } else {
      corner = c.h01, along_x = c.h11, along_z = c.h00, sx = 1, sz = -1;
    }
  } else if (p.u + p.v <= 1) {
    corner = c.h00, along_x = c.h10, along_z = c.h01, sx = 1, sz = 1;
  } else {
    corner = c.h11, along_x = c.h01, along_z = c.h10, sx = -1, sz = -1;
  }
  float s = t->spacing;
  float ax = sx * s, ay = along_x - corner;
  float bz = sz * s, by = along_z - corner;
  // (ax, ay, 0) x (0, by, bz), turned upward.
  float nx = ay * bz, ny = -(ax * bz), nz = ax * by;
  if (ny < 0) {
    nx = -nx;
    ny = -ny;
    nz = -nz;
  }
  normal[0] = nx;
  normal[1] = ny;
  normal[2] = nz;
}

float terrain_height_smoothed(const Terrain* t, float x, float z, float r) {
  float s = t->spacing, w = t->world_size;
  x = clamp_coordinate(x, -w, 2 * w);
  z = clamp_coordinate(z, -w, 2 * w);
  r = clamp_coordinate(r, -w, w);
  // Samples beyond the edges weigh in with the edge heights, as far as one
  // field off each side: enough for any radius a camera uses, and bounded.
  float low = -(float)t->samples, high = 2.0f * (float)t->samples;
  int x0 = (int)clamp_coordinate(floorf((x - r) / s), low, high);
  int x1 = (int)clamp_coordinate(ceilf((x + r) / s), low, high);
  int z0 = (int)clamp_coordinate(floorf((z - r) / s), low, high);
  int z1 = (int)clamp_coordinate(ceilf((z + r) / s), low, high);
  float sum = 0, weights = 0;
  float r2 = r * r, outer = r + s;
  for (int b = z0; b <= z1; b++)
    for (int a = x0; a <= x1; a++) {
      float dx = a * s - x, dz = b * s - z;
      float d2 = dx * dx + dz * dz;
      float weight = 0;
      if (d2 < r2) {
        weight = 1;
      } else {
        float d = sqrtf(d2);
        if (d < outer) weight = (outer - d) / (outer - r);
      }
      sum += weight * sample(t, a, b);
      weights += weight;
    }
  if (weights == 0) return sample(t, x0, z0);
  return sum / weights;
}

void terrain_deform(Terrain* t, float x, float z, float radius, float amount) {
  if (amount == 0 || !std::isfinite(amount) || !std::isfinite(radius) || !std::isfinite(x) ||
      !std::isfinite(z) || t->edit_lock)
    return;
  float s = t->spacing;
  float h = radius / s, m = ceilf(h);
  float cx = x / s, cz = z / s;
  // The rows and columns of the brush, clipped to the field in float so
  // that a huge radius costs no more than the field.
  float field = (float)t->samples;
  int a0 = (int)clamp_coordinate(floorf(cx) - m + 1, 0, field);
  int a1 = (int)clamp_coordinate(floorf(cx) + m + 1, 0, field);
  int b0 = (int)clamp_coordinate(floorf(cz) - m + 1, 0, field);
  int b1 = (int)clamp_coordinate(floorf(cz) + m + 1, 0, field);
  for (int b = b0; b < b1; b++)
    for (int a = a0; a < a1; a++) {
      float dz = cz - (float)b, dx = cx - (float)a;
      float d = sqrtf(dz * dz + dx * dx);
      if (d > h) continue;
      float q = d / h;
      float weight = 2 * q * q * q - 3 * q * q + 1;
      float& height = t->heights[a + t->samples * b];
      t->modified = 1;
      height += amount * weight;
      if (height > t->max_height) t->max_height = height;
      if (height < t->min_height) t->min_height = height;
    }
}
