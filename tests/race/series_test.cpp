// Points series: loading over a table of small files and standings, the
// round ranks with their tie rules, the grids of later events, placing a
// race's order, and the texts of the standings table.
#include "race/series.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/ui/settings.h"
#include "bike/bike.h"
#include "bike/physics.h"
#include "race/race.h"
#include "race/timing.h"
#include "support/data_package.h"
#include "base/util/msg.h"
#include "support/file_cuts.h"
#include "support/files.h"
#include "support/hostile_texts.h"
#include "support/track_fixture.h"
#include "world/gates.h"

namespace fs = std::filesystem;

namespace {

char* g_dirs[2] = {const_cast<char*>("fixture"), const_cast<char*>("ridge")};

struct EventSpec {
  std::string title = "Moto";
  std::string track = "ridge";
  int minutes = 0, laps = 2;
  bool closes = true;  // round points on this moto
};

// Moto points 40, 39, ... and round points 25, 22, 20, 18, ... (0 on a
// moto that does not close its round).
std::string series_text(const std::string& title, int n, const std::string& skill,
                        const std::vector<EventSpec>& events, int announced = -1) {
  std::string text = title + "\n" + std::to_string(n) + " " + skill + "\n";
  for (int j = 0; j < n; j++) text += std::to_string(20 + j) + " ";
  text += "\n" + std::to_string(announced >= 0 ? announced : (int)events.size()) + "\n";
  for (const EventSpec& e : events) {
    text += "\"" + e.title + "\" " + e.track + " " + std::to_string(e.minutes) + " " +
            std::to_string(e.laps) + "\n";
    for (int p = 0; p < 40; p++) text += std::to_string(40 - p) + " ";
    text += "\n";
    const int round[] = {25, 22, 20, 18, 16, 15, 14, 13, 12, 11};
    for (int p = 0; p < 40; p++) text += std::to_string(e.closes ? (p < 10 ? round[p] : 0) : 0) + " ";
    text += "\n";
  }
  return text;
}

std::vector<EventSpec> rounds_of(int rounds, int motos) {
  std::vector<EventSpec> events;
  for (int r = 0; r < rounds; r++)
    for (int m = 0; m < motos; m++) {
      EventSpec e;
      e.title = "R" + std::to_string(r + 1) + "M" + std::to_string(m + 1);
      e.closes = m == motos - 1;
      events.push_back(e);
    }
  return events;
}

class SeriesTest : public ::testing::Test {
 public:
  void SetUp() override {
    saved_dirs = g_track_dirs;
    saved_count = g_setting_track.count;
    g_track_dirs = g_dirs;
    g_setting_track.count = 2;
    folder = test_home_data_folder() + "series/";
  }
  void TearDown() override {
    series_free_all();
    test_remove_folder(folder);
    data_index_reset_for_test();
    g_track_dirs = saved_dirs;
    g_setting_track.count = saved_count;
    g_series_selected = 0;
    g_series_active = g_series_event = -1;
  }
  // Writes the files and loads every series; the series with this name
  // or null.
  void write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(test_write_file(folder + name, text));
  }
  void load() {
    data_index_reset_for_test();
    series_load_all();
  }
  const Series* find(const char* title) {
    for (int i = 0; i < g_series_count; i++)
      if (strcmp(g_series[i].title, title) == 0) return &g_series[i];
    return nullptr;
  }
  char** saved_dirs = nullptr;
  int saved_count = 0;
  std::string folder;
};

