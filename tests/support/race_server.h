// The race server the network tests talk to: a fixture, never shipped. One
// non-blocking UDP socket on the loopback address; race_server_poll
// handles every waiting datagram and then runs one tick of its own 128 Hz
// clock. It speaks the client's protocol with its own byte helpers and its
// own constants, typed from the message tables, and includes nothing of
// the client, so that a wrong offset in one cannot hide in the other.
//
// Its choices: slots are handed out from 0 upward (past the scripted
// riders), client ids come from a seeded generator and are never 0, a
// wrong password proof is kicked with "Bad password" and that address is
// ignored from then on, the race setup is repeated until acknowledged,
// then every other rider's description, then the race join; once a
// client is ready it gets a TIMING or a WORLD_STATE every 4 ticks.
//
//   RaceServer* s = race_server_open(options);
//   for (...) { net_service(); race_server_poll(s); race_tick(); }
//   race_server_close(s);
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// The server's own view of the wire.
namespace rs {
constexpr int HELLO = 0, SERVER_FULL = 1, ACCEPT = 2, CLIENT_INFO = 3, RACE_SETUP = 4,
              TRACK_ACK = 5, RIDER_INFO = 6, BIKE_ACK = 7, RACE_JOIN = 8, READY = 9, TIMING = 10,
              STATE = 11, VALUE_OR_RESTART_REQUEST = 13, RESTART_OR_ACK = 14, DISCONNECT = 15,
              KICK = 16, RELIABLE = 17, RELIABLE_ACK = 18;
constexpr int INNER_RIDER_INFO = 3, INNER_TEXT = 19, INNER_GATES = 21, INNER_COMMAND = 24;
constexpr int PROTOCOL = 15;
constexpr int SPECTATE = 160;
constexpr int SLOTS = 160;
constexpr int FRAME_BYTES = 39;
constexpr int RECORD_BYTES = 47;
constexpr int TICKS_PER_SECOND = 128;

inline void put32(std::string* p, size_t at, uint32_t v) {
  if (p->size() < at + 4) p->resize(at + 4, '\0');
  for (int i = 0; i < 4; i++) (*p)[at + i] = (char)(v >> (8 * i));
}
inline uint32_t get32(const std::string& p, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | (uint8_t)(at + i < p.size() ? p[at + i] : 0);
  return v;
}
// A packet of kind followed by the given u32 fields.
inline std::string packet(int kind, std::initializer_list<uint32_t> fields) {
  std::string p(1, (char)kind);
  for (uint32_t f : fields) put32(&p, p.size(), f);
  return p;
}
}  // namespace rs

// The RIPEMD-160 digest of a track folder's files, read here and not by
// the loader: "terrain.hf", "terrain.png", "texturelist", "tilemap",
// "tileinfo", "timing_gates", "statues" (each plain or ".gz", inflated)
// and each distinct statue shape file in statue order (the start gates'
// first), found in the data folders. 20 bytes.
std::string race_server_track_digest(const std::string& track_path,
                                     const std::vector<std::string>& data_folders);
// The proof a client with this password and id must send.
std::string race_server_proof(const std::string& password, uint32_t client_id);

// A rule on packets of one kind (-1 every kind) in one direction: each is
// dropped, sent twice, or held back a few ticks (which reorders them) at
// the given chances, from the server's seeded generator.
struct RaceServerRule {
  bool outgoing;
  int kind;
  int inner;  // reliable inner kind, -1 any
  double drop, duplicate, delay;
  int delay_ticks;  // the longest hold
};

