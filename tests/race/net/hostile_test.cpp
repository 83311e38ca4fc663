// A hostile server: the client is driven into each state by the fixture,
// then fed every malformed packet of the battery, directly on exactly
// sized heap copies and through the socket. Nothing may crash, overrun,
// leave the bodies unfinite or write outside the home folder; packets
// from any other sender change nothing.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "platform/log.h"

#include "net_fixture.h"
#include "support/net_packets.h"

namespace {

const char* HOSTILE_INFO = "crf250(2008)|../../x.png|/etc/passwd|@../x|@a\\..\\b\n7\nX";
constexpr int REMOTE = 7;

using Listing = std::map<std::string, std::pair<uintmax_t, long long>>;

Listing listing(const std::string& folder) {
  Listing files;
  std::error_code e;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, e);
       !e && it != std::filesystem::recursive_directory_iterator(); it.increment(e)) {
    if (!it->is_regular_file()) continue;
    struct stat st;
    if (stat(it->path().c_str(), &st) != 0) continue;
    files[it->path().string()] = {(uintmax_t)st.st_size, (long long)st.st_mtime};
  }
  return files;
}

class NetHostile : public NetRace {
 protected:
  // The battery for the state the client is in; disconnects come last.
  std::vector<std::string> battery() const {
    std::vector<std::string> list =
        net_packets::all(g_net_session, REMOTE, (uint32_t)g_net_own_slot, g_net_recv_seq);
    std::stable_partition(list.begin(), list.end(), [](const std::string& p) {
      return p.empty() || (uint8_t)p[0] != rs::DISCONNECT;
    });
    return list;
  }
  // Put back what a packet may move, so the next one meets the same state.
  void hold_state(int state, uint32_t session) {
    g_net_state = state;
    g_net_session = session;
  }
  void direct(const std::string& p) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[p.size()]);
    memcpy(copy.get(), p.data(), p.size());
    net_handle_packet(copy.get(), p.size(), &g_server_addr);
  }
  // The client in the state, with the fixture holding a hostile rider.
  void enter(int state) {
    connect();
    race_server_add_rider(server, REMOTE, HOSTILE_INFO);
    if (state == NET_STATE_CONTACTING) {
      server->options.answer_hello = false;
      step();
    }
    ASSERT_TRUE(reach(state));
  }
  void run_state(int state) {
    SCOPED_TRACE(state);
    enter(state);
    if (state == NET_STATE_RACING) {
      // A hostile description's textures fall back to the model's own.
      ASSERT_NE(g_bikes[REMOTE], nullptr);
      for (const char* name : {bike_get_rider_texture_name(g_bikes[REMOTE]),
                               bike_get_head_texture_name(g_bikes[REMOTE])})
        if (name) {
          EXPECT_EQ(strstr(name, ".."), nullptr) << name;
          EXPECT_NE(name[0], '/') << name;
        }
    }
    uint32_t session = g_net_session;
    RaceServerClient to = client_address();
    std::vector<std::string> list = battery();
    size_t handled = 0;
    for (const std::string& p : list) {
      if (g_net_socket < 0) break;
      direct(p);
      handled++;
      hold_state(state, session);
    }
    // Everything up to the first whole disconnect, which the list keeps last.
    size_t disconnects = std::count_if(list.begin(), list.end(), [](const std::string& p) {
      return !p.empty() && (uint8_t)p[0] == rs::DISCONNECT;
    });
    EXPECT_EQ(handled, list.size() - disconnects + 1);
    EXPECT_LE(g_net_recv_queued, (int)NET_RECV_WINDOW);
    msg_reset_for_test();
    net_drop_connection();
    race_server_close(server);
    server = nullptr;
    msg_reset_for_test();

    enter(state);
    session = g_net_session;
    to = client_address();
    int sent = 0;
    for (const std::string& p : battery()) {
      race_server_send_raw(server, to, p);
      if (++sent % 50 == 0) {
        net_receive();
        if (g_net_socket < 0) break;
        hold_state(state, session);
      }
    }
    for (size_t size : {1024u, 60000u}) race_server_send_raw(server, to, std::string(size, '\x10'));
    if (g_net_socket >= 0) net_receive();
    for (int i = 0; i < 64 && g_net_socket >= 0; i++) {
      hold_state(state, session);
      step();
    }
    EXPECT_TRUE(ride_bikes_finite());
    net_drop_connection();
    race_server_close(server);
    server = nullptr;
    msg_reset_for_test();
  }
};

TEST_F(NetHostile, EveryMalformedPacketInEveryState) {
  std::string home = test_home_data_folder();
  std::string canary = home + "../canary/";
  test_make_folders(canary);
  const char* data = getenv("RUTLINE_DATA_DIR");
  Listing data_before = listing(data);
  Listing home_before = listing(home);
  for (int state : {NET_STATE_CONTACTING, NET_STATE_CLIENT_INFO, NET_STATE_BIKES, NET_STATE_RACING})
    run_state(state);
  EXPECT_TRUE(ride_bikes_finite());
  EXPECT_TRUE(listing(canary).empty());
  EXPECT_TRUE(std::filesystem::is_empty(canary));
  EXPECT_EQ(listing(data), data_before);
  EXPECT_EQ(listing(home), home_before);
  std::filesystem::remove_all(canary);
}

