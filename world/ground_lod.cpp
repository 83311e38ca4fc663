// The refine radii of the ground quadtree. A node's squared radius grows
// with how far its samples stray from its two triangles, and is never below
// its children's or its neighbours' children's, so drawn neighbours stay
// within one level of each other. The pass runs bottom-up a budget at a
// time and keeps its place between calls.
#include "world/ground_lod.h"

#include <cmath>

#include "world/terrain.h"

namespace {

constexpr int TRIANGLE_COST = 10;
constexpr float HALF_DIAGONAL = 0.70710677f;
// A little more than sqrt(10)/2 child sides: a neighbour's child to the
// farthest point of this node.
constexpr float NEIGHBOUR_REACH = 3.1622777f * 0.50048828125f;

// One right-angled triangle of a node: its corner, and the steps (+1 or
// -1 samples) towards its other two corners.
struct Triangle {
  int cx, cz;
  int sx, sz;
};

// The node's triangle 0 or 1.
Triangle node_triangle(int x, int z, int f, int which) {
  int x0 = 2 * x * f, x1 = 2 * (x + 1) * f, z0 = 2 * z * f, z1 = 2 * (z + 1) * f;
  bool same = ((x ^ z) & 1) == 0;
  if (same) return which == 0 ? Triangle{x0, z0, 1, 1} : Triangle{x1, z1, -1, -1};
  return which == 0 ? Triangle{x0, z1, 1, -1} : Triangle{x1, z0, -1, 1};
}

// Largest deviation of count samples stepping by step from the plane's
// line base + slope * k.
template <int STEP>
float line_deviation(const float* row, int count, float base, float slope) {
  float worst = 0;
  for (int k = 0; k < count; k++) {
    float deviation = fabsf(row[STEP * k] - (base + slope * (float)k));
    worst = deviation > worst ? deviation : worst;
  }
  return worst;
}

// A triangle's plane: its corner height and the rise per sample along x
// and z, away from the corner.
struct Plane {
  const float* corner;  // the corner sample
  float height, along_x, along_z;
};

Plane plane_of(const Terrain* t, const Triangle& tri, int side) {
  const float* h = t->heights;
  int U = t->samples;
  Plane p;
  p.corner = h + tri.cx + U * tri.cz;
  p.height = *p.corner;
  p.along_x = (p.corner[tri.sx * side] - p.height) / (float)side;
  p.along_z = (p.corner[U * tri.sz * side] - p.height) / (float)side;
  return p;
}

// Largest deviation of row r of the triangle from its plane.
float row_deviation(const Terrain* t, const Triangle& tri, const Plane& p, int side, int r) {
  const float* row = p.corner + t->samples * tri.sz * r;
  float base = p.height + p.along_z * (float)r;
  int count = side - r + 1;
  return tri.sx > 0 ? line_deviation<1>(row, count, base, p.along_x)
                    : line_deviation<-1>(row, count, base, p.along_x);
}

// Works on the node at the resume point; 1 with its deviation in *out, 0
// when the budget ran out inside one of its triangles.
int node_deviation(const Terrain* t, LodResume* at, float* out) {
  int f = 1 << (t->size_log2 - at->level), side = 2 * f;
  for (int which = at->first_done; which < 2; which++) {
    Triangle tri = node_triangle(at->x, at->z, f, which);
    Plane plane = plane_of(t, tri, side);
    if (at->row == 0) at->budget -= TRIANGLE_COST;
    while (at->row <= side) {
      float worst = row_deviation(t, tri, plane, side, at->row);
      if (worst > at->partial) at->partial = worst;
      at->budget -= side - at->row + 1;
      at->row++;
      if (at->budget < 0 && at->row <= side) return 0;
    }
    at->row = 0;
    at->first_done = 1;
  }
  *out = at->partial;
  at->partial = 0;
  at->first_done = 0;
  return 1;
}

// The node's value from its deviation and, above the finest level, its
// children and its neighbours' children of this pass.
float node_value(const Terrain* t, int level, int x, int z, float deviation) {
  float half = ldexpf(1.0f, -level);
  float k = deviation / t->ground_detail + t->world_size * HALF_DIAGONAL * half;
  float value = k * k;
  if (level == t->size_log2) return value;
  const float* next = t->lod_radius_next;
  int side = 2 << level;
  static const int AROUND[8][2] = {{0, -1}, {1, -1}, {2, 0}, {2, 1},
                                   {1, 2},  {0, 2},  {-1, 1}, {-1, 0}};
  float outside = 0;
  for (const auto& d : AROUND) {
    int cx = 2 * x + d[0], cz = 2 * z + d[1];
    if (cx < 0 || cz < 0 || cx >= side || cz >= side) continue;
    float v = next[terrain_node_index(level + 1, cx, cz)];
    if (v > outside) outside = v;
  }
  float p = sqrtf(outside) + t->world_size * (half * 0.5f) * NEIGHBOUR_REACH;
  p = p * p;
  if (p > value) value = p;
  for (int c = 0; c < 4; c++) {
    float v = next[terrain_node_index(level + 1, 2 * x + (c & 1), 2 * z + (c >> 1))];
    if (v > value) value = v;
  }
  return value;
}

}  // namespace

int ground_lod_errors(Terrain* t, int budget) {
  if (t->radius_version >= 0) {
    if (t->radius_version == t->height_version) return 1;
    t->radius_version = -t->height_version;
    t->lod_resume = {t->size_log2, 0, 0, 0, 0.0f, 0, 0};
  }
  LodResume* at = &t->lod_resume;
  at->budget = budget;
  for (; at->level >= 0; at->level--) {
    int side = 1 << at->level;
    for (; at->z < side; at->z++) {
      for (; at->x < side; at->x++) {
        float deviation;
        if (!node_deviation(t, at, &deviation)) return 0;
        t->lod_radius_next[terrain_node_index(at->level, at->x, at->z)] =
            node_value(t, at->level, at->x, at->z, deviation);
      }
      at->x = 0;
    }
    at->z = 0;
  }
  float* swap = t->lod_radius;
  t->lod_radius = t->lod_radius_next;
  t->lod_radius_next = swap;
  t->radius_version = -t->radius_version;
  t->lod_resume = {t->size_log2, 0, 0, 0, 0.0f, 0, 0};
  return 1;
}
