// Remote riders: world-state records, the frame history and its blends,
// the spectator's late replay, online recording, the server's commands
// and gate reports, and the fake network.

#include <cmath>

#include "net_fixture.h"
#include "race/demo.h"

namespace {

using rs::get32;

const char* REMOTE_INFO = "crf250(2008)||||\n77\nRemy";
constexpr int REMOTE = 7;

// The explicit length keeps zero bytes inside the string, so tests can compare whole frames or cut
// out byte ranges with substr.
std::string frame_of(const Bike* bike) {
  uint8_t f[BIKE_STATE_BYTES];
  bikestate_encode(bike, f);
  return std::string((const char*)f, sizeof f);
}

std::string bytes(const uint8_t* f) { return std::string((const char*)f, BIKE_STATE_BYTES); }

class NetRemote : public NetRace {
 protected:
  // The options must be set before connect(), which opens the server with them, and the rider can
  // be added only once that server exists. The remote bike is in place when this returns normally,
  // and moved() relies on it.
  void race(int grid = 0) {
    options.grid_first = grid;
    connect();
    race_server_add_rider(server, REMOTE, REMOTE_INFO);
    ASSERT_TRUE(reach(NET_STATE_RACING));
    ASSERT_NE(g_bikes[REMOTE], nullptr);
  }
  // Hands the packet straight to the handler with the server's address as sender, so it passes
  // neither the socket nor a clock step.
  void in(const std::string& p) {
    net_handle_packet((const uint8_t*)p.data(), p.size(), &g_server_addr);
  }
  // A world state of the given records (slot, tick, frame).
  static std::string world(const std::vector<std::tuple<uint32_t, uint32_t, std::string>>& records,
                           uint32_t count) {
    // The count is a separate argument so that a packet can claim more records than it carries.
    std::string p = rs::packet(rs::STATE, {g_net_session, (uint32_t)g_server_tick, 0, count});
    for (const auto& [slot, tick, frame] : records)
      p += rs::packet(0, {slot, tick}).substr(1) + frame;
    return p;
  }
  // A frame of the remote bike moved by dx feet.
  std::string moved(float dx) {
    // The bike is moved, encoded and moved back, so the frame differs from the live bike in
    // position while the bike itself stays where it was.
    Bike* bike = g_bikes[REMOTE];
    bike_translate(bike, dx, 0, 0);
    std::string f = frame_of(bike);
    bike_translate(bike, -dx, 0, 0);
    return f;
  }
};

TEST_F(NetRemote, WorldStateRecordsMoveOnlyRemoteRiders) {
  race();
  int own = g_net_own_slot;
  int tick = g_tick + 10;
  std::string frame = moved(4);
  // One packet tries three slots that must be refused: the client's own, one this test put no
  // rider in, and one whose rider is not of the remote kind.
  g_rider_kind[REMOTE] = RIDER_ROBOT;
  in(world({{(uint32_t)own, (uint32_t)tick, frame}, {20, (uint32_t)tick, frame},
            {REMOTE, (uint32_t)tick, frame}},
           3));
  g_rider_kind[REMOTE] = RIDER_REMOTE;
  EXPECT_EQ(g_net_state_tick[own], 0);
  EXPECT_EQ(g_net_state_tick[20], 0);
  EXPECT_EQ(g_net_state_tick[REMOTE], 0);

  // The same record tick twice applies once; the ping comes with it.
  std::string p = world({{REMOTE | 9u << 16, (uint32_t)tick, frame}}, 1);
  in(p);
  int newest = g_frame_history[REMOTE].newest;
  in(p);
  EXPECT_EQ(g_frame_history[REMOTE].newest, newest);
  EXPECT_EQ(g_net_state_tick[REMOTE], tick);
  EXPECT_EQ(g_net_ping[REMOTE], 9);
  // The first nine bytes are the position, three bytes an axis.
  EXPECT_EQ(frame_of(g_bikes[REMOTE]).substr(0, 9), frame.substr(0, 9));

  // A cut packet: told once, the records before the cut kept.
  std::string cut = world({{REMOTE, (uint32_t)tick + 4, moved(5)}, {REMOTE, (uint32_t)tick + 8, moved(6)}}, 3);
  // The header claims three records, but after two whole ones just five bytes follow. The tick of
  // the second, tick + 8, shows that it was still applied.
  in(cut + "short");
  EXPECT_EQ(net_told_count("State packet too small"), 1);
  EXPECT_EQ(g_net_state_tick[REMOTE], tick + 8);
}

TEST_F(NetRemote, TheHistoryBlendsCopiesOrFallsBackToTheLiveBike) {
  race();
  net_history_clear();
  uint8_t live[BIKE_STATE_BYTES], out[BIKE_STATE_BYTES];
  bikestate_encode(g_bikes[REMOTE], live);
  // Frames from the history come out with bit 0 of byte 18 cleared, the live bike's too, so the
  // expected bytes need the same.
  live[18] &= 0xFE;
  net_history_frame(REMOTE, out, 50);  // empty: the live bike
  EXPECT_EQ(bytes(out), bytes(live));
  std::string a = moved(2), b = moved(8);
  // Set in both stored frames, so that the check for a cleared bit has something to clear.
  a[18] |= 1, b[18] |= 1;
  net_history_store(REMOTE, (const uint8_t*)a.data(), 100);
  net_history_store(REMOTE, (const uint8_t*)b.data(), 104);
  uint8_t blend[BIKE_STATE_BYTES];
  // Tick 101 lies a quarter of the way from 100 to 104, hence 0.25.
  net_frame_interpolate(blend, (const uint8_t*)a.data(), (const uint8_t*)b.data(), 0.25f);
  std::string a0 = a, b0 = b;
  a0[18] &= 0xFE, b0[18] &= 0xFE;
  struct Row {
    int tick;
    std::string want;
  };
  // Between the two frames they blend, on a frame's own tick it is copied, and outside them the
  // nearer one is used: 99 gives the first, 200 the second.
  const Row rows[] = {{101, bytes(blend)}, {104, b0}, {99, a0}, {200, b0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tick);
    net_history_frame(REMOTE, out, row.tick);
    EXPECT_EQ(bytes(out), row.want);
    EXPECT_EQ(out[18] & 1, 0);
  }
  // Every entry at or after the tick: the live bike.
  for (int t = 0; t < FRAME_HISTORY; t++) net_history_store(REMOTE, (const uint8_t*)a.data(), 1000 + t);
  net_history_frame(REMOTE, out, 10);
  EXPECT_EQ(bytes(out), bytes(live));
}

TEST(NetBlend, FieldsBlendOnTheirRanges) {
  uint8_t a[BIKE_STATE_BYTES] = {}, b[BIKE_STATE_BYTES] = {}, out[BIKE_STATE_BYTES];
  // Maps -1..1 to 0..65535, low byte first: 0 becomes floor(32767.5) = 32767, the bytes FF 7F.
  // part() reverses it to within one step of about 0.00003.
  auto quat = [](uint8_t* f, int at, double w, double x, double y, double z) {
    double v[4] = {w, x, y, z};
    for (int i = 0; i < 4; i++) {
      int q = (int)std::floor((v[i] + 1) * 0.5 * 65535);
      f[at + 2 * i] = (uint8_t)q, f[at + 2 * i + 1] = (uint8_t)(q >> 8);
    }
  };
  auto part = [](const uint8_t* f, int at, int i) {
    return -1 + 2 * (f[at + 2 * i] | f[at + 2 * i + 1] << 8) / 65535.0;
  };
  struct Row {
    int wa, wb;
    int want;
  };
  // Byte 34 wraps at 256 and blends the short way round: 250 to 5 is 11 steps up through the wrap,
  // where a plain average would give 127.
  for (Row row : {Row{250, 5, 0}, Row{5, 250, 0}, Row{10, 20, 15}, Row{0, 128, 64}}) {
    a[34] = (uint8_t)row.wa, b[34] = (uint8_t)row.wb;
    net_frame_interpolate(out, a, b, 0.5f);
    EXPECT_EQ(out[34], row.want) << row.wa << " to " << row.wb;
  }
  // q and -q are the same turn, and so is their blend (a is flipped onto
  // b's side: never the zero quaternion halfway).
  quat(a, 9, 0.6, 0.8, 0, 0);
  quat(b, 9, -0.6, -0.8, 0, 0);
  net_frame_interpolate(out, a, b, 0.5f);
  // The dot product with the unit quaternion (0.6, 0.8) is 1 or -1 for the same turn, so fabs
  // accepts either sign; the next check pins the sign to b's.
  EXPECT_NEAR(std::fabs(part(out, 9, 0) * 0.6 + part(out, 9, 1) * 0.8), 1, 1e-3);
  EXPECT_NEAR(part(out, 9, 0), -0.6, 1e-3);
  // Byte 36: a's high nibble, the low nibbles blended and truncated.
  a[36] = 0x52, b[36] = 0x97;
  net_frame_interpolate(out, a, b, 0.5f);
  // The low nibbles 2 and 7 average 4.5, cut to 4, under a's high nibble 5.
  EXPECT_EQ(out[36], 0x54);
  // Linear fields, and bit 0 of byte 18 cleared.
  a[0] = 0, a[1] = 0, a[2] = 0, b[0] = 0, b[1] = 0, b[2] = 2;  // x: 0 and 2^17
  a[18] = 0x11, b[18] = 0x31;
  net_frame_interpolate(out, a, b, 0.25f);
  // A quarter of 2^17 is 0x8000, so the middle byte is 0x80 and the top byte 0.
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[1], 0x80);
  // 0x11 and 0x31 are 17 and 49; a quarter of the way is 25, or 0x19, and clearing bit 0 leaves
  // 0x18.
  EXPECT_EQ(out[18], 0x18);
  // t = 0 copies a unchanged.
  net_frame_interpolate(out, a, b, 0);
  // Here a[18] is 0x11, so the copy at t = 0 keeps the bit that a blend clears.
  EXPECT_EQ(memcmp(out, a, sizeof a), 0);
}

