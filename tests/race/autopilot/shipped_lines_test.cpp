// The lines the data tool ships for the first track, learned by racing on
// it: every segment holds lines that were ridden, unless the learning's
// report names it as one that kept its seed, and no seed line is left
// where learning found two lines or more. The shipped bytes are those the
// learning wrote. A picture of each file over the course.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "race/autopilot/lines.h"
#include "tools/trackgen/course.h"
#include "support/data_package.h"
#include "support/files.h"
#include "support/lines_plot.h"
#include "support/track_fixture.h"
#include "world/objects.h"
#include "world/terrain.h"

namespace {

using Lines = std::vector<std::vector<std::vector<LinePoint>>>;  // segment, line, point

// The text as race start reads it, line by line per segment: written into
// the home's track folder, which is read before the package.
Lines read_lines(const char* name, const std::string& text) {
  const std::string path = test_home_data_folder() + "ridge/" + name;
  EXPECT_TRUE(test_write_file(path, text));
  lines_empty_all();
  lines_read(name);
  remove(path.c_str());
  Lines lines((size_t)gate_segment_count());
  for (int s = 0; s < gate_segment_count(); s++) {
    const LineSlot* slots = lines_segment(s);
    for (int k = 0; k < LINE_SLOTS; k++)
      if (slots[k].count > 0)
        lines[(size_t)s].emplace_back(slots[k].points, slots[k].points + slots[k].count);
  }
  lines_empty_all();
  return lines;
}

bool contains(const std::vector<std::vector<LinePoint>>& lines, const std::vector<LinePoint>& l) {
  for (const auto& other : lines)
    if (other.size() == l.size() && !memcmp(other.data(), l.data(), sizeof(LinePoint) * l.size()))
      return true;
  return false;
}

// The segments the report names as keeping their seed.
std::vector<int> seeded_segments(const std::string& report) {
  std::vector<int> out;
  const std::string key = "seed kept in ";
  size_t at = report.find(key);
  if (at == std::string::npos) return out;
  std::istringstream in(report.substr(report.find(':', at) + 1, report.find('\n', at) - at));
  int s;
  while (in >> s) out.push_back(s);
  return out;
}

class ShippedLines : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!RUTLINE_TEST_LEARNED) GTEST_SKIP() << "this build ships the seed lines";
    ASSERT_TRUE(test_use_data_package());
    objects_create();
    gate_file_read("@ridge/timing_gates");
    g_track_dir = "ridge";
  }
  void TearDown() override {
    if (!RUTLINE_TEST_LEARNED) return;
    gate_free();
    objects_free();
    g_track_dir = nullptr;
  }
};

TEST_P(ShippedLines, EverySegmentHoldsRiddenLinesOrTheReportNamesIt) {
  const char* name = g_lines_files[GetParam()];
  const std::string folder = RUTLINE_TEST_LINES_DIR;
  const std::string shipped = test_read_file(RUTLINE_TEST_DATA_DIR "/ridge/" + std::string(name));
  EXPECT_EQ(shipped, test_read_file(folder + "/learned/" + name));
  const std::string report = test_read_file(folder + "/learned/" + name + ".report.txt");
  ASSERT_NE(report.find("segments "), std::string::npos) << report;
  const std::vector<int> seeded = seeded_segments(report);
  const Lines seed = read_lines(name, test_read_file(folder + "/seed/" + name));
  const Lines lines = read_lines(name, shipped);
  ASSERT_EQ(lines.size(), seed.size());
  for (size_t s = 0; s < lines.size(); s++) {
    int learned = 0, kept = 0;
    for (const auto& line : lines[s]) (contains(seed[s], line) ? kept : learned)++;
    const bool named = std::find(seeded.begin(), seeded.end(), (int)s) != seeded.end();
    EXPECT_TRUE(learned > 0 || named) << name << " segment " << s;
    EXPECT_EQ(kept > 0, named) << name << " segment " << s;
    if (learned >= 2) {
      EXPECT_EQ(kept, 0) << name << " segment " << s;
    }
  }
}

TEST_P(ShippedLines, Picture) {
  static Course course;
  if (course.loop.stations.empty()) course_build(&course, COURSE_FIELD);
  lines_read(g_lines_files[GetParam()]);
  const char* names[3] = {"novice", "amateur", "expert"};
  LinesPlot::Faults f = lines_plot_course(course, g_line_store, gate_segment_count(),
                                          std::string("test-output/lines/shipped_") + names[GetParam()] + ".png", 3);
  EXPECT_TRUE(f.written);
  EXPECT_EQ(f.bed_gaps, 0);
  EXPECT_EQ(f.stray_bed, 0);
  EXPECT_EQ(f.rings_missing, 0);
  EXPECT_GT(f.line_pixels, 1000);
  // Ridden lines keep to the bed but for the odd wide turn or fall.
  EXPECT_LE(f.lines_off_bed, f.line_pixels / 50);
  EXPECT_LT(f.farthest, 50);
  lines_empty_all();
}

// The lines kept in the source tree name the code and the settings that
// learned them, on their report's first line.
TEST(KeptLines, EachReportNamesWhereItsLinesCameFrom) {
  for (const char* name : g_lines_files) {
    const std::string report =
        test_read_file(RUTLINE_TEST_SOURCE_DIR "/tools/mkdata/learned/" + std::string(name) +
                       ".report.txt");
    EXPECT_EQ(report.rfind("learned by the code of commit ", 0), 0u) << name;
    EXPECT_NE(report.find("RUTLINE_LEARN_LAPS "), std::string::npos) << name;
    EXPECT_NE(report.find("(" + std::string(name) + ")"), std::string::npos) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Skills, ShippedLines, ::testing::Values(0, 1, 2));

}  // namespace
