// The decal bins: queries across bins, repeated indices, order, and the
// ground textures a decal marks dirty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "world/decal_bins.h"
#include "world/terrain.h"

namespace {

// An n = 7 field of 1-ft spacing (256 ft; bins of 32 ft) with decal lists.
struct DecalField {
  Terrain t = {};
  uint32_t far_bits[1] = {};
  DecalField() {
    t.size_log2 = 7;
    t.samples = 257;
    t.spacing = 1;
    t.world_size = 256;
    t.camera_cell_x = t.camera_cell_z = TERRAIN_CELL_UNKNOWN;
    t.frame_counter = 5;
    t.far_dirty = far_bits;
    t.has_decals = 1;
    grow_array_init(&t.decals, sizeof(Decal));
    for (auto& row : t.decal_bins)
      for (GrowArray& bin : row) grow_array_init(&bin, sizeof(int));
    for (GrowArray& list : t.decal_merge) grow_array_init(&list, sizeof(int));
  }
  ~DecalField() {
    grow_array_free(&t.decals);
    for (auto& row : t.decal_bins)
      for (GrowArray& bin : row) grow_array_free(&bin);
    for (GrowArray& list : t.decal_merge) grow_array_free(&list);
  }
  int add(float x, float z, float size, float aspect = 1, float angle = 0) {
    Decal d = {};
    d.x = x, d.z = z, d.size = size, d.aspect = aspect, d.angle = angle;
    d.sin_angle = sinf(angle), d.cos_angle = cosf(angle);
    grow_array_push(&t.decals, &d);
    return t.decals.count - 1;
  }
  std::vector<int> bin(int bz, int bx) const {
    const GrowArray& b = t.decal_bins[bz][bx];
    return std::vector<int>((int*)b.items, (int*)b.items + b.count);
  }
};

std::vector<int> query(DecalField* f, float x0, float z0, float x1, float z1) {
  const GrowArray* list = decal_query(&f->t, x0, z0, x1, z1);
  return std::vector<int>((int*)list->items, (int*)list->items + list->count);
}

TEST(DecalBins, ADecalAcrossTwoBinsIsListedOnce) {
  DecalField f;
  f.add(10, 10, 4);            // bin (0, 0)
  int wide = f.add(32, 10, 8); // across bins (0, 0) and (0, 1)
  f.add(40, 10, 4);            // bin (0, 1)
  decal_bins_rebuild(&f.t);
  EXPECT_EQ(f.bin(0, 0), (std::vector<int>{0, wide}));
  EXPECT_EQ(f.bin(0, 1), (std::vector<int>{wide, 2}));
  EXPECT_EQ(query(&f, 0, 0, 63, 20), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(query(&f, 0, 0, 20, 20), (std::vector<int>{0, 1}));  // one bin: its own list
  EXPECT_EQ(decal_query(&f.t, 0, 0, 20, 20), &f.t.decal_bins[0][0]);
}

TEST(DecalBins, AnEqualIndexInsertedTwiceStaysTwice) {
  DecalField f;
  f.add(100, 100, 4);
  f.add(110, 100, 4);
  decal_bin(&f.t, 1);
  decal_bin(&f.t, 0);
  decal_bin(&f.t, 1);
  EXPECT_EQ(f.bin(3, 3), (std::vector<int>{0, 1, 1}));
  decal_unbin(&f.t, 1);
  EXPECT_EQ(f.bin(3, 3), (std::vector<int>{0, 1}));
}

TEST(DecalBins, QueriesAscendOverManyBins) {
  DecalField f;
  // Decals in a scatter over the field, one turned and long.
  for (int i = 0; i < 40; i++) f.add((float)((i * 53) % 250), (float)((i * 97) % 250), 3 + i % 5);
  f.add(128, 128, 100, 0.2f, 0.8f);
  decal_bins_rebuild(&f.t);
  std::vector<int> all = query(&f, 0, 0, 255, 255);
  EXPECT_EQ((int)all.size(), f.t.decals.count);
  for (size_t k = 1; k < all.size(); k++) EXPECT_LT(all[k - 1], all[k]);
  std::vector<int> some = query(&f, 60, 60, 200, 130);
  for (size_t k = 1; k < some.size(); k++) EXPECT_LT(some[k - 1], some[k]);
  EXPECT_NE(std::find(some.begin(), some.end(), 40), some.end());
}

TEST(DecalBins, BinningMarksTheFarBlockAndStaleClipTextures) {
  DecalField f;
  f.t.camera_cell_x = f.t.camera_cell_z = 130;
  int edge = f.add(250, 250, 4);
  decal_bin(&f.t, edge);
  EXPECT_EQ(f.far_bits[0], 1u << 3);  // block (1, 1) of 2 x 2
  // Level 5's window covers the whole field: its texture at the corner is
  // stale from this frame on; an earlier stamp is kept.
  EXPECT_EQ(f.t.clip_stale[5][3][3], 5);
  EXPECT_EQ(f.t.clip_stale[5][0][0], 0);
  f.t.frame_counter = 9;
  decal_bin(&f.t, edge);
  EXPECT_EQ(f.t.clip_stale[5][3][3], 5);
}

}  // namespace
