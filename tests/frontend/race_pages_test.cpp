// The race screens' keys through the menus' dispatch, headless on the race
// field with the real race start: New Race from the records and its
// rotated grid, the time trial, playback and racing against a demo, the
// paged lists and their hidden rows, and Multiplayer against the test's
// own UDP socket standing as the server.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/data/index.h"
#include "base/util/msg.h"
#include "base/util/udp.h"
#include "frontend/cmdline.h"
#include "frontend/frame.h"
#include "frontend/menu.h"
#include "frontend/race_pages.h"
#include "frontend/startup.h"
#include "race/demo.h"
#include "race/net/client.h"
#include "race/race.h"
#include "race/race_fixture.h"
#include "race/series.h"
#include "support/files.h"
#include "support/track_fixture.h"

namespace {

constexpr int UP = 0x1148, DOWN = 0x1150, ENTER = 0x101C, PAGE_UP = 0x1149, PAGE_DOWN = 0x1151;

bool told(const std::string& text) {
  for (int k = 1; k <= MSG_RING_LINES; k++)
    if (std::string(msg_ring_line(k)).find(text) != std::string::npos) return true;
  return false;
}

class RacePages : public RaceField {
 protected:
  void SetUp() override {
    RaceField::SetUp();
    saved_keys = g_keys;
    g_keys.up = UP, g_keys.down = DOWN, g_keys.enter = ENTER;
    g_keys.page_up = PAGE_UP, g_keys.page_down = PAGE_DOWN;
    for (int i = 0; i < GATE_SETTINGS; i++) saved_gates[i] = g_setting_gates[i].current;
    saved = {g_setting_record.current, g_setting_skill.current, g_setting_playback_mode.current};
    saved_minutes = g_setting_minutes.value, saved_laps = g_setting_laps.value;
    snprintf(saved_server, sizeof saved_server, "%s", g_setting_server_name.text);
    memcpy(saved_history, g_server_name_history, sizeof saved_history);
    set_gates({});
    g_setting_record.current = 0;
    g_setting_minutes.value = 0;
    g_setting_laps.value = 2;
    msg_reset_for_test();
  }
  void TearDown() override {
    demo_record_stop();
    demo_play_close();
    if (g_net_socket >= 0 || g_net_connect_host) net_disconnect_reset();
    if (server >= 0) close(server);
    g_keys = saved_keys;
    for (int i = 0; i < GATE_SETTINGS; i++) g_setting_gates[i].current = saved_gates[i];
    g_setting_record.current = saved[0], g_setting_skill.current = saved[1];
    g_setting_playback_mode.current = saved[2];
    g_setting_minutes.value = saved_minutes, g_setting_laps.value = saved_laps;
    ui_text_field_set(&g_setting_server_name, saved_server);
    memcpy(g_server_name_history, saved_history, sizeof saved_history);
    g_server_history_index = -1;
    g_rotate_lineup = 0;
    g_menu_page = MENU_NONE;
    g_menu_item = 0;
    for (int& kind : g_lineup) kind = SLOT_EMPTY;
    msg_reset_for_test();
    RaceField::TearDown();
  }
  void set_gates(std::vector<int> kinds) {
    for (int i = 0; i < GATE_SETTINGS; i++) g_setting_gates[i].current = i < (int)kinds.size() ? kinds[i] : 0;
  }
  // A key on the page's row, through the dispatch.
  void key_on(int page, int item, int key) {
    g_menu_page = page;
    g_menu_item = item;
    g_menu_changed = 0;
    menu_key(key);
  }
  void press(int key) {
    g_menu_changed = 0;
    menu_key(key);
  }
  // The test's own server: a socket on the loopback address, the client's
  // socket open and pointed at it in the given state.
  void serve(int state) {
    server = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(server, (sockaddr*)&at, sizeof at), 0);
    socklen_t length = sizeof at;
    getsockname(server, (sockaddr*)&at, &length);
    std::string host = "127.0.0.1:" + std::to_string(ntohs(at.sin_port));
    ASSERT_EQ(udp_resolve(&g_server_addr, host.c_str(), 19800), 1);
    g_net_socket = udp_open();
    ASSERT_GE(g_net_socket, 0);
    g_net_state = state;
  }
  // The next datagram the server gets within a second ("" when none).
  std::string received() {
    pollfd p = {server, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) return "";
    char bytes[2048];
    ssize_t n = recv(server, bytes, sizeof bytes, 0);
    return n > 0 ? std::string(bytes, (size_t)n) : "";
  }
  MenuKeys saved_keys;
  int saved_gates[GATE_SETTINGS];
  std::vector<int> saved;
  double saved_minutes = 0, saved_laps = 0;
  char saved_server[SERVER_HISTORY_BYTES];
  char saved_history[SERVER_HISTORY][SERVER_HISTORY_BYTES];
  int server = -1;
};

