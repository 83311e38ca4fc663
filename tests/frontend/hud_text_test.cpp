// The HUD's texts over race state set by hand, without GL: the pit board,
// the lapping bar, the start banner, the results rows and penalty lines,
// and the overlay's lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/gfx/glcaps.h"
#include "base/gfx/model_draw.h"
#include "base/util/msg.h"
#include "bike/bike.h"
#include "frontend/frame.h"
#include "frontend/hud.h"
#include "race/net/client.h"
#include "race/net/net.h"
#include "race/race.h"
#include "race/series.h"
#include "race/timing.h"
#include "world/gates.h"
#include "world/scene.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

constexpr int S = TICK_RATE;  // ticks a second

struct Rider {
  int slot;
  std::vector<int> ticks;  // crossing ticks, -1 missed
  const char* number;
};

// A first lap of 2 crossings and laps of 3: lap 1 ends with crossing 1,
// lap 2 with crossing 4, lap 3 with crossing 7.
class HudTexts : public testing::Test {
 protected:
  void SetUp() override {
    saved_gates = g_gates;
    checkpoints.assign(5, Checkpoint{});
    sequence = {GATE_NO_SWITCH_POINT, 1 + GATE_NO_SWITCH_POINT, 2 + GATE_NO_SWITCH_POINT,
                3 + GATE_NO_SWITCH_POINT, 4 + GATE_NO_SWITCH_POINT};
    g_gates.checkpoints = checkpoints.data();
    g_gates.checkpoint_count = (int)checkpoints.size();
    g_gates.sequence = sequence.data();
    g_gates.first_lap_len = 2;
    g_gates.lap_len = 3;
    g_gates.first_lap_switches = g_gates.lap_switches = 0;
    g_tick = g_start_tick = 0;
    g_race_laps = UNLIMITED_LAPS;
    g_results_final = 0;
  }
  void TearDown() override {
    clear_riders();
    g_gates = saved_gates;
    g_tick = g_start_tick = 0;
    g_time_trial = 0;
    g_tt_best_lap = g_tt_last_lap = 0;
    g_time_limit = 0;
    g_lap_count = 0;
    g_race_laps = g_half_race_lap = UNLIMITED_LAPS;
    g_series_active = g_series_event = -1;
    g_series = nullptr;
    g_series_count = 0;
    g_track_name = nullptr;
    g_net_socket = -1;
    g_net_own_slot = RIDER_SLOTS;
    g_server_tick = 0;
    memset(g_net_ping, 0, sizeof g_net_ping);
    g_frame_time_min = 1;
    g_frame_time_max = 0;
    g_hud_stat_max = {};
    msg_reset_for_test();
  }
  void clear_riders() {
    for (Bike*& bike : g_bikes)
      if (bike) {
        grow_array_free(&bike->gate_ticks);
        delete bike;
        bike = nullptr;
      }
    g_standings_count = 0;
    g_results_final = 0;
  }
  Bike* add(const Rider& r) {
    Bike* bike = new Bike{};
    grow_array_init(&bike->gate_ticks, sizeof(int));
    for (size_t i = 0; i < r.ticks.size(); i++) lap_set_gate_tick(bike, (int)i, r.ticks[i]);
    bike->gates_passed = (int)r.ticks.size();
    snprintf(bike->number, sizeof bike->number, "%s", r.number);
    bike->model.name = "crf450(2011)";
    g_bikes[r.slot] = bike;
    return bike;
  }
  // The riders, the running order from their histories; a race of
  // UNLIMITED_LAPS takes the leader's laps and one more, so nobody has
  // finished.
  void race(const std::vector<Rider>& riders, int race_laps = UNLIMITED_LAPS) {
    clear_riders();
    g_race_laps = race_laps;
    g_half_race_lap = UNLIMITED_LAPS;
    for (const Rider& r : riders) add(r);
    race_update_standings();
  }
  TimingGates saved_gates;
  std::vector<Checkpoint> checkpoints;
  std::vector<int> sequence;
};

// Crossing ticks of whole laps: lap 1 of the given seconds, then laps of
// the others; the crossings inside a lap a second apart.
std::vector<int> laps(std::vector<float> seconds) {
  std::vector<int> ticks;
  float at = 0;
  for (size_t k = 0; k < seconds.size(); k++) {
    int gates = k == 0 ? 2 : 3;
    for (int g = 1; g < gates; g++) ticks.push_back((int)((at + g) * S));
    at += seconds[k];
    ticks.push_back((int)(at * S));
  }
  return ticks;
}

