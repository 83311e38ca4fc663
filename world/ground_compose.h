// The ground texture compositor: paints one ground texture (tiles, the
// decals on them, shading and shadows) on the processor, through the back
// buffer, or straight into the texture through a framebuffer object.
#pragma once

#include <cstdint>

struct Terrain;

// 1 when the processor's 16-bit spans are used: from CPUID at start-up,
// cleared by "--nommx".
extern int g_have_mmx;
// 1 when large decals are cut for the ATI Radeon X1270; -1 until the first
// ground update decides it.
extern int g_ati_workaround;

// 1 when the processor reports MMX (CPUID function 1, EDX bit 23).
int ground_detect_mmx();

// Composes texture id over cells x .. x+size-1, z .. z+size-1 in the
// terrain's render mode. 0 when the work is put off (the frame is smaller
// than the texture in the copy mode); the caller keeps it pending.
int ground_texture_render(Terrain* terrain, int texture, int cell_x, int cell_z, int size);

// Replaces every level of an RGB texture from a whole chain.
void ground_texture_replace(int texture, const uint8_t* chain, int width, int height);

// Mode 1 without the upload: the composed T x T RGB picture in the
// terrain's scratch image.
void ground_compose_software(Terrain* terrain, int cell_x, int cell_z, int size);

// Pure parts, for the tests and the benchmarks.
struct GroundPoint {
  float x, y;
};

// One span of count RGB pixels: source is RGBA, width x height; u, v and
// their steps are 16.16 texel positions.
using GroundSpan = void (*)(uint8_t* dest, int count, const uint8_t* source, int width,
                            int height, int u, int v, int du, int dv);
void ground_span_nearest(uint8_t* dest, int count, const uint8_t* source, int width,
                         int height, int u, int v, int du, int dv);
void ground_span_bilinear(uint8_t* dest, int count, const uint8_t* source, int width,
                          int height, int u, int v, int du, int dv);
void ground_span_nearest16(uint8_t* dest, int count, const uint8_t* source, int width,
                           int height, int u, int v, int du, int dv);
void ground_span_bilinear16(uint8_t* dest, int count, const uint8_t* source, int width,
                            int height, int u, int v, int du, int dv);
// Multiplies count RGB pixels by the shading (samples x samples RGB, 128 =
// 1.0) at 16.16 sample position (x, z), x stepping by dx per pixel.
void ground_span_shade(uint8_t* dest, int count, const uint8_t* shading, int samples, int x,
                       int z, int dx);
void ground_span_shade16(uint8_t* dest, int count, const uint8_t* shading, int samples,
                         int x, int z, int dx);

// Rasterises a textured convex quad into a size x size RGB picture.
// corners: top, first side, bottom (opposite the top), second side, in
// destination pixels; the gradients are source texels per destination
// pixel, the texture origin the point of texel (0, 0).
void ground_raster_quad(uint8_t* dest, int size, const uint8_t* source, int width, int height,
                        const GroundPoint corners[4], GroundPoint origin, float du_dx,
                        float dv_dx, float du_dz, float dv_dz);