TEST_F(RacePages, StartRacesTheGatesWithTheRecords) {
  set_gates({SLOT_HUMAN, SLOT_ROBOT, SLOT_ROBOT_TWO_STROKE});
  g_setting_record.current = 1;
  g_setting_skill.current = 2;
  g_setting_minutes.value = 3;
  g_setting_laps.value = 4;
  key_on(MENU_NEW_RACE, 1, ENTER);
  EXPECT_EQ(g_menu_page, MENU_NONE);
  const int expected[4] = {SLOT_HUMAN, SLOT_ROBOT, SLOT_ROBOT_TWO_STROKE, SLOT_EMPTY};
  for (int i = 0; i < 4; i++) EXPECT_EQ(g_lineup[i], expected[i]) << i;
  for (int i = 3; i < RIDER_SLOTS; i++) EXPECT_EQ(g_bikes[i], nullptr) << i;
  EXPECT_EQ(g_rider_kind[0], RIDER_LOCAL);
  EXPECT_EQ(g_rider_kind[1], RIDER_ROBOT);
  EXPECT_EQ(g_time_limit, 3 * 60 * TICK_RATE);
  EXPECT_EQ(g_lap_count, 4);
  EXPECT_NE(g_demo_record, nullptr) << "Record Demo";
  EXPECT_EQ(g_lines_loaded, 2) << "Robot Skill";
  EXPECT_FALSE(g_time_trial);
}

