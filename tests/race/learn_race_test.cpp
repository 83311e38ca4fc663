// The learning run on the race field: from the seed, one race of two
// learners and two robots over three laps leaves a file that holds learned
// lines in every segment and the robots' statistics, and the run repeats
// byte for byte; the next race's robots ride only learned lines where two
// were learned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "race/autopilot/lines.h"
#include "race/timing.h"
#include "race_fixture.h"
#include "support/files.h"
#include "support/seed_fixture.h"
#include "tools/mkdata/kit/kit.h"
#include "tools/ride/learn.h"
#include "world/gates.h"

namespace {

class LearnRace : public RaceField {
 protected:
  void TearDown() override {
    g_learn_lines = 0;
    g_lines_loaded = -1;
    remove(file().c_str());
    RaceField::TearDown();
  }
  static std::string file() { return test_home_data_folder() + "field/" + g_lines_files[0]; }
  // The seed written where race start reads it, then the race; the bytes
  // of the write that the next race start makes.
  std::string learn(LearnRun* run) {
    g_learn_lines = 0;
    start({SLOT_ROBOT}, 0, 2);  // the field's gates, for the seed
    Course course;
    race_field_course(&course);
    EXPECT_TRUE(test_write_seed_lines(course, "field", 0, {0, 1.1f}));
    g_lines_loaded = -1;  // that start's empty store is not written over the seed
    g_learn_lines = 1;
    run->learners = 2;
    run->robots = 2;
    run->laps = 3;
    EXPECT_EQ(learn_race(run, 0), 1);
    EXPECT_EQ(lines_write(g_lines_files[0]), 1);
    return test_read_file(file());
  }
  // Learned lines, and seed lines, in each segment of the store.
  static void count(const LearnRun& run, std::vector<int>* learned, std::vector<int>* seed,
                    int* ridden) {
    for (int s = 0; s < gate_segment_count(); s++) {
      const LineSlot* slots = lines_segment(s);
      learned->push_back(0), seed->push_back(0);
      for (int k = 0; k < LINE_SLOTS; k++) {
        if (!slots[k].count) continue;
        (learn_is_seed_line(run, s, slots[k]) ? seed->back() : learned->back())++;
        *ridden += slots[k].tested + slots[k].fails;
      }
    }
  }
};

TEST_F(LearnRace, OneRaceLearnsEverySegmentKeepsRobotStatisticsAndRepeats) {
  LearnRun run;
  const std::string bytes = learn(&run);
  ASSERT_FALSE(bytes.empty());
  EXPECT_GT(run.learner.laps, 0);
  EXPECT_GT(run.robot.laps, 0);
  // The file as the next race start reads it.
  lines_empty_all();
  lines_read(g_lines_files[0]);
  const int segments = gate_segment_count();
  ASSERT_GT(segments, 2);
  std::vector<int> learned, seed;
  int ridden = 0;
  count(run, &learned, &seed, &ridden);
  for (int s = 0; s < segments; s++) EXPECT_GE(learned[s], 1) << s;
  EXPECT_GT(ridden, 0);

  // What ships: no seed line where two were learned, the seed where not
  // (the fails that drop a line have a case of their own).
  for (int s = 0; s < segments; s++)
    for (int k = 0; k < LINE_SLOTS; k++) lines_segment(s)[k].fails = 0;
  ASSERT_EQ(learn_finish(&run), 1);
  lines_empty_all();
  lines_read(g_lines_files[0]);
  std::vector<int> shipped, kept;
  count(run, &shipped, &kept, &ridden);
  for (int s = 0; s < segments; s++) {
    EXPECT_EQ(shipped[s], learned[s]) << s;
    EXPECT_EQ(kept[s], learned[s] >= 2 ? 0 : seed[s]) << s;
  }
  const std::string report = learn_report(run);
  EXPECT_NE(report.find(mkdata_format("segments %d\n", segments)), std::string::npos) << report;

  LearnRun again;
  EXPECT_EQ(learn(&again), bytes);

  // The next race's robots ride what will ship: no seed line is left where
  // two lines were learned.
  std::vector<int> before, before_seed;
  count(again, &before, &before_seed, &ridden);
  again.laps = 1;
  EXPECT_EQ(learn_race(&again, 1), 1);
  std::vector<int> after, after_seed;
  count(again, &after, &after_seed, &ridden);
  for (int s = 0; s < segments; s++) {
    EXPECT_GE(after[s], before[s]) << s;
    if (before[s] >= 2) {
      EXPECT_EQ(after_seed[s], 0) << s;
    }
  }
}

// A line that failed the robots in a third of their rides or more, over
// five rides, does not ship where its segment keeps a line ridden
// well; the only lines of a segment stay, however they were ridden.
TEST_F(LearnRace, ALineRiddenBadlyIsDroppedWhereItsSegmentKeepsAGoodOne) {
  LearnRun run;
  ASSERT_FALSE(learn(&run).empty());
  struct Case {
    int tested, fails;
    bool ships;
  };
  // Segment 1: a good line beside lines ridden well or badly; segment 2:
  // every line ridden badly.
  const std::vector<std::vector<Case>> cases = {
      {{10, 0, true}, {4, 2, false}, {3, 1, true}, {6, 2, true}, {1, 3, true}, {0, 5, false}},
      {{10, 5, true}, {2, 4, true}},
  };
  for (int s = 0; s < gate_segment_count(); s++)
    for (int k = 0; k < LINE_SLOTS; k++) lines_segment(s)[k].fails = 0;
  for (size_t c = 0; c < cases.size(); c++) {
    LineSlot* slots = lines_segment((int)c + 1);
    const LinePoint points[3] = {{0, 0, 0, 10, 0}, {10, 0, 0, 10, 0}, {20, 0, 0, 10, 0}};
    for (int k = 0; k < LINE_SLOTS; k++) line_slot_empty(&slots[k]);
    for (size_t i = 0; i < cases[c].size(); i++) {
      LineSlot& l = slots[i];
      l.points = (LinePoint*)malloc(sizeof points);
      memcpy(l.points, points, sizeof points);
      l.points[0].z = (float)i;  // lines apart
      l.count = 3;
      l.first_time = l.total_time = 500;
      l.tested = cases[c][i].tested, l.fails = cases[c][i].fails;
      l.sum_first = l.sum_total = 500 * l.tested;
      l.id = ++g_line_id_counter;
    }
  }
  ASSERT_EQ(learn_finish(&run), 1);
  EXPECT_NE(learn_report(run).find("lines dropped for failing the robots: 2\n"),
            std::string::npos)
      << learn_report(run);
  // As the next race start reads the file.
  lines_empty_all();
  lines_read(g_lines_files[0]);
  for (size_t c = 0; c < cases.size(); c++) {
    const LineSlot* slots = lines_segment((int)c + 1);
    for (size_t i = 0; i < cases[c].size(); i++) {
      bool found = false;
      for (int k = 0; k < LINE_SLOTS; k++)
        found |= slots[k].count > 0 && slots[k].points[0].z == (float)i &&
                 slots[k].tested == cases[c][i].tested && slots[k].fails == cases[c][i].fails;
      EXPECT_EQ(found, cases[c][i].ships) << "segment " << c + 1 << " line " << i;
    }
  }
}

// Where the grid's riders disturb one another's runs to the first switch
// points, robots started apart and raced only that far test the start.
TEST_F(LearnRace, AStartFromGatesApartTestsTheFirstSegmentAndStopsThere) {
  LearnRun run;
  ASSERT_FALSE(learn(&run).empty());
  ASSERT_GE(run.gates_used.size(), 2u);
  learn_set_start_race(&run, 0);
  ASSERT_EQ(run.robot_gates.size(), std::min(run.gates_used.size(), (size_t)LEARN_START_ROBOTS));
  // Rides on the learned lines: the seed's go at the race start.
  auto tested = [&run] {
    int sum = 0;
    for (int k = 0; k < LINE_SLOTS; k++) {
      const LineSlot& line = lines_segment(0)[k];
      if (line.count > 0 && !learn_is_seed_line(run, 0, line)) sum += line.tested;
    }
    return sum;
  };
  const int before = tested();
  ASSERT_EQ(learn_race(&run, 1), 1);
  EXPECT_EQ(run.start_races, 1);
  int robots = 0;
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    if (!g_bikes[slot]) continue;
    robots++;
    EXPECT_NE(std::find(run.robot_gates.begin(), run.robot_gates.end(), slot), run.robot_gates.end())
        << slot;
    EXPECT_GE(lap_segment_index(g_bikes[slot]->gates_passed), 2) << slot;
    EXPECT_EQ(lap_number(g_bikes[slot]), 0) << slot;
  }
  EXPECT_EQ(robots, (int)run.robot_gates.size());
  EXPECT_GT(tested(), before);
  EXPECT_NE(learn_report(run).find("1 starts of"), std::string::npos) << learn_report(run);
}

}  // namespace
