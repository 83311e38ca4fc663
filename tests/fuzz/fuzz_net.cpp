// Server packets against the network client placed in a chosen state on
// the race field (written and loaded once). The input's first byte picks
// the state; then come packets, each a 2-byte little-endian length and
// its bytes, handed to the client's packet function on exactly sized heap
// copies, with race_tick between them. Every body must stay finite.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/util/core.h"
#include "bike/bike.h"
#include "fuzz/fuzz_support.h"
#include "race/net/client.h"
#include "race/net/history.h"
#include "race/race.h"
#include "support/race_fixture.h"
#include "tools/ride/ride.h"
#include "world/terrain.h"

namespace {

constexpr int REMOTE = 7;
constexpr int MAX_PACKETS = 4096;
constexpr int TICK_EVERY = 8;  // packets between race ticks

const int STATES[] = {NET_STATE_CONTACTING, NET_STATE_CLIENT_INFO, NET_STATE_TRACK,
                      NET_STATE_BIKES,      NET_STATE_READY,       NET_STATE_RACING,
                      NET_STATE_RACING,     NET_STATE_RESTART};

void prepare() {
  fuzz_folder();
  if (!ride_world_create()) abort();
  race_field_write("field");
  race_field_select("field");
}

// The client as the road would have left it in that state; races from
// the ready state on, the seventh row spectating.
void place(int row) {
  net_disconnect_reset();
  g_net_connect_host = "127.0.0.1:9";
  if (!udp_resolve(&g_server_addr, g_net_connect_host, NET_DEFAULT_PORT)) abort();
  g_net_socket = udp_open();
  int state = STATES[row];
  g_net_state = state;
  if (state == NET_STATE_CONTACTING) return;
  g_net_own_slot = 0;
  g_net_client_id = 0x1234;
  g_net_session = 1;
  if (state == NET_STATE_CLIENT_INFO) return;
  g_net_track_name = "field";
  g_net_slot_kind[REMOTE] = SLOT_NETWORK;
  net_rider_info_parse(REMOTE, "crf250(2008)||||\n7\nRemote");
  g_net_last_rider_slot = REMOTE;
  if (state == NET_STATE_TRACK || state == NET_STATE_BIKES) return;
  g_net_slot_kind[0] = SLOT_HUMAN;
  g_net_grid_pos = row == 6 ? RIDER_SLOTS : 0;
  RaceSetup setup = {g_net_slot_kind, 0, 0, 0, 3, 0};
  race_start(&setup);
  g_server_tick = g_server_tick_seen = g_tick = 100;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = (prepare(), true);
  (void)once;
  if (size < 1) return 0;
  place(data[0] % (int)(sizeof STATES / sizeof STATES[0]));
  size_t at = 1;
  for (int n = 0; n < MAX_PACKETS && at + 2 <= size && g_net_socket >= 0; n++) {
    size_t length = data[at] | (size_t)data[at + 1] << 8;
    at += 2;
    if (length > size - at) length = size - at;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[length]);
    if (length) memcpy(copy.get(), data + at, length);
    at += length;
    net_handle_packet(copy.get(), length, &g_server_addr);
    if (n % TICK_EVERY == TICK_EVERY - 1 && g_net_socket >= 0 && g_track_dir) race_tick();
  }
  if (g_net_socket >= 0 && g_track_dir) race_tick();
  if (!ride_bikes_finite()) abort();
  net_disconnect_reset();
  ride_stop();
  g_tick = 0;
  return 0;
}