TEST_F(NetRemote, ASpectatorReplaysEachRemoteRider127TicksLate) {
  race(rs::SPECTATE);
  ASSERT_EQ(g_net_grid_pos, RIDER_SLOTS);
  net_history_clear();
  int base = g_tick;
  for (int k = 0; k <= 60; k++) {
    std::string f = moved(0.5f * k);
    net_history_store(REMOTE, (const uint8_t*)f.data(), base + 4 * k);
  }
  // 127 ticks back from base + 227 is base + 100, the tick of frame k = 25, which was moved 12.5
  // feet.
  g_tick = base + 127 + 100;
  race_tick();
  uint8_t want[BIKE_STATE_BYTES];
  net_history_frame(REMOTE, want, base + 100);
  std::string now = frame_of(g_bikes[REMOTE]);
  for (int i = 0; i < 9; i += 3) {
    uint32_t got = (uint8_t)now[i] | (uint8_t)now[i + 1] << 8 | (uint8_t)now[i + 2] << 16;
    uint32_t expect = want[i] | want[i + 1] << 8 | want[i + 2] << 16;
    // The replayed frame was decoded onto the bike and encoded again, so a rounding difference of
    // two units is allowed.
    EXPECT_NEAR((double)got, (double)expect, 2.0) << "axis " << i / 3;
  }
}

