// The network client's connection state.
#pragma once

#include "base/util/constants.h"

// The open UDP socket, -1 when not connected.
extern int g_net_socket;
// The own rider's slot; RIDER_SLOTS while spectating or not connected.
extern int g_net_own_slot;
// Per slot, the tick of the newest state received from the server.
extern int g_net_state_tick[RIDER_SLOTS];

// Set by the server's "no_arcade" command: arcade physics is forbidden
// until the connection ends.
extern int g_no_arcade;

// ---- Set by start-up from the command line; read by the frame loop. ----
// The server to connect to ("--connect" host[:port]), none offline.
extern const char* g_net_connect_host;
// "--password": a secret, never logged, shown or written; none when not
// given.
extern char* g_net_password;
// The server's newest tick; 0 until a server speaks.
extern int g_server_tick;
// The own start-gate position online; RIDER_SLOTS in warm-up.
extern int g_net_grid_pos;
