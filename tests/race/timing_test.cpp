// Timing over gate histories set by hand: laps, lap times and segments,
// the running order, section averages and the track-cutting penalty, the
// timed race's length, the race flow and the results file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "race/net/net.h"
#include "race/race.h"
#include "race/timing.h"
#include "support/files.h"
#include "support/track_fixture.h"
#include "world/gates.h"
#include "world/terrain.h"

namespace {

constexpr int S = TICK_RATE;  // ticks a second

// Gate sequences of first lap F and normal lap L entries over as many
// checkpoints; switch points where asked.
class Timing : public testing::Test {
 protected:
  void SetUp() override {
    saved_gates = g_gates;
    saved = {g_tick, g_start_tick, g_time_limit, g_lap_count, g_race_laps, g_half_race_lap};
    g_start_tick = 0;
    g_results_final = 0;
  }
  void TearDown() override {
    for (int slot = 0; slot < RIDER_SLOTS; slot++)
      if (g_bikes[slot]) {
        grow_array_free(&g_bikes[slot]->gate_ticks);
        delete g_bikes[slot];
        g_bikes[slot] = nullptr;
      }
    g_standings_count = 0;
    g_results_final = 0;
    g_gates = saved_gates;
    g_tick = saved[0], g_start_tick = saved[1], g_time_limit = saved[2];
    g_lap_count = saved[3], g_race_laps = saved[4], g_half_race_lap = saved[5];
  }
  void gates(int first, int lap, std::vector<int> switches_first = {},
             std::vector<int> switches_lap = {}) {
    checkpoints.assign((size_t)(first + lap), Checkpoint{});
    sequence.clear();
    for (int i = 0; i < first; i++) sequence.push_back(i + GATE_NO_SWITCH_POINT);
    for (int i = 0; i < lap; i++) sequence.push_back(first - lap + i + GATE_NO_SWITCH_POINT);
    for (int i : switches_first) sequence[i] -= GATE_NO_SWITCH_POINT;
    for (int i : switches_lap) sequence[first + i] -= GATE_NO_SWITCH_POINT;
    g_gates.checkpoints = checkpoints.data();
    g_gates.checkpoint_count = (int)checkpoints.size();
    g_gates.sequence = sequence.data();
    g_gates.first_lap_len = first;
    g_gates.lap_len = lap;
    g_gates.first_lap_switches = (int)switches_first.size();
    g_gates.lap_switches = (int)switches_lap.size();
  }
  // A rider whose crossings happened at these ticks (-1 missed).
  Bike* rider(int slot, std::vector<int> ticks, const char* number = "1") {
    Bike* bike = new Bike{};
    grow_array_init(&bike->gate_ticks, sizeof(int));
    for (size_t i = 0; i < ticks.size(); i++) lap_set_gate_tick(bike, (int)i, ticks[i]);
    bike->gates_passed = (int)ticks.size();
    snprintf(bike->number, sizeof bike->number, "%s", number);
    bike->model.name = "crf450(2011)";
    g_bikes[slot] = bike;
    return bike;
  }
  TimingGates saved_gates;
  std::vector<int> saved;
  std::vector<Checkpoint> checkpoints;
  std::vector<int> sequence;
};

TEST_F(Timing, HistoriesGrowWithMissedGatesAndTruncate) {
  gates(2, 3);
  Bike* b = rider(0, {});
  lap_set_gate_tick(b, 3, 500);
  lap_set_gate_tick(b, -1, 7);  // ignored
  EXPECT_EQ(b->gate_ticks.count, 4);
  EXPECT_EQ(bike_get_gate_tick(b, 0), -1);
  EXPECT_EQ(bike_get_gate_tick(b, 3), 500);
  b->gates_passed = 4;
  b->finished = 1;
  b->attempt_spoiled = 1;
  lap_truncate(b, 4);  // not going back: stays finished
  EXPECT_EQ(b->finished, 1);
  lap_truncate(b, 2);
  EXPECT_EQ(b->gate_ticks.count, 2);
  EXPECT_EQ(b->gates_passed, 2);
  EXPECT_EQ(b->finished, 0);
  EXPECT_EQ(b->attempt_spoiled, 0);
}

// F = 2, L = 3: crossings 0-1 are lap 1, 2-4 lap 2, 5-7 lap 3.
TEST_F(Timing, LapsAndLapTimes) {
  gates(2, 3);
  g_start_tick = 100;
  struct Row {
    std::vector<int> ticks;
    int laps, in_lap;
    float lap1, lap2, last;
  } rows[] = {
      {{}, 0, 0, 0, 0, 0},
      {{200}, 0, 1, 0, 0, 0},
      {{200, 356}, 1, 1, 2, 0, 2},             // lap 1 from the gate drop
      {{200, 356, 400, 450}, 1, 3, 2, 0, 2},
      {{200, 356, 400, 450, 612}, 2, 1, 2, 2, 2},
      {{200, -1, 400, 450, 612}, 2, 1, 0, 0, 0},  // a missed end gives 0
      {{200, 356, 400, 450, 612, 700, 710, 740}, 3, 1, 2, 2, 1},
  };
  for (const Row& r : rows) {
    Bike* b = rider(0, r.ticks);
    SCOPED_TRACE(r.ticks.size());
    EXPECT_EQ(lap_gates_passed(b), (int)r.ticks.size());
    EXPECT_EQ(lap_number(b), r.laps);
    EXPECT_EQ(lap_gate_in_lap(b), r.in_lap);
    EXPECT_FLOAT_EQ(lap_time(b, 1), r.lap1);
    EXPECT_FLOAT_EQ(lap_time(b, 2), r.lap2);
    EXPECT_FLOAT_EQ(lap_time(b, -1), r.last);
    EXPECT_EQ(lap_time(b, 0), 0);
    EXPECT_EQ(lap_time(b, r.laps + 1), 0);
    grow_array_free(&b->gate_ticks);
    delete b;
    g_bikes[0] = nullptr;
  }
  g_gates.checkpoint_count = 0;  // no timing gates: nothing counts
  Bike* b = rider(0, {200, 356, 400});
  EXPECT_EQ(lap_number(b), 0);
  EXPECT_EQ(lap_gate_in_lap(b), 0);
  EXPECT_EQ(lap_time(b, 1), 0);
}

TEST_F(Timing, SegmentsCountSwitchPointsRoundBothLaps) {
  gates(4, 3, {1, 3}, {0, 2});  // first lap: after 2 and 4; laps: after 1 and 3 of 3
  const int expect[] = {0, 0, 1, 1, 2, 3, 3, 4, 5, 5, 6};
  for (int n = 0; n < (int)(sizeof expect / sizeof expect[0]); n++)
    EXPECT_EQ(lap_segment_index(n), expect[n]) << n;
}

TEST_F(Timing, RunningOrderByGatesThenTickThenSlot) {
  StandingsEntry a = {3, 5, 900}, b = {1, 5, 900}, c = {2, 6, 1000}, d = {0, 5, 800};
  EXPECT_GT(race_compare_standings(&a, &b), 0);  // equal: the lower slot ahead
  EXPECT_LT(race_compare_standings(&c, &a), 0);  // more gates ahead
  EXPECT_LT(race_compare_standings(&d, &a), 0);  // the earlier crossing ahead
  EXPECT_EQ(race_compare_standings(&a, &a), 0);
}

// Online, with the own rider finished: a remote rider silent for a few
// seconds keeps the results open, and his late gate reports still count;
// one silent for 30 s no longer holds them.
TEST_F(Timing, OnlineResultsWaitForARiderSilentAShortWhile) {
  gates(2, 3);
  g_race_laps = g_lap_count = 1;
  g_time_limit = 0;
  int saved_socket = g_net_socket, saved_own = g_net_own_slot;
  int saved_kind = g_rider_kind[1];
  g_net_socket = 5;
  g_net_own_slot = 0;
  g_rider_kind[1] = RIDER_REMOTE;
  for (bool late_reports : {true, false}) {
    SCOPED_TRACE(late_reports ? "late reports" : "gone");
    g_results_final = 0;
    rider(0, {S, 20 * S})->finished = 1;
    Bike* remote = rider(1, {S});
    g_tick = 25 * S;
    g_net_state_tick[1] = 20 * S;  // five seconds of silence
    race_update_standings();
    EXPECT_EQ(g_results_final, 0);
    if (late_reports) {
      lap_set_gate_tick(remote, 1, 22 * S);
      lap_truncate(remote, 2);
      race_update_standings();
      ASSERT_EQ(g_results_final, 1);
      EXPECT_EQ(g_results[1].slot, 1);
      EXPECT_EQ(g_results[1].gates_passed, 2);
    } else {
      g_tick = 20 * S + (int)(NET_RIDER_GONE_SECONDS * S);
      race_update_standings();
      EXPECT_EQ(g_results_final, 1);
    }
    for (int slot : {0, 1}) {
      grow_array_free(&g_bikes[slot]->gate_ticks);
      delete g_bikes[slot];
      g_bikes[slot] = nullptr;
    }
  }
  g_net_socket = saved_socket, g_net_own_slot = saved_own, g_rider_kind[1] = saved_kind;
  g_net_state_tick[1] = 0;
}

// F = 8, L = 4. The rider of slot 0 skips gates 5 and 6 and needs 10 s
// from gate 4 to gate 7, where the others took 20 s: 20 + 1 - 10 = 11 s.
// His best lap from lap 2 on is 9 s, so one lap is taken away and 2 s stay.
TEST_F(Timing, TrackCuttingPenaltyTakesALapAndKeepsTheRest) {
  gates(8, 4);
  g_race_laps = g_lap_count = 3;
  g_time_limit = 0;
  std::vector<int> clean = {S, 2 * S, 3 * S, 4 * S, 5 * S, 10 * S, 15 * S, 25 * S};
  Bike* cutter = rider(0, {S, 2 * S, 3 * S, 4 * S, 5 * S, -1, -1, 15 * S,
                           24 * S, 25 * S, 26 * S, 24 * S, 28 * S, 29 * S, 30 * S, 34 * S});
  Bike* other = rider(1, clean);
  Bike* third = rider(2, clean);
  (void)other, (void)third;
  race_update_standings();  // the running order the averages walk
  EXPECT_EQ(race_average_section_time(4, 7), 20 * S);
  EXPECT_EQ(race_track_cutting_penalty(cutter), 11 * S);
  // Gates 6 to 9: the cutter missed 6, nobody else got to 9.
  EXPECT_EQ(race_average_section_time(6, 9), (int)(60 / TICK_SECONDS));
  for (int slot = 0; slot < 3; slot++) g_bikes[slot]->finished = 1;
  race_update_standings();
  ASSERT_EQ(g_results_final, 1);
  const StandingsEntry* r = nullptr;
  for (int i = 0; i < g_standings_count; i++)
    if (g_results[i].slot == 0) r = &g_results[i];
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->gates_passed, 12);
  EXPECT_EQ(r->last_tick, 34 * S + 2 * S);
}

