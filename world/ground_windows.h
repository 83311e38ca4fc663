// The arithmetic of the ground's texture windows and blocks: which cell a
// camera stands in, where each clip level's 4 x 4 window starts, and which
// blocks a sample range touches. Pure functions of the field's size, used
// by the mesh, the textures and the decal marking alike.
#pragma once

struct Terrain;

// floor(a / b) for b > 0, also for a below 0.
int ground_floor_div(int a, int b);
// floor(value / spacing) as an int, for camera cells; wild values are
// held far outside the field.
int ground_cell_of(float value, float spacing);
// 1 when clip level d has at least four textures per side.
int ground_level_usable(const Terrain* terrain, int level);
// First texture column (or row) of the level-d window for a camera at
// sample position cell, clamped into the level.
int ground_window_origin(const Terrain* terrain, int level, int cell);
// Window origins of every level for a camera cell; TERRAIN_CELL_UNKNOWN
// in, TERRAIN_CELL_UNKNOWN out.
void ground_window_origins(const Terrain* terrain, int cell_x, int cell_z, int* origin_x,
                           int* origin_z);
// Index range [*first, *last] of blocks of stride samples (count of them)
// whose closed sample range [stride*b, stride*(b+1)] touches [low, high].
void ground_block_range(int low, int high, int stride, int count, int* first, int* last);
