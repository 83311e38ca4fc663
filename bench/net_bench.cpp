// The network client: a world state of 159 records parsed, stored and
// applied; a blended history frame and the spectator's replay of 159
// remote riders; net_service idle and with 100 reliable messages queued;
// and, with the race-server fixture on loopback, the road from the first
// HELLO to racing and 100 chat lines under 20 % loss both ways.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/data/folders.h"
#include "base/util/core.h"
#include "bench_data.h"
#include "bike/bike.h"
#include "race/net/client.h"
#include "race/net/history.h"
#include "race/race.h"
#include "support/files.h"
#include "support/race_fixture.h"
#include "support/race_server.h"
#include "tools/ride/ride.h"
#include "world/track.h"

namespace {

constexpr int OWN = 0;

// A network race on the race field: the own rider in slot 0 and 159
// remote riders, the client's globals as the road leaves them, its socket
// sending to a fixture that answers nothing.
struct NetBench {
  BenchHome bench_home{"rutline-net-bench"};
  std::string home = bench_home.path;
  RaceServer* sink = nullptr;
  std::string host, road_host;
  NetBench() {
    bench_use_data_package();
    data_folders_reset_for_test();
    ride_world_create();
    race_field_write("field");
    race_field_select("field");
    RaceServerOptions o;
    o.answer_hello = false;
    o.track_folder = "field";
    sink = race_server_open(o);
    host = "127.0.0.1:" + std::to_string(sink->port);
    g_clock = 100;
    g_net_connect_host = host.c_str();
    net_service();
    g_net_own_slot = OWN;
    g_net_client_id = 5;
    g_net_session = 1;
    g_net_track_name = "field";
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
      g_net_slot_kind[slot] = slot == OWN ? SLOT_HUMAN : SLOT_NETWORK;
      net_rider_info_parse(slot, "crf250(2008)||||\n1\nR");
    }
    g_net_grid_pos = 0;
    RaceSetup setup = {g_net_slot_kind, 0, 0, 0, 3, 0};
    race_start(&setup);
    g_tick = g_server_tick = g_server_tick_seen = 1000;
    g_net_state = NET_STATE_RACING;
  }
  ~NetBench() {
    net_disconnect_reset();
    race_server_close(sink);
    ride_stop();
    track_free();
    ride_world_destroy();
  }
  // Leaves the sink's connection; the options of a fixture that answers a
  // road of the client's own with the race field.
  RaceServerOptions road_begin() const {
    net_disconnect_reset();
    RaceServerOptions o;
    o.track_folder = "field";
    o.track_path = home + "/Rutline/field";
    o.data_folders = {home + "/Rutline", getenv("QZ_HOME")};
    return o;
  }
  // A road's server opened, the client told to connect to it.
  RaceServer* road_open(const RaceServerOptions& o) {
    RaceServer* s = race_server_open(o);
    road_host = "127.0.0.1:" + std::to_string(s->port);
    g_net_connect_host = road_host.c_str();
    return s;
  }
  // A world state with a record for every remote rider at tick.
  static std::string world_state(int tick) {
    std::string p = rs::packet(rs::STATE, {1, (uint32_t)tick, 0, RIDER_SLOTS - 1});
    uint8_t frame[BIKE_STATE_BYTES];
    for (int slot = 1; slot < RIDER_SLOTS; slot++) {
      bikestate_encode(g_bikes[slot], frame);
      p += rs::packet(0, {(uint32_t)slot, (uint32_t)tick}).substr(1);
      p.append((const char*)frame, sizeof frame);
    }
    return p;
  }
};

void BM_NetWorldState159(benchmark::State& state) {
  NetBench b;
  int tick = 2000;
  std::string p = NetBench::world_state(tick);
  for (auto _ : state) {
    rs::put32(&p, 5, (uint32_t)tick);
    for (int slot = 1; slot < RIDER_SLOTS; slot++)
      rs::put32(&p, 17 + 47 * (size_t)(slot - 1) + 4, (uint32_t)tick);
    net_handle_packet((const uint8_t*)p.data(), p.size(), &g_server_addr);
    tick += 4;
  }
  state.SetLabel("159 records parsed, stored and applied");
}
BENCHMARK(BM_NetWorldState159)->Unit(benchmark::kMillisecond);