TEST_F(SeriesTest, LoadingTable) {
  std::vector<EventSpec> one(1);
  EventSpec unknown;
  unknown.track = "elsewhere";
  write("a.series", series_text("\"Quoted Title\"", 3, "Novice", one));
  write("b.series", series_text("OneWord", 3, "Amateur", one));
  write("c.series", series_text("Odd", 3, "Beginner", one));
  write("d.series", series_text("TooMany", 160, "Expert", one));
  write("e.series", series_text("Unknown", 3, "Expert", {unknown}));
  write("f.series", series_text("Negative", 3, "Expert", one, 0).replace(
                        series_text("Negative", 3, "Expert", one, 0).find("\n0\n"), 3, "\n-1\n"));
  write("g.series", series_text("Short", 3, "Expert", one).substr(0, 60));
  write("h.series", series_text("Huge", 3, "Expert", one, 2147483647));
  write("i.series", series_text("NegativeOpponents", -2, "Expert", one));
  write("j.series", series_text("Max", 159, "Expert", one));
  // Numbers that would overflow later: laps and minutes are clamped as the
  // demo reader clamps them, an opponent count of INT_MAX is refused.
  std::vector<EventSpec> extremes(2);
  extremes[0].laps = 2147483647, extremes[0].minutes = -2147483647 - 1;
  extremes[1].laps = -2147483647 - 1, extremes[1].minutes = 2147483647;
  write("k.series", series_text("Extremes", 3, "Expert", extremes));
  std::string int_max = series_text("IntMaxOpponents", 3, "Expert", one);
  write("l.series", int_max.replace(int_max.find("\n3 "), 3, "\n2147483647 "));
  load();
  EXPECT_EQ(g_series_count, 5);
  const Series* k = find("Extremes");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->events[0].laps, UNLIMITED_LAPS);
  EXPECT_EQ(k->events[0].minutes, 0);
  EXPECT_EQ(k->events[1].laps, 0);
  EXPECT_EQ(k->events[1].minutes, UNLIMITED_LAPS);
  const Series* a = find("Quoted Title");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->skill, 0);
  EXPECT_EQ(a->opponent_count, 3);
  EXPECT_EQ(a->opponent_numbers[2], 22);
  ASSERT_EQ(a->event_count, 1);
  EXPECT_STREQ(a->events[0].title, "Moto");
  EXPECT_EQ(a->events[0].track, 1);
  EXPECT_EQ(a->events[0].moto_points[39], 1);
  EXPECT_EQ(a->events[0].round_points[0], 25);
  ASSERT_NE(find("OneWord"), nullptr);
  EXPECT_EQ(find("OneWord")->skill, 1);
  ASSERT_NE(find("Odd"), nullptr);
  EXPECT_EQ(find("Odd")->skill, 2);
  ASSERT_NE(find("Max"), nullptr);
  for (const char* gone :
       {"TooMany", "Unknown", "Negative", "Short", "Huge", "NegativeOpponents", "IntMaxOpponents"})
    EXPECT_EQ(find(gone), nullptr) << gone;
  EXPECT_STREQ(g_series_buttons[0].label, g_series[0].title);
  EXPECT_EQ(g_series_buttons[5].label, nullptr);
  EXPECT_EQ(g_series_active, -1);
}

// Titles from a hostile series file are read as they are shown:
// printable ASCII, a NUL ending them.
TEST_F(SeriesTest, TitlesAreReadAsPrintableAscii) {
  int raw = 0;
  for (const Hostile& h : HOSTILE) {
    SCOPED_TRACE(h.name);
    std::vector<EventSpec> one(1);
    one[0].title = "E " + h.text;
    write("hostile.series", series_text("\"T " + h.text + "\"", 3, "Novice", one));
    load();
    ASSERT_EQ(g_series_count, 1);
    EXPECT_EQ(std::string(g_series[0].title), "T " + h.inside);
    ASSERT_GE(g_series[0].event_count, 1);
    for (char c : std::string(g_series[0].title) + g_series[0].events[0].title)
      raw += !orba_text_printable((unsigned char)c);
    EXPECT_EQ(std::string(g_series[0].events[0].title), "E " + h.inside);
    series_free_all();
  }
  printf("hostile series titles: %d raw bytes in the titles read\n", raw);
}