TEST_F(NetRemote, OnlineRecordingLagsAndBlanksASilentRider) {
  // The setting is on just while the race starts; the recording begun then runs on until
  // demo_record_stop().
  g_setting_record.current = 1;
  race();
  g_setting_record.current = 0;
  net_history_clear();
  std::string demo = test_home_data_folder() + "demos/default.qzdemo";
  int silent_from = g_tick;
  g_net_state_tick[REMOTE] = silent_from;
  std::string f = moved(3);
  net_history_store(REMOTE, (const uint8_t*)f.data(), silent_from);
  // 386 steps less the recording's lag of 127 ticks leave 259, just past the 2 * 128 ticks of
  // silence the test needs.
  for (int i = 0; i < 2 * 128 + 130; i++) step();
  ASSERT_GT(g_tick, silent_from + 2 * 128);
  std::string file = test_read_file(demo);
  ASSERT_GT(file.size(), (size_t)(2 * BIKE_STATE_BYTES));
  // Riders in slot order: the own (slot 0), then the remote one.
  std::string last_remote = file.substr(file.size() - BIKE_STATE_BYTES);
  std::string last_own = file.substr(file.size() - 2 * BIKE_STATE_BYTES, BIKE_STATE_BYTES);
  // A silent rider's position and bytes 37 and 38 are blanked, while bytes 9 to 36 stay those of
  // his last stored frame.
  EXPECT_EQ(last_remote.substr(0, 9), std::string(9, '\0'));
  EXPECT_EQ(last_remote.substr(37, 2), std::string(2, '\0'));
  std::string kept = f;
  kept[18] = (char)(kept[18] & 0xFE);
  EXPECT_EQ(last_remote.substr(9, 28), kept.substr(9, 28));
  uint8_t own[BIKE_STATE_BYTES];
  net_history_frame(g_net_own_slot, own, g_tick - 127);
  EXPECT_EQ(last_own, bytes(own));
  demo_record_stop();
}

