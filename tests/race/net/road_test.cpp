// The road from the first HELLO to racing and back to a reset, with the
// race-server fixture on the race field, and the ways it ends early.

#include <cmath>

#include "net_fixture.h"
#include "world/track.h"

namespace {

using rs::get32;

const char* REMOTE_INFO = "crf250(2008)||||\n77\nRemy";

class NetRoad : public NetRace {
 protected:
  void raw(const std::string& bytes) { race_server_send_raw(server, client_address(), bytes); }
};

TEST_F(NetRoad, ContactingRepeatsAndIgnoresWhatDoesNotFit) {
  options.answer_hello = false;
  connect();
  step();
  EXPECT_EQ(net_told_count("Contacting server"), 1);
  for (int second = 1; second <= 3; second++) {
    for (int i = 0; i < 128; i++) step();
    EXPECT_EQ(received(rs::HELLO).size(), (size_t)second + 1);  // one a second
  }
  raw(std::string(1, (char)rs::SERVER_FULL));
  step();
  EXPECT_EQ(net_told_count("Server is full"), 1);
  EXPECT_EQ(g_net_state, NET_STATE_CONTACTING);
  for (int i = 0; i < 128; i++) step();
  EXPECT_EQ(received(rs::HELLO).size(), 5u);  // still contacting

  raw(rs::packet(rs::ACCEPT, {4, 99, 6}));
  step();
  EXPECT_EQ(g_net_state, NET_STATE_CLIENT_INFO);
  EXPECT_EQ(g_net_own_slot, 4);
  raw(rs::packet(rs::ACCEPT, {9, 5, 6}));  // outside contacting
  step();
  EXPECT_EQ(g_net_own_slot, 4);
  EXPECT_EQ(g_net_client_id, 99u);
}

TEST_F(NetRoad, TheRoadEndsEarlyWithItsMessage) {
  struct Row {
    const char* name;
    std::function<void(RaceServerOptions*)> set;
    std::function<void(RaceServer*)> after_open;
    const char* message;
  };
  const Row rows[] = {
      {"version 5", [](RaceServerOptions* o) { o->version = 5; }, nullptr,
       "Server version does not match client version\n"},
      {"unknown track", [](RaceServerOptions* o) { o->track_folder = "nowhere"; }, nullptr,
       "Can't find track 'nowhere'\n"},
      {"flipped digest", nullptr, [](RaceServer* s) { s->digest[7] ^= 1; },
       "Client track modified - does not match server's track (field)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    options = RaceServerOptions();
    options.track_folder = "field";
    options.track_path = test_home_data_folder() + "field";
    options.data_folders = {test_home_data_folder(), getenv("RUTLINE_DATA_DIR")};
    if (row.set) row.set(&options);
    connect();
    if (row.after_open) row.after_open(server);
    EXPECT_TRUE(reach(NET_STATE_DISCONNECTING));
    EXPECT_EQ(net_told_count(row.message), 1);
    step();
    EXPECT_EQ(net_told_count("Disconnecting"), 1);
    net_drop_connection();
    race_server_close(server);
    server = nullptr;
    msg_reset_for_test();
  }
}

TEST_F(NetRoad, AWrongPasswordIsKickedAndResetsFiveSecondsLater) {
  options.password = "right one";
  g_net_password = strdup("wrong one");
  connect();
  ASSERT_TRUE(reach(NET_STATE_DISCONNECTING));
  EXPECT_EQ(net_told_count("Bad password"), 1);
  EXPECT_TRUE(race_server_logged(server, "bad password"));
  ASSERT_TRUE(step_until([] { return g_net_socket < 0; }, 7 * 128));
  EXPECT_EQ(net_told_count("Disconnecting"), NET_DISCONNECT_SENDS);
  EXPECT_EQ(net_told_count("Disconnected\n"), 1);
  EXPECT_EQ(received(rs::DISCONNECT).size(), (size_t)NET_DISCONNECT_SENDS);
  expect_connection_reset();
}

TEST_F(NetRoad, ThePasswordIsNeverTold) {
  options.password = "s3cret-pass";
  g_net_password = strdup("s3cret-pass");
  connect();
  ASSERT_TRUE(reach(NET_STATE_RACING));
  for (const std::string& line : net_told()) EXPECT_EQ(line.find("s3cret"), std::string::npos);
  for (const std::string& p : server->inbox) EXPECT_EQ(p.find("s3cret"), std::string::npos);
}

// A server waiting in its lobby for riders says nothing, and that is not
// told; once it is due to send (it streams the race), its silence is told.
TEST_F(NetRoad, TheServerWaitingForRidersIsNotSilent) {
  options.wait_for = 2;
  connect();
  ASSERT_TRUE(reach(NET_STATE_CLIENT_INFO));
  for (int t = 0; t < 5 * TICK_RATE; t++) step();
  EXPECT_EQ(g_net_state, NET_STATE_CLIENT_INFO);
  EXPECT_EQ(net_told_count("Nothing from the server"), 0);
  // A second rider comes: the race starts, and then the server falls
  // silent.
  server->options.wait_for = 1;
  ASSERT_TRUE(reach(NET_STATE_RACING));
  server->rules = {{true, -1, -1, 1.0, 0, 0, 0}};
  for (int t = 0; t < 4 * TICK_RATE; t++) step();
  EXPECT_EQ(net_told_count("Nothing from the server for 3 seconds"), 1);
}

TEST_F(NetRoad, FromHelloToRacingAndBack) {
  options.grid_first = 3;
  connect();
  race_server_add_rider(server, 7, REMOTE_INFO);
  // A description of slot 3 after slot 7's is ignored.
  ASSERT_TRUE(reach(NET_STATE_BIKES));
  EXPECT_EQ(g_net_last_rider_slot, 7);
  raw(rs::packet(rs::RIDER_INFO, {server->session, 3}) + "kx||||\n3\nLate");
  step();
  EXPECT_EQ(g_net_slot_kind[3], SLOT_EMPTY);
  EXPECT_EQ(g_net_last_rider_slot, 7);

  ASSERT_TRUE(reach(NET_STATE_READY));
  EXPECT_EQ(get32(received(rs::BIKE_ACK).back(), 13), 7u);
  EXPECT_EQ(g_track_dir, std::string("field"));
  ASSERT_NE(g_bikes[7], nullptr);
  EXPECT_EQ(g_rider_kind[7], RIDER_REMOTE);
  EXPECT_STREQ(bike_get_number(g_bikes[7]), "77");
  EXPECT_STREQ(g_net_riders[7].name, "Remy");
  int own = g_net_own_slot;
  ASSERT_NE(g_bikes[own], nullptr);
  EXPECT_EQ(g_rider_kind[own], RIDER_LOCAL);
  EXPECT_EQ(g_net_grid_pos, 3);
  // The own bike stands at its grid position: nearer to it than to any other.
  const dReal* p = dBodyGetPosition(g_bikes[own]->bodies[BODY_FRAME]);
  int nearest = -1;
  double best = 1e30;
  for (int g = 0; g < RACE_FIELD_START_GATES; g++) {
    float x, z, angle;
    race_grid_spot(g, &x, &z, &angle);
    double d = std::hypot(p[0] - x, p[2] - z);
    if (d < best) best = d, nearest = g;
  }
  EXPECT_EQ(nearest, 3);
  EXPECT_EQ(g_start_tick, options.gate_delay);

  ASSERT_TRUE(reach(NET_STATE_RACING));
  EXPECT_EQ(net_told_count("2 laps"), 1);
  EXPECT_GT(g_server_tick, 0);
  int server_tick = g_server_tick;
  for (int i = 0; i < 16; i++) step();
  EXPECT_GE(g_server_tick, server_tick + 14);
  EXPECT_GT(received(rs::STATE).size(), 2u);

  // A gate crossed by the own bike goes out as index n - 1 with its tick.
  Bike* bike = g_bikes[own];
  lap_set_gate_tick(bike, 0, 321);
  lap_truncate(bike, 1);
  ASSERT_TRUE(step_until([this] { return race_server_logged(server, "gate from 0"); }, 200));
  EXPECT_TRUE(race_server_logged(server, "gate from 0: index 0 tick 321"));

  // A rider-info change on the Bike Setup page waits for the page to close.
  g_menu_page = MENU_BIKE_SETUP;
  g_rider_info_dirty = 1;
  for (int i = 0; i < 200; i++) step();
  EXPECT_FALSE(race_server_logged(server, "rider info from"));
  g_menu_page = MENU_NONE;
  ASSERT_TRUE(step_until([this] { return race_server_logged(server, "rider info from 0"); }, 200));
  EXPECT_EQ(g_rider_info_dirty, 0);

  // An older session's restart is ignored; a newer one leads to a new race.
  raw(rs::packet(rs::RESTART_OR_ACK, {server->session - 1}));
  step();
  EXPECT_EQ(g_net_state, NET_STATE_RACING);
  race_server_restart(server);
  ASSERT_TRUE(reach(NET_STATE_RESTART));
  EXPECT_EQ(g_net_session, server->session);
  ASSERT_TRUE(reach(NET_STATE_RACING));
  EXPECT_EQ(net_told_count("Sending restart"), 1);
  EXPECT_EQ(net_told_count("2 laps"), 2);

  race_server_disconnect(server, me());
  step();
  EXPECT_EQ(net_told_count("Disconnected\n"), 1);
  expect_connection_reset();
}

TEST(NetRaceLength, TimingTellsTheLength) {
  struct Row {
    int limit, laps;
    const char* text;
  };
  const Row rows[] = {{0, 5, "5 laps"}, {10 * 60 * 128, 0, "10 minutes"},
                      {(int)(2.5 * 60 * 128), 1, "3 minutes + 1 laps"}};
  UdpAddress server = {};
  for (const Row& row : rows) {
    msg_reset_for_test();
    g_server_addr = server;
    g_net_own_slot = 1;
    g_net_state = NET_STATE_READY;
    g_net_session = 4;
    g_server_time_limit = row.limit;
    g_server_laps = row.laps;
    std::string p = rs::packet(rs::TIMING, {4, 500, 0});
    net_handle_packet((const uint8_t*)p.data(), p.size(), &server);
    EXPECT_EQ(g_net_state, NET_STATE_RACING);
    EXPECT_EQ(net_told().back(), row.text);
    net_disconnect_reset();
  }
  g_tick = 0;
  msg_reset_for_test();
}

}  // namespace
