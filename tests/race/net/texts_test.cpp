// What a server and the other players can make the client tell: their
// texts reach the log, the console ring and the HUD as one line of data
// each; floods of any message kind add a few lines a second; a tick far
// ahead of the server's clock is refused.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>

#include "base/data/index.h"
#include "base/gfx/texture.h"
#include "frontend/hud.h"
#include "world/track_list.h"
#include "platform/log.h"

#include "net_fixture.h"
#include "support/hostile_texts.h"

namespace {

constexpr int REMOTE = 7;

int lines_in(const std::string& text) { return (int)std::count(text.begin(), text.end(), '\n'); }

// Printable ASCII only, but the line ends.
bool one_line_of_data(const std::string& text, bool line_end_allowed) {
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char c = (unsigned char)text[i];
    bool end = c == '\n' && line_end_allowed;
    if ((c < 32 || c >= 127) && !end) return false;
  }
  return true;
}

class NetTexts : public NetRace {
 protected:
  void SetUp() override {
    NetRace::SetUp();
    log = test_home_data_folder() + "texts-log.txt";
    // The log starts anew when it next opens: what a case read of another
    // case's log would then lie past its end.
    std::remove(log.c_str());
    setenv("ORBA_LOGFILE", log.c_str(), 1);
    orba_log(nullptr);
    orba_log_reset_for_test();
  }
  void TearDown() override {
    NetRace::TearDown();
    orba_log(nullptr);
    orba_log_reset_for_test();
    unsetenv("ORBA_LOGFILE");
  }
  // The client racing on a fresh server, with a rider of the server's own.
  void race(const std::string& rider_info) {
    options = RaceServerOptions();
    options.track_folder = "field";
    options.track_path = test_home_data_folder() + "field";
    options.data_folders = {test_home_data_folder(), getenv("RUTLINE_DATA_DIR")};
    connect();
    race_server_add_rider(server, REMOTE, rider_info);
    ASSERT_TRUE(reach(NET_STATE_RACING));
  }
  void end_connection() {
    net_drop_connection();
    race_server_close(server);
    server = nullptr;
  }
  // Every line the ring and the HUD hold now, each one line of data.
  void expect_ring_and_hud_clean(const std::string& why) {
    for (const std::string& line : net_told())
      EXPECT_TRUE(one_line_of_data(line.substr(0, line.size() - (line.back() == '\n')), false))
          << why << ": " << line;
    for (int i = 0; i < g_msg_visible; i++)
      EXPECT_TRUE(one_line_of_data(hud_message_line(i), true)) << why << ": " << hud_message_line(i);
  }
  std::string log;
};

std::string without_line_feeds(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  return text;
}

// The log: every line starts with its own time stamp, and the only
// control bytes are the line ends.
void expect_log_of_data(const std::string& text) {
  EXPECT_TRUE(one_line_of_data(text, true));
  std::istringstream in(text);
  std::string line;
  const std::regex stamp("^\\[[0-9]+:[0-9]{2}:[0-9]{2}\\.[0-9]{2}\\] .*");
  while (std::getline(in, line)) EXPECT_TRUE(std::regex_match(line, stamp)) << line;
}

// The line of the log holding marker, without its time stamp, or "".
std::string log_line_with(const std::string& text, const std::string& marker) {
  size_t at = text.find(marker);
  if (at == std::string::npos) return "";
  size_t begin = text.rfind('\n', at);
  begin = text.find("] ", begin == std::string::npos ? 0 : begin + 1) + 2;
  return text.substr(begin, text.find('\n', at) - begin);
}

// Bytes a terminal could take as a command: any but printable ASCII and
// the line ends.
int raw_bytes(const std::string& text) {
  int n = 0;
  for (char c : text) n += !orba_text_printable((unsigned char)c) && c != '\r' && c != '\n';
  return n;
}

