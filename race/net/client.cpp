// The connection: the per-step service, the client's messages, the
// reliable channel's queues, the transport half of the receive (with the
// fake network) and the reset that ends a connection.
#include "race/net/client.h"

#include <arpa/inet.h>

#include <cstring>

#include "base/ui/settings.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "bike/bike.h"
#include "bike/bike_state.h"
#include "platform/log.h"
#include "race/net/history.h"
#include "race/race.h"
#include "race/timing.h"

// Filled by net_service when it resolves the host and zeroed by the reset; sends go to it and
// received datagrams are matched against it.
UdpAddress g_server_addr;
int g_net_state = NET_STATE_CONTACTING;
uint32_t g_net_client_id = 0;
uint32_t g_net_session = 0;
// The g_clock time of the last periodic message; 0 makes the next one due without waiting out the
// interval.
double g_net_last_send = 0;
uint32_t g_net_send_seq = 0;
// The next reliable sequence to handle; anything below it has been handled already.
uint32_t g_net_recv_seq = 0;
// In sending order. net_service sends just the head, and the next message waits until
// net_reliable_ack has removed it.
ReliableNode* g_net_send_queue = nullptr;
// Messages that arrived ahead of their turn, sorted by sequence without duplicates.
ReliableNode* g_net_recv_queue = nullptr;
int g_net_recv_queued = 0;
int g_net_reported_gates = 0;
int g_net_last_rider_slot = RIDER_SLOTS;
int g_server_tick_seen = 0;
int g_server_time_limit = 0;
int g_server_laps = 0;
uint8_t g_net_server_digest[RMD160_DIGEST_BYTES];
int g_net_disconnect_sends = 0;
double g_net_heard = 0;
int g_net_heard_any = 0;
int g_net_silence_told = 0;
uint32_t g_net_far_first = 0;
double g_net_far_since = 0;
uint32_t g_net_far_tick = 0;
int g_net_far_ticks = 0;
int g_net_far_tick_told = 0;
int g_net_jump_from = 0;
int g_net_ping[RIDER_SLOTS];

// In seconds, since it is added to g_clock times.
float g_fake_lag = 0.0f;
// Roughly a percentage of datagrams to drop.
int g_fake_loss = 0;
// A ring: g_fake_lag_first is the oldest packet and the g_fake_lag_held slots from there on are in
// use.
FakeLagPacket g_fake_lag_packets[FAKE_LAG_SLOTS];
int g_fake_lag_held = 0;

