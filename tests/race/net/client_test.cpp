// The client's messages as the fixture reads them at its own offsets, the
// password proof, the rider description both ways, and dropping a
// connection.

#include "net_fixture.h"

namespace {

using rs::get32;

// Gives the client a known slot, id and session, so the fields read back from the packets the
// server collected have values to compare with. A test sets a state or calls a sender, lets the
// server take in the packet, then checks the newest one of its kind.
class NetWire : public NetRace {
 protected:
  // A server that answers nothing: the client's globals are set by hand
  // and the server only collects what arrives.
  void SetUp() override {
    NetRace::SetUp();
    // With no answer to the hello, nothing from the server replaces the slot, id and session set
    // below.
    options.answer_hello = false;
    connect();
    step();
    ASSERT_GE(g_net_socket, 0);
    g_net_own_slot = 2;
    g_net_client_id = 0xA1B2C3D4u;
    g_net_session = 7;
  }
  // The empty string stands for "none arrived", so a size check fails instead of back() running on
  // an empty list.
  std::string newest(int kind) const {
    std::vector<std::string> list = received(kind);
    return list.empty() ? std::string() : list.back();
  }
  // Byte 0 is the message kind, the slot is the u32 at byte 1 and the client id the one at byte 5,
  // which makes a 9-byte head.
  void expect_slot_and_id(const std::string& p) {
    EXPECT_EQ(get32(p, 1), (uint32_t)g_net_own_slot);
    EXPECT_EQ(get32(p, 5), g_net_client_id);
  }
};

TEST_F(NetWire, EachStateSendsItsMessageAtTheFixturesOffsets) {
  struct Row {
    int state, kind;
    size_t size;
    uint32_t third;  // the u32 at byte 9
  };
  // Sizes are the kind byte plus four bytes a field: 9 is slot and id, 13 adds the third field, 17
  // a fourth.
  const Row rows[] = {
      {NET_STATE_TRACK, rs::TRACK_ACK, 13, 7},
      {NET_STATE_BIKES, rs::BIKE_ACK, 17, 7},
      {NET_STATE_READY, rs::READY, 13, 7},
      {NET_STATE_RESTART, rs::RESTART_OR_ACK, 13, 7},
      {NET_STATE_DISCONNECTING, rs::DISCONNECT, 9, 0},
  };
  g_net_last_rider_slot = 5;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    // Packets pile up in the server over the whole test, so each row counts from what was there
    // before it.
    size_t before = received(row.kind).size();
    net_set_state(row.state);
    step();
    ASSERT_EQ(received(row.kind).size(), before + 1);
    std::string p = newest(row.kind);
    EXPECT_EQ(p.size(), row.size);
    expect_slot_and_id(p);
    // The disconnect ends after the id at 9 bytes, so it has no third field to read.
    if (row.size >= 13) {
      EXPECT_EQ(get32(p, 9), row.third);
    }
    if (row.kind == rs::BIKE_ACK) {
      EXPECT_EQ(get32(p, 13), 5u);
    }
    step();  // the next one waits a second
    EXPECT_EQ(received(row.kind).size(), before + 1);
  }
  // Each state was stepped twice, so a count of 1 also shows that the step without a packet told
  // nothing.
  EXPECT_EQ(net_told_count("Sending track acknowledgment"), 1);
  EXPECT_EQ(net_told_count("Sending bike acknowledgment 5"), 1);
  EXPECT_EQ(net_told_count("Sending restart"), 1);
  EXPECT_EQ(net_told_count("Disconnecting"), 1);
}

