/*
 * Files each decal's index under the grid bins its bounding box touches, and marks the ground
 * textures there for redrawing. Binning and unbinning both work out the bins from the decal's
 * present fields, so a decal must be unbinned before it is moved, resized or turned, and binned
 * again afterwards. Bins hold list indices, so renumbering the decal list calls for a rebuild. A
 * query joins the bins under its rectangle in scratch lists that the terrain owns.
 */
#include "world/decal_bins.h"

#include <cmath>
#include <cstring>

#include "world/ground_windows.h"
#include "world/terrain.h"

namespace {

struct BinRange {
  int x0, x1, z0, z1;
};

// The negated test sends NaN to bin 0 along with negative values, before the cast to int. Places
// off the field fall in the edge bins: with 8 bins over 800 ft, 250 gives 2, -30 gives 0 and 900
// gives 7.
int bin_of(const Terrain* t, float v) {
  float b = floorf(v / t->world_size * DECAL_BINS);
  if (!(b >= 0)) return 0;
  return b > DECAL_BINS - 1 ? DECAL_BINS - 1 : (int)b;
}

BinRange bin_range(const Terrain* t, float x0, float z0, float x1, float z1) {
  return {bin_of(t, x0), bin_of(t, x1), bin_of(t, z0), bin_of(t, z1)};
}

const Decal& decal_at(const Terrain* t, int index) { return ((const Decal*)t->decals.items)[index]; }

// Half-extents of the decal's bounding box.
void extents(const Decal& d, float* ex, float* ez) {
  // (ux, uz) and (vx, vz) are the turned half-width and half-height; the corners are their sums
  // and differences, so the absolute parts add up. Aspect 2, size 4 and angle 0 give ex 4 and ez
  // 2.
  float ux = d.aspect * d.size / 2 * d.cos_angle, uz = d.aspect * d.size / 2 * -d.sin_angle;
  float vx = d.size / 2 * d.sin_angle, vz = d.size / 2 * d.cos_angle;
  *ex = fabsf(ux) + fabsf(vx);
  *ez = fabsf(uz) + fabsf(vz);
}

BinRange decal_bins_of(const Terrain* t, int index) {
  const Decal& d = decal_at(t, index);
  float ex, ez;
  extents(d, &ex, &ez);
  return bin_range(t, d.x - ex, d.z - ez, d.x + ex, d.z + ez);
}

int* ints(GrowArray& list) { return (int*)list.items; }

void insert_sorted(GrowArray* bin, int index) {
  int at = 0;
  while (at < bin->count && ints(*bin)[at] <= index) at++;
  // The push only makes room at the end; the shift then overwrites the pushed copy. Inserting 5
  // into 2, 9 finds place 1, grows to 2, 9, 5 and ends as 2, 5, 9.
  if (!grow_array_push(bin, &index)) return;
  int* items = ints(*bin);
  memmove(items + at + 1, items + at, (size_t)(bin->count - 1 - at) * sizeof(int));
  items[at] = index;
}

// Takes out one copy only, so an index binned twice stays once; an absent index changes nothing.
void remove_first(GrowArray* bin, int index) {
  int* items = ints(*bin);
  for (int at = 0; at < bin->count; at++)
    if (items[at] == index) {
      memmove(items + at, items + at + 1, (size_t)(bin->count - 1 - at) * sizeof(int));
      bin->count--;
      return;
    }
}

// out = the sorted union of a and b, equal indices once.
void merge(const GrowArray& a, const GrowArray& b, GrowArray* out) {
  out->count = 0;
  const int* pa = (const int*)a.items;
  const int* pb = (const int*)b.items;
  int i = 0, j = 0, last = 0, any = 0;
  while (i < a.count || j < b.count) {
    int v = j >= b.count || (i < a.count && pa[i] <= pb[j]) ? pa[i++] : pb[j++];
    // Without any, a first index of 0 would equal the initial last and be dropped.
    if (any && v == last) continue;
    grow_array_push(out, &v);
    last = v;
    any = 1;
  }
}

int clamp_int(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

}  // namespace

void ground_mark_textures(Terrain* t, int x0, int z0, int x1, int z1) {
  int last = t->samples - 1, far = 1 << (t->size_log2 - 6);
  if (t->far_dirty) {
    // A block's closed sample range is what its texture shows, so a change
    // on the edge between two blocks reaches both.
    int bx0, bx1, bz0, bz1;
    ground_block_range(clamp_int(x0, 0, last), clamp_int(x1, 0, last), 128, far, &bx0, &bx1);
    ground_block_range(clamp_int(z0, 0, last), clamp_int(z1, 0, last), 128, far, &bz0, &bz1);
    for (int bz = bz0; bz <= bz1; bz++)
      for (int bx = bx0; bx <= bx1; bx++) {
        int bit = bz * far + bx;
        t->far_dirty[bit / 32] |= 1u << (bit % 32);
      }
  }
  for (int d = g_ground_texture_detail < 0 ? 0 : g_ground_texture_detail; d < CLIP_LEVELS; d++) {
    int a = ground_window_origin(t, d, t->camera_cell_x);
    int b = ground_window_origin(t, d, t->camera_cell_z);
    int span = 2 << d;
    for (int l = 0; l < CLIP_WINDOW; l++)
      for (int m = 0; m < CLIP_WINDOW; m++) {
        int sx0 = (a + m) * span, sz0 = (b + l) * span;
        // Both ends are closed, so a texture that only shares an edge with the changed samples is
        // marked too.
        if (sx0 > x1 || sx0 + span < x0 || sz0 > z1 || sz0 + span < z0) continue;
        int& stale = t->clip_stale[d][l][m];
        // A mark already set is kept, so it holds the frame of the first change, not the latest.
        if (stale == 0) stale = t->frame_counter;
      }
  }
}

void decal_mark_dirty(Terrain* t, int index) {
  const Decal& d = decal_at(t, index);
  float ex, ez;
  extents(d, &ex, &ez);
  // Wild positions are clamped before the conversion; the marking clamps
  // to the field anyway.
  auto sample = [&](float v) {
    float s = v / t->spacing, limit = 2.0f * (float)t->samples;
    return (int)(s < -limit ? -limit : s > limit ? limit : s);
  };
  ground_mark_textures(t, sample(d.x - ex), sample(d.z - ez), sample(d.x + ex), sample(d.z + ez));
}

void decal_bin(Terrain* t, int index) {
  decal_mark_dirty(t, index);
  BinRange r = decal_bins_of(t, index);
  for (int bz = r.z0; bz <= r.z1; bz++)
    for (int bx = r.x0; bx <= r.x1; bx++) insert_sorted(&t->decal_bins[bz][bx], index);
}

void decal_unbin(Terrain* t, int index) {
  decal_mark_dirty(t, index);
  BinRange r = decal_bins_of(t, index);
  for (int bz = r.z0; bz <= r.z1; bz++)
    for (int bx = r.x0; bx <= r.x1; bx++) remove_first(&t->decal_bins[bz][bx], index);
}

void decal_bins_rebuild(Terrain* t) {
  if (!t->has_decals) return;
  for (auto& row : t->decal_bins)
    for (GrowArray& bin : row) bin.count = 0;
  for (int i = 0; i < t->decals.count; i++) decal_bin(t, i);
}

const GrowArray* decal_query(Terrain* t, float x0, float z0, float x1, float z1) {
  if (!t->has_decals) return nullptr;
  BinRange r = bin_range(t, x0, z0, x1, z1);
  if (r.x0 == r.x1 && r.z0 == r.z1) return &t->decal_bins[r.z0][r.x0];
  const GrowArray* result = &t->decal_bins[r.z0][r.x0];
  int turn = 0;
  for (int bz = r.z0; bz <= r.z1; bz++)
    for (int bx = r.x0; bx <= r.x1; bx++) {
      if (bz == r.z0 && bx == r.x0) continue;
      // The two scratch lists take turns because merge empties its output first and so must not
      // read from it. Four bins go into list 0, then 1, then 0 again.
      GrowArray* out = &t->decal_merge[turn];
      merge(*result, t->decal_bins[bz][bx], out);
      result = out;
      turn ^= 1;
    }
  return result;
}
