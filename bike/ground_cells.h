// The ground as the contact code sees it: two triangles per height-field
// cell, the cells a ball of some reach around a point covers, and the rule
// that keeps ground normals from pointing down.
#pragma once

#include "bike/vec3.h"

struct Terrain;

// Whether the contact code takes its early-outs (1, the default): the
// shortcuts that change no result, which tests and benchmarks switch off
// to compare (collide_set_early_outs).
extern int g_collide_early_outs;

// Columns [x0, x1) and rows [z0, z1) of the cells within reach of a point.
struct CellRange {
  int x0, x1, z0, z1;
};

// 0 when the point is not finite or the range does not fit in an int
// (then there is nothing to search).
int ground_cell_range(const Terrain* terrain, Vec3 centre, float reach, CellRange* range);
// Cell (i, j)'s two triangles, each with (T1 - T0) x (T2 - T0) pointing
// up; samples outside the field repeat the edge ones.
void ground_cell_triangles(const Terrain* terrain, int i, int j, Vec3 tri[2][3]);
// Whether anything within reach of the point (a ball, or a wheel's torus
// inside it) can touch cell (i, j): a conservative test that never turns
// away a contact, not even that of a ball sunk below the ground.
int ground_cell_within(const Terrain* terrain, int i, int j, Vec3 centre, float reach);
// The highest sample that any cell within reach of a ball inside the box
// (x from x_lo to x_hi, z likewise) reads; +infinity when the box is not
// finite.
float ground_highest(const Terrain* terrain, float x_lo, float z_lo, float x_hi, float z_hi);
// Whether ground_cell_within turns away every cell for a ball at height y
// with this reach, over ground no higher than highest.
int ground_clear_below(float y, float reach, float highest);
// A downward normal loses its y (or becomes straight up when nearly
// vertical), then it is normalised.
Vec3 ground_normal_repair(Vec3 normal);
