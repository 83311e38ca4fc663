// The ground mesh's level of detail: the squared refine radius of every
// quadtree node, recomputed a budget at a time after heights change.
#pragma once

struct Terrain;

// Advances the refine-radius pass by about budget units (one per sample
// row sample, ten per triangle started). 1 when the radii are up to date,
// 0 when the budget ran out inside a pass; the next call resumes there.
int ground_lod_errors(Terrain* terrain, int budget);