TEST_F(NetTexts, OutsideTextsAreToldAsData) {
  int raw_in_results = 0, tried = 0;
  for (const Hostile& h : HOSTILE) {
    tried++;
    SCOPED_TRACE(h.name);
    msg_reset_for_test();
    size_t logged = test_read_file(log).size();
    // Names: the rider's bike, number and name as another player gave them
    // (a NUL ends the description, so it goes into the name alone).
    std::string field = without_line_feeds(h.text);
    bool nul = field.find('\0') != std::string::npos;
    race(nul ? "crf|||\n7\nRemy" + field : "crf" + field + "|||\n" + field + "\nRemy" + field);
    ASSERT_NE(g_net_riders[REMOTE].name, nullptr);
    EXPECT_EQ(std::string(g_net_riders[REMOTE].name), "Remy" + h.name_shown);
    EXPECT_TRUE(one_line_of_data(g_net_riders[REMOTE].number, false)) << g_net_riders[REMOTE].number;
    EXPECT_TRUE(one_line_of_data(g_net_riders[REMOTE].bike, false)) << g_net_riders[REMOTE].bike;
    ASSERT_NE(g_bikes[REMOTE], nullptr);
    EXPECT_TRUE(one_line_of_data(bike_get_number(g_bikes[REMOTE]), false));
    if (!nul) {
      EXPECT_EQ(std::string(bike_get_number(g_bikes[REMOTE])), h.name_shown.substr(0, 3));
    }
    // Both riders finish: the results file holds the number as shown.
    std::remove((test_home_data_folder() + "results.txt").c_str());
    for (int slot : {g_net_own_slot, REMOTE}) {
      int gates = g_gates.first_lap_len + g_gates.lap_len * (g_race_laps - 1);
      for (int c = 0; c < gates; c++) lap_set_gate_tick(g_bikes[slot], c, g_tick - gates + c);
      lap_truncate(g_bikes[slot], gates);
      g_bikes[slot]->finished = 1;
    }
    race_update_standings();
    std::string results = test_read_file(test_home_data_folder() + "results.txt");
    EXPECT_NE(results, "");
    EXPECT_TRUE(printable_file(results)) << results;
    raw_in_results += raw_bytes(results);
    if (!nul) {
      EXPECT_NE(results.find(h.name_shown.substr(0, 3) + " |"), std::string::npos) << results;
    }
    // Chat the server relays, then its kick.
    race_server_send_reliable(server, me(), rs::INNER_TEXT, "[b] " + h.text);
    ASSERT_TRUE(step_until([] { return net_told_count("[b] ") > 0; }));
    race_server_kick(server, me(), "kicked: " + h.text);
    ASSERT_TRUE(reach(NET_STATE_DISCONNECTING));
    EXPECT_EQ(net_told_count("[b] " + h.shown), 1);
    EXPECT_EQ(net_told_count("kicked: " + h.shown), 1);
    expect_ring_and_hud_clean(h.name);
    end_connection();
    // A track the server names, which the client cannot find.
    options.track_folder = "nowhere" + h.text;
    connect();
    ASSERT_TRUE(reach(NET_STATE_DISCONNECTING));
    EXPECT_EQ(net_told_count("Can't find track 'nowhere" + h.inside + "'"), 1);
    expect_ring_and_hud_clean(h.name);
    end_connection();
    // The track list: a folder's desc and a folder's own name, told with
    // --debug.
    std::string odd = test_home_data_folder() + "odd" + field.substr(0, field.find('\0'));
    std::string plain = test_home_data_folder() + "plain";
    test_write_file(odd + "/terrain.hf", "x");
    test_write_file(plain + "/terrain.hf", "x");
    test_write_file(plain + "/desc", "Plain " + field + "\n");
    g_debug_level = 1;
    data_index_reset_for_test();
    track_list_build();
    g_debug_level = 0;
    bool plain_listed = false;
    for (int i = 0; i < g_setting_track.count; i++) {
      EXPECT_TRUE(one_line_of_data(g_track_dirs[i], false)) << g_track_dirs[i];
      EXPECT_TRUE(one_line_of_data(g_setting_track.options[i], false)) << g_setting_track.options[i];
      if (strcmp(g_track_dirs[i], "plain") == 0) {
        plain_listed = true;
        // The desc's first line ends at a carriage return too.
        EXPECT_EQ(std::string(g_setting_track.options[i]),
                  "Plain " + h.name_shown.substr(0, field.find('\r')));
      }
    }
    EXPECT_TRUE(plain_listed);
    test_remove_folder(odd);
    test_remove_folder(plain);
    data_index_reset_for_test();
    track_list_build();
    std::string text = test_read_file(log).substr(logged);
    EXPECT_EQ(log_line_with(text, "[b] "), "[b] " + h.shown);
    EXPECT_EQ(log_line_with(text, "kicked: "), "kicked: " + h.shown);
  }
  std::string whole = test_read_file(log);
  printf("hostile texts: %d, each through chat, kick, bike name, rider number, rider name, a "
         "server's track name, a track's folder and desc: %d raw bytes in the log, %d in "
         "results.txt\n",
         tried, raw_bytes(whole), raw_in_results);
  expect_log_of_data(whole);
}