TEST_F(NetWire, HelloAndClientInfoCarryThePasswordProof) {
  std::string hello = newest(rs::HELLO);
  ASSERT_EQ(hello.size(), 13u);
  EXPECT_EQ(get32(hello, 1), 0u);
  EXPECT_EQ(get32(hello, 5), 0u);
  EXPECT_EQ(get32(hello, 9), 15u);

  net_set_state(NET_STATE_CLIENT_INFO);
  step();
  std::string info = newest(rs::CLIENT_INFO);
  char text[1024];
  int n = net_rider_info_format(text, sizeof text);
  // 41 is the 9-byte head, 4 bytes of proof and 28 zero bytes; the rider text follows without a
  // terminator.
  ASSERT_EQ(info.size(), 41u + n);
  expect_slot_and_id(info);
  EXPECT_EQ(info.substr(9, 4), std::string(4, '\0'));
  EXPECT_EQ(info.substr(13, 28), std::string(28, '\0'));
  EXPECT_EQ(info.substr(41), std::string(text, (size_t)n));

  g_net_password = strdup("open sesame");
  net_send_hello();
  race_server_poll(server);
  // The u32 at byte 1 of the hello is 0 without a password and 1 with one.
  EXPECT_EQ(get32(newest(rs::HELLO), 1), 1u);
  net_send_client_info();
  race_server_poll(server);
  // The proof depends on the client id as well as the password, so it is worked out here with the
  // id from SetUp.
  EXPECT_EQ(newest(rs::CLIENT_INFO).substr(9, 4), race_server_proof("open sesame", 0xA1B2C3D4u));
  EXPECT_EQ(net_told_count("open sesame"), 0);
}

TEST_F(NetWire, StateGoesOutOnEveryFourthTickWhileRacing) {
  start({SLOT_HUMAN});
  // The started race has its human in slot 0, so the own slot must move there from 2 for that bike
  // to be the one sent.
  g_net_own_slot = 0;
  g_net_grid_pos = 3;
  g_server_tick_seen = 99;
  net_set_state(NET_STATE_RACING);
  for (int tick : {8, 9, 10, 11, 12}) {
    g_tick = tick;
    step();
  }
  std::vector<std::string> states = received(rs::STATE);
  // Of ticks 8 to 12 only 8 and 12 divide by four.
  ASSERT_EQ(states.size(), 2u);
  uint8_t frame[BIKE_STATE_BYTES];
  bikestate_encode(g_bikes[0], frame);
  for (size_t i = 0; i < states.size(); i++) {
    const std::string& p = states[i];
    // 21 bytes of head (the kind and five u32 fields) and 39 of encoded bike.
    ASSERT_EQ(p.size(), 60u);
    expect_slot_and_id(p);
    EXPECT_EQ(get32(p, 9), 7u);
    EXPECT_EQ(get32(p, 13), 99u);
    EXPECT_EQ(get32(p, 17), i == 0 ? 8u : 12u);
  }
  EXPECT_EQ(states.back().substr(21), std::string((const char*)frame, sizeof frame));
  g_net_grid_pos = RIDER_SLOTS;  // spectating: nothing
  // Tick 16 is due by the every-fourth rule, so only the grid position can hold the packet back.
  g_tick = 16;
  step();
  EXPECT_EQ(received(rs::STATE).size(), 2u);
}

TEST_F(NetWire, ReliableRestartRequestAndAcknowledgement) {
  net_set_state(NET_STATE_RACING);
  net_queue_reliable(NET_INNER_TEXT, "hello there", 11);
  step();
  std::string r = newest(rs::RELIABLE);
  // 14 is the 9-byte head, the sequence number at byte 9 and the inner kind at byte 13; the 11
  // text bytes follow.
  ASSERT_EQ(r.size(), 14u + 11);
  expect_slot_and_id(r);
  EXPECT_EQ(get32(r, 9), 0u);
  EXPECT_EQ((uint8_t)r[13], NET_INNER_TEXT);
  EXPECT_EQ(r.substr(14), "hello there");

  net_request_restart();
  race_server_poll(server);
  std::string q = newest(rs::VALUE_OR_RESTART_REQUEST);
  ASSERT_EQ(q.size(), 13u);
  expect_slot_and_id(q);
  EXPECT_EQ(get32(q, 9), 1u);
  EXPECT_EQ(net_told_count("Requesting restart"), 1);

  // The server's reliable message has no slot or id: the sequence follows the kind byte directly,
  // then the inner kind and the text. The acknowledgement returns that sequence, 0, at byte 9.
  std::string in = rs::packet(rs::RELIABLE, {0});
  in += (char)rs::INNER_TEXT;
  in += "hi";
  race_server_send_raw(server, client_address(), in);
  step();
  std::string ack = newest(rs::RELIABLE_ACK);
  ASSERT_EQ(ack.size(), 13u);
  expect_slot_and_id(ack);
  EXPECT_EQ(get32(ack, 9), 0u);
  EXPECT_EQ(net_told_count("hi"), 1);
}

