// g_terrain as one flat cell of 1000 ft (2 x 2 samples over 2000 ft) for
// tests and benchmarks of a lone bike, with the track's terrain kept aside
// and put back after.
#pragma once

#include "world/terrain.h"

struct FlatGround {
  float heights[4] = {};
  Terrain saved = {};
  // min_height is the state frame's height origin as a track load sets it.
  void lay(float height, float min_height = -8) {
    saved = *g_terrain;
    for (float& h : heights) h = height;
    g_terrain->heights = heights;
    g_terrain->samples = 2;
    g_terrain->spacing = 1000;
    g_terrain->world_size = 2000;
    g_terrain->loaded_min_height = min_height;
  }
  void lift() { *g_terrain = saved; }
};
