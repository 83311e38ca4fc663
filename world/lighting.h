// The loaded track's light: the sun, the ambient light, the sky textures,
// the fog and the lens flares, read from the track's "lighting" file.
#pragma once

#include "base/util/core.h"

constexpr int FLARE_ELEMENTS = 8;

struct Lighting {
  float sun_vector[3];  // toward the sun, normalised
  float sun_color[3];
  float ambient[3];
  float global_ambient[3];
  int sky_n, sky_e, sky_s, sky_w, sky_u;  // texture ids of the sky box
  int sky_env;                            // environment picture of reflections
  float fog_color[4];  // kept from track to track; alpha stays 1
  float fog_density;   // 0: no fog
};

// A flare at a point (direction 0) or at infinity along a direction (1),
// drawn as a string of elements through the screen centre.
struct LensFlare {
  float position[3];
  float screen[2];  // written by the renderer
  float offsets[FLARE_ELEMENTS][2];
  float colors[FLARE_ELEMENTS][3];
  float sizes[FLARE_ELEMENTS];
  int textures[FLARE_ELEMENTS];
  int element_count;
  int direction;
  float visibility;  // written by the renderer
};

extern Lighting g_lighting;
extern GrowArray g_lens_flares;  // LensFlare

// Reads path (the track path + "/lighting"). A missing file reads as an
// empty one: default sun and sky textures, no fog. With a GL context the
// fog state is set from what was read.
void lighting_read(const char* path);
// Frees the flare list.
void lighting_free();