// Four players chatting at once, each 20 lines at 3 lines a second: the
// client is told every line of the other three, on the HUD as it comes.
TEST_F(NetTexts, FourPlayersChattingAreAllTold) {
  race("crf250(2008)||||\n7\nX");
  msg_reset_for_test();
  const char* others[] = {"b", "c here", "e"};
  const int LINES = 20, EVERY = TICK_RATE / 3;  // ticks between one player's lines
  int sent = 0;
  for (int t = 0; t < LINES * EVERY + 2 * TICK_RATE; t++) {
    for (int who = 0; who < 3; who++) {
      int at = t - who * 12;  // the players 0.09 s apart
      if (at < 0 || at % EVERY || at / EVERY >= LINES) continue;
      race_server_send_reliable(server, me(), rs::INNER_TEXT,
                                std::string(others[who]) + ": line " + std::to_string(at / EVERY));
      sent++;
    }
    step();
    msg_tell_repeats();
  }
  int told = 0;
  for (int who = 0; who < 3; who++)
    for (int line = 0; line < LINES; line++) {
      std::string text = std::string(others[who]) + ": line " + std::to_string(line);
      int n = 0;
      for (const std::string& l : net_told()) n += l == text || l == text + "\n";
      EXPECT_EQ(n, 1) << others[who] << " " << line;
      told += n == 1;
    }
  printf("four players chatting: %d lines sent to the client, %d told\n", sent, told);
  EXPECT_EQ(net_told_count("not shown"), 0);
  EXPECT_EQ(net_told_count("like this"), 0);
}

struct Flood {
  const char* name;
  const char* told;
  const char* counted;  // the count's line
  // The n-th datagram of the flood.
  std::function<std::string(int n)> datagram;
};

