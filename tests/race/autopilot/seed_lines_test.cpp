// The first track's seed lines, as the data tool makes them, read as race
// start reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "race/autopilot/lines.h"
#include "support/course_bed.h"
#include "support/data_package.h"
#include "support/files.h"
#include "support/lines_plot.h"
#include "support/track_fixture.h"
#include "tools/trackgen/course.h"
#include "tools/trackgen/furnish.h"
#include "tools/trackgen/seed_lines.h"
#include "world/objects.h"
#include "world/terrain.h"

namespace {

class SeedLines : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    course_build(&course_, COURSE_FIELD);
    course_index_build(&index_, &course_, 200);
  }
  void SetUp() override {
    ASSERT_TRUE(test_use_data_package());
    objects_create();
    gate_file_read("@ridge/timing_gates");
    g_track_dir = "ridge";
    // The seed as the data tool laid it, which the package ships only
    // when it does not learn: read from the home, before the package.
    const char* name = g_lines_files[GetParam()];
    home_copy_ = test_home_data_folder() + "ridge/" + name;
    ASSERT_TRUE(test_write_file(home_copy_,
                                test_read_file(RUTLINE_TEST_LINES_DIR "/seed/" + std::string(name))));
    lines_read(name);
  }
  void TearDown() override {
    remove(home_copy_.c_str());
    gate_free();
    objects_free();
    g_track_dir = nullptr;
  }
  static Course course_;
  static CourseIndex index_;
  std::string home_copy_;
};
Course SeedLines::course_;
CourseIndex SeedLines::index_;

TEST_P(SeedLines, EverySegmentHasLanesOnTheBedAndSegmentZeroStartsAcrossThePad) {
  const int segments = gate_segment_count();
  // The first lap's segments, then the normal lap's: the first lap's last
  // switch point is the normal lap's last, the finish.
  ASSERT_EQ(segments, g_gates.first_lap_switches + g_gates.lap_switches);
  ASSERT_GE(g_gates.first_lap_switches, 9);
  EXPECT_EQ(g_gates.sequence[g_gates.first_lap_len - 1],
            g_gates.sequence[g_gates.first_lap_len + g_gates.lap_len - 1]);
  EXPECT_LT(g_gates.sequence[g_gates.first_lap_len - 1], GATE_NO_SWITCH_POINT);
  int airborne = 0;
  for (int s = 0; s < segments; s++) {
    const LineSlot* slots = lines_segment(s);
    int used = 0;
    for (int k = 0; k < LINE_SLOTS; k++) {
      const LineSlot& l = slots[k];
      if (!l.count) continue;
      used++;
      EXPECT_EQ(l.tested + l.fails + l.sum_first + l.sum_total, 0) << s;
      EXPECT_EQ(l.best_first, LINE_TIME_NONE);
      EXPECT_GT(l.total_time, l.first_time);
      for (int i = 0; i < l.count; i++) {
        const LinePoint& p = l.points[i];
        ASSERT_LT(test_course_bed_edge(course_, p.x, p.z, 20), 0) << s << " " << k << " " << i;
        CourseHit hit = course_locate(index_, p.x, p.z);
        // Over rhythm no faster than the bumps let the wheels follow; over
        // whoops that too, or fast enough to skim them.
        for (const CourseFeature& f : hit.path->features) {
          bool bumps = f.kind == COURSE_WHOOPS || f.kind == COURSE_RHYTHM;
          if (bumps && hit.along > f.start + 1 && hit.along < f.end - 1) {
            bool skimmed = f.kind == COURSE_WHOOPS && std::fabs(p.speed) >= seed_skim_speed(f);
            EXPECT_TRUE(skimmed || std::fabs(p.speed) <= seed_bump_speed(f) + 0.01f)
                << s << " " << k << " " << i << " " << p.speed;
          }
        }
        if (p.speed < 0) {
          airborne++;
          // Only over a jump, between its lip and its landing.
          bool over_jump = false;
          for (const CourseFeature& f : hit.path->features)
            if ((f.kind == COURSE_TABLETOP || f.kind == COURSE_DOUBLE || f.kind == COURSE_STEP_UP) &&
                hit.along >= f.jump.lip - 1 && hit.along <= f.jump.landing + 1)
              over_jump = true;
          EXPECT_TRUE(over_jump) << s << " " << k << " " << i;
        }
        if (i + 1 < l.count) {
          // A quarter second apart at their speeds.
          const LinePoint& q = l.points[i + 1];
          float d = std::hypot(q.x - p.x, q.z - p.z);
          float want = 0.25f * (std::fabs(p.speed) + std::fabs(q.speed)) / 2;
          EXPECT_NEAR(d, want, 0.08f * want + 0.3f) << s << " " << k << " " << i;
        }
      }
    }
    EXPECT_EQ(used, s == 0 ? SEED_GRID_LINES : 3) << s;
  }
  EXPECT_GT(airborne, 0);
  // Segment 0's starts spread over the pad's gates, each within a few feet
  // of a grid spot.
  float low = 1e9f, high = -1e9f;
  const CourseStart& start = course_.start;
  for (int k = 0; k < SEED_GRID_LINES; k++) {
    const LinePoint& p = g_line_store[k].points[0];
    float across = (p.x - start.gate_x[0]) * -start.dz + (p.z - start.gate_z[0]) * start.dx;
    low = std::min(low, across);
    high = std::max(high, across);
    float nearest = 1e9f;
    for (int g = 0; g < g_gates.start_gate_count; g++)
      nearest = std::min(nearest, std::hypot(p.x - g_gates.start_gates[g].position[0],
                                             p.z - g_gates.start_gates[g].position[2]));
    EXPECT_LT(nearest, 3) << k;
  }
  EXPECT_GT(high - low, 0.8f * (COURSE_GATES - 1) * COURSE_GATE_GAP);
  // Halfway down the funnel they still spread over most of its width, in
  // the order of their gates: riders from the gates do not converge.
  const CourseFeature* funnel = nullptr;
  for (const CourseFeature& f : course_.spur.features)
    if (f.kind == COURSE_FUNNEL) funnel = &f;
  ASSERT_NE(funnel, nullptr);
  const CourseStation& mid = course_station_at(course_.spur, (funnel->start + funnel->end) / 2);
  std::vector<float> across;
  for (int k = 0; k < SEED_GRID_LINES; k++) {
    const LineSlot& l = g_line_store[k];
    int nearest = 0;
    for (int i = 1; i < l.count; i++)
      if (std::hypot(l.points[i].x - mid.x, l.points[i].z - mid.z) <
          std::hypot(l.points[nearest].x - mid.x, l.points[nearest].z - mid.z))
        nearest = i;
    across.push_back((l.points[nearest].x - mid.x) * mid.dz - (l.points[nearest].z - mid.z) * mid.dx);
  }
  EXPECT_GT(*std::max_element(across.begin(), across.end()) - *std::min_element(across.begin(), across.end()),
            0.6f * mid.width);
}