namespace {

int g_fake_lag_first = 0;  // the oldest held packet in the ring
int g_net_stranger_told = 0;  // the log said a stranger was ignored
uint32_t g_fake_rand_state = 1;

// The client's fixed part for each packet it builds: kind, own slot, id.
size_t begin_packet(uint8_t* p, int kind) {
  // Nine bytes: the kind at 0, the slot at 1 to 4 and the id at 5 to 8, so a message's own fields
  // start at 9.
  p[0] = (uint8_t)kind;
  net_put_u32(p, 1, (uint32_t)g_net_own_slot);
  net_put_u32(p, 5, g_net_client_id);
  return 9;
}

// Kind, slot, id and one more value: most of the acknowledgements.
void send_three(int kind, uint32_t value) {
  uint8_t p[13];
  begin_packet(p, kind);
  net_put_u32(p, 9, value);
  net_send(p, sizeof p);
}

void free_queue(ReliableNode** queue) {
  while (*queue) {
    ReliableNode* next = (*queue)->next;
    free(*queue);
    *queue = next;
  }
}

// Node and bytes share one allocation, so a single free releases both. The bytes are copied
// because callers pass a stack or receive buffer that is soon reused. Time 0 makes the message due
// at the next service.
ReliableNode* new_node(const uint8_t* bytes, size_t length) {
  ReliableNode* node = (ReliableNode*)mem_alloc_or_die(sizeof(ReliableNode) + length);
  node->time = 0;
  node->next = nullptr;
  node->sequence = 0;
  node->length = (int)length;
  node->data = (uint8_t*)(node + 1);
  std::memcpy(node->data, bytes, length);
  return node;
}

// The state's periodic message, once a second outside racing.
void send_for_state() {
  switch (g_net_state) {
    case NET_STATE_CONTACTING:
      net_send_hello();
      break;
    case NET_STATE_CLIENT_INFO:
      net_send_client_info();
      break;
    case NET_STATE_TRACK:
      send_three(NET_MSG_TRACK_ACK, g_net_session);
      msg_print("Sending track acknowledgment\n");
      break;
    case NET_STATE_BIKES: {
      uint8_t p[17];
      begin_packet(p, NET_MSG_BIKE_ACK);
      net_put_u32(p, 9, g_net_session);
      net_put_u32(p, 13, (uint32_t)g_net_last_rider_slot);
      net_send(p, sizeof p);
      msg_printf("Sending bike acknowledgment %d\n", g_net_last_rider_slot);
      break;
    }
    case NET_STATE_READY:
      send_three(NET_MSG_READY, g_net_session);
      break;
    case NET_STATE_RESTART:
      send_three(NET_MSG_RESTART_ACK, g_net_session);
      msg_print("Sending restart\n");
      break;
    case NET_STATE_DISCONNECTING:
      // A server that kicked us ignores us: give up after a few tries.
      if (g_net_disconnect_sends >= NET_DISCONNECT_SENDS) {
        net_disconnect_reset();
        return;
      }
      g_net_disconnect_sends++;
      if (net_send_disconnect()) msg_print("Disconnecting\n");
      break;
    default:
      break;
  }
}

// Null while no slot is assigned: the reset sets the own slot to RIDER_SLOTS, which is out of
// range here.
Bike* own_bike() {
  int own = g_net_own_slot;
  return own >= 0 && own < RIDER_SLOTS ? g_bikes[own] : nullptr;
}

// A grid position of RIDER_SLOTS or more means watching, or no place given yet.
bool racing() { return g_net_grid_pos < RIDER_SLOTS; }

// The racing state's work of every step: gates, the state, rider info.
void racing_step() {
  Bike* bike = own_bike();
  if (bike && racing()) {
    int passed = lap_gates_passed(bike);
    // Tested for a difference, not an increase, since riding back through a missed gate can lower
    // the count. The report names the latest crossing: with 5 gates passed it sends gate 4 and its
    // tick.
    if (passed != g_net_reported_gates) {
      g_net_reported_gates = passed;
      uint8_t payload[12];
      net_put_u32(payload, 0, g_net_session);
      net_put_u32(payload, 4, (uint32_t)(passed - 1));
      net_put_u32(payload, 8, (uint32_t)bike_get_gate_tick(bike, passed - 1));
      net_queue_reliable(NET_INNER_GATE_TIMES, payload, sizeof payload);
    }
  }
  net_send_state();
  // While either page is open the flag stays set, so the changes go out together once the page is
  // left.
  if (g_rider_info_dirty && g_menu_page != MENU_BIKE_SETUP && g_menu_page != MENU_CHOOSER) {
    char info[NET_RIDER_INFO_MAX + 1];
    int length = net_rider_info_format(info, sizeof info);
    net_queue_reliable(NET_INNER_RIDER_INFO, info, (size_t)length);
    g_rider_info_dirty = 0;
  }
}

// Both sides are in network byte order, so they compare without conversion. The port counts too:
// another program on the same host is a stranger.
bool same_sender(const UdpAddress* a, const UdpAddress* b) {
  return a->address.sin_addr.s_addr == b->address.sin_addr.s_addr &&
         a->address.sin_port == b->address.sin_port;
}

// A server that answers from another address than the one contacted is
// never heard; the log says so once a connection, naming both.
bool from_server(const UdpAddress* from) {
  if (same_sender(from, &g_server_addr)) return true;
  if (!g_net_stranger_told) {
    g_net_stranger_told = 1;
    char seen[INET_ADDRSTRLEN] = "?", server[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &from->address.sin_addr, seen, sizeof seen);
    inet_ntop(AF_INET, &g_server_addr.address.sin_addr, server, sizeof server);
    orba_log("Ignoring datagrams from %s:%d, not the server's address %s:%d\n", seen,
             ntohs(from->address.sin_port), server, ntohs(g_server_addr.address.sin_port));
  }
  return false;
}

// A datagram too long for a packet was skipped (the ones behind it are
// still read): 1 for that, with g_udp_error cleared. Only the server's
// are told, so that nobody else can fill the log and the HUD with them;
// the log counts a flood of them.
int cut_dropped(const UdpAddress* from) {
  if (!g_udp_error || strcmp(g_udp_error, "WSAEMSGSIZE") != 0) return 0;
  g_udp_error = nullptr;
  if (same_sender(from, &g_server_addr))
    msg_print_kind(NET_TELL_CUT, "WSAEMSGSIZE: a datagram from the server too long, skipped\n");
  return 1;
}

// The server was heard: its silence, if told, is over.
void heard() {
  // Must come before g_net_heard is renewed, or the told silence would be 0 seconds.
  if (g_net_silence_told)
    msg_printf("Server heard again after %.0f seconds\n", g_clock - g_net_heard);
  g_net_silence_told = 0;
  g_net_heard_any = 1;
  g_net_heard = g_clock;
}

// Whether the server is due to send: it answers the track and bike
// acknowledgements and streams the race's clock; in the lobby (client
// info, a restart) it may wait for riders as long as it likes.
bool server_due() {
  return g_net_state == NET_STATE_TRACK || g_net_state == NET_STATE_BIKES ||
         g_net_state == NET_STATE_READY || g_net_state == NET_STATE_RACING;
}

// Once heard, a silence of the server where it is due to send is told once.
void tell_silence() {
  if (!g_net_heard_any || g_net_silence_told || !server_due() ||
      g_clock - g_net_heard < NET_SILENCE_SECONDS)
    return;
  g_net_silence_told = 1;
  msg_printf("Nothing from the server for %.0f seconds\n", NET_SILENCE_SECONDS);
}

// One datagram into the fake pool, dropped as the loss says; 0 when
// nothing was waiting (or it was cut: g_udp_error says so).
int fake_receive_one() {
  // The first free slot of the ring. The caller must have checked that the pool isn't full, or
  // this would be the oldest held packet.
  int slot = (g_fake_lag_first + g_fake_lag_held) % FAKE_LAG_SLOTS;
  FakeLagPacket& f = g_fake_lag_packets[slot];
  int got = udp_recv(g_net_socket, f.data, sizeof f.data, &f.sender);
  // A cut datagram gives 1 here, so the filling loop goes on to the one behind it.
  if (got < 0) return cut_dropped(&f.sender);
  if (!from_server(&f.sender)) return 1;
  // The random number runs from 0 to 32767, so a loss of 10 drops those below 3270, about 10
  // percent. Even 100 drops only those below 32700 and lets a few through. A dropped datagram
  // still returns 1, as more may be waiting.
  if (net_fake_rand() < g_fake_loss * 327) return 1;
  f.length = got;
  f.arrival = g_clock;
  g_fake_lag_held++;
  return 1;
}

// The next packet through the fake pool into out; its length, or -1.
int fake_take(uint8_t* out, UdpAddress* from) {
  // Empties the socket into the pool first, so that arrival times are taken now and not when a
  // packet is finally released. With the pool full the rest stays in the socket.
  while (g_fake_lag_held < FAKE_LAG_SLOTS && fake_receive_one()) {
  }
  if (g_fake_lag_held == 0) return -1;
  FakeLagPacket& f = g_fake_lag_packets[g_fake_lag_first];
  // Just the oldest packet is tested, so the fake lag delays packets but never reorders them.
  if (!(g_clock > f.arrival + g_fake_lag)) return -1;
  int length = f.length > NET_PACKET_MAX ? NET_PACKET_MAX : f.length;
  std::memcpy(out, f.data, (size_t)length);
  *from = f.sender;
  g_fake_lag_first = (g_fake_lag_first + 1) % FAKE_LAG_SLOTS;
  g_fake_lag_held--;
  return length;
}

}  // namespace

