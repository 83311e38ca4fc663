// A client on the race field with the race-server fixture on the
// loopback address: steps of g_clock, net_service, the server's tick and
// race_tick in the frame loop's order, and every connection global put
// back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/util/core.h"
#include "base/util/msg.h"
#include "race/net/client.h"
#include "race/net/history.h"
#include "race/timing.h"
#include "support/race_server.h"
#include "../race_fixture.h"

// Every message told since the ring was last emptied, oldest first.
inline std::vector<std::string> net_told() {
  std::vector<std::string> lines;
  for (int k = MSG_RING_LINES; k > 0; k--) {
    const char* line = g_msg_ring[(g_msg_head + MSG_RING_LINES - k) % MSG_RING_LINES];
    if (line[0]) lines.push_back(line);
  }
  return lines;
}

inline int net_told_count(const std::string& text) {
  int n = 0;
  for (const std::string& line : net_told()) n += line.find(text) != std::string::npos;
  return n;
}

// One check over every connection global at its idle value.
inline void expect_connection_reset() {
  EXPECT_EQ(g_net_socket, -1);
  EXPECT_EQ(g_net_connect_host, nullptr);
  EXPECT_EQ(g_net_state, NET_STATE_CONTACTING);
  EXPECT_EQ(g_net_own_slot, RIDER_SLOTS);
  EXPECT_EQ(g_net_grid_pos, RIDER_SLOTS);
  EXPECT_EQ(g_net_client_id, 0u);
  EXPECT_EQ(g_net_session, 0u);
  EXPECT_EQ(g_net_send_seq, 0u);
  EXPECT_EQ(g_net_recv_seq, 0u);
  EXPECT_EQ(g_net_last_send, 0);
  EXPECT_EQ(g_net_send_queue, nullptr);
  EXPECT_EQ(g_net_recv_queue, nullptr);
  EXPECT_EQ(g_net_reported_gates, 0);
  EXPECT_EQ(g_net_last_rider_slot, RIDER_SLOTS);
  EXPECT_EQ(g_server_tick, 0);
  EXPECT_EQ(g_server_tick_seen, 0);
  EXPECT_EQ(g_server_time_limit, 0);
  EXPECT_EQ(g_server_laps, 0);
  EXPECT_EQ(g_server_gate_delay, 0);
  EXPECT_EQ(g_rider_info_dirty, 0);
  EXPECT_EQ(g_no_arcade, 0);
  EXPECT_EQ(g_off_course_scale, OFF_COURSE_SCALE);
  EXPECT_EQ(g_off_course_bias, OFF_COURSE_BIAS);
  EXPECT_EQ(g_net_track_name, nullptr);
  UdpAddress none = {};
  EXPECT_EQ(memcmp(&g_server_addr, &none, sizeof none), 0);
}

class NetRace : public RaceField {
 protected:
  void SetUp() override {
    RaceField::SetUp();
    msg_reset_for_test();
    // The frame loop's clock has run for a while when a connection starts.
    g_clock = 100;
    options.track_folder = "field";
    options.track_path = test_home_data_folder() + "field";
    options.data_folders = {test_home_data_folder(), getenv("RUTLINE_DATA_DIR")};
  }
  void TearDown() override {
    net_drop_connection();
    race_server_close(server);
    server = nullptr;
    free(g_net_password);
    g_net_password = nullptr;
    g_fake_lag = 0;
    g_fake_loss = 0;
    g_menu_page = MENU_NONE;
    g_setting_arcade.current = saved_arcade;
    msg_reset_for_test();
    g_clock = 0;
    RaceField::TearDown();
  }
  // The server opened with the options, the client told to connect.
  void connect() {
    server = race_server_open(options);
    ASSERT_NE(server, nullptr);
    host = "127.0.0.1:" + std::to_string(server->port);
    g_net_connect_host = host.c_str();
  }
  // One fixed step of the frame loop, with the server's tick after the
  // client's sends.
  void step() {
    g_clock += TICK_SECONDS;
    net_service();
    if (server) race_server_poll(server);
    if (g_net_socket >= 0 && g_server_tick > 0 && g_track_dir) race_tick();
  }
  // Steps until done() holds, at most limit; true when it did.
  bool step_until(const std::function<bool()>& done, int limit = 2000) {
    for (int i = 0; i < limit; i++) {
      if (done()) return true;
      step();
    }
    return done();
  }
  bool reach(int state, int limit = 2000) {
    return step_until([state] { return g_net_state == state; }, limit);
  }
  // The client's packets of a kind the server received, oldest first.
  std::vector<std::string> received(int kind) const {
    std::vector<std::string> list;
    for (const std::string& p : server->inbox)
      if (!p.empty() && (uint8_t)p[0] == kind) list.push_back(p);
    return list;
  }
  RaceServerClient* me() { return race_server_client(server, g_net_own_slot); }
  // The client as the server would address it before hearing from it.
  RaceServerClient client_address() const { return race_server_loopback_client(g_net_socket); }

  RaceServerOptions options;
  RaceServer* server = nullptr;
  std::string host;
  int saved_arcade = g_setting_arcade.current;
};