TEST_F(SeriesTest, PackageSeriesLoadWhole) {
  ASSERT_TRUE(test_use_data_package());
  load();
  const Series* club = find("Ridge Club Series");
  const Series* national = find("Ridge National Series");
  ASSERT_NE(club, nullptr);
  ASSERT_NE(national, nullptr);
  EXPECT_EQ(club->opponent_count, 19);
  EXPECT_EQ(club->skill, 0);
  EXPECT_EQ(club->event_count, 6);
  EXPECT_EQ(series_round_count(club), 3);
  EXPECT_EQ(national->opponent_count, 39);
  EXPECT_EQ(national->skill, 2);
  EXPECT_EQ(series_round_count(national), 9);
  for (const Series* s : {club, national})
    for (int j = 0; j < s->opponent_count; j++) {
      EXPECT_GE(s->opponent_numbers[j], 20);
      EXPECT_LE(s->opponent_numbers[j], 99);
    }
  unsetenv("QZ_HOME");
  data_folders_reset_for_test();
}

TEST_F(SeriesTest, StandingsReadingEndsAtABadLine) {
  struct Case {
    const char* what;
    const char* standings;
    int completed;
  };
  const Case cases[] = {
      {"three good lines", "1 2 3 4 \n4 3 2 1 \n2 1 4 3 \n", 3},
      {"any white space", "1 2\n3 4 4 3\t2 1\n", 2},
      {"a zero", "1 2 3 4 \n4 3 0 1 \n2 1 4 3 \n", 1},
      {"n + 2", "1 2 3 4 \n4 3 6 1 \n", 1},
      {"n + 1 shared", "1 4 4 4 \n", 1},
      {"too few numbers", "1 2 3 4 \n4 3 2\n", 1},
      {"not a number", "x 2 3 4 \n", 0},
  };
  for (const Case& c : cases) {
    write("s.series", series_text("S", 3, "Expert", rounds_of(3, 1)));
    write("s.series_standings", c.standings);
    load();
    ASSERT_EQ(g_series_count, 1) << c.what;
    EXPECT_EQ(g_series[0].completed, c.completed) << c.what;
    if (c.completed) {
      EXPECT_EQ(g_series[0].events[0].finish[0], 0) << c.what;
    }
  }
}

// A series in memory: n opponents, events as given, finishes per event.
Series make_series(int n, const std::vector<EventSpec>& specs,
                   const std::vector<std::vector<int>>& finishes) {
  Series s = {};
  s.title = "T";
  s.opponent_count = n;
  for (int j = 0; j < n; j++) s.opponent_numbers[j] = 20 + j;
  s.event_count = (int)specs.size();
  s.events = (SeriesEvent*)calloc(specs.size(), sizeof(SeriesEvent));
  const int round[] = {25, 22, 20, 18, 16, 15, 14, 13, 12, 11};
  for (size_t e = 0; e < specs.size(); e++) {
    for (int p = 0; p < 40; p++) {
      s.events[e].moto_points[p] = 40 - p;
      s.events[e].round_points[p] = specs[e].closes ? (p < 10 ? round[p] : 0) : 0;
    }
  }
  s.completed = (int)finishes.size();
  for (size_t e = 0; e < finishes.size(); e++)
    for (int i = 0; i <= n; i++) s.events[e].finish[i] = finishes[e][i];
  series_compute_round_ranks(&s);
  return s;
}

