// Ground texture windows and their upkeep. Moving a window never makes or
// deletes a texture: the ids rotate so that each keeps its area, and the
// positions that scroll in reuse the ids that scrolled out, marked
// invalid. Each frame composes every dirty far block and at most one clip
// texture: the first invalid one from the coarsest level down, else the
// one that went stale first.
#include "world/ground_textures.h"

#include <GL/gl.h>

#include <cstring>

#include "base/gfx/glcaps.h"
#include "platform/log.h"
#include "world/decal_bins.h"
#include "world/ground_compose.h"
#include "world/ground_windows.h"
#include "world/ground_shade.h"
#include "world/lighting.h"
#include "world/terrain.h"
#include "world/terrain_gl.h"

// -1 until the first ground_textures_update decides it; once it is 0 or 1 that test is not
// repeated. A null renderer string gives 0.
int g_ati_workaround = -1;

namespace {

constexpr int LOWRES_STRIDE = 448;

inline int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Flags are packed 32 to a word: flag 70 is bit 6 of word 2.
inline bool bit_at(const uint32_t* bits, int i) { return (bits[i >> 5] >> (i & 31)) & 1; }
inline void bit_set(uint32_t* bits, int i) { bits[i >> 5] |= 1u << (i & 31); }
inline void bit_clear(uint32_t* bits, int i) { bits[i >> 5] &= ~(1u << (i & 31)); }

void decide_ati_workaround() {
  const char* renderer = g_gl.renderer;
  g_ati_workaround = renderer && strstr(renderer, "ATI Radeon X1270") ? 1 : 0;
  if (g_ati_workaround) orba_log("Working around ATI Radeon X1270 bug\n");
}

void compose_far_blocks(Terrain* t) {
  if (!t->far_dirty || !t->far_textures) return;
  int far = 1 << (t->size_log2 - 6);
  for (int r = 0; r < far; r++)
    for (int c = 0; c < far; c++) {
      int i = r * far + c;
      // The bit is cleared only after a render that returns nonzero, so a block that was put off
      // is tried again on the next call.
      if (bit_at(t->far_dirty, i) && ground_texture_render(t, t->far_textures[i], 64 * c, 64 * r, 64))
        bit_clear(t->far_dirty, i);
    }
}

void compose_next_clip(Terrain* t) {
  int d, l, m;
  int kind = ground_texture_pick(t, &d, &l, &m);
  if (!kind) return;
  int origin_x[CLIP_LEVELS], origin_z[CLIP_LEVELS];
  ground_window_origins(t, t->camera_cell_x, t->camera_cell_z, origin_x, origin_z);
  // The flags are set as if composed and put back if the render returns 0. A stale texture stays
  // valid throughout, and its old stamp keeps its place in the order.
  int stamp = t->clip_stale[d][l][m];
  t->clip_valid[d][l][m] = 1;
  t->clip_stale[d][l][m] = 0;
  if (ground_texture_render(t, t->clip_textures[d][l][m], (origin_x[d] + m) << d,
                            (origin_z[d] + l) << d, 1 << d))
    return;
  // Put off: it waits as it was.
  if (kind == 1) t->clip_valid[d][l][m] = 0;
  t->clip_stale[d][l][m] = stamp;
}

}  // namespace


void ground_window_move(int ids[4][4], int valid[4][4], int stale[4][4], int dx, int dz) {
  // The copies are needed because positions are overwritten while others still read them. With dx
  // = 1, column 0 takes old column 1, and column 3 takes the id of old column 0, marked invalid.
  // The wrap only permutes the ids, so none is lost or doubled, even by a jump of 4 or more.
  int old_ids[4][4], old_valid[4][4], old_stale[4][4];
  memcpy(old_ids, ids, sizeof old_ids);
  memcpy(old_valid, valid, sizeof old_valid);
  memcpy(old_stale, stale, sizeof old_stale);
  for (int l = 0; l < 4; l++)
    for (int m = 0; m < 4; m++) {
      int sl = l + dz, sm = m + dx;
      ids[l][m] = old_ids[sl & 3][sm & 3];  // modulo 4, also below zero
      bool inside = sl >= 0 && sl < 4 && sm >= 0 && sm < 4;
      valid[l][m] = inside ? old_valid[sl][sm] : 0;
      stale[l][m] = inside ? old_stale[sl][sm] : 0;
    }
}

