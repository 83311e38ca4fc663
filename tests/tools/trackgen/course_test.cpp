// The course of the first track and the quick lookup (a bucket grid and
// the stations near the best) that the ground, the tile map and the
// furnishing find the bed with, held against the bed worked out slowly.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/course_bed.h"
#include "tools/trackgen/course.h"

namespace {

class CourseLocate : public ::testing::TestWithParam<float> {
 protected:
  static void SetUpTestSuite() { course_build(&course_, COURSE_FIELD); }
  void SetUp() override { course_index_build(&index_, &course_, GetParam()); }
  static Course course_;
  CourseIndex index_;
};
Course CourseLocate::course_;

// Just behind the spur's first station, on the pad's centreline, within
// its width and beside it: no point is in the bed; each lies as far from
// it as from the nearest point of the pad's back edge. A step ahead of
// that edge, inside the width, is the pad.
TEST_P(CourseLocate, BehindTheStartPadIsOutsideTheBed) {
  const CourseStation& s = course_.spur.stations[0];
  float half = s.width / 2;
  for (float behind : {0.25f, 1.0f, 4.0f, 12.0f, 30.0f})
    for (float lateral : {0.0f, 40.0f, -60.0f, half - 0.5f, -(half - 0.5f), half + 2, -(half + 6), half + 20}) {
      float x = s.x - s.dx * behind + s.dz * lateral, z = s.z - s.dz * behind - s.dx * lateral;
      CourseHit hit = course_locate(index_, x, z);
      std::string at = "behind " + std::to_string(behind) + " lateral " + std::to_string(lateral);
      ASSERT_EQ(hit.path, &course_.spur) << at;
      EXPECT_NEAR(hit.edge, hypotf(behind, std::max(0.0f, fabsf(lateral) - half)), 0.02f) << at;
      EXPECT_NEAR(hit.lateral, lateral, 0.01f) << at;
      if (fabsf(lateral) < half - 1) {
        hit = course_locate(index_, x + s.dx * (behind + 1), z + s.dz * (behind + 1));
        EXPECT_EQ(hit.path, &course_.spur) << at;
        EXPECT_LT(hit.edge, -0.5f) << at;
      }
    }
}

// Points off the field, far away or not numbers meet no bed.
TEST_P(CourseLocate, FarAndNonFinitePointsMeetNothing) {
  const float far[][2] = {{-1, 100}, {100, -0.5f}, {COURSE_FIELD + 64, 500}, {500, 1e30f},
                          {-1e30f, 500}, {NAN, 500}, {500, NAN}, {INFINITY, INFINITY}};
  for (const auto& p : far) {
    EXPECT_EQ(course_locate(index_, p[0], p[1]).path, nullptr) << p[0] << " " << p[1];
    EXPECT_EQ(course_locate_on(index_, course_.spur, p[0], p[1]).path, nullptr) << p[0] << " " << p[1];
  }
}

// Every point around the spur and the loop beside it, every two feet: a
// point is in the bed only where it lies in one of the bed's strips, and
// outside the bed its distance is the distance to the nearest strip.
TEST_P(CourseLocate, AgreesWithTheBedAroundTheSpur) {
  float reach = GetParam();
  float x0 = 1e9f, x1 = -1e9f, z0 = 1e9f, z1 = -1e9f;
  for (const CourseStation& s : course_.spur.stations) {
    x0 = std::min(x0, s.x - s.width / 2), x1 = std::max(x1, s.x + s.width / 2);
    z0 = std::min(z0, s.z - s.width / 2), z1 = std::max(z1, s.z + s.width / 2);
  }
  int false_in = 0, false_out = 0, wrong_distance = 0;
  float worst = 0;
  std::string first;
  for (float z = z0 - 60; z <= z1 + 60; z += 2)
    for (float x = x0 - 60; x <= x1 + 60; x += 2) {
      float truth = test_course_bed_edge(course_, x, z, reach + 10);
      CourseHit hit = course_locate(index_, x, z);
      float edge = hit.path ? hit.edge : 1e9f;
      std::string at = std::to_string(x) + " " + std::to_string(z) + ": " + std::to_string(edge) +
                       " against " + std::to_string(truth);
      if (truth > 0.5f && edge < 0) false_in++, first = first.empty() ? at : first;
      if (truth < -0.5f && edge >= 0) false_out++, first = first.empty() ? at : first;
      // Beside the funnel the bed's side slants as it narrows, and the
      // distance is taken square to the centreline: a few percent more.
      float allowed = 0.5f + 0.05f * truth;
      if (truth > 0.5f && truth + allowed < reach) {
        float off = fabsf(edge - truth);
        worst = std::max(worst, off - allowed);
        if (off > allowed) wrong_distance++, first = first.empty() ? at : first;
      }
    }
  EXPECT_EQ(false_in, 0) << first;
  EXPECT_EQ(false_out, 0) << first;
  EXPECT_EQ(wrong_distance, 0) << "worst by " << worst << "; first " << first;
}

INSTANTIATE_TEST_SUITE_P(Reaches, CourseLocate, ::testing::Values(50.0f, 200.0f));

// Along the loop, the last station to the first among them, the bed
// changes only as fast as its features make it: no step in its width, its
// bank or its design speed where the lap closes.
TEST(Course, LoopRunsOnSmoothlyWhereTheLapCloses) {
  Course course;
  course_build(&course, COURSE_FIELD);
  const auto& st = course.loop.stations;
  int n = (int)st.size();
  for (int i = 0; i < n; i++) {
    const CourseStation &a = st[i], &b = st[(i + 1) % n];
    ASSERT_LT(fabsf(b.width - a.width), 0.05f) << "station " << i;
    ASSERT_LT(fabsf(b.cross - a.cross), 0.03f) << "station " << i;
    ASSERT_LT(fabsf(b.speed - a.speed), 1.5f) << "station " << i;
    ASSERT_LT(fabsf(b.bed - a.bed), 0.9f) << "station " << i;
  }
}

// Where the funnel's bed runs into the loop's, it lies at the loop's level:
// the ground there is the same whichever bed it is shaped from.
TEST(Course, FunnelMeetsTheLoopAtItsLevel) {
  Course course;
  course_build(&course, COURSE_FIELD);
  CourseIndex index;
  course_index_build(&index, &course, 50);
  int overlapping = 0;
  for (const CourseStation& s : course.spur.stations) {
    CourseHit loop = course_locate_on(index, course.loop, s.x, s.z);
    if (!loop.path || loop.edge > s.width / 2) continue;  // the beds do not meet here yet
    overlapping++;
    const CourseStation& l = loop.path->stations[loop.station];
    EXPECT_NEAR(s.bed, l.bed + l.cross * loop.lateral, 0.01f) << "spur station " << s.distance;
  }
  EXPECT_GT(overlapping, 60);
}

}  // namespace