TEST_F(NetWire, DroppingTheConnectionSendsTheDisconnectAndResets) {
  net_set_state(NET_STATE_RACING);
  net_queue_reliable(NET_INNER_TEXT, "x", 1);
  net_drop_connection();
  race_server_poll(server);
  std::string p = newest(rs::DISCONNECT);
  ASSERT_EQ(p.size(), 9u);
  // Compared with the literal values from SetUp, since the drop resets the connection's globals.
  EXPECT_EQ(get32(p, 1), 2u);
  EXPECT_EQ(get32(p, 5), 0xA1B2C3D4u);
  std::vector<std::string> told = net_told();
  ASSERT_GE(told.size(), 2u);
  EXPECT_EQ(told[told.size() - 2], "Disconnecting\n");
  EXPECT_EQ(told.back(), "Disconnected\n");
  expect_connection_reset();

  msg_reset_for_test();  // no connection: nothing happens
  net_drop_connection();
  EXPECT_TRUE(net_told().empty());
}

TEST(NetRiderInfo, FormatLongAndShortAndParseBack) {
  settings_reset_for_test();
  ui_text_field_set(&g_setting_number, "12");
  ui_text_field_set(&g_setting_name, "Ann");
  g_setting_rider_texture.current = 40;  // outside its list: empty
  char text[1024];
  std::string bike = g_setting_bike.options[g_setting_bike.current];
  std::string long_form = bike + "||||\n12\nAnn";
  EXPECT_EQ(net_rider_info_format(text, sizeof text), (int)long_form.size());
  EXPECT_EQ(std::string(text), long_form);
  // The seven texts plus 6 must stay below the capacity.
  net_rider_info_format(text, (int)long_form.size() + 1);
  EXPECT_EQ(std::string(text), long_form);
  // The seven texts and their six separators make up the long form's length. A capacity one above
  // it leaves room for the terminator; a capacity equal to it does not, so the four texture texts
  // are dropped and bike, number and name remain.
  net_rider_info_format(text, (int)long_form.size());
  EXPECT_EQ(std::string(text), bike + "\n12\nAnn");
  settings_reset_for_test();

  struct Row {
    const char* text;
    const char *bike, *gear, *graphics, *wheels, *helmet, *number, *name;
  };
  // The rows run in order on one rider, so each starts from what the last one left. The first cuts
  // the number 123456 to 123 and ignores the line after the name. The last has an empty number and
  // name line, which clear both, the name to null.
  const Row rows[] = {
      {"crf|gear.png|bk|wh|hm\n123456\nBob\nmore", "crf", "gear.png", "bk", "wh", "hm", "123", "Bob"},
      {"kx\n7", "kx", "gear.png", "bk", "wh", "hm", "7", "Bob"},  // the rest kept
      {"yz|g2\n\n", "yz", "g2", "bk", "wh", "hm", "", nullptr},
  };
  memset(&g_net_riders[4], 0, sizeof g_net_riders[4]);
  auto same = [](const char* got, const char* want) {
    return want ? got && std::string(got) == want : got == nullptr;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    net_rider_info_parse(4, row.text);
    const NetRider& r = g_net_riders[4];
    EXPECT_TRUE(same(r.bike, row.bike));
    EXPECT_TRUE(same(r.rider_texture, row.gear));
    EXPECT_TRUE(same(r.bike_texture, row.graphics));
    EXPECT_TRUE(same(r.wheel_texture, row.wheels));
    EXPECT_TRUE(same(r.head_texture, row.helmet));
    EXPECT_STREQ(r.number, row.number);
    EXPECT_TRUE(same(r.name, row.name));
  }
  memset(&g_net_riders[4], 0, sizeof g_net_riders[4]);
}

}  // namespace