// 10,000 datagrams a second from the server's own address for 5 s, of each
// kind that makes the client tell something: a few log lines a second,
// the first of them at once, and the count told.
TEST_F(NetTexts, AFloodOfAnyKindAddsAFewLinesASecond) {
  race("crf250(2008)||||\n7\nX");
  uint32_t session = g_net_session, recv = g_net_recv_seq;
  const Flood floods[] = {
      {"Server is full", "Server is full", " more lines like this)",
       [](int) { return std::string(1, (char)rs::SERVER_FULL); }},
      {"State packet too small", "State packet too small", " more lines like this)",
       [session](int) {
         return rs::packet(rs::STATE, {session, 0, 0, 2, REMOTE, 0}) +
                std::string(rs::FRAME_BYTES, '\x40');
       }},
      {"reliable chat with rising sequence numbers", "[flood]",
       "lines from the server not shown",
       [recv](int n) {
         return rs::packet(rs::RELIABLE, {recv + (uint32_t)n}) + (char)rs::INNER_TEXT +
                "[flood] spam " + std::to_string(n);
       }},
  };
  const int SECONDS = 5, PER_STEP = 10000 / TICK_RATE + 1;
  RaceServerClient to = client_address();
  // The client's own processor time (its steps, not the sending), beside
  // the same steps without a flood.
  auto cpu = [] {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
  };
  double quiet_cpu = 0;
  for (int t = 0; t < SECONDS * TICK_RATE; t++) {
    double before = cpu();
    step();
    quiet_cpu += cpu() - before;
  }
  for (const Flood& f : floods) {
    SCOPED_TRACE(f.name);
    msg_reset_for_test();
    std::string before = test_read_file(log);
    int n = 0;
    double flood_cpu = 0;
    for (int t = 0; t < SECONDS * TICK_RATE; t++) {
      for (int i = 0; i < PER_STEP; i++) race_server_send_raw(server, to, f.datagram(n++));
      double at = cpu();
      step();
      flood_cpu += cpu() - at;
    }
    std::string after = test_read_file(log);
    std::string added = after.substr(before.size());
    int lines = lines_in(added);
    printf("flood of %s: %d datagrams, %d log lines (%.1f a second), %zu bytes (%.0f a second), "
           "client processor time %.2f times the quiet one\n",
           f.name, n, lines, lines / (double)SECONDS, added.size(), added.size() / (double)SECONDS,
           flood_cpu / quiet_cpu);
    EXPECT_EQ(g_net_state, NET_STATE_RACING);
    EXPECT_LE(lines, 3 * SECONDS) << added.substr(0, 2000);
    EXPECT_GE(net_told_count(f.told), 1) << "the first at once";
    EXPECT_GE(net_told_count(f.counted), SECONDS - 1) << "a count a second";
    EXPECT_LE(g_msg_visible, MSG_HUD_LINES);
    // Two seconds of quiet: the last count is told, then nothing.
    for (int t = 0; t < 2 * TICK_RATE; t++) {
      step();
      msg_tell_repeats();
    }
    std::string quiet = test_read_file(log).substr(after.size());
    EXPECT_LE(lines_in(quiet), 1) << quiet;
  }
}

// One timing message with a tick just below 2^30 and a rider's state of
// such a tick: both refused, told once, and the clock, the remote rider
// and the HUD's ping line go on as before. After a long stall of the
// client the server's clock, far ahead by then, is taken again.
TEST_F(NetTexts, ATickFarAheadOfTheServersClockIsRefused) {
  race("crf250(2008)||||\n7\nX");
  const std::string frame(rs::FRAME_BYTES, '\x40');
  RaceServerClient to = client_address();
  auto remote_state = [&](uint32_t tick) {
    race_server_send_raw(server, to,
                         rs::packet(rs::STATE, {g_net_session, (uint32_t)server->tick, 0, 1, REMOTE, tick}) +
                             frame);
  };
  remote_state((uint32_t)server->tick);
  ASSERT_TRUE(step_until([] { return g_net_state_tick[REMOTE] > 0; }, 8));
  const uint32_t BAD = (1u << 30) - 1;
  race_server_send_raw(server, to, rs::packet(rs::TIMING, {g_net_session, BAD, 0}));
  remote_state(BAD);
  step();
  for (int t = 0; t < 2 * TICK_RATE; t++) {
    if (t % 4 == 0) remote_state((uint32_t)server->tick);
    step();
  }
  EXPECT_EQ(net_told_count("ahead of the server's clock, ignored"), 1);
  EXPECT_LT(g_server_tick, (int)BAD);
  EXPECT_LE(std::abs(g_server_tick - server->tick), 64) << g_server_tick << " " << server->tick;
  EXPECT_LE(std::abs(g_tick - server->tick), 64) << g_tick << " " << server->tick;
  EXPECT_NEAR(g_net_state_tick[REMOTE], server->tick, 8) << "the rider's states still count";
  char line[HUD_TEXT_BYTES];
  ASSERT_TRUE(hud_ping_text(line, sizeof line));
  int ping, offset;
  ASSERT_EQ(sscanf(line, "Ping - %dms (%dms offset)", &ping, &offset), 2) << line;
  EXPECT_GT(offset, -500) << line;
  EXPECT_LT(offset, 500) << line;
  // A stall of the client's frame loop for 10 s of the server's clock, in
  // which what the server sent was lost (as a full socket buffer loses
  // it): the ticks after it are all far ahead, go on from each other and
  // are taken.
  server->rules = {{true, -1, -1, 1.0, 0, 0, 0}};
  for (int t = 0; t < 10 * TICK_RATE; t++) race_server_poll(server);
  server->rules.clear();
  EXPECT_TRUE(step_until([&] { return std::abs(g_server_tick - server->tick) <= 64; }, 2 * TICK_RATE))
      << g_server_tick << " " << server->tick;
  EXPECT_EQ(net_told_count("ahead of the server's clock, ignored"), 1);
  EXPECT_EQ(net_told_count("taken: the server's clock went on"), 1);
  // The HUD's arithmetic holds whatever the ticks are.
  int saved_server = g_server_tick, saved_tick = g_tick;
  g_server_tick = (int)BAD + 5000;
  g_tick = -(int)BAD;
  ASSERT_TRUE(hud_ping_text(line, sizeof line));
  EXPECT_EQ(sscanf(line, "Ping - %dms (%dms offset)", &ping, &offset), 2) << line;
  EXPECT_GT(offset, 0) << line;
  g_server_tick = saved_server, g_tick = saved_tick;
}

