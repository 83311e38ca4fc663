// The network client's connection state.
#pragma once

#include "base/util/constants.h"

// The open UDP socket, -1 when not connected.
extern int g_net_socket;
// The own rider's slot; RIDER_SLOTS while spectating or not connected.
extern int g_net_own_slot;
// Per slot, the tick of the newest state received from the server.
extern int g_net_state_tick[RIDER_SLOTS];
// A remote rider silent this long counts as gone: the results no longer
// wait for him. A shorter silence (an outage) keeps them open, so that
// his gate reports, late as they come, still count.
constexpr float NET_RIDER_GONE_SECONDS = 30.0f;

// Set by the server's "no_arcade" command: arcade physics is forbidden
// until the connection ends.
extern int g_no_arcade;

// Set when the own rider's bike, name, number or textures changed and the
// server must be told again.
extern int g_rider_info_dirty;

// ---- Set by start-up from the command line; read by the frame loop. ----
// The server to connect to ("--connect" host[:port]), none offline.
extern const char* g_net_connect_host;
// "--password": a secret, never logged, shown or written; none when not
// given.
extern char* g_net_password;
// The server's newest tick; 0 until a server speaks.
extern int g_server_tick;
// ---- What race start and the tick read of the connection ----

// One slot's rider as another client describes him; the texts are the
// client's own per-slot copies, null where the description gives none.
struct NetRider {
  const char* bike;  // model name
  char number[4];    // up to 3 characters
  const char* name;
  const char* rider_texture;  // riding gear
  const char* head_texture;   // helmet
  const char* bike_texture;
  const char* wheel_texture;
};
extern NetRider g_net_riders[RIDER_SLOTS];
// The server's slot kinds: SLOT_HUMAN for the own slot, SLOT_NETWORK for
// every other described slot, SLOT_EMPTY otherwise; race start takes it.
extern int g_net_slot_kind[RIDER_SLOTS];
// The own start position; RIDER_SLOTS while spectating (warm-up).
extern int g_net_grid_pos;
// The server's track: a folder name of the track list, null none.
extern const char* g_net_track_name;
// Ticks from race start to the gate drop, as the server gives them.
extern int g_server_gate_delay;
