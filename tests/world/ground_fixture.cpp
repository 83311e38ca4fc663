/*
 * Builds a Terrain in memory so that a test can set heights, tiles, shading and decals by hand.
 * The constructor sizes and zeroes the blocks, marks the far blocks dirty and ends in set_heights,
 * which also computes the refine radii. Tiles and decals keep pointers into pixel chains that
 * images_ owns until the destructor. make_gl uploads what has been added so far, so it is called
 * once the tiles and decals are in place.
 */
#include "world/ground_fixture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/gfx/image.h"
#include "base/gfx/texture.h"
#include "base/util/core.h"
#include "platform/glproc.h"
#include "world/decal_bins.h"
#include "world/ground_lod.h"
#include "world/terrain_gl.h"

namespace {

template <typename T>
T* zeroed(size_t count) {
  // The extra byte keeps the request above zero bytes even when count is 0.
  void* block = mem_alloc_or_die(count * sizeof(T) + 1);
  memset(block, 0, count * sizeof(T) + 1);
  return (T*)block;
}

// Rounds up to whole 32-bit words: 32 flags take one word, 33 take two.
uint32_t* bits(int count) { return zeroed<uint32_t>(((size_t)count + 31) / 32); }

}  // namespace

GroundFixture::GroundFixture(int n, int render_mode, int texture_size) {
  memset(&t_, 0, sizeof t_);
  t_.size_log2 = n;
  // Two sample steps per cell plus the closing sample: n = 7 gives 128 cells, 257 samples and a
  // world 256 ft wide.
  t_.samples = 2 * (1 << n) + 1;
  t_.spacing = 1;
  t_.cell_size = 2;
  t_.world_size = (float)(2 << n);
  t_.ground_detail = g_ground_detail;
  t_.render_mode = render_mode;
  t_.texture_size = texture_size;
  t_.camera_cell_x = t_.camera_cell_z = TERRAIN_CELL_UNKNOWN;
  t_.lod_resume.level = n;
  size_t count = (size_t)t_.samples * t_.samples;
  t_.heights = zeroed<float>(count);
  int nodes = terrain_node_count(n);
  t_.lod_radius = zeroed<float>(nodes);
  t_.lod_radius_next = zeroed<float>(nodes);
  t_.lod_split = bits(nodes);
  t_.shading = zeroed<uint8_t>(count * 3);
  t_.shadows = zeroed<uint8_t>(count);
  t_.tile_map = zeroed<uint8_t>((size_t)1 << (2 * n));
  t_.tile_count = 1;
  t_.scratch = zeroed<uint8_t>(TERRAIN_SCRATCH_BYTES);
  // A far block is 64 cells wide, so n = 7 gives 2 x 2 of them; an n below 6 would make the shift
  // negative.
  int far = 1 << (n - 6);
  t_.far_textures = zeroed<int>((size_t)far * far);
  t_.far_dirty = bits(far * far);
  for (int i = 0; i < far * far; i++) t_.far_dirty[i / 32] |= 1u << (i % 32);
  if (render_mode != 1) {
    // Divides by 7 rounding up: n = 7 gives (4 + 6) / 7 = 1 block a side, n = 8 gives (8 + 6) / 7
    // = 2.
    int L = ((2 << n) / 64 + 6) / 7;
    t_.lowres_count = L;
    t_.lowres_textures = zeroed<int>((size_t)L * L);
    t_.lowres_dirty = bits(L * L);
    t_.lowres_scale = 1.0f / (float)terrain_lowres_side(&t_, L - 1);
  }
  fill_shading(128);
  set_heights([](int, int) { return 0.0f; });
}

GroundFixture::~GroundFixture() {
  terrain_free(&t_);
  for (uint8_t* image : images_) free(image);
}

void GroundFixture::set_heights(const std::function<float(int, int)>& height) {
  int U = t_.samples;
  t_.min_height = 1e30f;
  t_.max_height = -1e30f;
  for (int z = 0; z < U; z++)
    for (int x = 0; x < U; x++) {
      float h = height(x, z);
      t_.heights[(size_t)z * U + x] = h;
      if (h < t_.min_height) t_.min_height = h;
      if (h > t_.max_height) t_.max_height = h;
    }
  // The new version differs from the one the radii were made for, so ground_lod_errors has a pass
  // to run; the full budget finishes it in this call.
  t_.height_version++;
  ground_lod_errors(&t_, TERRAIN_BUDGET_ALL);
}

void GroundFixture::set_tile(int index, const std::vector<uint8_t>& rgba, int width, int height) {
  // Room for the whole mip chain. The copy fills level 0 only, so rgba must hold at least width *
  // height * 4 bytes.
  uint8_t* pixels = (uint8_t*)mem_alloc_or_die(image_chain_bytes(width, height, 4));
  memcpy(pixels, rgba.data(), (size_t)width * height * 4);
  image_mip_chain_rgba(pixels, width, height);
  images_.push_back(pixels);
  t_.tiles[index].tile_image = {pixels, width, height};
  // An index past the end leaves the tiles in between without pixels, which make_gl skips.
  if (index >= t_.tile_count) t_.tile_count = index + 1;
}

void GroundFixture::set_tile_colour(int index, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgba(16 * 16 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = r, rgba[i + 1] = g, rgba[i + 2] = b, rgba[i + 3] = 255;
  set_tile(index, rgba, 16, 16);
}

void GroundFixture::fill_shading(uint8_t value) {
  memset(t_.shading, value, (size_t)t_.samples * t_.samples * 3);
}

void GroundFixture::add_decal(const std::vector<uint8_t>& rgba, int width, int height, float x,
                              float z, float angle, float size, float aspect) {
  if (!t_.has_decals) {
    t_.has_decals = 1;
    grow_array_init(&t_.decals, sizeof(Decal));
    for (auto& row : t_.decal_bins)
      for (GrowArray& bin : row) grow_array_init(&bin, sizeof(int));
    for (GrowArray& list : t_.decal_merge) grow_array_init(&list, sizeof(int));
  }
  uint8_t* pixels = (uint8_t*)mem_alloc_or_die(image_chain_bytes(width, height, 4));
  memcpy(pixels, rgba.data(), (size_t)width * height * 4);
  image_mip_chain_rgba(pixels, width, height);
  images_.push_back(pixels);
  Decal decal = {};
  decal.image = pixels;
  decal.width = width;
  decal.height = height;
  decal.x = x, decal.z = z, decal.angle = angle, decal.size = size, decal.aspect = aspect;
  decal.sin_angle = sinf(angle), decal.cos_angle = cosf(angle);
  grow_array_push(&t_.decals, &decal);
  // The bins take the index of the decal just pushed, so the push must come first.
  decal_bin(&t_, t_.decals.count - 1);
}

void GroundFixture::make_gl() {
  if (!orba_gl_context_current()) return;
  if (t_.render_mode == 3) t_.framebuffer = terrain_gl_framebuffer();
  for (int i = 0; i < t_.tile_count; i++) {
    const TileImage& image = t_.tiles[i].tile_image;
    if (image.pixels) t_.tiles[i].tile_texture = tex_upload(image.pixels, image.width, image.height, 4);
  }
  for (int i = 0; t_.has_decals && i < t_.decals.count; i++) {
    Decal& d = ((Decal*)t_.decals.items)[i];
    d.texture = tex_upload(d.image, d.width, d.height, 4);
  }
  for (int r = 0; r < t_.lowres_count; r++)
    for (int c = 0; c < t_.lowres_count; c++) terrain_gl_lowres_block(&t_, r, c);
  terrain_gl_placeholders(&t_);
}
