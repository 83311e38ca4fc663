// The tile-map painter: cells painted with a material's plain tile or one
// of its variants, and the eight neighbours fitted with the transition
// tiles whose corners match, by the tiles' transition codes.
#include <cmath>
#include <cstdlib>

#include "editor/editor.h"
#include "editor/editor_internal.h"
#include "world/ground_textures.h"
#include "world/terrain.h"

namespace {

// Corner bits: 8 lower x and lower z, 4 higher x and lower z, 2 lower x
// and higher z, 1 higher x and higher z.
constexpr int CORNER_BITS[4] = {8, 4, 2, 1};

// The four corner materials of a transition code, one byte each, corner
// bit 8 in the top byte.
uint32_t corners_of(int code) {
  uint32_t a = (uint32_t)(code >> 16) & 255, b = (uint32_t)(code >> 8) & 255;
  uint32_t key = 0;
  for (int bit : CORNER_BITS) key = key << 8 | (code & bit ? b : a);
  return key;
}

uint32_t corner_mask_bytes(int mask) {
  uint32_t bytes = 0;
  for (int bit : CORNER_BITS) bytes = bytes << 8 | (mask & bit ? 255u : 0u);
  return bytes;
}

int clamp_int(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

// The corners of every tile of the table, found once per use.
struct TileCorners {
  uint32_t keys[TILE_MAX];
  int count;
};

void corners_build(const Terrain* t, TileCorners* c) {
  c->count = t->tile_count < TILE_MAX ? t->tile_count : TILE_MAX;
  for (int i = 0; i < c->count; i++) c->keys[i] = corners_of(t->tiles[i].transition_code);
}

int fit(Terrain* t, const TileCorners& c, int cx, int cz, int material, int mask, int editing) {
  int side = 1 << t->size_log2;
  uint8_t present = t->tile_map[clamp_int(cz, 0, side - 1) * side + clamp_int(cx, 0, side - 1)];
  uint32_t have = present < c.count ? c.keys[present] : corners_of(present << 16 | present << 8);
  uint32_t select = corner_mask_bytes(mask & 15);
  uint32_t want_m = (uint32_t)(material & 255) * 0x01010101u;
  if ((have & select) == (want_m & select)) return 0;
  uint32_t want = (have & ~select) | (want_m & select);
  for (int i = 0; i < c.count; i++) {
    if (c.keys[i] != want) continue;
    if (cx < 0 || cz < 0 || cx >= side || cz >= side) return 0;
    if (editing && t->edit_lock) return 0;
    t->tile_map[cz * side + cx] = (uint8_t)i;
    if (editing) t->modified = 1;
    return 1;
  }
  return 0;
}

// Each neighbour's corners that touch the cell at its centre.
constexpr int AROUND[8][3] = {{-1, -1, 1}, {0, -1, 3}, {1, -1, 2}, {-1, 0, 5},
                              {1, 0, 10},  {-1, 1, 4}, {0, 1, 12}, {1, 1, 8}};

void fit_around(Terrain* t, const TileCorners& c, int cx, int cz, int material, int editing) {
  for (const int* n : AROUND) fit(t, c, cx + n[0], cz + n[1], material, n[2], editing);
}

}  // namespace

int editor_tile_fit(Terrain* t, int cx, int cz, int material, int mask, int editing) {
  TileCorners c;
  corners_build(t, &c);
  return fit(t, c, cx, cz, material, mask, editing);
}

void editor_tile_paint(Terrain* t, int cx, int cz, int tile, int editing) {
  int side = 1 << t->size_log2;
  TileCorners c;
  corners_build(t, &c);
  if (cx >= 0 && cz >= 0 && cx < side && cz < side && !(editing && t->edit_lock)) {
    t->tile_map[cz * side + cx] = (uint8_t)tile;
    if (editing) t->modified = 1;
  }
  fit_around(t, c, cx, cz, tile, editing);
}

void editor_tile_apply() {
  Terrain* t = g_editor.terrain;
  if (!t->tile_map || t->tile_count <= 0) return;
  float px, pz, r = editor_brush_radius(), s = t->spacing;
  editor_pointer_world(&px, &pz);
  int last = t->samples - 2;
  auto sample = [&](float v, int up) {
    float k = up ? ceilf(v / s) : floorf(v / s);
    return (int)(k < 0 ? 0 : k > (float)last ? (float)last : k);  // NaN gives last
  };
  int x0 = sample(px - r, 0), x1 = sample(px + r, 1), z0 = sample(pz - r, 0), z1 = sample(pz + r, 1);
  ground_shade_region(t, x0, z0, x1, z1);

  int tile = clamp_int((int)g_editor_panel.tile.value, 0, t->tile_count - 1);
  int code = t->tiles[tile].transition_code;
  int candidates[TILE_MAX], count = 0;
  for (int i = 0; i < t->tile_count && i < TILE_MAX; i++)
    if (t->tiles[i].transition_code == code) candidates[count++] = i;
  TileCorners c;
  corners_build(t, &c);
  int side = 1 << t->size_log2;
  for (int z = z0 | 1; z < z1; z += 2)
    for (int x = x0 | 1; x < x1; x += 2) {
      float dx = (float)x * s - px, dz = (float)z * s - pz;
      if (dx * dx + dz * dz > r * r) continue;
      int cx = x / 2, cz = z / 2;
      int chosen = count >= 2 ? candidates[rand() % count] : tile;
      if (cx < side && cz < side && !t->edit_lock) {
        t->tile_map[cz * side + cx] = (uint8_t)chosen;
        t->modified = 1;
      }
      fit_around(t, c, cx, cz, tile, 1);
    }
}
