// The composed ground textures: a 4 x 4 window of clip textures around the
// camera on each of six levels, the far blocks over the whole field, and
// the low-detail shading textures of the hardware modes; which of them is
// out of date and which one is composed next, and the upkeep after the
// editor changes the ground.
#pragma once

struct Terrain;

// Once a frame before ground_draw: composes every dirty far block, moves
// the windows with the camera and composes at most one clip texture.
void ground_textures_update(Terrain* terrain);
// The ground under the sample rectangle changed (tiles or shading).
void ground_mark_dirty(Terrain* terrain, int x0, int z0, int x1, int z1);
// Recomputes the shading of the sample rectangle from the heights, the
// shadows and the lighting, then marks it dirty.
void ground_shade_region(Terrain* terrain, int x0, int z0, int x1, int z1);
// Refreshes up to budget dirty low-detail blocks (hardware modes).
void ground_lowres_update(Terrain* terrain, int budget);

// Pure steps over the terrain's window arrays, for the tests.
// Moves one level's window by (dx, dz) textures: a texture keeps its area,
// its id and flags moving with it; the positions scrolled in reuse the ids
// scrolled out and are invalid.
void ground_window_move(int ids[4][4], int valid[4][4], int stale[4][4], int dx, int dz);
// The clip texture to compose next: the first invalid one from level 5
// down to g_ground_texture_detail, else the one stale longest. 0 when
// none, 1 for an invalid one, 2 for a stale one.
int ground_texture_pick(const Terrain* terrain, int* level, int* row, int* column);
