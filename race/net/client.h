// The network client: one UDP socket to one race server, the connection
// state machine its answers drive, the periodic sends that repeat until
// the server moves the client on, the own bike's state every fourth tick,
// and a reliable channel (sequence numbers, acknowledgements, resends) for
// rider descriptions, chat and gate reports. net_service runs once per
// fixed step, before race_tick. Every time kept here is g_clock's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/util/rmd160.h"
#include "base/util/udp.h"
#include "race/net/net.h"

constexpr int NET_PACKET_MAX = 1023;
constexpr int NET_CLIENT_PROTOCOL = 15;
constexpr int NET_SERVER_VERSION = 6;
constexpr int NET_DEFAULT_PORT = 19800;
constexpr double NET_RESEND_SECONDS = 1.0;
// After this long without a datagram from the server the player is told
// so, once, and once again when the server is heard.
constexpr double NET_SILENCE_SECONDS = 3.0;
// A server tick this far ahead of the client's estimate of the server's
// clock is refused: one bad tick must not carry the clock away for good.
constexpr int NET_TICK_AHEAD = 4 * 128;
// A far tick is taken once ticks confirm it over real time: this many
// server ticks in a row, each newer than the one before (copies count for
// nothing), none of the server's ticks from the old estimate among them,
// arriving over NET_FAR_TICK_SECONDS of g_clock or more and advancing at
// the real rate within NET_FAR_TICK_SLACK ticks and a quarter of their
// span: the server's clock, not a stray tick or a burst.
constexpr int NET_FAR_TICK_CONFIRMS = 8;
constexpr double NET_FAR_TICK_SECONDS = 1.0;
constexpr int NET_FAR_TICK_SLACK = 64;
constexpr double NET_RELIABLE_RESEND_SECONDS = 0.5;
constexpr int FAKE_LAG_SLOTS = 1024;
// Reliable sequences this far ahead of the expected one are dropped
// unacknowledged, so the waiting queue never holds more nodes.
constexpr uint32_t NET_RECV_WINDOW = 1024;
// Datagrams handled in one step at most; the rest wait for the next.
constexpr int NET_RECEIVE_PER_STEP = 1024;
// Disconnect sends without an answer before the client gives up.
constexpr int NET_DISCONNECT_SENDS = 5;
// Longest reliable payloads the client sends.
constexpr int NET_RIDER_INFO_MAX = 465;
constexpr int NET_CHAT_MAX = 466;

// Message kinds. The server's and the client's share some numbers.
constexpr int NET_MSG_HELLO = 0;
constexpr int NET_MSG_SERVER_FULL = 1;
constexpr int NET_MSG_ACCEPT = 2;
constexpr int NET_MSG_CLIENT_INFO = 3;
constexpr int NET_MSG_RACE_SETUP = 4;
constexpr int NET_MSG_TRACK_ACK = 5;
constexpr int NET_MSG_RIDER_INFO = 6;
constexpr int NET_MSG_BIKE_ACK = 7;
constexpr int NET_MSG_RACE_JOIN = 8;
constexpr int NET_MSG_READY = 9;
constexpr int NET_MSG_TIMING = 10;
constexpr int NET_MSG_CLIENT_STATE = 11;  // client
constexpr int NET_MSG_WORLD_STATE = 11;   // server
constexpr int NET_MSG_SERVER_VALUE = 13;     // server
constexpr int NET_MSG_RESTART_REQUEST = 13;  // client
constexpr int NET_MSG_RESTART = 14;          // server
constexpr int NET_MSG_RESTART_ACK = 14;      // client
constexpr int NET_MSG_DISCONNECT = 15;
constexpr int NET_MSG_KICK = 16;
constexpr int NET_MSG_RELIABLE = 17;
constexpr int NET_MSG_RELIABLE_ACK = 18;

// Reliable inner kinds.
constexpr int NET_INNER_RIDER_INFO = 3;
constexpr int NET_INNER_TEXT = 19;
constexpr int NET_INNER_GATE_TIMES = 21;
constexpr int NET_INNER_SERVER_COMMAND = 24;

// Fixed sizes.
constexpr int NET_WORLD_RECORD_BYTES = 47;
constexpr int NET_WORLD_STATE_HEADER = 17;
constexpr int NET_CLIENT_INFO_HEADER = 41;
constexpr int NET_RELIABLE_HEADER = 14;  // the client's
// Server ticks, state ticks and gate ticks from here on are refused: sums
// with them would leave int.
constexpr uint32_t NET_TICK_LIMIT = 1u << 30;
constexpr int NET_MAX_CROSSING = 65535;
constexpr int NET_MAX_PING = 65535;

// The log's kind of a line a server message causes (so that a flood of one
// kind is counted, not written): the message kind, for a reliable message
// NET_TELL_INNER + its inner kind, and NET_TELL_CUT for a datagram too
// long for a packet.
constexpr int NET_TELL_INNER = 256;
constexpr int NET_TELL_CUT = 255;

