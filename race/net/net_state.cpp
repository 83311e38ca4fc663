// The connection state while no server is connected.
#include "race/net/net.h"

// Idle values of the globals through which message handling passes race start its riders, track
// and gate delay.
int g_no_arcade = 0;
int g_net_socket = -1;
int g_net_own_slot = RIDER_SLOTS;
int g_net_state_tick[RIDER_SLOTS];
int g_rider_info_dirty = 0;

const char* g_net_connect_host = nullptr;
char* g_net_password = nullptr;
int g_server_tick = 0;
NetRider g_net_riders[RIDER_SLOTS];
int g_net_slot_kind[RIDER_SLOTS];
// While this is RIDER_SLOTS, race start puts the own bike on grid spot 0.
int g_net_grid_pos = RIDER_SLOTS;
const char* g_net_track_name = nullptr;
int g_server_gate_delay = 0;
