// The ".shp" reader and the shape cache: what loads, what is refused, and
// that instances are private copies.
#include "bike/shape.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/files.h"

namespace {

// The reset after each test matters because tests reuse leaves such as "two.shp", and a shape
// still cached would answer for a file written later.
class ShapeFiles : public ::testing::Test {
 protected:
  void TearDown() override { shape_reset_for_test(); }
  // Writes text as "@<leaf>" in the home folder.
  static void write(const std::string& leaf, const std::string& text) {
    // ASSERT_TRUE returns from this helper alone, so the calling test goes on after a failed
    // write. XDG_DATA_HOME must be set, since a std::string cannot be built from null.
    ASSERT_TRUE(test_write_file(std::string(getenv("XDG_DATA_HOME")) + "/Rutline/" + leaf, text));
  }
};

// A count, then seven numbers for each sphere: centre x, y, z, radius, friction, stiffness,
// damping. The second sphere is broken over several lines to show that newlines part numbers as
// spaces do.
const char* const TWO_SPHERES =
    "2\n"
    "3 4 0   1 0.5 100 10\n"
    "0\n-1\n0 0.25 1 2 3\n";

TEST_F(ShapeFiles, ReadsSpheresAndBoundingRadius) {
  write("two.shp", TWO_SPHERES);
  Shape* shape = shape_load("@two.shp");
  ASSERT_NE(shape, nullptr);
  EXPECT_STREQ(shape_name(shape), "@two.shp");
  ASSERT_EQ(shape->count, 2);
  EXPECT_EQ(shape->source, nullptr);
  const ShapeSphere& first = shape->spheres[0];
  EXPECT_EQ(first.centre[0], 3.0f);
  EXPECT_EQ(first.centre[1], 4.0f);
  EXPECT_EQ(first.radius, 1.0f);
  EXPECT_EQ(first.friction, 0.5f);
  EXPECT_EQ(first.stiffness, 100.0f);
  EXPECT_EQ(first.damping, 10.0f);
  EXPECT_EQ(shape->spheres[1].centre[1], -1.0f);
  EXPECT_EQ(shape->spheres[1].damping, 3.0f);
  // The farthest reach of a sphere from the shape's origin: |(3, 4, 0)| + 1 = 6, against 1 + 0.25
  // for the second.
  EXPECT_FLOAT_EQ(shape_radius(shape), 6.0f);
}

TEST_F(ShapeFiles, EmptyShapeHasRadiusZero) {
  write("empty.shp", "0\n");
  Shape* shape = shape_load("@empty.shp");
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->count, 0);
  EXPECT_EQ(shape_radius(shape), 0.0f);
}

TEST_F(ShapeFiles, CachedOnceAndCopiedPerInstance) {
  write("two.shp", TWO_SPHERES);
  Shape* cached = shape_load("@two.shp");
  ASSERT_EQ(shape_load("@two.shp"), cached);
  Shape* a = shape_instance("@two.shp");
  Shape* b = shape_instance("@two.shp");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->source, cached);
  EXPECT_EQ(shape_radius(a), shape_radius(cached));
  // Writes through one instance, to a sphere or to the name, must reach neither its sibling nor
  // the cached shape.
  a->spheres[0].centre[0] = 99.0f;
  a->name[1] = 'X';
  EXPECT_EQ(b->spheres[0].centre[0], 3.0f);
  EXPECT_EQ(cached->spheres[0].centre[0], 3.0f);
  EXPECT_STREQ(shape_name(b), "@two.shp");
  EXPECT_STREQ(shape_name(cached), "@two.shp");
  // Instances belong to the caller, one free each; the cached shape is left to the reset in
  // TearDown.
  free(a);
  free(b);
}

struct BadFile {
  const char* what;
  const char* text;
};

// 1e39 is beyond the float range and becomes infinite, while 1e38 is still finite and falls to the
// reach limit. The last row reaches |(60, 0, 80)| + 0.01 = 100.01.
const BadFile BAD_FILES[] = {
    {"negative count", "-1\n"},
    {"count above the limit", "65537\n0 0 0 1 1 1 1\n"},
    {"huge count", "2000000000\n"},
    {"count that is no number", "two\n"},
    {"too few numbers", "2\n0 0 0 1 1 1 1\n0 0 0 1 1\n"},
    {"token that is no number", "1\n0 0 x 1 1 1 1\n"},
    {"infinite centre", "1\n1e39 0 0 1 1 1 1\n"},
    {"infinite stiffness", "1\n0 0 0 1 1 1e39 1\n"},
    {"negative radius", "1\n0 0 0 -1 1 1 1\n"},
    {"negative friction", "1\n0 0 0 1 -0.5 1 1\n"},
    {"negative stiffness", "1\n0 0 0 1 1 -1 1\n"},
    {"negative damping", "1\n0 0 0 1 1 1 -1\n"},
    // Spheres reaching beyond 100 ft of their body.
    {"huge radius", "1\n0 0 0 1e38 1 1 1\n"},
    {"radius that visits every ground cell", "1\n0 0 0 85055 1 1 1\n"},
    {"far centre", "2\n0 0 0 1 1 1 1\n1e30 0 0 1 1 1 1\n"},
    {"just beyond", "1\n60 0 80 0.01 1 1 1\n"},
};

TEST_F(ShapeFiles, DamagedFilesGiveNone) {
  for (const BadFile& bad : BAD_FILES) {
    SCOPED_TRACE(bad.what);
    write("bad.shp", bad.text);
    EXPECT_EQ(shape_load("@bad.shp"), nullptr);
    EXPECT_EQ(shape_instance("@bad.shp"), nullptr);
  }
  EXPECT_EQ(shape_load("@missing.shp"), nullptr);
  // A failure is not remembered: the mended file loads.
  write("bad.shp", "1\n0 0 0 1 1 1 1\n");
  EXPECT_NE(shape_load("@bad.shp"), nullptr);
  // Just within the limit: |(60, 0, 79)| is about 99.2, and the radius brings it to 99.7.
  write("reach.shp", "1\n60 0 79 0.5 1 1 1\n");
  EXPECT_NE(shape_load("@reach.shp"), nullptr);
}

}  // namespace