struct RaceServerOptions {
  int port = 0;  // 0: the system chooses
  std::string track_folder;  // the name the setup sends
  std::string track_path;    // the folder on disk, for the digest
  std::vector<std::string> data_folders;  // where "@" shape names are found
  std::string password;  // empty: none
  int version = 6;
  int max_clients = 8;
  int time_limit = 0;  // ticks
  int laps = 2;
  int gate_delay = 1664;
  uint32_t seed = 1;
  bool answer_hello = true;
  int grid_first = 0;  // grid position of the first client; SPECTATE spectates all
  uint32_t session = 1;
  int wait_for = 1;  // clients admitted before the first setup goes out
  // A blackout: once a client's gate report of this crossing index (or a
  // later one) arrives, every datagram to and from that client is lost for
  // blackout_ticks. -1: none.
  int blackout_gate = -1;
  int blackout_ticks = 0;
};

struct RaceServerClient {
  sockaddr_in address;
  int slot;
  uint32_t id;
  int stage;  // 0 admitted, 1 info taken, 2 track acknowledged, 3 bikes, 4 ready
  std::string info;
  int grid;
  int last_sent_slot;  // newest rider description acknowledged
  int next_send;       // tick of the stage's next repeat
  bool has_state;
  int state_tick;  // the client's newest state's tick
  int server_tick_seen;
  std::string frame;
  uint32_t send_seq, recv_seq;
  std::vector<std::string> out;  // reliable packets waiting, head first
  int out_next;                  // tick of the head's next send
  std::vector<std::pair<uint32_t, std::string>> early;  // sorted by sequence
  std::vector<std::string> chat, commands;  // what it received reliably, in order
  std::vector<std::string> gates;           // inner 21 payloads, in order
  int disconnected;
};

// A rider of the server's own, whose frames the test provides.
struct RaceServerRider {
  int slot;
  std::string info;
  int tick;
  std::string frame;  // 39 bytes, empty until set
};

struct RaceServerHeld {
  int due;
  bool outgoing;
  sockaddr_in to;
  std::string bytes;
};

struct RaceServer {
  RaceServerOptions options;
  int socket, second_socket, other_host_socket;
  int port;
  int tick;
  uint32_t session;
  std::string digest;
  uint32_t rng;
  std::vector<RaceServerClient> clients;
  std::vector<RaceServerRider> riders;
  std::vector<sockaddr_in> ignored;
  std::vector<RaceServerRule> rules;
  std::vector<RaceServerHeld> held;
  sockaddr_in blackout_address;  // the client blacked out
  int blackout_until;            // tick; 0 none yet
  std::vector<std::string> log;  // one line per thing it did
  std::vector<std::string> inbox;  // every datagram received, as it came
  int received[256];             // datagrams handled, by kind
  int sent[256];
};

// Null when the socket cannot be bound.
RaceServer* race_server_open(const RaceServerOptions& options);
void race_server_close(RaceServer* server);
// Every waiting datagram, then one tick of the clock.
void race_server_poll(RaceServer* server);
// Waits up to ms for a datagram to arrive, then polls.
void race_server_poll_wait(RaceServer* server, int ms);

// Scripts.
void race_server_add_rider(RaceServer* server, int slot, const std::string& info);
void race_server_set_frame(RaceServer* server, int slot, int tick, const std::string& frame);
// Sends bytes to the client as they are: from the server's socket (via
// 0), a second socket on the same host (1) or one bound to 127.0.0.2 (2).
void race_server_send_raw(RaceServer* server, const RaceServerClient& to, const std::string& bytes,
                          int via = 0);
// Reliable inner messages, sequenced and resent until acknowledged.
void race_server_send_reliable(RaceServer* server, RaceServerClient* to, int inner,
                               const std::string& payload);
// A new session for everyone: RESTART until acknowledged, then the setup.
void race_server_restart(RaceServer* server);
void race_server_kick(RaceServer* server, RaceServerClient* to, const std::string& text);
void race_server_disconnect(RaceServer* server, RaceServerClient* to);
// The client in that slot, or null.
RaceServerClient* race_server_client(RaceServer* server, int slot);
// A client the server has not heard from, addressed as it would be: the
// loopback address and the port of the client's socket.
RaceServerClient race_server_loopback_client(int client_socket);
// 1 when the log holds a line containing text.
int race_server_logged(const RaceServer* server, const std::string& text);
