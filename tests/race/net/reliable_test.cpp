// The reliable channel: in-order handling of early packets, stop-and-wait
// on the head with resends, the receive window, and a thousand messages
// each way through a lossy, duplicating, reordering fixture.
#include "net_fixture.h"

namespace {

using rs::get32;

std::string text_packet(uint32_t seq, const std::string& text) {
  std::string p = rs::packet(rs::RELIABLE, {seq});
  p += (char)rs::INNER_TEXT;
  return p + text;
}

class NetReliable : public NetRace {
 protected:
  void SetUp() override {
    NetRace::SetUp();
    options.answer_hello = false;
    connect();
    step();
    g_net_own_slot = 1;
    g_net_client_id = 77;
    g_net_state = NET_STATE_RACING;
  }
  void in(const std::string& p) {
    net_handle_packet((const uint8_t*)p.data(), p.size(), &g_server_addr);
  }
  // The acknowledgements the server saw, by sequence.
  std::vector<uint32_t> acks() {
    race_server_poll(server);
    std::vector<uint32_t> list;
    for (const std::string& p : received(rs::RELIABLE_ACK)) list.push_back(get32(p, 9));
    return list;
  }
  // The log counts lines beyond a person's rate: a second later their
  // count is told.
  static void next_second() {
    g_clock += MSG_REPEAT_SECONDS;
    msg_tell_repeats();
  }
  // The texts told, oldest first, that start with "m".
  static std::vector<std::string> texts() {
    std::vector<std::string> list;
    for (const std::string& line : net_told())
      if (line[0] == 'm') list.push_back(line);
    return list;
  }
};

TEST_F(NetReliable, EarlyPacketsWaitAndAreHandledOnceInOrder) {
  g_net_recv_seq = 4;
  for (uint32_t seq : {5u, 5u, 6u}) in(text_packet(seq, "m" + std::to_string(seq)));
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(g_net_recv_queued, 2);  // a repeat waiting already is not stored again
  in(text_packet(4, "m4"));
  next_second();
  // 5 and 6 after 4, each told.
  EXPECT_EQ(texts(), (std::vector<std::string>{"m4", "m5", "m6"}));
  EXPECT_EQ(g_net_recv_seq, 7u);
  EXPECT_EQ(g_net_recv_queue, nullptr);
  in(text_packet(5, "m5"));  // a late repeat: acknowledged, not handled
  next_second();
  EXPECT_EQ(texts().size(), 3u);
  EXPECT_EQ(acks(), (std::vector<uint32_t>{5, 5, 6, 4, 5}));
}

TEST_F(NetReliable, OnlyTheHeadIsSentAndResentUntilItsAcknowledgement) {
  net_queue_reliable(NET_INNER_TEXT, "a", 1);
  net_queue_reliable(NET_INNER_TEXT, "b", 1);
  step();  // a new node goes out on the next step
  ASSERT_EQ(received(rs::RELIABLE).size(), 1u);
  in(rs::packet(rs::RELIABLE_ACK, {1}));  // not the head's
  for (int i = 0; i < 130; i++) step();  // a resend once 0.5 s have passed
  std::vector<std::string> sent = received(rs::RELIABLE);
  EXPECT_EQ(sent.size(), 3u);
  for (const std::string& p : sent) EXPECT_EQ(get32(p, 9), 0u);
  in(rs::packet(rs::RELIABLE_ACK, {0}));
  step();
  sent = received(rs::RELIABLE);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(get32(sent.back(), 9), 1u);
  EXPECT_EQ(sent.back().substr(14), "b");
}

TEST_F(NetReliable, TheWindowEndsAThousandAndTwentyFourAhead) {
  in(text_packet(1023, "m1023"));
  in(text_packet(1024, "m1024"));
  EXPECT_EQ(g_net_recv_queued, 1);
  EXPECT_EQ(acks(), (std::vector<uint32_t>{1023}));  // 1024: no acknowledgement
  for (uint32_t seq = 0; seq < 1023; seq++) in(text_packet(seq, "x"));
  EXPECT_EQ(g_net_recv_seq, 1024u);
  next_second();
  // The first x is told at once; the other 1022 and 1023 after them, far
  // beyond a person's rate, by their count.
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(net_told_count("1023 lines from the server not shown"), 1);
  in(text_packet(1024, "m1024"));  // the server's resend, within the count's second
  next_second();
  EXPECT_EQ(texts(), (std::vector<std::string>{"m1024"}));
}

// A thousand messages each way with a fifth of all packets lost and more
// duplicated and held back, in both directions. Down, each is a gate
// report of a rider of the server's: crossing i at tick 1000 + i. Each
// report cuts the rider's history after its crossing, so a repeat or a
// report out of order leaves the history short.
TEST_F(NetReliable, AThousandMessagesEachWayArriveOnceAndInOrder) {
  race_server_close(server);
  options = RaceServerOptions();
  options.track_folder = "field";
  options.track_path = test_home_data_folder() + "field";
  options.data_folders = {test_home_data_folder(), getenv("RUTLINE_DATA_DIR")};
  options.seed = 12345;
  net_disconnect_reset();
  connect();
  const int REMOTE = 7;
  race_server_add_rider(server, REMOTE, "crf250(2008)||||\n7\nX");
  ASSERT_TRUE(reach(NET_STATE_RACING));
  Bike* remote = g_bikes[REMOTE];
  ASSERT_NE(remote, nullptr);
  server->rules = {{false, -1, -1, 0.2, 0.1, 0.1, 40}, {true, -1, -1, 0.2, 0.1, 0.1, 40}};
  const int N = 1000;
  RaceServerClient* c = me();
  ASSERT_NE(c, nullptr);
  for (int i = 0; i < N; i++) {
    std::string up = "u" + std::to_string(i);
    net_queue_reliable(NET_INNER_TEXT, up.data(), up.size());
    std::string down = rs::packet(0, {g_net_session, 1, (uint32_t)REMOTE, (uint32_t)i,
                                      1000 + (uint32_t)i}).substr(1);
    race_server_send_reliable(server, c, rs::INNER_GATES, down);
  }
  uint32_t last = c->send_seq;
  bool done = step_until(
      [&] { return me() && (int)me()->chat.size() == N && g_net_recv_seq == last; }, 200000);
  ASSERT_TRUE(done) << me()->chat.size() << " up, " << g_net_recv_seq << " of " << last << " down";
  ASSERT_EQ(remote->gate_ticks.count, N);
  for (int i = 0; i < N; i++) {
    EXPECT_EQ(me()->chat[i], "u" + std::to_string(i));
    EXPECT_EQ(bike_get_gate_tick(remote, i), 1000 + i);
  }
}

}  // namespace