// The outputs are written only when the result is nonzero. Levels finer than
// g_ground_texture_detail are not offered.
int ground_texture_pick(const Terrain* t, int* level, int* row, int* column) {
  int detail = g_ground_texture_detail < 0 ? 0 : g_ground_texture_detail;
  for (int d = CLIP_LEVELS - 1; d >= detail; d--) {
    if (!ground_level_usable(t, d)) continue;
    for (int l = 0; l < CLIP_WINDOW; l++)
      for (int m = 0; m < CLIP_WINDOW; m++)
        if (!t->clip_valid[d][l][m]) {
          *level = d, *row = l, *column = m;
          return 1;
        }
  }
  // Stamp 0 means not stale, and the smallest stamp is the oldest. On equal stamps the finer level
  // wins, being met first.
  int best = 0;
  for (int d = detail; d < CLIP_LEVELS; d++) {
    if (!ground_level_usable(t, d)) continue;
    for (int l = 0; l < CLIP_WINDOW; l++)
      for (int m = 0; m < CLIP_WINDOW; m++) {
        int stamp = t->clip_stale[d][l][m];
        if (stamp && (!best || stamp < best)) {
          best = stamp;
          *level = d, *row = l, *column = m;
        }
      }
  }
  return best ? 2 : 0;
}


void ground_textures_update(Terrain* t) {
  if (g_ati_workaround < 0) decide_ati_workaround();
  if (!t->heights) return;  // nothing loaded
  int old_x[CLIP_LEVELS], old_z[CLIP_LEVELS], new_x[CLIP_LEVELS], new_z[CLIP_LEVELS];
  // The old origins have to be read before camera_cell_x and camera_cell_z change: the shift of
  // each level is the difference between the two sets.
  ground_window_origins(t, t->camera_cell_x, t->camera_cell_z, old_x, old_z);
  compose_far_blocks(t);
  t->camera_cell_x = ground_cell_of(t->camera_eye[0], t->spacing);
  t->camera_cell_z = ground_cell_of(t->camera_eye[2], t->spacing);
  t->textures_rendered = 0;
  ground_window_origins(t, t->camera_cell_x, t->camera_cell_z, new_x, new_z);
  for (int d = CLIP_LEVELS - 1; d >= 0; d--)
    ground_window_move(t->clip_textures[d], t->clip_valid[d], t->clip_stale[d], new_x[d] - old_x[d],
                       new_z[d] - old_z[d]);
  // Comes after the move so that positions that just scrolled in are candidates.
  compose_next_clip(t);
}

void ground_mark_dirty(Terrain* t, int x0, int z0, int x1, int z1) {
  if (t->render_mode == 1) {
    ground_mark_textures(t, x0, z0, x1, z1);
    return;
  }
  // Outside mode 1 only the low-detail bits are set here; ground_lowres_update marks the composed
  // textures when it refreshes the block.
  if (!t->lowres_dirty || t->lowres_count <= 0) return;
  int c0, c1, r0, r1, L = t->lowres_count;
  ground_block_range(x0, x1, LOWRES_STRIDE, L, &c0, &c1);
  ground_block_range(z0, z1, LOWRES_STRIDE, L, &r0, &r1);
  for (int r = r0; r <= r1; r++)
    for (int c = c0; c <= c1; c++) bit_set(t->lowres_dirty, r * L + c);
}

void ground_lowres_update(Terrain* t, int budget) {
  if ((t->render_mode != 2 && t->render_mode != 3) || !t->lowres_dirty) return;
  int L = t->lowres_count, total = L * L, refreshed = 0;
  // Resumes at lowres_next, and blocks that are not dirty cost no budget. On a 3 x 3 grid with
  // blocks 1, 5 and 7 dirty, budget 2 and a start at 3, this call refreshes 5 and 7; the next
  // begins at 8 and reaches 1.
  for (int k = 0; k < total && refreshed < budget; k++) {
    int b = t->lowres_next;
    t->lowres_next = (b + 1) % total;
    if (!bit_at(t->lowres_dirty, b)) continue;
    bit_clear(t->lowres_dirty, b);
    int r = b / L, c = b % L;
    ground_mark_textures(t, LOWRES_STRIDE * c, LOWRES_STRIDE * r, LOWRES_STRIDE * (c + 1),
                         LOWRES_STRIDE * (r + 1));
    terrain_gl_lowres_block(t, r, c);
    refreshed++;
  }
}

void ground_shade_region(Terrain* t, int x0, int z0, int x1, int z1) {
  int last = t->samples - 1;
  // A rectangle wholly outside collapses onto the border samples. Each normal also reads the
  // neighbours, so a height edit alters shading one sample beyond itself, and the rectangle is not
  // widened here.
  x0 = clampi(x0, 0, last), x1 = clampi(x1, 0, last);
  z0 = clampi(z0, 0, last), z1 = clampi(z1, 0, last);
  for (int z = z0; z <= z1; z++)
    for (int x = x0; x <= x1; x++)
      ground_shade_sample(t, x, z, g_lighting.sun_vector, g_lighting.sun_color, g_lighting.ambient,
                          t->shading + ((size_t)z * t->samples + x) * 3);
  ground_mark_dirty(t, x0, z0, x1, z1);
}