TEST_F(RacePages, RotatedGridGoesBackIntoTheGates) {
  const int kinds[3] = {SLOT_HUMAN, SLOT_ROBOT, SLOT_ROBOT_TWO_STROKE};
  struct Case {
    int n, shift;
  } cases[] = {{1, 1}, {-1, 159}, {161, 1}, {INT_MIN, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    set_gates({kinds[0], kinds[1], kinds[2]});
    g_rotate_lineup = c.n;
    key_on(MENU_NEW_RACE, 1, ENTER);
    for (int i = 0; i < RIDER_SLOTS; i++) {
      int from = (i - c.shift + RIDER_SLOTS) % RIDER_SLOTS;
      int kind = from < 3 ? kinds[from] : SLOT_EMPTY;
      ASSERT_EQ(g_lineup[i], kind) << i;
      if (i < GATE_SETTINGS) {
        EXPECT_EQ(g_setting_gates[i].current, kind) << i;
      }
    }
  }
}

TEST_F(RacePages, TimeTrialIgnoresTheGatesAndTheTimeLimit) {
  set_gates({SLOT_ROBOT, SLOT_ROBOT, SLOT_ROBOT});
  g_setting_minutes.value = 10;
  key_on(MENU_TIME_TRIAL, 1, ENTER);
  EXPECT_EQ(g_menu_page, MENU_NONE);
  EXPECT_TRUE(g_time_trial);
  EXPECT_EQ(g_time_limit, 0);
  EXPECT_EQ(g_lap_count, 1000);
  EXPECT_EQ(bikes(), 1);
}

TEST_F(RacePages, RacingAgainstADemo) {
  // A recorded race of two robots, kept under a second name too.
  set_gates({SLOT_ROBOT, SLOT_ROBOT});
  g_setting_record.current = 1;
  key_on(MENU_NEW_RACE, 1, ENTER);
  for (int t = 0; t < TICK_RATE; t++) race_tick();
  demo_record_stop();
  std::string demos = test_home_data_folder() + "demos/";
  std::filesystem::copy_file(demos + "default.qzdemo", demos + "other.qzdemo",
                             std::filesystem::copy_options::overwrite_existing);
  data_index_reset_for_test();
  startup_demo_list();
  int other = -1, recorded = -1;
  for (int i = 0; i < g_demo_count; i++) {
    if (!strcmp(g_demo_titles[i], "other")) other = i;
    if (!strcmp(g_demo_titles[i], "default")) recorded = i;
  }
  ASSERT_GE(other, 0);
  ASSERT_GE(recorded, 0);
  ASSERT_LT(std::max(other, recorded), PLAYBACK_BUTTONS) << "both on the first page";
  g_setting_playback_mode.current = 1;  // Race Against
  set_gates({SLOT_EMPTY, SLOT_EMPTY, SLOT_HUMAN});
  key_on(MENU_PLAYBACK, 3 + other, ENTER);
  EXPECT_EQ(g_menu_page, MENU_NONE);
  EXPECT_NE(g_demo_play, nullptr);
  EXPECT_EQ(g_demo_path, nullptr);
  EXPECT_EQ(g_rider_kind[2], RIDER_LOCAL) << "Gate 3 is the human";
  EXPECT_NE(g_demo_record, nullptr);
  demo_record_stop();
  // Against the file being recorded to: told, and played without
  // recording.
  key_on(MENU_PLAYBACK, 3 + recorded, ENTER);
  EXPECT_TRUE(told("Can't record and play from same file - recording disabled"));
  EXPECT_NE(g_demo_play, nullptr);
  EXPECT_EQ(g_demo_record, nullptr);
  std::remove((demos + "other.qzdemo").c_str());
}

// A demo recorded since start-up is in the list as soon as Playback Race
// opens from the main menu; the data index, made before it, does not know it.
TEST_F(RacePages, PlaybackListsADemoJustRecorded) {
  std::string demos = test_home_data_folder() + "demos/";
  std::remove((demos + "default.qzdemo").c_str());
  data_index_reset_for_test();
  startup_demo_list();
  auto listed = [] {
    for (int i = 0; i < g_demo_count; i++)
      if (!strcmp(g_demo_titles[i], "default")) return i;
    return -1;
  };
  ASSERT_EQ(listed(), -1);
  set_gates({SLOT_ROBOT});
  g_setting_record.current = 1;
  key_on(MENU_NEW_RACE, 1, ENTER);
  for (int t = 0; t < TICK_RATE / 4; t++) race_tick();
  demo_record_stop();
  key_on(MENU_MAIN, 1, ENTER);
  EXPECT_EQ(g_menu_page, MENU_PLAYBACK);
  int row = listed();
  ASSERT_GE(row, 0);
  EXPECT_STREQ(g_demo_files[row], "demos/default.qzdemo");
  EXPECT_STREQ(g_playback_buttons[row].label, "default");
  // Read again, the list holds it once.
  key_on(MENU_MAIN, 1, ENTER);
  int count = 0;
  for (int i = 0; i < g_demo_count; i++) count += !strcmp(g_demo_titles[i], "default");
  EXPECT_EQ(count, 1);
}

// A race started from a menu while the game was paused runs at once: the
// next step ticks it. Pausing it then still holds it.
TEST_F(RacePages, ARaceStartEndsThePause) {
  frame_loop_reset_for_test();
  set_gates({SLOT_HUMAN, SLOT_ROBOT});
  auto step = [] {
    g_loop.target = g_loop.done + 1.0 / TICK_RATE;
    frame_step();
  };
  for (int start = 0; start < 2; start++) {
    g_loop.paused = 1;
    g_loop.view = VIEW_CHASE;
    key_on(MENU_NEW_RACE, 1, ENTER);
    ASSERT_EQ(g_menu_page, MENU_NONE);
    step();
    EXPECT_EQ(g_loop.paused, 0) << start;
    EXPECT_EQ(g_tick, 1) << start;
  }
  g_loop.paused = 1;
  step();
  EXPECT_EQ(g_tick, 1);
  frame_loop_reset_for_test();
}

// 25 entries: the second page holds 5, and moving skips its empty rows
// both ways.
TEST_F(RacePages, PlaybackPagesSkipEmptyRows) {
  char** files = g_demo_files;
  char** titles = g_demo_titles;
  int count = g_demo_count;
  std::vector<std::string> names;
  for (int i = 0; i < 25; i++) names.push_back("demo" + std::to_string(i));
  std::vector<char*> list;
  for (std::string& n : names) list.push_back(n.data());
  g_demo_files = g_demo_titles = list.data();
  g_demo_count = 25;
  g_playback_page = 0;
  menu_playback_fill();
  key_on(MENU_PLAYBACK, 22, DOWN);
  EXPECT_EQ(g_menu_item, 23);
  press(ENTER);
  EXPECT_EQ(g_playback_page, 1);
  EXPECT_STREQ(g_playback_buttons[4].label, "demo24");
  EXPECT_EQ(g_playback_buttons[5].label, nullptr);
  press(UP);
  EXPECT_EQ(g_menu_item, 3 + 4) << "up from Next Page lands on the last demo";
  press(DOWN);
  EXPECT_EQ(g_menu_item, 23);
  press(ENTER);
  EXPECT_EQ(g_playback_page, 1) << "no page past the last";
  key_on(MENU_PLAYBACK, 2, ENTER);
  EXPECT_EQ(g_playback_page, 0);
  EXPECT_STREQ(g_playback_buttons[19].label, "demo19");
  g_demo_files = files, g_demo_titles = titles, g_demo_count = count;
  g_playback_page = 0;
  menu_playback_fill();
}

TEST_F(RacePages, SeriesPagesHideTheirRows) {
  std::vector<Series> list(25);
  std::vector<std::string> names;
  for (int i = 0; i < 25; i++) names.push_back("Series " + std::to_string(i));
  for (int i = 0; i < 25; i++) list[i].title = names[i].c_str();
  g_series = list.data();
  g_series_count = 25;
  g_series_page = 0;
  menu_series_list_fill();
  key_on(MENU_SERIES_LIST, 0, DOWN);
  EXPECT_EQ(g_menu_item, 2) << "Prev Page is hidden on the first page";
  press(UP);
  EXPECT_EQ(g_menu_item, 0);
  key_on(MENU_SERIES_LIST, 21, DOWN);
  EXPECT_EQ(g_menu_item, 22);
  press(ENTER);
  EXPECT_EQ(g_series_page, 1);
  EXPECT_EQ(g_menu_item, 2 + 4) << "off the hidden Next Page onto the last series";
  press(DOWN);
  EXPECT_EQ(g_menu_item, 6) << "nothing to show below";
  key_on(MENU_SERIES_LIST, 2, UP);
  EXPECT_EQ(g_menu_item, 1) << "Prev Page shows on the second page";
  key_on(MENU_SERIES_LIST, 6, ENTER);
  EXPECT_EQ(g_series_selected, 24);
  EXPECT_EQ(g_menu_page, MENU_SERIES_EVENT);
  EXPECT_EQ(g_menu_item, 0);
  // No series: only "Back to Main Menu", and the highlight stays on it.
  g_series = nullptr;
  g_series_count = 0;
  g_series_page = 0;
  menu_series_list_fill();
  for (int key : {DOWN, UP, DOWN}) {
    key_on(MENU_SERIES_LIST, 0, key);
    EXPECT_EQ(g_menu_item, 0);
  }
  g_series_selected = 0;
}

// A series of two one-lap motos on the field for the player alone,
// written into the home folder; the series list's row of it.
int write_field_series(const std::string& name) {
  std::string text = "\"Field Cup\"\n0 Novice\n\n2\n";
  for (const char* title : {"\"First Moto\"", "\"Second Moto\""}) {
    text += std::string(title) + " field 0 1\n";
    for (int p = 0; p < 40; p++) text += std::to_string(40 - p) + " ";
    text += "\n25";
    for (int p = 1; p < 40; p++) text += " 0";
    text += "\n";
  }
  test_write_file(test_home_data_folder() + name, text);
  data_index_reset_for_test();
  series_load_all();
  for (int i = 0; i < g_series_count; i++)
    if (!strcmp(g_series[i].title, "Field Cup")) return i;
  return -1;
}

// An event finished: its result is on disk and on the event page at
// once, and "Enter Next Event" races the next event for points.
TEST_F(RacePages, AFinishedSeriesEventMovesTheSeriesOn) {
  const std::string standings = test_home_data_folder() + "fieldcup.series_standings";
  std::remove(standings.c_str());
  int index = write_field_series("fieldcup.series");
  ASSERT_GE(index, 0);
  ASSERT_LT(index, SERIES_BUTTONS);
  ASSERT_EQ(ride_race_start(RideRace()), 1);  // the harness's trace and digest
  const Series* s = &g_series[index];
  g_series_page = 0;
  menu_series_list_fill();
  key_on(MENU_SERIES_LIST, 2 + index, ENTER);
  ASSERT_EQ(g_menu_page, MENU_SERIES_EVENT);
  press(DOWN);
  press(ENTER);  // Enter Next Event
  ASSERT_EQ(g_menu_page, MENU_NONE);
  ASSERT_EQ(g_series_active, index);
  ASSERT_EQ(g_rider_kind[0], RIDER_LOCAL) << "the first event: the player at gate 0";
  RideChaser chaser;
  ride_set_chaser(0, &chaser);
  for (int t = 0; t < 120 * TICK_RATE && !g_results_final; t++) ASSERT_EQ(ride_tick(), 1) << t;
  ASSERT_TRUE(g_results_final);
  // Recorded as the results became final, before any other race start.
  EXPECT_EQ(test_read_file(standings), "1 \n");
  EXPECT_EQ(s->completed, 1);
  EXPECT_EQ(g_series_active, -1);
  // What the event page shows: the won round and the next event.
  char cell[64];
  series_cell_text(s, 0, 0, cell, sizeof cell);
  EXPECT_STREQ(cell, "25 (1)");
  SeriesRow rows[RIDER_SLOTS];
  series_table_block(s, 0, rows);
  EXPECT_EQ(rows[0].total, 25);
  EXPECT_STREQ(s->events[s->completed].title, "Second Moto");
  // Enter Next Event races the second moto for points, on the grid the
  // first one's result gives (the winner of a small field at gate 6).
  key_on(MENU_SERIES_LIST, 2 + index, ENTER);
  press(DOWN);
  press(ENTER);
  EXPECT_EQ(g_menu_page, MENU_NONE);
  EXPECT_EQ(g_series_active, index);
  EXPECT_EQ(g_series_event, 1);
  ASSERT_NE(g_bikes[6], nullptr);
  EXPECT_EQ(g_rider_kind[6], RIDER_LOCAL);
  EXPECT_EQ(s->completed, 1);
  EXPECT_EQ(test_read_file(standings), "1 \n");
  g_series_active = g_series_event = -1;
  series_free_all();
  std::remove((test_home_data_folder() + "fieldcup.series").c_str());
  std::remove(standings.c_str());
  data_index_reset_for_test();
}

TEST_F(RacePages, ConnectKeepsTheServerHistory) {
  for (int i = 0; i < SERVER_HISTORY; i++) snprintf(g_server_name_history[i], SERVER_HISTORY_BYTES, "h%d", i);
  ui_text_field_set(&g_setting_server_name, "track.example:19801");
  key_on(MENU_MULTIPLAYER, 1, ENTER);
  EXPECT_STREQ(g_server_name_history[0], "track.example:19801");
  EXPECT_STREQ(g_server_name_history[1], "h0");
  EXPECT_STREQ(g_server_name_history[15], "h14") << "the oldest is lost";
  ASSERT_NE(g_net_connect_host, nullptr);
  EXPECT_STREQ(g_net_connect_host, "track.example:19801");
  EXPECT_EQ(g_menu_page, MENU_NONE);
  EXPECT_EQ(g_menu_item, 0);
  // The same text again pushes nothing.
  key_on(MENU_MULTIPLAYER, 1, ENTER);
  EXPECT_STREQ(g_server_name_history[1], "h0");
}

TEST_F(RacePages, ServerHistoryPaging) {
  memset(g_server_name_history, 0, sizeof g_server_name_history);
  for (const char* h : {"a", "b", "c"}) {
    memmove(g_server_name_history[1], g_server_name_history[0], sizeof g_server_name_history[0] * 2);
    snprintf(g_server_name_history[0], SERVER_HISTORY_BYTES, "%s", h);
  }
  // c b a: paging up past the last entry stays on it.
  ui_text_field_set(&g_setting_server_name, "typed");
  g_setting_server_name.caret = 5;
  const struct {
    int key;
    const char* text;
    int index;
  } steps[] = {{PAGE_UP, "c", 0}, {PAGE_UP, "b", 1}, {PAGE_UP, "a", 2}, {PAGE_UP, "a", 2},
               {PAGE_DOWN, "b", 1}, {PAGE_DOWN, "c", 0}, {PAGE_DOWN, "c", -1}, {PAGE_DOWN, "c", -1},
               // Entry 0 is the text already: the first page up gives entry 1.
               {PAGE_UP, "b", 1}};
  g_menu_page = MENU_MULTIPLAYER;
  g_menu_item = 3;
  for (const auto& s : steps) {
    press(s.key);
    EXPECT_STREQ(g_setting_server_name.text, s.text);
    EXPECT_EQ(g_server_history_index, s.index);
    EXPECT_LE(g_setting_server_name.caret, (int)strlen(g_setting_server_name.text));
  }
}

TEST_F(RacePages, DisconnectAndRestart) {
  // Still contacting: dropped at once, the menu stays.
  serve(NET_STATE_CONTACTING);
  key_on(MENU_MULTIPLAYER, 1, ENTER);
  EXPECT_TRUE(told("Disconnected"));
  EXPECT_EQ(g_net_socket, -1);
  EXPECT_EQ(g_menu_page, MENU_MULTIPLAYER);
  close(server);
  server = -1;
  // Past contacting the client says goodbye itself.
  serve(NET_STATE_CLIENT_INFO);
  key_on(MENU_MULTIPLAYER, 1, ENTER);
  EXPECT_EQ(g_net_state, NET_STATE_DISCONNECTING);
  EXPECT_GE(g_net_socket, 0);
  // Request Restart before the race state only closes the menu.
  g_net_state = NET_STATE_CLIENT_INFO;
  key_on(MENU_MULTIPLAYER, 2, ENTER);
  EXPECT_EQ(g_menu_page, MENU_NONE);
  EXPECT_EQ(received(), "");
  g_net_state = NET_STATE_RACING;
  key_on(MENU_MULTIPLAYER, 2, ENTER);
  std::string restart = received();
  ASSERT_EQ(restart.size(), 13u);
  EXPECT_EQ(restart[0], 13);
  EXPECT_EQ(g_menu_page, MENU_NONE);
  EXPECT_TRUE(told("Requesting restart"));
  // A request that cannot go out (broadcast is not allowed on the socket)
  // tells the send error alone.
  msg_reset_for_test();
  g_server_addr.address.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  key_on(MENU_MULTIPLAYER, 2, ENTER);
  EXPECT_TRUE(told("sendto error"));
  EXPECT_FALSE(told("Requesting restart"));
}

TEST_F(RacePages, StartWhileConnectedSaysGoodbyeFirst) {
  serve(NET_STATE_RACING);
  set_gates({SLOT_HUMAN});
  key_on(MENU_NEW_RACE, 1, ENTER);
  std::string goodbye = received();
  ASSERT_EQ(goodbye.size(), 9u);
  EXPECT_EQ(goodbye[0], 15);
  EXPECT_TRUE(told("Disconnecting"));
  EXPECT_EQ(g_net_socket, -1);
  EXPECT_EQ(g_rider_kind[0], RIDER_LOCAL) << "then the local race";
}

}  // namespace