TEST_F(Timing, TimedRaceFixesItsHalfAndItsLength) {
  gates(2, 3);
  g_time_limit = 10 * 60 * S;
  g_lap_count = 1;
  g_race_laps = g_half_race_lap = UNLIMITED_LAPS;
  // The leader has 3 laps done (8 crossings) by half time, 6 by the end.
  Bike* leader = rider(0, {1, 2, 3, 4, 5, 6, 7, 8});
  rider(1, {1, 2});
  g_tick = 5 * 60 * S - 1;
  race_update_standings();
  EXPECT_EQ(g_half_race_lap, UNLIMITED_LAPS);
  g_tick = 5 * 60 * S;
  race_update_standings();
  EXPECT_EQ(g_half_race_lap, 4);
  EXPECT_EQ(g_race_laps, UNLIMITED_LAPS);
  for (int i = 8; i < 17; i++) lap_set_gate_tick(leader, i, 9 + i);
  leader->gates_passed = 17;
  g_tick = 10 * 60 * S;
  race_update_standings();
  EXPECT_EQ(g_race_laps, 6 + 2);
  EXPECT_EQ(g_half_race_lap, 4);
  // A lap race changes neither.
  g_time_limit = 0;
  g_race_laps = g_lap_count = 5;
  g_half_race_lap = 3;
  race_update_standings();
  EXPECT_EQ(g_race_laps, 5);
  EXPECT_EQ(g_half_race_lap, 3);
}