TEST(SeriesRanks, RoundRanksTable) {
  struct Case {
    const char* what;
    int motos_per_round;
    std::vector<std::vector<int>> finishes;  // per event, per rider 0..n
    int event;                               // the round-closing event checked
    std::vector<int> ranks;
  };
  const Case cases[] = {
      // Riders 0 and 1 both total 40 + 39: the last moto decides.
      {"equal totals by the last moto", 2, {{0, 1, 2, 3}, {1, 0, 2, 3}}, 1, {1, 0, 2, 3}},
      {"points decide", 2, {{0, 1, 2, 3}, {0, 3, 2, 1}}, 1, {0, 3, 2, 1}},
      // Two riders sharing the last place in both motos: the lower index.
      {"full tie by index", 1, {{0, 3, 1, 3}}, 0, {0, 2, 1, 3}},
      // The second round counts only its own motos.
      {"reset between rounds", 1, {{0, 3, 2, 1}, {1, 0, 3, 2}}, 1, {1, 0, 3, 2}},
  };
  for (const Case& c : cases) {
    Series s = make_series(3, rounds_of(2, c.motos_per_round), c.finishes);
    for (int i = 0; i < 4; i++) EXPECT_EQ(s.events[c.event].round_rank[i], c.ranks[i]) << c.what << " rider " << i;
    free(s.events);
  }
  // Motos after the last round-closing event count for no round.
  std::vector<EventSpec> specs = rounds_of(1, 1);
  EventSpec open;
  open.closes = false;
  specs.push_back(open);
  Series s = make_series(3, specs, {{0, 1, 2, 3}, {3, 2, 1, 0}});
  EXPECT_EQ(series_round_count(&s), 1);
  for (int i = 0; i < 4; i++) EXPECT_EQ(s.events[1].round_rank[i], 0);
  free(s.events);
}

TEST(SeriesGrid, LineupsOfFirstAndLaterEvents) {
  Series s = make_series(3, rounds_of(2, 1), {});
  int lineup[RIDER_SLOTS];
  series_lineup(&s, lineup);
  EXPECT_EQ(lineup[0], SLOT_SERIES_ROBOT + 20);
  EXPECT_EQ(lineup[2], SLOT_SERIES_ROBOT + 22);
  EXPECT_EQ(lineup[3], SLOT_HUMAN);
  EXPECT_EQ(lineup[4], SLOT_EMPTY);
  // Rider 2 won, the player came last: gate 6 for the last, 12 for the winner.
  s.completed = 1;
  int finish[] = {1, 2, 0, 3};
  memcpy(s.events[0].finish, finish, sizeof finish);
  series_lineup(&s, lineup);
  EXPECT_EQ(lineup[6], SLOT_HUMAN);
  EXPECT_EQ(lineup[8], SLOT_SERIES_ROBOT + 21);
  EXPECT_EQ(lineup[10], SLOT_SERIES_ROBOT + 20);
  EXPECT_EQ(lineup[12], SLOT_SERIES_ROBOT + 22);
  EXPECT_EQ(lineup[0], SLOT_EMPTY);
  free(s.events);
  // 50 opponents: the 40-entry table, then gates 40.. in order.
  Series big = make_series(50, rounds_of(2, 1), {std::vector<int>(51)});
  for (int i = 0; i <= 50; i++) big.events[0].finish[i] = 50 - i;  // the player won
  series_lineup(&big, lineup);
  EXPECT_EQ(lineup[10], SLOT_SERIES_ROBOT + 20);  // the last finisher
  EXPECT_EQ(lineup[9], SLOT_SERIES_ROBOT + 21);
  EXPECT_EQ(lineup[39], SLOT_SERIES_ROBOT + 59);
  EXPECT_EQ(lineup[40], SLOT_SERIES_ROBOT + 60);
  EXPECT_EQ(lineup[49], SLOT_SERIES_ROBOT + 69);
  EXPECT_EQ(lineup[50], SLOT_HUMAN);
  free(big.events);
}

class SeriesPlaceTest : public SeriesTest {
 public:
  void SetUp() override {
    SeriesTest::SetUp();
    ASSERT_TRUE(physics_create());
  }
  void TearDown() override {
    for (Bike*& bike : g_bikes) {
      if (bike) bike_destroy(bike);
      bike = nullptr;
    }
    physics_destroy();
    SeriesTest::TearDown();
  }
  void bike(int slot, const char* number) {
    g_bikes[slot] = bike_create("crf450(2011)", slot + 1, number, nullptr, nullptr, nullptr, nullptr);
  }
};