int net_fake_rand() {
  // A linear congruential generator modulo 2^32. The result comes from bits 16 to 30, as the low
  // bits of such a generator repeat quickly. From state 1 the first result is 16838. Equal seeds
  // give equal loss patterns.
  g_fake_rand_state = g_fake_rand_state * 1103515245u + 12345u;
  return (int)((g_fake_rand_state >> 16) & 0x7FFF);
}

void net_fake_seed(uint32_t seed) { g_fake_rand_state = seed; }

void net_put_u32(uint8_t* packet, size_t at, uint32_t value) {
  // Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; i++) packet[at + i] = (uint8_t)(value >> (8 * i));
}

int net_get_u32(const uint8_t* packet, size_t length, size_t at, uint32_t* value) {
  *value = 0;
  // The first test keeps the unsigned subtraction from wrapping. With length 10 and at 8 just 2
  // bytes remain, so the result is 0 and the value stays 0.
  if (at > length || length - at < 4) return 0;
  for (int i = 3; i >= 0; i--) *value = *value << 8 | packet[at + i];
  return 1;
}

// 1 means the system took the datagram, not that it arrived; what must arrive goes through
// net_queue_reliable.
int net_send(const uint8_t* packet, size_t length) {
  if (g_net_socket < 0) return 0;
  if (udp_send(g_net_socket, packet, length, &g_server_addr) >= 0) return 1;
  if (g_udp_error) msg_printf("sendto error (%.100s)", g_udp_error);
  return 0;
}

