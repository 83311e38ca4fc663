// The ground decals sorted into an 8 x 8 grid of bins over the field, so
// that composing a ground texture looks only at nearby decals, and the
// dirty marking of the ground textures that a change under them needs.
#pragma once

struct GrowArray;
struct Terrain;

// Marks the decal's area dirty and adds its index to every bin its
// bounding box touches (ascending; an equal index is added again).
void decal_bin(Terrain* terrain, int index);
// Marks the area dirty and removes the index once from those bins.
void decal_unbin(Terrain* terrain, int index);
// Empties all bins and bins every decal in list order.
void decal_bins_rebuild(Terrain* terrain);
// The ascending, duplicate-free decal indices of every bin that the world
// rectangle touches; owned by the terrain, valid until the next query.
const GrowArray* decal_query(Terrain* terrain, float x0, float z0, float x1, float z1);
// Marks the far blocks and clip textures under the decal.
void decal_mark_dirty(Terrain* terrain, int index);

// Marks the far blocks and the clip textures (levels g_ground_texture_detail
// to 5) that cover the sample rectangle [x0, x1] x [z0, z1]: the marking of
// the software render mode, which decals use in every mode.
void ground_mark_textures(Terrain* terrain, int x0, int z0, int x1, int z1);