TEST_F(SeriesPlaceTest, OrderPlacesRidersAndWritesStandings) {
  write("p.series", series_text("P", 3, "Expert", rounds_of(2, 1)));
  load();
  ASSERT_EQ(g_series_count, 1);
  Series* s = &g_series[0];
  // Running order: robot 22, the player (number 5), a bike numbered "020",
  // robot 20. Robot 21 and "020" are unplaced.
  bike(0, "22");
  bike(1, "5");
  bike(2, "020");
  bike(3, "20");
  int slots[] = {0, 1, 2, 3};
  int local[] = {0, 1, 0, 0};
  series_place(s, slots, local, 4);
  EXPECT_EQ(s->completed, 1);
  EXPECT_EQ(s->events[0].finish[2], 0);
  EXPECT_EQ(s->events[0].finish[3], 1);
  EXPECT_EQ(s->events[0].finish[0], 2);
  EXPECT_EQ(s->events[0].finish[1], 3);
  EXPECT_EQ(test_read_file(folder + "p.series_standings"), "3 4 1 2 \n");
  // A player who is not placed shares the last place with the unplaced.
  int unplaced[] = {0, 0, 0, 0};
  series_place(s, slots, unplaced, 4);
  EXPECT_EQ(test_read_file(folder + "p.series_standings"), "3 4 1 2 \n2 4 1 4 \n");
  // Reset Points leaves the file; a fresh load restores the points.
  g_series_selected = 0;
  s->completed = 0;
  load();
  EXPECT_EQ(g_series[0].completed, 2);
}

// A finished event is placed by its results, penalties and all, not by
// the road order: robot 20 crosses the line first but skipped a gate, and
// his 2 s penalty puts the player, 1 s behind him on the road, ahead.
TEST_F(SeriesPlaceTest, AFinishedEventIsPlacedByTheResults) {
  write("p.series", series_text("P", 1, "Expert", rounds_of(2, 1)));
  load();
  ASSERT_EQ(g_series_count, 1);
  const TimingGates saved_gates = g_gates;
  int saved_kinds[RIDER_SLOTS];
  memcpy(saved_kinds, g_rider_kind, sizeof saved_kinds);
  const int saved[] = {g_start_tick, g_time_limit, g_lap_count, g_race_laps, g_half_race_lap};
  g_gates.first_lap_len = 3, g_gates.lap_len = 1;
  g_start_tick = 0, g_time_limit = 0, g_lap_count = g_race_laps = 1;
  const int S = TICK_RATE;
  const struct {
    const char* number;
    int kind;
    std::vector<int> ticks;
  } riders[] = {{"20", RIDER_ROBOT, {S, -1, 8 * S}}, {"5", RIDER_LOCAL, {S, 5 * S, 9 * S}}};
  for (int slot = 0; slot < 2; slot++) {
    bike(slot, riders[slot].number);
    g_rider_kind[slot] = riders[slot].kind;
    for (int k = 0; k < 3; k++) lap_set_gate_tick(g_bikes[slot], k, riders[slot].ticks[k]);
    g_bikes[slot]->gates_passed = 3;
    g_bikes[slot]->finished = 1;
  }
  g_series_active = g_series_event = 0;
  race_update_standings();
  EXPECT_EQ(g_results_final, 1);
  EXPECT_EQ(g_standings[0].slot, 0) << "the robot leads on the road";
  EXPECT_EQ(g_results[0].slot, 1) << "the player leads the results";
  EXPECT_EQ(test_read_file(folder + "p.series_standings"), "2 1 \n");
  g_results_final = 0;
  g_standings_count = 0;
  g_gates = saved_gates;
  memcpy(g_rider_kind, saved_kinds, sizeof saved_kinds);
  g_start_tick = saved[0], g_time_limit = saved[1], g_lap_count = saved[2];
  g_race_laps = saved[3], g_half_race_lap = saved[4];
  std::remove((test_home_data_folder() + "results.txt").c_str());
}