TEST_F(Timing, OutOfTheRaceFlow) {
  gates(2, 3);
  g_start_tick = 1000;
  g_off_course_scale = OFF_COURSE_SCALE, g_off_course_bias = OFF_COURSE_BIAS;
  Bike* ahead = rider(0, {1100, 1100 + 4 * S, 1100 + 8 * S});  // 4 s from gate 1 to 2
  Bike* late = rider(1, {1100, 1100 + 4 * S});                 // due at gate 2
  Bike* fresh = rider(2, {});
  race_update_standings();
  // Before any gate and within the bias of the drop: never.
  g_tick = 1000 + 10 * S - 1;
  EXPECT_EQ(race_rider_off_course(fresh), 0);
  // Gate 1 at 1100 + 4 s: out once 4 x 1.5 + 10 = 16 s have passed.
  g_tick = 1100 + 4 * S + 16 * S - 1;
  EXPECT_EQ(race_rider_off_course(late), 0);
  g_tick = 1100 + 4 * S + 16 * S;
  EXPECT_EQ(race_rider_off_course(late), 1);
  // The leader has nobody ahead: never by the scale rule; finished, once
  // the bias has passed, always.
  g_tick = 1100 + 8 * S + 100 * S;
  EXPECT_EQ(race_rider_off_course(ahead), 0);
  ahead->finished = 1;
  EXPECT_EQ(race_rider_off_course(ahead), 1);
  g_tick = 1100 + 8 * S + 10 * S - 1;
  EXPECT_EQ(race_rider_off_course(ahead), 0);
}