void net_send_hello() {
  uint8_t p[13] = {};
  // Built by hand instead of with begin_packet, as this kind has a password flag where others have
  // the slot; bytes 5 to 8 stay 0.
  p[0] = NET_MSG_HELLO;
  net_put_u32(p, 1, g_net_password ? 1 : 0);
  net_put_u32(p, 9, NET_CLIENT_PROTOCOL);
  net_send(p, sizeof p);
  msg_print("Contacting server\n");
}

// Hashes the password followed by the client id in little-endian order, so the same password gives
// a different proof for another id. Without a password the proof is four zero bytes.
void net_password_proof(uint32_t client_id, uint8_t proof[4]) {
  if (!g_net_password) {
    std::memset(proof, 0, 4);
    return;
  }
  Rmd160Context c;
  rmd160_init(&c);
  rmd160_update(&c, g_net_password, strlen(g_net_password));
  uint8_t id[4];
  net_put_u32(id, 0, client_id);
  rmd160_update(&c, id, sizeof id);
  rmd160_final(&c);
  // The first four digest bytes in reverse: digest[3] goes first and digest[0] last.
  for (int i = 0; i < 4; i++) proof[i] = c.digest[3 - i];
  std::memset(&c, 0, sizeof c);
}

void net_send_client_info() {
  uint8_t p[NET_PACKET_MAX] = {};
  begin_packet(p, NET_MSG_CLIENT_INFO);
  net_password_proof(g_net_client_id, p + 9);
  int length = net_rider_info_format((char*)p + NET_CLIENT_INFO_HEADER,
                                     NET_PACKET_MAX - NET_CLIENT_INFO_HEADER);
  if (net_send(p, (size_t)(NET_CLIENT_INFO_HEADER + length))) msg_print("Sending client info\n");
  std::memset(p + 9, 0, 4);
  // The message carried the current rider info, so a separate reliable update would only repeat
  // it.
  g_rider_info_dirty = 0;
}

void net_send_state() {
  Bike* bike = own_bike();
  // One state every fourth tick: ticks 8 and 12 send, 9 to 11 don't.
  if (!racing() || !bike || g_tick % 4 != 0) return;
  // 21 is the 9-byte fixed part plus three 4-byte values: session, last server tick seen and own
  // tick.
  uint8_t p[21 + BIKE_STATE_BYTES];
  begin_packet(p, NET_MSG_CLIENT_STATE);
  net_put_u32(p, 9, g_net_session);
  net_put_u32(p, 13, (uint32_t)g_server_tick_seen);
  net_put_u32(p, 17, (uint32_t)g_tick);
  bikestate_encode(bike, p + 21);
  net_send(p, sizeof p);
}

int net_send_disconnect() {
  uint8_t p[9];
  begin_packet(p, NET_MSG_DISCONNECT);
  return net_send(p, sizeof p);
}

void net_queue_reliable(int inner, const void* payload, size_t length) {
  // Longer payloads are cut, not refused, so that they fit the buffer below.
  if (length > (size_t)NET_CHAT_MAX) length = NET_CHAT_MAX;
  uint8_t p[NET_RELIABLE_HEADER + NET_CHAT_MAX];
  begin_packet(p, NET_MSG_RELIABLE);
  // The packet is complete from here on, and resends repeat these bytes with the slot and id of
  // this moment. Its sequence must equal the node's, so the counter advances only once both are
  // set.
  net_put_u32(p, 9, g_net_send_seq);
  p[13] = (uint8_t)inner;
  if (length) std::memcpy(p + NET_RELIABLE_HEADER, payload, length);
  ReliableNode* node = new_node(p, NET_RELIABLE_HEADER + length);
  node->sequence = g_net_send_seq++;
  ReliableNode** tail = &g_net_send_queue;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
}

