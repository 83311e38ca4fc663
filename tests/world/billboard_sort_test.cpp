// The billboard pass without GL: keys, the list in front of the camera,
// the radix sort and the batching.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "base/util/random.h"
#include "world/billboard_sort.h"
#include "world/objects.h"

namespace {

Billboard board(float x, float z, int texture, float height = 2, float width = 1) {
  Billboard b{};
  b.x = x;
  b.z = z;
  b.height = height;
  b.width_factor = width;
  b.texture = texture;
  b.a = 255;
  return b;
}

TEST(BillboardSort, RadixSortEqualsAStableSortWithManyTies) {
  mt_seed(7);
  std::vector<Billboard> boards(3000);
  for (Billboard& b : boards) {
    uint32_t r = mt_next();
    // Few distinct keys, in every byte, so that ties abound.
    b.sort_key = static_cast<int>((r & 0x03030303u) & 0x7FFFFFFF);
  }
  std::vector<int> list(boards.size());
  for (size_t i = 0; i < list.size(); i++) list[i] = static_cast<int>(boards.size() - 1 - i);
  std::vector<int> want = list;
  std::stable_sort(want.begin(), want.end(),
                   [&](int a, int b) { return boards[a].sort_key < boards[b].sort_key; });
  billboard_radix_sort(boards.data(), list.data(), static_cast<int>(list.size()));
  EXPECT_EQ(list, want);
  mt_reset_for_test();
}

TEST(BillboardSort, KeysAreClampedAndOnlyBillboardsInFrontAreListed) {
  EXPECT_EQ(billboard_key(0), 16777216);
  EXPECT_EQ(billboard_key(1.5f), 16777216 + 1536);
  EXPECT_EQ(billboard_key(-0.0005f), 16777215);
  EXPECT_EQ(billboard_key(1e9f), 2147483647);
  EXPECT_EQ(billboard_key(-1e9f), 0);
  EXPECT_EQ(billboard_key(NAN), 0);
  // Looking along -z from z = 0: back is +z; only z < 0 is in front.
  std::vector<Billboard> boards = {board(0, -5, 3), board(0, 5, 3), board(0, -1, 0),
                                   board(1e9f, -1e9f, 3), board(0, -2, 3)};
  boards[4].a = 0;  // transparent: not listed
  std::vector<Billboard> all(PARTICLE_POOL, board(0, 0, 0));  // hidden particles first
  all.insert(all.end(), boards.begin(), boards.end());
  std::vector<int> list(all.size());
  const float eye[3] = {0, 0, 0}, back[3] = {0, 0, 1};
  int n = billboard_list(all.data(), static_cast<int>(all.size()), eye, back, list.data());
  ASSERT_EQ(n, 2);
  EXPECT_EQ(list[0], PARTICLE_POOL + 0);
  EXPECT_EQ(list[1], PARTICLE_POOL + 3);
  EXPECT_EQ(all[PARTICLE_POOL + 3].sort_key, 0);
  EXPECT_EQ(all[PARTICLE_POOL + 1].sort_key, 16777216 + 5120);
}

struct BatchRow {
  const char* name;
  int lookahead;
  std::vector<Billboard> boards;
  std::vector<int> order;  // after batching
};

TEST(BillboardSort, BatchingPullsSameTexturesForwardWhereNothingOverlaps) {
  // The eye at the origin looking along -z: right is +x. Billboards sorted
  // farthest first; x spreads them across the view.
  const std::vector<Billboard> apart = {board(-20, -50, 1), board(20, -40, 2),
                                        board(-10, -30, 1)};
  const std::vector<Billboard> covering = {board(-20, -50, 1), board(-10, -40, 2, 8),
                                           board(-10, -30, 1)};
  const std::vector<Billboard> far_off = {board(-20, -50, 1), board(20, -45, 2),
                                          board(22, -40, 3), board(-10, -30, 1)};
  const BatchRow rows[] = {
      {"lookahead 0", 0, apart, {0, 1, 2}},
      {"lookahead 1", 1, apart, {0, 1, 2}},
      {"passes one it misses", 8, apart, {0, 2, 1}},
      {"stops at one it overlaps", 8, covering, {0, 1, 2}},
      {"beyond the window", 3, far_off, {0, 1, 2, 3}},
      {"within the window", 4, far_off, {0, 3, 1, 2}},
      {"the end stops the search", 8, {board(0, -50, 1), board(5, -40, 2)}, {0, 1}},
      // p + lookahead would overflow: the window ends at the list's end.
      {"a window of INT_MAX", INT_MAX, far_off, {0, 3, 1, 2}},
  };
  const float eye[3] = {0, 0, 0}, right[3] = {1, 0, 0};
  for (const BatchRow& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<int> list;
    for (size_t i = 0; i < r.boards.size(); i++) list.push_back(static_cast<int>(i));
    list.push_back(-1);
    billboard_batch(r.boards.data(), list.data(), r.lookahead, eye, right);
    std::vector<int> want = r.order;
    want.push_back(-1);
    EXPECT_EQ(list, want);
  }
}

}  // namespace
