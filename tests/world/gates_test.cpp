/*
 * Writes small gate files, reads them with gate_file_read and checks the state this leaves in
 * g_gates and the line store. The texts cover accepted files, with limited entries and wrapped
 * angles, and refused ones, which must leave an empty sequence and no line store. Further tests
 * look at fresh line slots, at clearing between two reads and at a write that reads back to the
 * same text. The object lists must exist before a file is read, because start gates refer to
 * statues.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "world/gates.h"
#include "world/objects.h"
#include "world/terrain.h"
#include "world/track_fixture.h"

namespace {

constexpr float PI = 3.14159265358979f;
// A valid section that most of the texts reuse; the laps name its two entries 0 and 1.
const char* TWO_CHECKPOINTS =
    "checkpoints:\n10 [1 0 1] [0 0 1]\n12 [5 0 5] [1 0 0]\n";

struct GateCase {
  const char* name;
  std::string text;
  int start_gates;
  float first_angle;  // of start gate 0
  std::vector<int> sequence;  // empty: refused
  int first_lap_switches, lap_switches;
};

// The gates are freed before the object lists they refer to, the reverse of the order in which
// they were made.
class Gates : public ::testing::Test {
 protected:
  void SetUp() override { objects_create(); }
  void TearDown() override {
    gate_free();
    objects_free();
  }
  // Puts the text under the name that the @ path then reads. The result is left in globals, so a
  // second call also tests how the earlier file's state is replaced.
  void read(const std::string& text) {
    track_write("gt/timing_gates", text);
    gate_file_read("@gt/timing_gates");
  }
};

TEST_F(Gates, FileRules) {
  // With two checkpoints, 100003 is limited to 100001, 7 to 1 and -4 to 0, and the mark for no
  // switch point survives. Two of those three raw entries are below 100000, so the first lap has
  // two switch points. The start angle 4 becomes 4 - 2 pi, about -2.28.
  const GateCase cases[] = {
      {"angle wraps into -pi..pi",
       std::string("startinggate:\n[0 0 0] 4\n[1 0 0] -1\n") + TWO_CHECKPOINTS +
           "firstlap:\n0 1\nnormallap:\n0 1\n",
       2, 4 - 2 * PI, {0, 1, 0, 1}, 2, 2},
      {"entries limited, switch points counted raw",
       std::string(TWO_CHECKPOINTS) + "firstlap:\n100003 7 -4\nnormallap:\n1 100000\n", 0, 0,
       {100001, 1, 0, 1, 100000}, 2, 1},
      {"no start gates section", std::string(TWO_CHECKPOINTS) + "firstlap: 0 normallap: 1", 0, 0,
       {0, 1}, 1, 1},
      {"missing first lap refused", std::string(TWO_CHECKPOINTS) + "normallap: 1", 0, 0, {}, 0, 0},
      {"first lap without switch point refused",
       std::string(TWO_CHECKPOINTS) + "firstlap: 100000 100001 normallap: 0 1", 0, 0, {}, 0, 0},
      {"no checkpoints refused", "firstlap: 0 normallap: 0", 0, 0, {}, 0, 0},
      {"checkpoint with a non-finite number ends the file",
       "checkpoints:\n10 [1 0 1] [0 0 1]\n1e999 [5 0 5] [1 0 0]\nfirstlap: 0 normallap: 0", 0, 0,
       {}, 0, 0},
      {"a word of no section ends the reading",
       std::string("startinggates:\n") + TWO_CHECKPOINTS + "firstlap: 1 normallap: 0", 0, 0,
       {}, 0, 0},
  };
  // The cases share one fixture without freeing between them, so their order also shows that
  // nothing of an accepted file survives into the next.
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.name);
    read(c.text);
    EXPECT_EQ(g_gates.start_gate_count, c.start_gates);
    if (c.start_gates) {
      EXPECT_FLOAT_EQ(g_gates.start_gates[0].angle, c.first_angle);
      EXPECT_EQ(g_gates.start_gates[1].statue, 1);
    }
    // Both laps lie back to back in one array. A refused file has both lengths zero, which
    // compares equal to the empty list.
    int entries = g_gates.first_lap_len + g_gates.lap_len;
    EXPECT_EQ(std::vector<int>(g_gates.sequence, g_gates.sequence + entries), c.sequence);
    EXPECT_EQ(g_gates.first_lap_switches, c.first_lap_switches);
    EXPECT_EQ(g_gates.lap_switches, c.lap_switches);
    EXPECT_EQ(g_gates.checkpoint_count, c.sequence.empty() ? 0 : 2);
    EXPECT_EQ(g_line_store != nullptr, !c.sequence.empty());
  }
}

TEST_F(Gates, OneSwitchPointALapGivesTwoSegmentsOfEmptySlots) {
  read(std::string(TWO_CHECKPOINTS) + "firstlap: 0 100001 normallap: 100000 1");
  // One switch point in each lap makes two segments, and the store holds LINE_SLOTS slots for
  // each, hence the bound of the loop.
  ASSERT_EQ(gate_segment_count(), 2);
  ASSERT_NE(g_line_store, nullptr);
  for (int i = 0; i < 2 * LINE_SLOTS; i++) {
    const LineSlot& s = g_line_store[i];
    EXPECT_EQ(s.points, nullptr);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.first_time, 1000000);
    EXPECT_EQ(s.total_time, 1000000);
    EXPECT_EQ(s.best_first, 1000000);
    EXPECT_EQ(s.best_total, 1000000);
    EXPECT_EQ(s.tested + s.sum_first + s.sum_total + s.fails + s.id, 0);
  }
  for (int i = 0; i < 6; i++) EXPECT_EQ(g_line_plan[i], 0);
  EXPECT_EQ(g_line_id_counter, 0);
}

TEST_F(Gates, ARefusedFileLeavesNoStartGatesOfAnEarlierOne) {
  read(std::string("startinggate: [0 0 0] 0 [4 0 0] 0 ") + TWO_CHECKPOINTS +
       "firstlap: 0 normallap: 1");
  EXPECT_EQ(g_gates.start_gate_count, 2);
  // This file is complete but has no start gate section, so the count must drop to zero and not
  // keep the earlier two.
  read(std::string(TWO_CHECKPOINTS) + "firstlap: 0 normallap: 1");
  EXPECT_EQ(g_gates.start_gate_count, 0);
}

// The laps differ in length, so that each is written from its own place
// in the sequence.
TEST_F(Gates, ReadWriteReadKeepsTheSections) {
  TestGround ground(0, 0);
  // gate_file_write takes no path and finds its folder here; it must match the folder that read()
  // writes to.
  g_track_dir = "gt";
  read(std::string("startinggate:\n[10 0.5 20] 1.5\n") + TWO_CHECKPOINTS +
       "firstlap:\n0 1 100001\nnormallap:\n1 100000\n");
  ASSERT_EQ(gate_file_write(), 1);
  // Kept as a copy because the second write replaces the same file.
  std::string first = track_read("gt/timing_gates");
  EXPECT_EQ(first,
            "startinggate:\n[10.000000 0.500000 20.000000] 1.500000\n"
            "checkpoints:\n10.000000 [1.000000 0.000000 1.000000] [0.000000 0.000000 1.000000]\n"
            "12.000000 [5.000000 0.000000 5.000000] [1.000000 0.000000 0.000000]\n"
            "firstlap:\n0 1 100001 \nnormallap:\n1 100000 \n");
  // Reading back the program's own output and writing it again must change nothing, so six
  // decimals are enough for these values.
  gate_file_read("@gt/timing_gates");
  ASSERT_EQ(gate_file_write(), 1);
  EXPECT_EQ(track_read("gt/timing_gates"), first);
  // The fixture does not restore this global, so the test does.
  g_track_dir = nullptr;
}

}  // namespace
