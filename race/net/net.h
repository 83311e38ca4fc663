// The network client's connection state that the world reads. Reset
// together on disconnect; idle: no socket.
#pragma once

#include "base/util/constants.h"

// The open UDP socket, -1 when not connected.
inline int g_net_socket = -1;
// The own rider's slot on the server; RIDER_SLOTS while spectating.
inline int g_net_own_slot = RIDER_SLOTS;
// Per slot, the tick of the newest state received.
inline int g_net_state_tick[RIDER_SLOTS] = {};