TEST_F(NetHostile, QueuesStayBoundedAgainstFarAndRepeatedSequences) {
  connect();
  ASSERT_TRUE(reach(NET_STATE_RACING));
  uint32_t recv = g_net_recv_seq;
  for (const std::string& p : net_packets::far_sequences(recv)) direct(p);
  EXPECT_LE(g_net_recv_queued, (int)NET_RECV_WINDOW);
  EXPECT_GE(g_net_recv_queued, (int)NET_RECV_WINDOW - 1);
  EXPECT_EQ(g_net_recv_seq, recv);
  EXPECT_EQ(net_told_count("far"), 0);
  EXPECT_EQ(net_told_count("last"), 0);
}

TEST_F(NetHostile, GateIndicesAndTicksAreBounded) {
  connect();
  race_server_add_rider(server, REMOTE, "crf250(2008)||||\n7\nX");
  ASSERT_TRUE(reach(NET_STATE_RACING));
  Bike* remote = g_bikes[REMOTE];
  ASSERT_NE(remote, nullptr);
  for (const std::string& p : net_packets::limits(g_net_session, REMOTE, (uint32_t)g_net_own_slot)) {
    if ((uint8_t)p[0] != rs::RELIABLE || (uint8_t)p[5] != rs::INNER_GATES) continue;
    net_reliable_dispatch((const uint8_t*)p.data(), p.size());
  }
  // Index 65535 is the highest taken; past it, and ticks past 2^30, nothing.
  EXPECT_EQ(remote->gate_ticks.count, 65536);
  EXPECT_EQ(bike_get_gate_tick(remote, 65535), 800);
  EXPECT_EQ(bike_get_gate_tick(remote, 3), 700);  // the one triple of a huge count
  EXPECT_EQ(bike_get_gate_tick(remote, 2), -1);   // ticks from 2^30 on are refused
}

TEST_F(NetHostile, OtherSendersChangeNothing) {
  connect();
  race_server_add_rider(server, REMOTE, "crf250(2008)||||\n7\nX");
  ASSERT_TRUE(reach(NET_STATE_RACING));
  RaceServerClient to = client_address();
  int before_tick = g_net_state_tick[REMOTE];
  for (int via : {1, 2}) {
    race_server_send_raw(server, to, std::string(1, (char)rs::KICK) + "gone", via);
    race_server_send_raw(server, to, std::string(1, (char)rs::DISCONNECT), via);
    race_server_send_raw(server, to,
                         rs::packet(rs::STATE, {g_net_session, 9000, 0, 1, REMOTE, 8999}) +
                             std::string(39, '\x40'),
                         via);
  }
  g_fake_lag = 0.01f;  // the fake path checks the sender too
  race_server_send_raw(server, to, std::string(1, (char)rs::KICK) + "gone", 1);
  for (int i = 0; i < 8; i++) step();
  EXPECT_EQ(g_net_state, NET_STATE_RACING);
  EXPECT_GE(g_net_socket, 0);
  EXPECT_EQ(g_net_state_tick[REMOTE], before_tick);
  EXPECT_EQ(net_told_count("gone"), 0);
}

int lines_in(const std::string& text) { return (int)std::count(text.begin(), text.end(), '\n'); }

// Ten thousand datagrams too long for a packet within a second, from a
// socket that is not the server's, among its short ones: nothing on the
// HUD, one line in the log. The server's own are told at once, then once
// a second with their count, and whatever stands behind a cut datagram is read at once.
TEST_F(NetHostile, AFloodOfLongDatagramsIsNotTold) {
  const std::string log = test_home_data_folder() + "flood-log.txt";
  setenv("ORBA_LOGFILE", log.c_str(), 1);
  orba_log(nullptr);
  orba_log_reset_for_test();
  connect();
  ASSERT_TRUE(reach(NET_STATE_RACING));
  RaceServerClient to = client_address();
  const std::string cut(1024, '\x10');
  msg_reset_for_test();
  std::vector<std::string> shown = net_told();
  int visible = g_msg_visible, logged = lines_in(test_read_file(log));
  for (int t = 0; t < TICK_RATE; t++) {
    for (int i = 0; i < 10000 / TICK_RATE + 1; i++) race_server_send_raw(server, to, cut, 1);
    race_server_send_raw(server, to, std::string(1, (char)rs::KICK) + "gone", 1);
    step();
  }
  EXPECT_EQ(net_told(), shown);
  EXPECT_EQ(g_msg_visible, visible);
  std::string text = test_read_file(log);
  EXPECT_EQ(lines_in(text), logged + 1) << text;
  EXPECT_NE(text.find("not the server's address"), std::string::npos) << text;
  EXPECT_EQ(net_told_count("gone"), 0);
  EXPECT_EQ(g_net_state, NET_STATE_RACING);
  // Two seconds of the server's own: a line a second at most, the first
  // at once, the count in each.
  for (int t = 0; t < 2 * TICK_RATE; t++) {
    for (int i = 0; i < 4; i++) race_server_send_raw(server, to, cut);
    step();
  }
  int told = net_told_count("WSAEMSGSIZE");
  EXPECT_GE(told, 2);
  EXPECT_LE(told, 3);
  EXPECT_EQ(net_told_count("WSAEMSGSIZE: a datagram from the server too long, skipped\n"), 1)
      << "the first at once";
  EXPECT_EQ(net_told_count(" more lines like this)"), told - 1) << "then their count";
  // Behind a cut datagram the server's next message is read in the same
  // receive.
  race_server_send_raw(server, to, cut);
  race_server_send_raw(server, to, std::string(1, (char)rs::KICK) + "gone");
  net_receive();
  EXPECT_EQ(net_told_count("gone"), 1);
  orba_log(nullptr);
  orba_log_reset_for_test();
  unsetenv("ORBA_LOGFILE");
}

}  // namespace