// The tries are reset only on a real change, so asking again to disconnect doesn't prolong the
// attempt. Clearing the last send time lets the new state's message go out promptly.
void net_set_state(int state) {
  if (state != g_net_state) g_net_disconnect_sends = 0;
  g_net_state = state;
  g_net_last_send = 0;
}

// Ends the connection locally and sends nothing; callers that want the server told do so first. It
// can run inside packet handling, so code that continues after a handler must check g_net_socket
// again.
void net_disconnect_reset() {
  msg_print("Disconnected\n");
  if (g_net_socket >= 0) udp_close(g_net_socket);
  g_net_socket = -1;
  // Without a host net_service returns at once; left set, it would connect again at the next step.
  g_net_connect_host = nullptr;
  std::memset(&g_server_addr, 0, sizeof g_server_addr);
  g_net_state = NET_STATE_CONTACTING;
  g_net_own_slot = g_net_grid_pos = RIDER_SLOTS;
  g_net_client_id = g_net_session = 0;
  g_net_send_seq = g_net_recv_seq = 0;
  g_net_last_send = 0;
  g_net_reported_gates = 0;
  g_net_last_rider_slot = RIDER_SLOTS;
  g_server_tick = g_server_tick_seen = 0;
  g_server_time_limit = g_server_laps = g_server_gate_delay = 0;
  g_rider_info_dirty = 0;
  g_no_arcade = 0;
  g_off_course_scale = OFF_COURSE_SCALE;
  g_off_course_bias = OFF_COURSE_BIAS;
  g_net_track_name = nullptr;
  g_net_disconnect_sends = 0;
  std::memset(g_net_server_digest, 0, sizeof g_net_server_digest);
  free_queue(&g_net_send_queue);
  free_queue(&g_net_recv_queue);
  g_net_recv_queued = 0;
  g_fake_lag_held = g_fake_lag_first = 0;
  g_net_stranger_told = 0;
  g_net_heard = 0;
  g_net_heard_any = g_net_silence_told = 0;
  g_net_far_first = g_net_far_tick = 0;
  g_net_far_since = 0;
  g_net_far_ticks = 0;
  g_net_far_tick_told = 0;
  g_net_jump_from = 0;
  std::memset(g_net_riders, 0, sizeof g_net_riders);
  std::memset(g_net_slot_kind, 0, sizeof g_net_slot_kind);
  std::memset(g_net_state_tick, 0, sizeof g_net_state_tick);
  std::memset(g_net_ping, 0, sizeof g_net_ping);
  net_history_clear();
}

void net_drop_connection() {
  if (g_net_socket < 0 && !g_net_connect_host) return;
  if (g_net_socket >= 0) {
    if (net_send_disconnect()) msg_print("Disconnecting\n");
    udp_close(g_net_socket);
    // Marked closed so that the reset doesn't close the same descriptor twice.
    g_net_socket = -1;
  }
  net_disconnect_reset();
}

// Past the contacting state the disconnect message is repeated by send_for_state until its tries
// run out; before that the connection is simply reset.
void net_request_disconnect() {
  if (g_net_socket >= 0 && g_net_state != NET_STATE_CONTACTING)
    net_set_state(NET_STATE_DISCONNECTING);
  else
    net_disconnect_reset();
}

void net_request_restart() {
  if (g_net_state != NET_STATE_RACING) return;
  uint8_t p[13];
  begin_packet(p, NET_MSG_RESTART_REQUEST);
  net_put_u32(p, 9, 1);
  if (net_send(p, sizeof p)) msg_print("Requesting restart\n");
}