// Far ticks that do not go on over real time never move the clock: eight
// copies of one datagram at once, or eight far ticks half a second apart
// (advancing at the real rate) each followed by the server's own ticks. A
// real jump of the server's clock is taken and told, and when the server's
// ticks go on from the old estimate again, the clock comes back.
TEST_F(NetTexts, OnlyFarTicksGoingOnOverRealTimeMoveTheClock) {
  race("crf250(2008)||||\n7\nX");
  RaceServerClient to = client_address();
  auto timing = [&](uint32_t tick) {
    race_server_send_raw(server, to, rs::packet(rs::TIMING, {g_net_session, tick, 0}));
  };
  auto near_server = [&] { return std::abs(g_server_tick - server->tick) <= 64; };
  const uint32_t AHEAD = 20 * TICK_RATE;
  // A burst of eight copies, then two seconds of the server's own ticks.
  uint32_t far = (uint32_t)server->tick + AHEAD;
  for (int i = 0; i < NET_FAR_TICK_CONFIRMS; i++) timing(far);
  for (int t = 0; t < 2 * TICK_RATE; t++) step();
  EXPECT_TRUE(near_server()) << g_server_tick << " " << server->tick;
  // Eight far ticks half a second apart, going on from each other at the
  // real rate, with the server's own ticks between them.
  far = (uint32_t)server->tick + AHEAD;
  for (int k = 0; k < 2 * NET_FAR_TICK_CONFIRMS; k++) {
    if (k % 2 == 0) timing(far + (uint32_t)(k * TICK_RATE / 2));
    for (int t = 0; t < TICK_RATE / 2; t++) step();
    EXPECT_TRUE(near_server()) << k << ": " << g_server_tick << " " << server->tick;
  }
  EXPECT_EQ(net_told_count("taken"), 0);
  EXPECT_EQ(net_told_count("ahead of the server's clock, ignored"), 1) << "told once";
  // The server's clock itself jumps 20 s: taken after a second, told.
  int before = server->tick;
  server->tick += (int)AHEAD;
  EXPECT_TRUE(step_until(near_server, 2 * TICK_RATE)) << g_server_tick << " " << server->tick;
  EXPECT_EQ(net_told_count("taken: the server's clock went on 20"), 1);
  EXPECT_GE(g_server_tick, before + (int)AHEAD);
  // It goes on from the old estimate: the clock comes back, told.
  server->tick -= (int)AHEAD;
  EXPECT_TRUE(step_until(near_server, TICK_RATE / 4)) << g_server_tick << " " << server->tick;
  EXPECT_EQ(net_told_count("which is taken back"), 1);
  for (int t = 0; t < 2 * TICK_RATE; t++) step();
  EXPECT_TRUE(near_server()) << g_server_tick << " " << server->tick;
  EXPECT_EQ(g_net_state, NET_STATE_RACING);
}

}  // namespace
