// Learned lines in whole races on the race field: gate chasers' clean
// laps become lines, written at the next race start with learning on and
// read back; a dawdled segment is left out; a start on another track
// writes the old track's file first; and the field's own seed lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/gfx/texture.h"
#include "platform/log.h"
#include "race/autopilot/lines.h"
#include "race/timing.h"
#include "race_fixture.h"
#include "support/files.h"
#include "support/lines_plot.h"
#include "support/seed_fixture.h"
#include "world/gates.h"

namespace {

constexpr int LIMIT = 240 * TICK_RATE;  // far more than three laps take

int used(int segment) {
  int n = 0;
  const LineSlot* slots = lines_segment(segment);
  for (int k = 0; k < LINE_SLOTS; k++) n += slots[k].count > 0;
  return n;
}

class LinesRace : public RaceField {
 protected:
  void SetUp() override {
    RaceField::SetUp();
    for (const char* folder : {"field", "field2"})
      for (const char* name : g_lines_files) remove((test_home_data_folder() + folder + "/" + name).c_str());
    log_folder_ = test_temp_folder("lines-race-log");
    setenv("ORBA_LOGFILE", (log_folder_ + "/log.txt").c_str(), 1);
    orba_log_reset_for_test();
  }
  void TearDown() override {
    g_learn_lines = 0;
    g_debug_level = 0;
    g_lines_loaded = -1;
    orba_log(nullptr);
    orba_log_reset_for_test();
    unsetenv("ORBA_LOGFILE");
    test_remove_folder(log_folder_);
    RaceField::TearDown();
  }
  std::vector<std::string> log_lines() {
    orba_log(nullptr);
    orba_log_reset_for_test();
    return test_log_lines(log_folder_ + "/log.txt");
  }
  static int count(const std::vector<std::string>& lines, const std::string& text) {
    return (int)std::count(lines.begin(), lines.end(), text);
  }
  // The first normal lap's second segment, of the loaded gates: its line
  // would be learned at the end of the next one, still in the race.
  static int dawdled_segment() { return g_gates.first_lap_switches + 1; }
  // Two chasers over three laps; chaser 1 dawdles below 5 ft/s for 3 s in
  // the dawdled segment when asked.
  void learning_race(bool dawdling) {
    RideRace r;
    r.riders = 2;
    r.laps = 3;
    r.seed_tick = 4242;
    ASSERT_EQ(ride_race_start(r), 1);
    g_start_tick = 64;
    RideChaser slow, fast;
    slow.speed = 22;
    fast.speed = 26;
    ride_set_chaser(0, &slow);
    int dawdled = 0;
    const int dawdle = dawdling ? dawdled_segment() : -1;
    for (int ticks = 0; ticks < LIMIT && !g_results_final; ticks++) {
      RideChaser c = fast;
      if (g_bikes[1] && lap_segment_index(g_bikes[1]->gates_passed) == dawdle && dawdled < 3 * TICK_RATE) {
        c.speed = 3;
        dawdled++;
      }
      ride_set_chaser(1, &c);
      ASSERT_EQ(ride_tick(), 1) << "tick " << g_tick;
    }
    ASSERT_TRUE(g_results_final);
  }
  std::string log_folder_;
};

TEST_F(LinesRace, CleanLapsBecomeLinesWrittenAndReadAtTheNextStart) {
  g_learn_lines = 1;
  g_debug_level = 1;
  learning_race(true);
  const int dawdle = dawdled_segment();
  const int segments = gate_segment_count();
  ASSERT_GT(segments, 2);
  std::vector<int> learned;
  for (int s = 0; s < segments; s++) {
    learned.push_back(used(s));
    EXPECT_GT(learned.back(), 0) << s;
  }
  std::vector<std::string> lines = log_lines();
  const int stored = lines_stored_segment(dawdle);
  EXPECT_EQ(count(lines, "auto pilot: " + std::to_string(stored) + " canceled"), 1);
  int canceled = 0;
  for (const std::string& l : lines) canceled += l.find("canceled") != std::string::npos;
  EXPECT_EQ(canceled, 1);

  // A picture: the learned lines over the field.
  {
    Course course;
    race_field_course(&course);
    LinesPlot plot = LinesPlot::around(course, 600);
    plot.bed(course.loop);
    plot.bed(course.spur);
    plot.checkpoints(g_gates);
    plot.lines(g_line_store, segments, 35);
    EXPECT_TRUE(plot.write("test-output/lines/field_learned.png"));
  }

  // The next start writes the file, empties the store and reads it back.
  std::string file = test_home_data_folder() + "field/lines_novice";
  ASSERT_EQ(test_read_file(file), "");
  start({SLOT_ROBOT}, 0, 2);
  EXPECT_NE(test_read_file(file), "");
  EXPECT_EQ(g_lines_loaded, 0);
  for (int s = 0; s < segments; s++) EXPECT_EQ(used(s), std::min(learned[s], s < g_gates.first_lap_switches ? 43 : 45)) << s;
  lines = log_lines();
  EXPECT_GE(count(lines, "0: " + std::to_string(learned[0])), 1);
  int planned = 0;
  for (const std::string& l : lines) planned += l.rfind("Normal lap: ", 0) == 0;
  EXPECT_GE(planned, 3);
}

TEST_F(LinesRace, WithoutLearningNothingIsWrittenAndAnotherTrackGetsTheOldFile) {
  learning_race(false);
  start({SLOT_ROBOT}, 0, 2);
  EXPECT_EQ(test_read_file(test_home_data_folder() + "field/lines_novice"), "");
  // With learning on, the store learned on the field goes to the field's
  // folder when the next race starts on the other track.
  g_learn_lines = 1;
  learning_race(false);
  ASSERT_TRUE(race_field_select("field2"));
  start({SLOT_ROBOT}, 0, 2);
  EXPECT_NE(test_read_file(test_home_data_folder() + "field/lines_novice"), "");
  EXPECT_EQ(test_read_file(test_home_data_folder() + "field2/lines_novice"), "");
  EXPECT_STREQ(g_track_dir, "field2");
}

TEST_F(LinesRace, TheFieldsSeedLinesLinkAllRound) {
  start({SLOT_ROBOT}, 0, 2);  // the field loaded, its gates read
  Course course;
  race_field_course(&course);
  for (int skill = 0; skill < 3; skill++) {
    ASSERT_TRUE(test_write_seed_lines(course, "field", skill, {0, 1.1f})) << skill;
    RaceSetup setup = {lineup.data(), 0, 0, 0, 2, skill};
    race_start(&setup);
    const int first = g_gates.first_lap_switches, lap = g_gates.lap_switches;
    for (int s = 0; s < first + lap; s++) EXPECT_GT(used(s), 0) << skill << " " << s;
    static LineChains chains;
    lines_transition_times(&chains, 0, first, lap);
    int64_t normal = LINE_COST_NO_LINK;
    for (int f = 0; f < LINE_SLOTS; f++) normal = std::min(normal, chains.times[f][f]);
    EXPECT_EQ(normal, (int64_t)lap * LINE_COST_UNMET) << skill;
    lines_chains_free(&chains);
    if (skill == 0) {
      LinesPlot plot = LinesPlot::around(course, 600);
      plot.bed(course.loop);
      plot.bed(course.spur);
      plot.checkpoints(g_gates);
      plot.lines(g_line_store, first + lap, 35);
      EXPECT_TRUE(plot.write("test-output/lines/field_seed.png"));
    }
  }
}

}  // namespace
