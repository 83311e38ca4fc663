// A ground made in memory for the mesh, window and compositor tests: the
// blocks terrain_load allocates, sized and filled by hand, so that a case
// controls every height, tile texel, shading byte and decal; freed by
// terrain_free. With a GL context current the textures are made by the
// loader's own GL functions.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "world/terrain.h"

class GroundFixture {
 public:
  // n from 7, spacing 1 ft, flat at height 0, every tile cell tile 0, the
  // shading all 128 and no shadow; radii computed.
  GroundFixture(int n, int render_mode, int texture_size);
  ~GroundFixture();
  GroundFixture(const GroundFixture&) = delete;
  GroundFixture& operator=(const GroundFixture&) = delete;

  Terrain* terrain() { return &t_; }
  // New heights (x, z in samples), the radii recomputed at once.
  void set_heights(const std::function<float(int, int)>& height);
  // Tile index of RGBA pixels (width x height, chain built here).
  void set_tile(int index, const std::vector<uint8_t>& rgba, int width, int height);
  // One colour for the whole tile.
  void set_tile_colour(int index, uint8_t r, uint8_t g, uint8_t b);
  void fill_shading(uint8_t value);
  // Adds a decal (RGBA, chain built here) and bins it.
  void add_decal(const std::vector<uint8_t>& rgba, int width, int height, float x, float z,
                 float angle, float size, float aspect);
  // With a GL context: clip and far textures, tile and decal textures,
  // low-detail blocks and the framebuffer, as the loader makes them.
  void make_gl();

 private:
  Terrain t_;
  std::vector<uint8_t*> images_;
};

// Sample index i + U j split back.
inline int fixture_sample_x(const Terrain* t, int s) { return s % t->samples; }
inline int fixture_sample_z(const Terrain* t, int s) { return s / t->samples; }