TEST_P(SeedLines, EveryLinkIsThereWrapsIncluded) {
  static LineChains chains;
  const int first = g_gates.first_lap_switches, lap = g_gates.lap_switches;
  // Untested lines all cost 1000000 in mode 0: a lap with every link
  // present costs exactly that per segment.
  lines_transition_times(&chains, 0, first, lap);
  int64_t normal = LINE_COST_NO_LINK;
  for (int f = 0; f < LINE_SLOTS; f++) normal = std::min(normal, chains.times[f][f]);
  EXPECT_EQ(normal, (int64_t)lap * LINE_COST_UNMET);
  // Every lane runs round on itself.
  for (int f = 0; f < 3; f++) EXPECT_EQ(chains.times[f][f], (int64_t)lap * LINE_COST_UNMET) << f;
  lines_transition_times(&chains, 0, 0, first);
  for (int w = 0; w < SEED_GRID_LINES; w++) {
    int64_t best = LINE_COST_NO_LINK;
    for (int f = 0; f < 3; f++) best = std::min(best, chains.times[w][f]);
    EXPECT_EQ(best, (int64_t)first * LINE_COST_UNMET) << w;
  }
  lines_chains_free(&chains);
}

TEST_P(SeedLines, Picture) {
  lines_prune();
  lines_plan_all();
  const char* names[3] = {"novice", "amateur", "expert"};
  LinesPlot::Faults f = lines_plot_course(course_, g_line_store, gate_segment_count(),
                                          std::string("test-output/lines/seed_") + names[GetParam()] + ".png", 1);
  EXPECT_TRUE(f.written);
  EXPECT_EQ(f.bed_gaps, 0);
  EXPECT_EQ(f.stray_bed, 0);
  EXPECT_EQ(f.rings_missing, 0);
  EXPECT_GT(f.line_pixels, 1000);
  EXPECT_EQ(f.lines_off_bed, 0);  // the seed's lines keep to the bed
}

INSTANTIATE_TEST_SUITE_P(Skills, SeedLines, ::testing::Values(0, 1, 2));

}  // namespace