void BM_NetHistoryFrameBlend(benchmark::State& state) {
  NetBench b;
  uint8_t a[BIKE_STATE_BYTES], c[BIKE_STATE_BYTES], out[BIKE_STATE_BYTES];
  bikestate_encode(g_bikes[1], a);
  bike_translate(g_bikes[1], 3, 0, 1);
  bikestate_encode(g_bikes[1], c);
  net_history_clear();
  net_history_store(1, a, 100);
  net_history_store(1, c, 104);
  for (auto _ : state) {
    net_history_frame(1, out, 101);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_NetHistoryFrameBlend)->Unit(benchmark::kMicrosecond);

// What the spectator's tick does for 159 remote riders: a history frame
// 127 ticks back, blended, and its apply.
void BM_NetSpectatorReplay159(benchmark::State& state) {
  NetBench b;
  net_history_clear();
  uint8_t frame[BIKE_STATE_BYTES];
  for (int slot = 1; slot < RIDER_SLOTS; slot++)
    for (int k = 0; k < 64; k++) {
      bikestate_encode(g_bikes[slot], frame);
      net_history_store(slot, frame, 1000 + 4 * k);
    }
  int tick = 1000 + 127 + 1;
  for (auto _ : state) {
    for (int slot = 1; slot < RIDER_SLOTS; slot++) {
      net_history_frame(slot, frame, tick - 127);
      bikestate_apply(g_bikes[slot], frame, 5, 1);
    }
    tick = tick == 1000 + 127 + 200 ? 1000 + 127 + 1 : tick + 1;
  }
  state.SetLabel("159 history frames and applies");
}
BENCHMARK(BM_NetSpectatorReplay159)->Unit(benchmark::kMillisecond);

void BM_NetServiceStep(benchmark::State& state) {
  NetBench b;
  g_net_grid_pos = RIDER_SLOTS;  // no own state sent: the step's own work
  int queued = (int)state.range(0);
  for (int i = 0; i < queued; i++) net_queue_reliable(NET_INNER_TEXT, "chat line", 9);
  for (auto _ : state) {
    g_clock += TICK_SECONDS;
    net_service();
  }
  state.SetLabel(queued ? "100 reliable messages queued" : "idle");
}
BENCHMARK(BM_NetServiceStep)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

// The road with the fixture on loopback, from the first HELLO to racing;
// with Arg 1 the track is loaded again in the race start of RACE_JOIN.
void BM_NetRoadToRacing(benchmark::State& state) {
  NetBench b;
  RaceServerOptions o = b.road_begin();
  int steps = 0;
  for (auto _ : state) {
    if (state.range(0)) g_force_reload = 1;
    RaceServer* s = b.road_open(o);
    steps = 0;
    while (g_net_state != NET_STATE_RACING && steps < 10000) {
      g_clock += TICK_SECONDS;
      net_service();
      race_server_poll(s);
      if (g_net_socket >= 0 && g_server_tick > 0 && g_track_dir) race_tick();
      steps++;
    }
    net_drop_connection();
    race_server_close(s);
  }
  state.counters["steps"] = steps;
  state.SetLabel(state.range(0) ? "with the track load" : "track loaded already");
}
BENCHMARK(BM_NetRoadToRacing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// 100 chat lines through a fixture that loses a fifth of the packets each
// way; stop-and-wait with 0.5 s resends, timed in g_clock.
void BM_NetChatUnderLoss(benchmark::State& state) {
  NetBench b;
  RaceServerOptions o = b.road_begin();
  double game_seconds = 0;
  for (auto _ : state) {
    RaceServer* s = b.road_open(o);
    while (g_net_state != NET_STATE_RACING) {
      g_clock += TICK_SECONDS;
      net_service();
      race_server_poll(s);
    }
    s->rules = {{false, -1, -1, 0.2, 0, 0, 0}, {true, -1, -1, 0.2, 0, 0, 0}};
    for (int i = 0; i < 100; i++) net_queue_reliable(NET_INNER_TEXT, "line", 4);
    double start = g_clock;
    while (s->clients.empty() || s->clients[0].chat.size() < 100) {
      g_clock += TICK_SECONDS;
      net_service();
      race_server_poll(s);
    }
    game_seconds = g_clock - start;
    net_drop_connection();
    race_server_close(s);
  }
  state.counters["game_s"] = game_seconds;
  state.counters["msgs_per_s"] = 100 / game_seconds;
}
BENCHMARK(BM_NetChatUnderLoss)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