// The order matters: the own state enters the history before anything is received, then the
// reliable queue's head is sent, then the state's own message.
void net_service() {
  if (!g_net_connect_host) return;
  if (g_net_socket < 0) {
    if (!udp_resolve(&g_server_addr, g_net_connect_host, NET_DEFAULT_PORT)) {
      msg_print("Can't resolve address\n");
      // Forgetting the host stops a failed lookup from being repeated, and told, at each step.
      g_net_connect_host = nullptr;
      return;
    }
    g_net_socket = udp_open();
    if (g_net_socket < 0) {
      msg_print("Can't create socket\n");
      g_net_connect_host = nullptr;
      return;
    }
    g_net_state = NET_STATE_CONTACTING;
    // The first hello goes out right here, so the periodic one waits a full interval.
    g_net_last_send = g_clock;
    net_send_hello();
  }
  // Runs the server's clock on by one tick per step between its packets; 0 means not known yet and
  // stays 0.
  if (g_server_tick > 0) g_server_tick++;
  Bike* bike = own_bike();
  if (racing() && bike) {
    uint8_t frame[BIKE_STATE_BYTES];
    bikestate_encode(bike, frame);
    // Demo recording later reads the own rider from this history like the others, delayed by
    // NET_REPLAY_DELAY ticks.
    net_history_store(g_net_own_slot, frame, g_tick);
  }
  net_receive();
  // A received message may have reset the connection, and then there is nothing left to send.
  if (g_net_socket < 0) return;
  ReliableNode* head = g_net_send_queue;
  // A new head has time 0 and goes at once; after that it is repeated at the resend interval until
  // it is acknowledged.
  if (head && g_clock > head->time) {
    head->time = g_clock + NET_RELIABLE_RESEND_SECONDS;
    net_send(head->data, (size_t)head->length);
  }
  if (g_net_state != NET_STATE_RACING) {
    if (g_clock - g_net_last_send >= NET_RESEND_SECONDS) {
      g_net_last_send = g_clock;
      send_for_state();
    }
    return;
  }
  racing_step();
}

void net_receive() {
  static uint8_t buffer[NET_PACKET_MAX];
  // The limit keeps a flood from holding up the step, and the socket is tested each round because
  // a handled packet may close it.
  for (int n = 0; n < NET_RECEIVE_PER_STEP && g_net_socket >= 0; n++) {
    UdpAddress from;
    int length;
    if (g_fake_lag != 0 || g_fake_loss != 0) {
      // With a full pool udp_recv isn't called at all, and an old error would be reported as new.
      g_udp_error = nullptr;
      length = fake_take(buffer, &from);
    } else {
      length = udp_recv(g_net_socket, buffer, sizeof buffer, &from);
    }
    if (length < 0) {
      if (cut_dropped(&from)) continue;
      if (g_udp_error) msg_printf("%.100s\n", g_udp_error);
      break;
    }
    if (!from_server(&from)) continue;
    heard();
    net_handle_packet(buffer, (size_t)length, &from);
  }
  if (g_net_socket >= 0) tell_silence();
}

// Reliable receive: acknowledge, then handle in order or keep for later.
void net_reliable_receive(const uint8_t* packet, size_t length) {
  uint32_t sequence;
  net_get_u32(packet, length, 1, &sequence);
  // Added in 64 bits so that the window's end doesn't wrap near the top of the range. A message
  // beyond it gets no acknowledgement, as it isn't kept.
  if ((uint64_t)sequence >= (uint64_t)g_net_recv_seq + NET_RECV_WINDOW) return;
  // Repeats are acknowledged too: the sender may be resending because an earlier acknowledgement
  // was lost.
  send_three(NET_MSG_RELIABLE_ACK, sequence);
  if (sequence < g_net_recv_seq) return;
  if (sequence == g_net_recv_seq) {
    // Advanced before the dispatch: the handler may reset the connection, and the sequence must
    // then stay at 0.
    g_net_recv_seq++;
    net_reliable_dispatch(packet, length);
    // Expecting 5 with 6, 7 and 9 waiting, the arrival of 5 handles 5, 6 and 7, then stops with 8
    // expected and 9 still queued.
    while (g_net_socket >= 0 && g_net_recv_queue && g_net_recv_queue->sequence <= g_net_recv_seq) {
      ReliableNode* head = g_net_recv_queue;
      // Unlinked before its dispatch, so that a reset in the handler, which frees the queue,
      // doesn't free this node as well.
      g_net_recv_queue = head->next;
      g_net_recv_queued--;
      if (head->sequence == g_net_recv_seq) {
        g_net_recv_seq++;
        net_reliable_dispatch(head->data, (size_t)head->length);
      }
      free(head);
    }
    return;
  }
  ReliableNode** at = &g_net_recv_queue;
  while (*at && (*at)->sequence < sequence) at = &(*at)->next;
  if (*at && (*at)->sequence == sequence) return;  // waiting already
  ReliableNode* node = new_node(packet, length);
  node->sequence = sequence;
  node->next = *at;
  *at = node;
  g_net_recv_queued++;
}

void net_reliable_ack(uint32_t sequence) {
  ReliableNode* head = g_net_send_queue;
  // Just the head is ever in flight, so another sequence is a late acknowledgement of a message
  // already removed.
  if (!head || head->sequence != sequence) return;
  g_net_send_queue = head->next;
  free(head);
}