enum NetState {
  NET_STATE_CONTACTING = 0,
  NET_STATE_CLIENT_INFO = 3,
  NET_STATE_TRACK = 5,
  NET_STATE_BIKES = 7,
  NET_STATE_READY = 9,
  NET_STATE_RACING = 11,
  NET_STATE_RESTART = 14,
  NET_STATE_DISCONNECTING = 15,
};

// One packet of a reliable queue: the whole client packet going out, or a
// whole server packet waiting for its turn. The bytes follow the node in
// its own allocation, sized to the packet.
struct ReliableNode {
  double time;  // g_clock of the next send (outgoing)
  ReliableNode* next;
  uint32_t sequence;
  int length;
  uint8_t* data;
};

struct FakeLagPacket {
  double arrival;  // g_clock
  uint8_t data[1024];
  int length;
  UdpAddress sender;
};

// ---- connection globals; net_disconnect_reset puts them all back ----
extern UdpAddress g_server_addr;
extern int g_net_state;
extern uint32_t g_net_client_id;
extern uint32_t g_net_session;
extern double g_net_last_send;
extern uint32_t g_net_send_seq;
extern uint32_t g_net_recv_seq;
extern ReliableNode* g_net_send_queue;
extern ReliableNode* g_net_recv_queue;
extern int g_net_recv_queued;  // nodes in g_net_recv_queue
extern int g_net_reported_gates;
extern int g_net_last_rider_slot;
extern int g_server_tick_seen;
extern int g_server_time_limit;
extern int g_server_laps;
extern uint8_t g_net_server_digest[RMD160_DIGEST_BYTES];
// Disconnect messages sent since the state became disconnecting.
extern int g_net_disconnect_sends;
// g_clock when the server was last heard (any datagram from its address);
// whether it was heard at all, and whether its silence was told.
extern double g_net_heard;
extern int g_net_heard_any;
extern int g_net_silence_told;
// The run of server ticks too far ahead that went on from each other: its
// first tick and g_clock, its newest, how many (0 none); whether a stray
// one was told this connection.
extern uint32_t g_net_far_first;
extern double g_net_far_since;
extern uint32_t g_net_far_tick;
extern int g_net_far_ticks;
extern int g_net_far_tick_told;
// After a far tick was taken, the newest server tick before it (0 none):
// a newer tick that goes on from the old estimate takes the jump back.
extern int g_net_jump_from;
// Per slot: ping in ticks (own slot measured, others from the server).
extern int g_net_ping[RIDER_SLOTS];

// ---- the fake network ("--fake-lag", "--fake-loss") ----
extern float g_fake_lag;  // seconds, 0..1
extern int g_fake_loss;   // percent
extern FakeLagPacket g_fake_lag_packets[FAKE_LAG_SLOTS];
extern int g_fake_lag_held;  // packets waiting in the pool
// The loss draw's own generator (never g_mt): 0..32767.
int net_fake_rand();
void net_fake_seed(uint32_t seed);

// ---- little-endian fields over a packet's bytes ----
void net_put_u32(uint8_t* packet, size_t at, uint32_t value);
// 0 (and *value 0) when the field does not lie wholly inside length.
int net_get_u32(const uint8_t* packet, size_t length, size_t at, uint32_t* value);

// ---- the service ----
void net_service();
// Drains the socket (at most NET_RECEIVE_PER_STEP datagrams).
void net_receive();
// One server packet of exactly length bytes from sender.
void net_handle_packet(const uint8_t* packet, size_t length, const UdpAddress* sender);
// One in-order reliable server packet (kind 17, whole).
void net_reliable_dispatch(const uint8_t* packet, size_t length);
// The channel's two halves: a server's reliable packet (acknowledged,
// handled in order or kept), and a server's acknowledgement.
void net_reliable_receive(const uint8_t* packet, size_t length);
void net_reliable_ack(uint32_t sequence);

// Sends a packet to the server; 0 (and tells "sendto error") on failure.
int net_send(const uint8_t* packet, size_t length);
void net_send_hello();
void net_send_client_info();
void net_send_state();
// The 9-byte disconnect message; 1 when it went out.
int net_send_disconnect();
// The 4-byte proof of g_net_password for the client id (zeros without a
// password).
void net_password_proof(uint32_t client_id, uint8_t proof[4]);
// Queues a reliable message (inner kind and payload, cut to what a
// client packet holds); it goes out on the next step.
void net_queue_reliable(int inner, const void* payload, size_t length);
// Moves to a state; its message goes out on the next step.
void net_set_state(int state);

// The own rider's description; returns its length.
int net_rider_info_format(char* buffer, int capacity);
// Fills the slot's g_net_riders entries from a description.
void net_rider_info_parse(int slot, const char* text);

// Every connection global back to its idle value, both queues freed, the
// socket closed; tells "Disconnected\n".
void net_disconnect_reset();
// Drops the server connection: the disconnect message (told as
// "Disconnecting\n", or the send error), the socket closed, the reset.
// Nothing when there is no connection. New Race, Time Trial, Playback, a
// series event and shutdown call it.
void net_drop_connection();
// The Multiplayer page's Disconnect: disconnecting once past contacting,
// else the reset at once.
void net_request_disconnect();
// The Multiplayer page's Request Restart (racing only).
void net_request_restart();