// The disk is full as the standings are written: the event's result is
// told lost on the HUD and in the log, naming the file, and the old
// standings stay whole.
TEST_F(SeriesPlaceTest, AStandingsFileThatCannotBeWrittenIsTold) {
  write("p.series", series_text("P", 3, "Expert", rounds_of(2, 1)));
  load();
  Series* s = &g_series[0];
  bike(0, "22");
  bike(1, "5");
  int slots[] = {0, 1};
  int local[] = {0, 1};
  series_place(s, slots, local, 2);
  const std::string kept = test_read_file(folder + "p.series_standings");
  ASSERT_NE(kept, "");
  msg_reset_for_test();
  file_cuts_arm(FILE_CUT_FAIL, folder + "p.series_standings.new", 0, "fflush fclose");
  series_place(s, slots, local, 2);
  file_cuts_disarm();
  EXPECT_STREQ(msg_ring_line(1), "Can't save 'series/p.series_standings': No space left on device\n");
  EXPECT_EQ(test_read_file(folder + "p.series_standings"), kept);
  EXPECT_FALSE(fs::exists(folder + "p.series_standings.new"));
}

TEST(SeriesCells, CellFormsAndBlocks) {
  // Two-moto rounds: rider 0 third in moto 1, then a win.
  std::vector<std::vector<int>> finishes = {{2, 0, 1, 3}};
  Series s = make_series(3, rounds_of(2, 2), finishes);
  char text[64];
  series_cell_text(&s, 0, 0, text, sizeof text);
  EXPECT_STREQ(text, "- (3-)");
  series_cell_text(&s, 0, 1, text, sizeof text);
  EXPECT_STREQ(text, "-");
  free(s.events);
  s = make_series(3, rounds_of(2, 2), {{2, 0, 1, 3}, {0, 1, 2, 3}});
  // Totals: rider 0 38 + 40, rider 1 40 + 39, rider 2 39 + 38: rider 1 first.
  series_cell_text(&s, 0, 0, text, sizeof text);
  EXPECT_STREQ(text, "22 (3-1)");
  series_cell_text(&s, 1, 0, text, sizeof text);
  EXPECT_STREQ(text, "25 (1-2)");
  free(s.events);
  s = make_series(3, rounds_of(1, 3), {{0, 1, 2, 3}, {1, 0, 2, 3}, {3, 2, 1, 0}});
  series_cell_text(&s, 3, 0, text, sizeof text);
  EXPECT_STREQ(text, "18 (4-4-1)");
  free(s.events);
  // Nine one-moto rounds, three completed: two blocks.
  s = make_series(3, rounds_of(9, 1), {{0, 1, 2, 3}, {0, 1, 2, 3}, {3, 2, 1, 0}});
  series_cell_text(&s, 3, 2, text, sizeof text);
  EXPECT_STREQ(text, "25 (1)");
  series_cell_text(&s, 3, 3, text, sizeof text);
  EXPECT_STREQ(text, "-");
  SeriesRow rows[RIDER_SLOTS];
  EXPECT_EQ(series_table_block(&s, 0, rows), 0);
  EXPECT_EQ(rows[0].rider, 0);
  EXPECT_EQ(rows[0].total, 25 + 25 + 18);
  EXPECT_EQ(rows[1].rider, 1);
  EXPECT_EQ(rows[1].total, 22 + 22 + 20);
  EXPECT_EQ(rows[3].rider, 3);
  EXPECT_EQ(rows[3].total, 18 + 18 + 25);
  EXPECT_EQ(series_table_block(&s, 1, rows), 1);
  EXPECT_EQ(rows[0].total, 68);
  // Later results in round 9 count into block 1's totals, not block 0's.
  s.completed = 9;
  for (int e = 3; e < 9; e++)
    for (int i = 0; i < 4; i++) s.events[e].finish[i] = i;
  s.events[8].finish[0] = 3;
  s.events[8].finish[3] = 0;
  series_compute_round_ranks(&s);
  series_table_block(&s, 0, rows);
  int64_t first_block = 0, second_block = 0;
  for (int i = 0; i < 4; i++) first_block += rows[i].rider == 3 ? rows[i].total : 0;
  series_table_block(&s, 1, rows);
  for (int i = 0; i < 4; i++) second_block += rows[i].rider == 3 ? rows[i].total : 0;
  EXPECT_EQ(second_block, first_block + 25);
  free(s.events);
}

}  // namespace
