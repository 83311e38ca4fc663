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

// Set when the own rider's bike, name, number or textures changed and the
// server must be told again.
extern int g_rider_info_dirty;
