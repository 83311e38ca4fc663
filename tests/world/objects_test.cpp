/*
 * Checks billboards and statues placed on a made-up plane of ground: the tint at the front of a
 * texture name, the orientation a statue gets, and the grid that finds statues near a point. The
 * add functions return an index, which the fixture turns into a record of the shared lists. A
 * TestGround must exist before anything is added, because heights are taken from it. The grid is
 * rebuilt after the last statue is added and before it is read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/util/msg.h"
#include "bike/shape.h"
#include "world/objects.h"
#include "world/terrain.h"
#include "world/track_fixture.h"

namespace {

// The accessors return references into the lists. The tests finish with one before they add again,
// as a growing list may move its items.
class Objects : public ::testing::Test {
 protected:
  void SetUp() override {
    objects_create();
    track_write("ob/ball1.shp", track_shape(1));
    track_write("ob/ball3.shp", track_shape(3));
  }
  void TearDown() override { objects_free(); }
  const Statue& statue(int i) { return ((const Statue*)g_statues.items)[i]; }
  const Billboard& billboard(int i) { return ((const Billboard*)g_billboards.items)[i]; }
};

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The matrix is stored row by row, so column k sits at k, 3 + k and 6 + k.
void column(const float* m, int k, float* out) {
  for (int i = 0; i < 3; i++) out[i] = m[3 * i + k];
}

// A tint is '#', six hex digits in either case and a closing '#', and it is cut from the name. If
// any part is malformed, the colour is white and the whole text stays the name.
TEST_F(Objects, TintsAndNames) {
  struct Case {
    const char* text;
    int r, g, b;
    const char* name;
  } cases[] = {
      {"#ff0000#@ob/fan.png", 255, 0, 0, "@ob/fan.png"},
      {"#12aB9f#x", 0x12, 0xab, 0x9f, "x"},
      {"#ff00#00name", 255, 255, 255, "#ff00#00name"},
      {"#ff0g00#name", 255, 255, 255, "#ff0g00#name"},
      {"#ff0000#", 255, 0, 0, ""},
      {"plain.png", 255, 255, 255, "plain.png"},
  };
  TestGround ground(0.5f, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Billboard& b = billboard(billboard_add(10, 2, 4, 3, 0.5f, c.text));
    EXPECT_EQ(b.r, c.r);
    EXPECT_EQ(b.g, c.g);
    EXPECT_EQ(b.b, c.b);
    EXPECT_EQ(b.a, 255);
    EXPECT_STREQ(b.texture_name, c.name);
    EXPECT_FLOAT_EQ(b.y, 7.0f);  // ground 5 + offset 2
  }
  // Two order entries for each billboard: the six cases leave twelve.
  EXPECT_EQ(g_billboard_order.count, 2 * g_billboards.count);
}

TEST_F(Objects, PlacementFacingUprightAndOnASlope) {
  // The ground rises 0.5 ft per foot of x and 0.25 per foot of z, so it is 15 ft high at (20, 20).
  // Its normal is along (-0.5, 1, -0.25), whose squared length is 1.3125.
  TestGround ground(0.5f, 0.25f);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // A positive last number is kept squared, 4 as 16, and the matrix stays the identity.
  const Statue& facing = statue(statue_add(20, 0, 20, 4, nullptr, nullptr, nullptr));
  EXPECT_FLOAT_EQ(facing.facing_distance, 16.0f);
  for (int i = 0; i < 9; i++) EXPECT_EQ(facing.orientation[i], identity[i]);

  // A negative one ignores the slope: up has y = 1, where the ground's normal would give about
  // 0.873.
  const Statue& upright = statue(statue_add(20, 1, 20, -7, nullptr, nullptr, nullptr));
  float up[3];
  column(upright.orientation, 1, up);
  EXPECT_FLOAT_EQ(up[1], 1.0f);
  EXPECT_FLOAT_EQ(upright.y, 16.0f);  // 10 + 5 + offset 1
  EXPECT_EQ(upright.facing_distance, 0);

  for (float angle : {0.0f, 0.7f, -2.5f, 3.1f}) {
    SCOPED_TRACE(angle);
    float m[9], f[3], u[3], s[3];
    statue_placement_matrix(m, 20.5f, 20.5f, angle);
    column(m, 0, f);
    column(m, 1, u);
    column(m, 2, s);
    for (const float* v : {f, u, s}) EXPECT_NEAR(dot(v, v), 1.0f, 1e-6f);
    EXPECT_NEAR(dot(f, u), 0, 1e-6f);
    EXPECT_NEAR(dot(f, s), 0, 1e-6f);
    EXPECT_NEAR(dot(u, s), 0, 1e-6f);
    // Up is the ground's normal; the first column points along the heading
    // (cos a, 0, -sin a) tipped into the ground's plane; s = f x up.
    const float normal[3] = {-0.5f / sqrtf(1.3125f), 1 / sqrtf(1.3125f), -0.25f / sqrtf(1.3125f)};
    for (int i = 0; i < 3; i++) EXPECT_NEAR(u[i], normal[i], 1e-6f);
    const float heading[3] = {cosf(angle), 0, -sinf(angle)};
    // Taking away the heading's part along u leaves its part in the ground's plane. At angle 0, hu
    // is about -0.436 and along about (0.81, 0.38, -0.10), which is then scaled to length 1.
    float along[3], hu = dot(heading, u);
    for (int i = 0; i < 3; i++) along[i] = heading[i] - hu * u[i];
    float length = sqrtf(dot(along, along));
    for (int i = 0; i < 3; i++) EXPECT_NEAR(f[i], along[i] / length, 1e-6f);
    EXPECT_NEAR(s[0], f[1] * u[2] - f[2] * u[1], 1e-6f);
    EXPECT_NEAR(s[1], f[2] * u[0] - f[0] * u[2], 1e-6f);
    EXPECT_NEAR(s[2], f[0] * u[1] - f[1] * u[0], 1e-6f);
  }
  float far[9];
  statue_placement_matrix(far, 1e30f, -1e30f, 0.5f);  // the steps vanish: upright
  // Near 1e30 neighbouring floats are about 7.6e22 apart, so adding a few feet changes nothing.
  // Element 4 is the y of the up column.
  EXPECT_EQ(far[4], 1.0f);
}

TEST_F(Objects, GridCellsAndQuery) {
  // That makes 8 by 8 cells, with anything outside the span clamped to the border: 4 falls in cell
  // 0 and 252 in cell 7. The point 128 is the edge between cells 3 and 4, as (128 - 32) / 24 = 4.
  TestGround ground(0, 0, 4);  // a field of 256 ft: the grid spans 32..224, 24 ft a cell
  msg_reset_for_test();
  int corner = statue_add(4, 0, 4, 0, nullptr, nullptr, "@ob/ball1.shp");
  int far_corner = statue_add(252, 0, 248, 0, nullptr, nullptr, "@ob/ball1.shp");
  int shared = statue_add(128, 0, 128, 0, nullptr, nullptr, "@ob/ball3.shp");  // four cells
  // A statue whose shape can't be loaded still gets an index, but it enters no cell and no query
  // returns it.
  int missing = statue_add(128, 0, 128, 0, nullptr, nullptr, "@ob/none.shp");
  int beside = statue_add(120, 0, 140, 0, nullptr, nullptr, "@ob/ball1.shp");
  EXPECT_EQ(track_messages().back(), "Warning: missing shape file @ob/none.shp");
  EXPECT_NE(statue(corner).shape, statue(far_corner).shape);  // each owns its copy
  statue_grid_rebuild();
  // Cells are indexed z first: the statue at x = 120, z = 140 is in row 4, column 3.
  auto cell = [](int cz, int cx) {
    const GrowArray& c = g_statue_grid.cells[cz][cx];
    return std::vector<int>((const int*)c.items, (const int*)c.items + c.count);
  };
  EXPECT_EQ(cell(0, 0), std::vector<int>({corner}));
  EXPECT_EQ(cell(7, 7), std::vector<int>({far_corner}));
  EXPECT_EQ(cell(3, 3), std::vector<int>({shared}));
  EXPECT_EQ(cell(3, 4), std::vector<int>({shared}));
  EXPECT_EQ(cell(4, 4), std::vector<int>({shared}));
  EXPECT_EQ(cell(4, 3), std::vector<int>({shared, beside}));
  // Converting NaN or an out-of-range float to int is undefined in C++, so these must be settled
  // before any cast.
  EXPECT_EQ(statue_grid_cell(NAN), 0);
  EXPECT_EQ(statue_grid_cell(-1e30f), 0);
  EXPECT_EQ(statue_grid_cell(1e30f), 7);
  (void)missing;

  const int* found = nullptr;
  // The square from 122.2 to 134.2 in x and 121.9 to 133.9 in z touches four cells. The shared
  // statue is in all of them but is listed once. The other is over 14 ft away and still returned:
  // a query answers by cell, so callers get candidates, not exact hits.
  int count = statue_grid_query(128.2f, 127.9f, 6, &found);
  ASSERT_EQ(std::vector<int>(found, found + count), std::vector<int>({shared, beside}));
  const int* first = found;
  for (int i = 0; i < 100; i++) {
    count = statue_grid_query(128.2f + 0.01f * i, 127.9f, 6, &found);
    EXPECT_EQ(found, first);  // the scratch list, not grown again
    EXPECT_EQ(count, 2);
  }
  count = statue_grid_query(4, 4, 0.5f, &found);  // one cell: its own list
  EXPECT_EQ(std::vector<int>(found, found + count), std::vector<int>({corner}));
  // The result is in index order. A walk over the cells would meet far_corner last, in cell (7,
  // 7).
  count = statue_grid_query(128, 128, 1e30f, &found);  // everything, once each
  EXPECT_EQ(std::vector<int>(found, found + count),
            std::vector<int>({corner, far_corner, shared, beside}));
}

}  // namespace