// Two first-lap gates and three a lap; slot 1 passed seven gates with the
// fourth missed, slot 0 five. Every crossing list keeps one lap a line.
TEST_F(Timing, ResultsFileIsByteExact) {
  gates(2, 3);
  g_start_tick = 1280;
  g_time_limit = 0;
  g_lap_count = g_race_laps = 2;
  g_track_dir = "field";
  Bike* a = rider(0, {1408, 1536, 1600, 1664, 1728}, "12");
  Bike* b = rider(1, {1344, 1472, 1500, -1, 1650, 1700, 1760}, "7");
  a->finished = b->finished = 1;
  race_update_standings();
  g_track_dir = nullptr;
  ASSERT_EQ(g_results_final, 1);
  std::string text = test_read_file(test_home_data_folder() + "results.txt");
  size_t date = text.find("Date=");
  ASSERT_NE(date, std::string::npos);
  size_t eol = text.find("\r\n", date);
  std::string got = text.substr(0, date + 5) + text.substr(eol);
  // Slot 1 leads on gates. His missed gate 3 costs the other's 128 ticks
  // from gate 2 to 4, + 1 s, - his own 150: 106 ticks, less than his best
  // lap (lap 2, 178 ticks), so it stays on his time.
  std::string want =
      "Time=0.00|Laps=2|Track=field|Date=\r\n"
      " No. |         Bike | Laps | Total Time | BLap |  Best Time\r\n"
      "   7 | crf450(2011) |    2 |   0:04.578 |    2 |   0:01.390\r\n"
      "  12 | crf450(2011) |    2 |   0:03.500 |    2 |   0:01.500\r\n"
      "\r\n7\r\n"
      "   0.500    1.500\r\n"
      "   1.719       -1    2.891\r\n"
      "   3.281    3.750\r\n"
      "\r\n5\r\n"
      "   1.000    2.000\r\n"
      "   2.500    3.000    3.500\r\n";
  EXPECT_EQ(got, want);
}

// Lap 1 has the standing start: the best lap is the fastest from lap 2
// on, even where lap 1 was faster.
TEST_F(Timing, ResultsBestLapLeavesOutLapOne) {
  gates(1, 1);
  g_race_laps = g_lap_count = 2;
  Bike* b = rider(0, {S, 3 * S});
  b->finished = 1;
  race_update_standings();
  std::string text = test_read_file(test_home_data_folder() + "results.txt");
  EXPECT_NE(text.find("\r\n   1 | crf450(2011) |    2 |   0:03.000 |    2 |   0:02.000\r\n"),
            std::string::npos)
      << text;
}

// Every crossing time as printf's "%8.3f" of the single-precision seconds
// writes it, ties of the sixteenths rounding to even (0.0625 to 0.062).
TEST_F(Timing, CrossingTimesReadAsPrintfWritesThem) {
  gates(1, 1);
  g_start_tick = 1000;
  g_race_laps = g_lap_count = 400;
  std::vector<int> ticks;
  for (int k = 0; k < 400; k++) ticks.push_back(k < 40 ? 960 + k : 1000 + k * 37 + (k % 16));
  Bike* b = rider(0, ticks);
  b->finished = 1;
  g_track_dir = "field";
  race_update_standings();
  g_track_dir = nullptr;
  std::string text = test_read_file(test_home_data_folder() + "results.txt");
  size_t at = text.find("\r\n\r\n400\r\n");
  ASSERT_NE(at, std::string::npos);
  std::string want;
  char value[32];
  for (int t : ticks) {
    snprintf(value, sizeof value, "%8.3f\r\n", (double)((float)(t - g_start_tick) * TICK_SECONDS));
    want += value;
  }
  EXPECT_EQ(text.substr(at + 9), want);
}

}  // namespace