TEST_F(NetRemote, ServerCommandsAndGateTimes) {
  race();
  int own = g_net_own_slot;
  // Calls the dispatcher directly, past the sequence check, so each command can carry sequence 0.
  auto command = [](const std::string& text, int inner = rs::INNER_COMMAND) {
    std::string p = rs::packet(rs::RELIABLE, {0}) + (char)inner + text;
    net_reliable_dispatch((const uint8_t*)p.data(), p.size());
  };
  g_setting_arcade.current = 1;
  bike_set_arcade(g_bikes[own], 1);
  // The trailing space must keep this from matching the command, so both the flag and the bike
  // stay unchanged.
  command("no_arcade ");
  EXPECT_EQ(g_no_arcade, 0);
  EXPECT_EQ(bike_get_arcade(g_bikes[own]), 1);
  command("no_arcade");
  EXPECT_EQ(g_no_arcade, 1);
  EXPECT_EQ(bike_get_arcade(g_bikes[own]), 0);
  EXPECT_EQ(net_told_count("Arcade physics disabled"), 1);
  command("off_course_bias 5");
  command("off_course_scale 2");
  // Must be refused: the scale of 2 set just before has to survive.
  command("off_course_scale nan");
  EXPECT_EQ(g_off_course_bias, 5);
  EXPECT_EQ(g_off_course_scale, 2);

  Bike* remote = g_bikes[REMOTE];
  for (int i = 0; i < 5; i++) lap_set_gate_tick(remote, i, 100 + i);
  lap_truncate(remote, 5);
  // After the session and a count of 2 come triples of slot, crossing and tick: (7, 2, 900) and
  // (own, 0, 50).
  std::string triples = rs::packet(0, {g_net_session, 2, REMOTE, 2, 900, (uint32_t)own, 0, 50}).substr(1);
  command(triples, rs::INNER_GATES);
  // The remote rider had crossings 0 to 4. A report for crossing 2 cuts those after it, leaving 0,
  // 1 and 2.
  EXPECT_EQ(lap_gates_passed(remote), 3);
  EXPECT_EQ(bike_get_gate_tick(remote, 2), 900);
  EXPECT_EQ(lap_gates_passed(g_bikes[own]), 0);  // the own slot's is ignored
  ASSERT_GE(g_standings_count, 2);
  EXPECT_EQ(g_standings[0].slot, REMOTE);  // recomputed
}

class NetFake : public NetRemote {
 protected:
  static std::string text(const std::string& t) {
    return rs::packet(rs::KICK, {}) + t;  // told when handled
  }
};

TEST_F(NetFake, LagHoldsEveryPacketItsTime) {
  race();
  g_fake_lag = 0.2f;
  double sent = g_clock;
  race_server_send_raw(server, client_address(), text("late one"));
  ASSERT_TRUE(step_until([] { return net_told_count("late one") > 0; }, 200));
  EXPECT_GE(g_clock - sent, 0.2);
  // Packets are taken on whole steps, so delivery may come a little after the lag has run out.
  EXPECT_LT(g_clock - sent, 0.2 + 3 * TICK_SECONDS);
}

TEST_F(NetFake, LossDropsNearlyEveryPacketAndThePoolStaysBounded) {
  race();
  g_fake_loss = 100;
  // A fixed seed makes the same packets drop on each run.
  net_fake_seed(99);
  int sent = 0;
  for (int round = 0; round < 100; round++) {
    for (int i = 0; i < 100; i++, sent++) race_server_send_raw(server, client_address(), text("lost"));
    net_receive();
  }
  EXPECT_LE(net_told_count("lost"), sent / 100);
  net_disconnect_reset();
  msg_reset_for_test();

  // The reset cleared the host, so it is set again, and the step opens the socket that
  // client_address() reads.
  g_net_connect_host = host.c_str();
  step();
  g_fake_loss = 0;
  g_fake_lag = 1.0f;  // nothing taken: the pool fills
  // net_receive() is called without step(), so g_clock stands still and the one-second lag cannot
  // run out. The 1100 packets offered must stop at the pool's size.
  for (int round = 0; round < 11; round++) {
    for (int i = 0; i < 100; i++) race_server_send_raw(server, client_address(), text("held"));
    net_receive();
  }
  EXPECT_EQ(g_fake_lag_held, FAKE_LAG_SLOTS);
  EXPECT_EQ(net_told_count("held"), 0);
}

}  // namespace