TEST_F(HudTexts, PitBoardLines) {
  struct Case {
    const char* name;
    std::vector<Rider> riders;
    int viewed;
    int time_trial;
    const char *position, *gap, *last, *best;
    int best_lap;
  } cases[] = {
      // Leader with 3 crossings against a second with 2: crossing 1 at
      // 256 and 320.
      {"leader", {{0, {128, 256, 384}, "7"}, {1, {130, 320}, "9"}}, 0, 0, "L2 P1", "+0.5 ", "", "", 0},
      {"second", {{0, {128, 256, 384}, "7"}, {1, {130, 320}, "9"}}, 1, 0, "L2 P2", "-0.5 ", "", "", 0},
      {"equal gates", {{0, {128, 256}, "7"}, {1, {130, 288}, "9"}}, 1, 0, "L2 P2", "-0.2 ", "", "", 0},
      // The second led at crossing 1 (192 against 256), the one he reached
      // last, and was passed before the next: behind all the same, and
      // the leader ahead.
      {"passed since his gate", {{0, {128, 256, 384}, "7"}, {1, {130, 192}, "9"}}, 1, 0, "L2 P2", "-0.5 ", "",
       "", 0},
      {"leader who passed", {{0, {128, 256, 384}, "7"}, {1, {130, 192}, "9"}}, 0, 0, "L2 P1", "+0.5 ", "", "",
       0},
      {"alone", {{0, {128, 256, 384}, "7"}}, 0, 0, "L2 P1", "+0.0 ", "", "", 0},
      // Laps 1 and 2 ridden: the last lap shows from the third lap on, the
      // best from lap 2.
      {"lap 2 done", {{0, laps({70, 62}), "7"}}, 0, 0, "L3 P1", "+0.0 ", "Last - 1:02.0 ", "Best - 1:02.0", 2},
      {"faster lap 3", {{0, laps({70, 62, 61.5f}), "7"}}, 0, 0, "L4 P1", "+0.0 ", "Last - 1:01.5 ",
       "Best - 1:01.5", 3},
      {"slower lap 3", {{0, laps({70, 62, 63}), "7"}}, 0, 0, "L4 P1", "+0.0 ", "Last - 1:03.0 ",
       "Best - 1:02.0", 2},
      {"time trial", {{0, laps({70}), "7"}}, 0, 1, "P1", "+0.0 ", "Last - 1:05.0 ", "Best - 1:01.5", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    race(c.riders);
    g_time_trial = c.time_trial;
    g_tt_last_lap = c.time_trial ? 65 * S : 0;
    g_tt_best_lap = c.time_trial ? 61 * S + S / 2 : 0;
    HudPitBoard board;
    hud_pit_board(c.viewed, &board);
    EXPECT_STREQ(board.number, c.riders[c.viewed].number);
    EXPECT_STREQ(board.position, c.position);
    EXPECT_STREQ(board.gap, c.gap);
    EXPECT_STREQ(board.last, c.last);
    EXPECT_STREQ(board.best, c.best);
    EXPECT_EQ(hud_best_lap_index(g_bikes[c.viewed]), c.best_lap);
  }
}

TEST_F(HudTexts, BestLapSkipsAMissedLapTwo) {
  std::vector<int> ticks = laps({70, 62, 64});
  ticks[4] = -1;  // lap 2's end missed: lap 2 has no time
  race({{0, ticks, "7"}});
  EXPECT_EQ(hud_best_lap_index(g_bikes[0]), 3);
}

// A viewed rider outside the running order is neither read past it nor
// shown a gap or a bar.
TEST_F(HudTexts, AbsentViewedRiderHasNoGapAndNoBar) {
  race({{0, {128, 256, 384, 500, 640, 700, 800, 900}, "7"}, {1, {130, 320, 400}, "9"}});
  add({5, {140, 330, 410}, "3"});
  ASSERT_EQ(hud_standings_index(5), g_standings_count);
  HudPitBoard board;
  hud_pit_board(5, &board);
  EXPECT_STREQ(board.gap, "+0.0 ");
  EXPECT_STREQ(board.position, "L2 P3");
  char bar[HUD_LONG_TEXT_BYTES];
  hud_lapping_text(5, bar, sizeof bar);
  EXPECT_STREQ(bar, "");
}

TEST_F(HudTexts, LappingBarListsOnlyRidersALapAhead) {
  // The viewed rider crosses a gate every 10 s; crossing 4 at 50 s.
  std::vector<int> viewed;
  for (int i = 0; i < 5; i++) viewed.push_back((i + 1) * 10 * S);
  // A lap ahead: crossing 7 (the same gate as the viewed rider's crossing
  // 4) 1.5 s after him. In the same lap, one gate ahead, 2 s after.
  std::vector<int> lapping = {S, 2 * S, 3 * S, 4 * S, 5 * S, 6 * S, 7 * S, 50 * S + 3 * S / 2};
  std::vector<int> same_lap = {9 * S, 19 * S, 29 * S, 39 * S, 49 * S, 52 * S};
  race({{0, viewed, "7"}, {1, lapping, "42"}, {2, same_lap, "5"}});
  char bar[HUD_LONG_TEXT_BYTES];
  hud_lapping_text(0, bar, sizeof bar);
  EXPECT_STREQ(bar, " 42 (1.5) ");
  // 4 s behind on the road is not about to lap him.
  lap_set_gate_tick(g_bikes[1], 7, 54 * S);
  race_update_standings();
  hud_lapping_text(0, bar, sizeof bar);
  EXPECT_STREQ(bar, "");
}

TEST_F(HudTexts, StartBanner) {
  Series series = {};
  SeriesEvent event = {};
  event.title = "Harvest Cup Moto 2";
  series.events = &event;
  series.event_count = 1;
  g_track_name = "Ridge Run";
  struct Case {
    float seconds;
    int time_limit, laps, series;
    int shown;
    const char *title, *length;
    float alpha;
  } cases[] = {
      {0, 0, 5, 0, 1, "Ridge Run", "5 laps", 1},
      {0, 10 * 60 * S, 0, 0, 1, "Ridge Run", "10 minutes", 1},
      {0, 10 * 60 * S, 2, 0, 1, "Ridge Run", "10 minutes + 2 laps", 1},
      {2.5f, 10 * 60 * S - 40, 2, 0, 1, "Ridge Run", "10 minutes + 2 laps", 0.5f},  // fading
      {2.5f, 0, 3, 1, 1, "Harvest Cup Moto 2", "", 0.5f},
      {3, 0, 5, 0, 0, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    g_tick = (int)(c.seconds * S);
    g_time_limit = c.time_limit;
    g_lap_count = c.laps;
    g_series = c.series ? &series : nullptr;
    g_series_count = c.series;
    g_series_active = g_series_event = c.series ? 0 : -1;
    HudBanner banner;
    ASSERT_EQ(hud_banner(&banner), c.shown);
    if (!c.shown) continue;
    EXPECT_STREQ(banner.title, c.title);
    EXPECT_STREQ(banner.length, c.length);
    EXPECT_FLOAT_EQ(banner.alpha, c.alpha);
  }
}

// A race of one lap: the leader finished, the second too, the third not.
TEST_F(HudTexts, ResultsRowsBeforeAndAfterTheyAreFinal) {
  race({{0, {5 * S, 60 * S}, "12"}, {1, {5 * S, 61 * S + S / 4}, "5"}, {2, {6 * S}, "33"}}, 1);
  ASSERT_TRUE(hud_results_shown());
  ASSERT_FALSE(g_results_final);
  HudResultRow row;
  ASSERT_TRUE(hud_result_row(0, &row));
  EXPECT_STREQ(row.position, "1");
  EXPECT_STREQ(row.number, " 12");
  EXPECT_STREQ(row.lap, "1");
  EXPECT_STREQ(row.gap, "  0.000");
  ASSERT_TRUE(hud_result_row(1, &row));
  EXPECT_STREQ(row.gap, "  1.250");
  EXPECT_FALSE(hud_result_row(2, &row)) << "an unfinished rider waits for the final results";
  g_results_final = 1;
  memcpy(g_results, g_standings, sizeof g_results);
  ASSERT_TRUE(hud_result_row(2, &row));
  EXPECT_STREQ(row.lap, "0");
  EXPECT_STREQ(row.best, "0:00.000");
  EXPECT_STREQ(row.best_lap, "(0)");
}

TEST_F(HudTexts, FinalResultsWithBestLapsTotalTimeAndPenalties) {
  g_start_tick = 2 * S;
  race({{0, laps({70, 62, 61.25f}), "12"}, {1, laps({71, 63, 64}), "5"}, {2, laps({72, 64, 65}), "33"},
        {3, laps({75, 66, 66}), "8"}});
  // The results as the race end gives them: the second rider's clock moved
  // on by 2.5 s and a lap taken away, the third's by two laps, the last
  // rider clean.
  g_results_final = 1;
  memcpy(g_results, g_standings, sizeof g_results);
  g_results[1].last_tick += 5 * S / 2;
  g_results[1].gates_passed -= 3;
  g_results[2].last_tick += 3 * S / 4;
  g_results[2].gates_passed -= 6;
  HudResultRow row;
  ASSERT_TRUE(hud_result_row(0, &row));
  EXPECT_STREQ(row.lap, "3");
  EXPECT_STREQ(row.best, "1:01.250");
  EXPECT_STREQ(row.best_lap, "(3)");
  ASSERT_TRUE(hud_result_row(1, &row));
  EXPECT_STREQ(row.lap, "2");
  EXPECT_STREQ(row.best, "1:03.000");
  EXPECT_STREQ(row.best_lap, "(2)");
  char line[HUD_TEXT_BYTES];
  hud_total_time_text(line, sizeof line);
  // 193.25 s of crossings, less the 2 s before the gate drop.
  EXPECT_STREQ(line, "Total Race Time: 3:11.250");
  ASSERT_TRUE(hud_penalty_line(1, line, sizeof line));
  EXPECT_STREQ(line, "  5 penalized 1 lap 2.50 seconds for cutting track");
  ASSERT_TRUE(hud_penalty_line(2, line, sizeof line));
  EXPECT_STREQ(line, " 33 penalized 2 laps 0.75 seconds for cutting track");
  EXPECT_FALSE(hud_penalty_line(0, line, sizeof line));
  EXPECT_FALSE(hud_penalty_line(3, line, sizeof line));
}

TEST_F(HudTexts, FrameRateClockAndPing) {
  char line[HUD_TEXT_BYTES];
  // The first frame has no advance: 0, not 1 / 0.
  ASSERT_EQ(g_frame_time_max, 0);
  EXPECT_EQ(hud_take_fps(), 0);
  g_frame_time_max = 1.0 / 64;
  g_frame_time_min = 1.0 / 128;
  EXPECT_EQ(hud_take_fps(), 64);
  EXPECT_EQ(g_frame_time_max, 0);
  EXPECT_EQ(g_frame_time_min, 1);
  hud_fps_text(64, line, sizeof line);
  EXPECT_STREQ(line, "FPS - 64");

  g_start_tick = 5 * S;
  g_tick = 3 * S;  // before the gate drop
  hud_time_text(line, sizeof line);
  EXPECT_STREQ(line, "Time - 0:00.0 ");
  g_tick = 5 * S + 75 * S + S / 2;
  hud_time_text(line, sizeof line);
  EXPECT_STREQ(line, "Time - 1:15.5 ");

  EXPECT_FALSE(hud_ping_text(line, sizeof line)) << "no socket";
  g_net_socket = 5;
  EXPECT_FALSE(hud_ping_text(line, sizeof line)) << "no own slot yet";
  g_net_own_slot = 3;
  g_net_ping[3] = 16;
  g_server_tick = g_tick + 64;
  ASSERT_TRUE(hud_ping_text(line, sizeof line));
  EXPECT_STREQ(line, "Ping - 125ms (500ms offset)");
}

TEST_F(HudTexts, StatisticMaximaNeverGoDown) {
  Terrain* saved = g_terrain;
  Terrain ground = {};
  g_terrain = &ground;
  struct Frame {
    int ground, models, billboards, decals, textures, shaders;
  } frames[] = {{900, 40, 12, 3, 20, 2}, {100, 400, 1, 0, 7, 9}, {0, 0, 0, 0, 0, 0}};
  for (const Frame& f : frames) {
    ground.fan_vertices = f.ground, g_stat_model_tris = f.models, g_stat_billboards = f.billboards;
    ground.textures_rendered = f.decals, g_stat_texture_changes = f.textures, g_gl.program_switches = f.shaders;
    hud_stats_update();
  }
  char lines[HUD_STAT_LINES][HUD_TEXT_BYTES];
  hud_stat_lines(lines);
  EXPECT_STREQ(lines[0], "Ground polygons - 0 max=900");
  EXPECT_STREQ(lines[1], "Model polygons - 0 max=400");
  EXPECT_STREQ(lines[2], "Billboards - 0 max=12");
  EXPECT_STREQ(lines[3], "Decals - 0 max=3");
  EXPECT_STREQ(lines[4], "Texture Changes - 0 max=20");
  EXPECT_STREQ(lines[5], "Shader Changes - 0 max=9");
  g_terrain = saved;
  g_stat_model_tris = g_stat_billboards = g_stat_texture_changes = g_gl.program_switches = 0;
}

TEST_F(HudTexts, NewestFiveMessagesAfterTheRingWraps) {
  for (int i = 0; i < 1003; i++) msg_printf("message %d", i);
  ASSERT_EQ(g_msg_visible, 5);
  for (int i = 0; i < 5; i++) EXPECT_EQ(std::string(hud_message_line(i)), "message " + std::to_string(998 + i));
}

}  // namespace
