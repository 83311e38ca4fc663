// The ground's own GL objects, made and deleted by the loader. Each acts
// only when a GL context is current; without one every id stays 0.
#pragma once

struct Terrain;

// A framebuffer object for render mode 3; 0 without the extension.
unsigned terrain_gl_framebuffer();
// Uploads low-detail block (row, column) from the shading samples.
void terrain_gl_lowres_block(Terrain* terrain, int row, int column);
// The chequered placeholders of the clip levels and the black far blocks.
void terrain_gl_placeholders(Terrain* terrain);
// Deletes the framebuffer, clip, far and low-detail textures.
void terrain_gl_free(Terrain* terrain);
// Side in texels of low-detail blocks starting at sample 448 * index.
int terrain_lowres_side(const Terrain* terrain, int index);
