// The race-server fixture: the road from HELLO to racing, the relay of
// states, the reliable channel both ways, and the scripts tests set.
#include "support/race_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/util/rmd160.h"

namespace {

using namespace rs;

constexpr int REPEAT_TICKS = TICKS_PER_SECOND;  // a stage's message, once a second
// The oldest unacknowledged reliable message goes out again after this long.
constexpr int RELIABLE_TICKS = TICKS_PER_SECOND / 2;
// Racing clients get a world update on the ticks that are a multiple of this.
constexpr int UPDATE_TICKS = 4;

// The format attribute has the compiler check the arguments. A line is cut at 511 characters
// before the tick is put in front; race_server_logged searches these lines.
void say(RaceServer* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void say(RaceServer* s, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  s->log.push_back(std::string("[") + std::to_string(s->tick) + "] " + line);
}

// A xorshift generator: the same seed and the same order of draws give the same losses and delays.
// A state of 0 would stay 0 for good, so race_server_open turns a seed of 0 into 1.
uint32_t next_random(RaceServer* s) {
  s->rng ^= s->rng << 13;
  s->rng ^= s->rng >> 17;
  s->rng ^= s->rng << 5;
  return s->rng;
}

// From 0 up to but not including 1: the low 24 bits over 2^24. A rule's drop of 1 thus catches
// every packet it matches, and a drop of 0 catches none.
double chance(RaceServer* s) { return (next_random(s) & 0xFFFFFF) / (double)0x1000000; }

// Non-blocking, so that the receive loop in race_server_poll ends when nothing waits. Port 0 lets
// the system choose one. Returns -1 on failure, with nothing left open.
int bind_socket(const char* host, int port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  inet_pton(AF_INET, host, &a.sin_addr);
  if (bind(fd, (sockaddr*)&a, sizeof a) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool same(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// The first rule that fits wins, so narrow rules belong before wide ones. A negative kind or inner
// in a rule fits anything.
const RaceServerRule* rule_for(RaceServer* s, bool outgoing, const std::string& bytes) {
  if (bytes.empty()) return nullptr;
  int kind = (uint8_t)bytes[0];
  // The inner kind follows the sequence number: at byte 5 going out (kind, sequence), at byte 13
  // coming in (kind, slot, id, sequence). Other packets get -1, which a rule naming an inner kind
  // does not match.
  int inner = kind == RELIABLE && bytes.size() > (outgoing ? 5u : 13u)
                  ? (uint8_t)bytes[outgoing ? 5 : 13]
                  : -1;
  for (const RaceServerRule& r : s->rules)
    if (r.outgoing == outgoing && (r.kind < 0 || r.kind == kind) &&
        (r.inner < 0 || r.inner == inner))
      return &r;
  return nullptr;
}

// Straight to the socket, past rules and blackout. A negative fd means the main socket. The count
// by kind goes up whatever sendto returns.
void send_now(RaceServer* s, const sockaddr_in& to, const std::string& bytes, int fd = -1) {
  sendto(fd < 0 ? s->socket : fd, bytes.data(), bytes.size(), 0, (const sockaddr*)&to, sizeof to);
  if (!bytes.empty()) s->sent[(uint8_t)bytes[0]]++;
}

// Holds for both directions, and ends with the tick blackout_until itself.
bool blacked_out(const RaceServer* s, const sockaddr_in& a) {
  return s->tick < s->blackout_until && same(a, s->blackout_address);
}

// The way out, through the rules: 0 dropped, else the copies sent.
void send_to(RaceServer* s, const sockaddr_in& to, const std::string& bytes) {
  if (blacked_out(s, to)) return;
  const RaceServerRule* r = rule_for(s, true, bytes);
  if (r) {
    // One draw picks one fate. With drop 0.1, duplicate 0.2 and delay 0.3, a draw below 0.1 drops,
    // from 0.1 to 0.3 sends twice, from 0.3 to 0.6 holds, and the rest goes out once.
    double c = chance(s);
    if (c < r->drop) return;
    // The first of the two copies; the second is the ordinary send at the end.
    if (c < r->drop + r->duplicate) send_now(s, to, bytes);
    if (c >= r->drop + r->duplicate && c < r->drop + r->duplicate + r->delay) {
      // Between 1 and delay_ticks ticks. The max keeps the modulus from being 0, so a delay_ticks
      // of 0 still holds for one tick.
      int hold = 1 + (int)(next_random(s) % (uint32_t)std::max(1, r->delay_ticks));
      s->held.push_back({s->tick + hold, true, to, bytes});
      return;
    }
  }
  send_now(s, to, bytes);
}

void send_client(RaceServer* s, const RaceServerClient& c, const std::string& bytes) {
  send_to(s, c.address, bytes);
}

// The pointer is into the clients vector and dies when a client is added or removed.
RaceServerClient* find_client(RaceServer* s, const sockaddr_in& from) {
  for (RaceServerClient& c : s->clients)
    if (same(c.address, from)) return &c;
  return nullptr;
}

// Clients and scripted riders share one range of slots.
bool slot_taken(RaceServer* s, int slot) {
  for (const RaceServerClient& c : s->clients)
    if (c.slot == slot) return true;
  for (const RaceServerRider& r : s->riders)
    if (r.slot == slot) return true;
  return false;
}

// Every other rider's slot and description, in rising slot order.
std::vector<std::pair<int, std::string>> others(RaceServer* s, const RaceServerClient& c) {
  std::vector<std::pair<int, std::string>> list;
  // Clients still at stage 0 have not passed the password check and are left out.
  for (const RaceServerClient& o : s->clients)
    if (o.slot != c.slot && o.stage >= 1) list.push_back({o.slot, o.info});
  for (const RaceServerRider& r : s->riders) list.push_back({r.slot, r.info});
  // repeat_stage relies on this order: it takes the last entry for the highest slot.
  std::sort(list.begin(), list.end());
  return list;
}

// The digest goes in as raw bytes of fixed length, and the folder name runs to the end of the
// packet without a terminator.
std::string race_setup(RaceServer* s) {
  std::string p = packet(RACE_SETUP, {s->session, (uint32_t)s->options.time_limit,
                                      (uint32_t)s->options.laps, (uint32_t)s->options.gate_delay});
  p += s->digest;
  p += s->options.track_folder;
  return p;
}

int admitted(RaceServer* s) {
  int n = 0;
  for (const RaceServerClient& c : s->clients) n += c.stage >= 1;
  return n;
}

// The stage's message, once a second until the client moves on.
void repeat_stage(RaceServer* s, RaceServerClient& c) {
  if (s->tick < c.next_send) return;
  c.next_send = s->tick + REPEAT_TICKS;
  // Stages: 0 accepted, 1 waiting for the track ack, 2 learning of the other riders, 3 told to
  // join, 4 racing, 5 told of a restart. Stages 0 and 4 have nothing to repeat. Acks in handle()
  // move a client on, except from 2 to 3, which happens here.
  switch (c.stage) {
    case 1:
      // While too few clients are admitted nothing is sent, but the timer has been set all the
      // same, so the setup can follow the last arrival by up to a second.
      if (admitted(s) >= s->options.wait_for) send_client(s, c, race_setup(s));
      break;
    case 2: {
      auto list = others(s, c);
      // Done when there is nobody to tell of, or when the highest slot is acknowledged. Setting
      // next_send to now lets the nested call past its time check, so the join message leaves in
      // this same tick.
      if (list.empty() || c.last_sent_slot == list.back().first) {
        c.stage = 3;
        c.next_send = s->tick;
        repeat_stage(s, c);
        break;
      }
      for (const auto& o : list)
        if (c.last_sent_slot == SPECTATE || o.first > c.last_sent_slot)
          send_client(s, c, packet(RIDER_INFO, {s->session, (uint32_t)o.first}) + o.second);
      break;
    }
    case 3:
      send_client(s, c, packet(RACE_JOIN, {s->session, (uint32_t)c.grid}) + c.info);
      break;
    case 5:
      send_client(s, c, packet(RESTART_OR_ACK, {s->session}));
      break;
    default:
      break;
  }
}

// Sends one client the latest state of everyone else. Each record is slot and ping, state tick,
// then the frame; substr(1) strips the kind byte that packet() puts in front.
void world_update(RaceServer* s, RaceServerClient& c) {
  std::string records;
  uint32_t count = 0;
  for (const RaceServerClient& o : s->clients) {
    if (o.slot == c.slot || !o.has_state) continue;
    // Ticks since the server tick named in that client's last state, so it grows while the client
    // is silent. The clamp keeps it within the upper 16 bits: slot 3 with a ping of 12 packs as 12
    // * 65536 + 3 = 786435.
    int ping = std::clamp(s->tick - o.server_tick_seen, 0, 65535);
    std::string r = packet(0, {(uint32_t)o.slot | (uint32_t)ping << 16, (uint32_t)o.state_tick});
    records += r.substr(1) + o.frame;
    count++;
  }
  for (const RaceServerRider& r : s->riders) {
    // A rider has no frame until race_server_set_frame gives one. A frame of another length would
    // shift the records after it.
    if (r.frame.size() != FRAME_BYTES) continue;
    records += packet(0, {(uint32_t)r.slot, (uint32_t)r.tick}).substr(1) + r.frame;
    count++;
  }
  // Tells the client which of its own states arrived last; 0 when none has.
  uint32_t echo = c.has_state ? (uint32_t)c.state_tick : 0;
  // With no one to report, the tick and the echo still go out, in a TIMING packet.
  if (count == 0)
    send_client(s, c, packet(TIMING, {s->session, (uint32_t)s->tick, echo}));
  else
    send_client(s, c, packet(STATE, {s->session, (uint32_t)s->tick, echo, count}) + records);
}

// One message is in flight per client: the next waits until the ack in handle() removes the front
// one. This keeps them in order even when packets are lost.
void reliable_head(RaceServer* s, RaceServerClient& c) {
  if (c.out.empty() || s->tick < c.out_next) return;
  c.out_next = s->tick + RELIABLE_TICKS;
  send_client(s, c, c.out.front());
}

// A reliable message of the client, in its order.
void deliver(RaceServer* s, RaceServerClient& c, const std::string& p) {
  // reliable_in has made sure of at least 14 bytes, so the payload may be empty but the inner kind
  // is there.
  int inner = (uint8_t)p[13];
  std::string payload = p.substr(14);
  if (inner == INNER_TEXT) {
    c.chat.push_back(payload);
    say(s, "chat from %d: %.200s", c.slot, payload.c_str());
    for (RaceServerClient& o : s->clients)
      if (o.slot != c.slot && o.stage >= 1) race_server_send_reliable(s, &o, INNER_TEXT, payload);
  } else if (inner == INNER_GATES && payload.size() >= 12) {
    // The 12 bytes cover the index at 4 and the tick at 8; the first four are kept in gates but
    // not read here.
    c.gates.push_back(payload);
    uint32_t index = get32(payload, 4), tick = get32(payload, 8);
    say(s, "gate from %d: index %u tick %u", c.slot, index, tick);
    // Happens once in the server's life, since blackout_until does not return to 0. Comparing with
    // >= starts it even if the first gate reported is already past the chosen one.
    if (s->options.blackout_gate >= 0 && s->blackout_until == 0 &&
        index >= (uint32_t)s->options.blackout_gate) {
      s->blackout_address = c.address;
      s->blackout_until = s->tick + s->options.blackout_ticks;
      say(s, "blackout of %d from tick %d to %d", c.slot, s->tick, s->blackout_until);
    }
    // The relay is built anew, as it must name the rider's slot, which the client's own message is
    // not read for.
    std::string relay = packet(0, {s->session, 1, (uint32_t)c.slot, index, tick}).substr(1);
    for (RaceServerClient& o : s->clients)
      if (o.slot != c.slot && o.stage >= 1) race_server_send_reliable(s, &o, INNER_GATES, relay);
  } else if (inner == INNER_RIDER_INFO) {
    // Nothing is relayed at this point; the new text shows up in the RIDER_INFO and RACE_JOIN
    // packets sent from now on.
    c.info = payload;
    say(s, "rider info from %d: %.200s", c.slot, payload.c_str());
  }
}

void reliable_in(RaceServer* s, RaceServerClient& c, const std::string& p) {
  if (p.size() < 14) return;
  uint32_t seq = get32(p, 9);
  // Acknowledged before looking at the order, so that a repeat of a message already delivered is
  // acknowledged again; if its first ack was lost, the client would otherwise keep sending it.
  send_client(s, c, packet(RELIABLE_ACK, {seq}));
  if (seq < c.recv_seq) return;
  if (seq > c.recv_seq) {
    // Kept sorted by sequence number, each number once. The empty string sorts before any packet,
    // so the search lands on an entry with this number if there is one.
    auto at = std::lower_bound(c.early.begin(), c.early.end(), std::make_pair(seq, std::string()));
    if (at == c.early.end() || at->first != seq) c.early.insert(at, {seq, p});
    return;
  }
  c.recv_seq++;
  deliver(s, c, p);
  // Delivers what the gap was holding up. With recv_seq 5, messages 7 and 6 wait in early; when 5
  // comes, 5, 6 and 7 are delivered in turn and recv_seq ends at 8.
  while (!c.early.empty() && c.early.front().first <= c.recv_seq) {
    if (c.early.front().first == c.recv_seq) {
      c.recv_seq++;
      deliver(s, c, c.early.front().second);
    }
    c.early.erase(c.early.begin());
  }
}

// A HELLO from a known address gets the same slot and id again, so a client that missed its ACCEPT
// can ask once more without becoming a second client.
void hello(RaceServer* s, const sockaddr_in& from, const std::string& p) {
  if (!s->options.answer_hello || p.size() < 13 || get32(p, 9) != (uint32_t)PROTOCOL) return;
  RaceServerClient* known = find_client(s, from);
  if (!known) {
    if ((int)s->clients.size() >= s->options.max_clients) {
      send_to(s, from, std::string(1, (char)SERVER_FULL));
      say(s, "full");
      return;
    }
    RaceServerClient c = {};
    c.address = from;
    // The lowest free slot: with scripted riders in 0 and 1, the first client gets 2.
    c.slot = 0;
    while (slot_taken(s, c.slot)) c.slot++;
    do c.id = next_random(s);
    while (c.id == 0);
    // Places follow the number of clients already there: with grid_first 2 and one client present,
    // the new one gets 3.
    c.grid = s->options.grid_first == SPECTATE ? SPECTATE
                                               : s->options.grid_first + (int)s->clients.size();
    c.last_sent_slot = SPECTATE;
    c.stage = 0;
    s->clients.push_back(c);
    // Taken after push_back, which may move the whole vector.
    known = &s->clients.back();
    say(s, "accept slot %d", known->slot);
  }
  send_to(s, from, packet(ACCEPT, {(uint32_t)known->slot, known->id, (uint32_t)s->options.version}));
}

void client_info(RaceServer* s, RaceServerClient& c, const std::string& p) {
  // 41 bytes: the 9-byte header, 4 of proof and 28 that are not read; the description follows.
  // Past stage 1 the message is a late repeat and is ignored.
  if (p.size() < 41 || c.stage > 1) return;
  std::string proof = s->options.password.empty() ? std::string(4, '\0')
                                                  : race_server_proof(s->options.password, c.id);
  if (p.compare(9, 4, proof) != 0) {
    say(s, "bad password from slot %d", c.slot);
    send_client(s, c, std::string(1, (char)KICK) + "Bad password");
    // From here on handle() discards whatever comes from this address, a new HELLO included.
    s->ignored.push_back(c.address);
    return;
  }
  c.info = p.substr(41);
  // A repeat at stage 1 renews the description but leaves the stage and the send timer alone.
  if (c.stage == 0) {
    c.stage = 1;
    c.next_send = s->tick;
    say(s, "client info from %d: %.200s", c.slot, c.info.c_str());
  }
}

void handle(RaceServer* s, const sockaddr_in& from, const std::string& p) {
  for (const sockaddr_in& a : s->ignored)
    if (same(a, from)) return;
  if (p.empty()) return;
  int kind = (uint8_t)p[0];
  // Counted before the sender is checked, so packets from unknown addresses count too, but those
  // from ignored addresses do not.
  s->received[kind]++;
  if (kind == HELLO) {
    hello(s, from, p);
    return;
  }
  RaceServerClient* c = find_client(s, from);
  // Apart from HELLO, a packet must come from a known address and carry that client's slot and id.
  if (!c || p.size() < 9 || get32(p, 1) != (uint32_t)c->slot || get32(p, 5) != c->id) return;
  uint32_t third = get32(p, 9);
  switch (kind) {
    case CLIENT_INFO:
      client_info(s, *c, p);
      break;
    case TRACK_ACK:
      // The stage check makes repeated acks harmless, and the session check discards those from
      // before a restart. With next_send at now, the next stage's message leaves in the same poll.
      if (c->stage == 1 && third == s->session) {
        c->stage = 2;
        c->next_send = s->tick;
        say(s, "track ack from %d", c->slot);
      }
      break;
    case BIKE_ACK:
      if (c->stage == 2 && third == s->session && p.size() >= 17) {
        // Despite its name, this is the highest slot the client says it has, not the last one
        // sent.
        c->last_sent_slot = (int)get32(p, 13);
        say(s, "bike ack from %d: %d", c->slot, c->last_sent_slot);
        c->next_send = s->tick;
      }
      break;
    case READY:
      if (c->stage == 3 && third == s->session) {
        c->stage = 4;
        say(s, "ready %d", c->slot);
      }
      break;
    case STATE:
      // Packets may arrive late or twice, so a state counts only if its tick is newer than the one
      // held. The session is at 9, the server tick at 13, the client's own tick at 17 and the
      // frame from 21.
      if (p.size() >= 60 && third == s->session && (!c->has_state || (int)get32(p, 17) > c->state_tick)) {
        c->has_state = true;
        c->server_tick_seen = (int)get32(p, 13);
        c->state_tick = (int)get32(p, 17);
        c->frame = p.substr(21, FRAME_BYTES);
      }
      break;
    case VALUE_OR_RESTART_REQUEST:
      say(s, "restart request from %d", c->slot);
      // Any one client's request restarts the race for all of them.
      race_server_restart(s);
      break;
    case RESTART_OR_ACK:
      if (c->stage == 5 && third == s->session) {
        c->stage = 1;
        c->next_send = s->tick;
        // Otherwise a client whose ticks begin again lower would have its new states refused as
        // old.
        c->has_state = false;
        c->last_sent_slot = SPECTATE;
        say(s, "restart ack from %d", c->slot);
      }
      break;
    case DISCONNECT: {
      say(s, "disconnect from %d", c->slot);
      send_client(s, *c, std::string(1, (char)DISCONNECT));
      // Copied because c points into the vector that remove_if is about to shuffle. The answer is
      // sent first for the same reason: it needs the address. c must not be used after the erase.
      int slot = c->slot;
      s->clients.erase(std::remove_if(s->clients.begin(), s->clients.end(),
                                      [slot](const RaceServerClient& k) { return k.slot == slot; }),
                       s->clients.end());
      break;
    }
    case RELIABLE:
      reliable_in(s, *c, p);
      break;
    case RELIABLE_ACK:
      // Only the front message can be acknowledged; its sequence number sits right after the kind
      // byte. A second ack for an earlier message does not match and removes nothing.
      if (!c->out.empty() && get32(c->out.front(), 1) == third) {
        c->out.erase(c->out.begin());
        c->out_next = s->tick;
      }
      break;
    default:
      break;
  }
}

// The way in, through the rules.
void arrive(RaceServer* s, const sockaddr_in& from, const std::string& p) {
  if (blacked_out(s, from)) return;
  const RaceServerRule* r = rule_for(s, false, p);
  if (r) {
    double c = chance(s);
    if (c < r->drop) return;
    // A duplicate is handled twice in a row, here and at the end.
    if (c < r->drop + r->duplicate) handle(s, from, p);
    if (c >= r->drop + r->duplicate && c < r->drop + r->duplicate + r->delay) {
      int hold = 1 + (int)(next_random(s) % (uint32_t)std::max(1, r->delay_ticks));
      s->held.push_back({s->tick + hold, false, from, p});
      return;
    }
  }
  handle(s, from, p);
}

void release_held(RaceServer* s) {
  // Taken out of the list before any is acted on, because handle() may answer through send_to,
  // which can add to held.
  std::vector<RaceServerHeld> due;
  for (size_t i = 0; i < s->held.size();) {
    if (s->held[i].due <= s->tick) {
      due.push_back(s->held[i]);
      s->held.erase(s->held.begin() + (long)i);
    } else {
      i++;
    }
  }
  for (const RaceServerHeld& h : due) {
    // Through send_now and handle rather than send_to and arrive, so that the rules do not judge,
    // and perhaps hold, a packet a second time.
    if (h.outgoing)
      send_now(s, h.to, h.bytes);
    else
      handle(s, h.to, h.bytes);
  }
}

// gzread passes through files that are not compressed, so both forms give the same bytes. The
// plain name is tried first; if neither opens, the result is empty.
std::string read_inflated(const std::string& path) {
  for (const std::string& name : {path, path + ".gz"}) {
    gzFile f = gzopen(name.c_str(), "rb");
    if (!f) continue;
    std::string bytes;
    char block[4096];
    int n;
    while ((n = gzread(f, block, sizeof block)) > 0) bytes.append(block, (size_t)n);
    gzclose(f);
    return bytes;
  }
  return "";
}

// The first folder that has the file wins. The path comes back without ".gz" even when only that
// form exists, since read_inflated tries both.
std::string find_data(const std::string& name, const std::vector<std::string>& folders) {
  std::string plain = name[0] == '@' ? name.substr(1) : name;
  for (const std::string& f : folders) {
    std::string path = f + "/" + plain;
    if (access(path.c_str(), R_OK) == 0 || access((path + ".gz").c_str(), R_OK) == 0)
      return path;
  }
  return "";
}

// The shape names of the statues in list order: the start gates' first.
std::vector<std::string> shape_names(const std::string& gates, const std::string& statues) {
  std::vector<std::string> names;
  const char* g = gates.c_str();
  int at = 0;
  // %n does not count as a conversion, so a full match returns 0; at > 0 is what shows that the
  // heading was there.
  if (sscanf(g, " startinggate:%n", &at) >= 0 && at > 0) {
    float x, y, z, a;
    if (sscanf(g + at, " [ %f %f %f ] %f", &x, &y, &z, &a) == 4) names.push_back("@startgate.shp");
  }
  const char* p = statues.c_str();
  for (;;) {
    float x, y, z, a;
    char model[1024], texture[1024], shape[1024];
    int used = 0;
    // The closing " %n" also skips the line end, so p lands on the next statue. The list ends at
    // the first entry that does not give all seven values.
    if (sscanf(p, " [ %f %f %f ] %f %1023s %1023s %1023s %n", &x, &y, &z, &a, model, texture,
               shape, &used) != 7 || used == 0)
      break;
    if (strcmp(shape, "null") != 0) names.push_back(shape);
    p += used;
  }
  return names;
}

}  // namespace

// Hashes the inflated files joined in a fixed order, then each shape once, in order of first use.
// Changing either order changes the digest; a missing file or shape adds nothing.
std::string race_server_track_digest(const std::string& track_path,
                                     const std::vector<std::string>& data_folders) {
  std::string bytes;
  for (const char* file : {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo",
                           "timing_gates", "statues"})
    bytes += read_inflated(track_path + "/" + file);
  std::vector<std::string> seen;
  for (const std::string& name : shape_names(read_inflated(track_path + "/timing_gates"),
                                             read_inflated(track_path + "/statues"))) {
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    std::string path = find_data(name, data_folders);
    if (!path.empty()) bytes += read_inflated(path);
  }
  Rmd160Context c;
  rmd160_init(&c);
  rmd160_update(&c, bytes.data(), bytes.size());
  rmd160_final(&c);
  return std::string((const char*)c.digest, RMD160_DIGEST_BYTES);
}

// Hashes the password followed by the client's id, so the proof differs between connections. The
// first four digest bytes are returned reversed: 01 02 03 04 gives 04 03 02 01.
std::string race_server_proof(const std::string& password, uint32_t client_id) {
  std::string bytes = password + packet(0, {client_id}).substr(1);
  Rmd160Context c;
  rmd160_init(&c);
  rmd160_update(&c, bytes.data(), bytes.size());
  rmd160_final(&c);
  return {(char)c.digest[3], (char)c.digest[2], (char)c.digest[1], (char)c.digest[0]};
}

RaceServer* race_server_open(const RaceServerOptions& options) {
  RaceServer* s = new RaceServer();
  s->options = options;
  s->socket = bind_socket("127.0.0.1", options.port);
  // Two more senders for race_server_send_raw: the same host on another port, and another host
  // address.
  s->second_socket = bind_socket("127.0.0.1", 0);
  s->other_host_socket = bind_socket("127.0.0.2", 0);
  if (s->socket < 0) {
    race_server_close(s);
    return nullptr;
  }
  sockaddr_in a = {};
  // With port 0 the system chose the port, so it has to be asked for.
  socklen_t length = sizeof a;
  getsockname(s->socket, (sockaddr*)&a, &length);
  s->port = ntohs(a.sin_port);
  s->tick = 1;
  s->session = options.session;
  s->rng = options.seed ? options.seed : 1;
  // Read once, so the track's files must be in place before the server opens.
  s->digest = race_server_track_digest(options.track_path, options.data_folders);
  return s;
}

RaceServerClient race_server_loopback_client(int client_socket) {
  RaceServerClient c = {};
  socklen_t length = sizeof c.address;
  getsockname(client_socket, (sockaddr*)&c.address, &length);
  c.address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return c;
}

void race_server_close(RaceServer* s) {
  if (!s) return;
  for (int fd : {s->socket, s->second_socket, s->other_host_socket})
    if (fd >= 0) close(fd);
  delete s;
}

// One call is one tick, whatever the clock says, so the fixture's seconds are counted in calls.
// Arrivals come first, then held packets, then sends, so an ack read here already decides what
// goes out.
void race_server_poll(RaceServer* s) {
  char buffer[65536];
  for (;;) {
    sockaddr_in from = {};
    socklen_t length = sizeof from;
    ssize_t n = recvfrom(s->socket, buffer, sizeof buffer, 0, (sockaddr*)&from, &length);
    if (n < 0) break;
    // Recorded ahead of the rules, so tests also see packets that are then dropped or held.
    s->inbox.emplace_back(buffer, (size_t)n);
    arrive(s, from, std::string(buffer, (size_t)n));
  }
  release_held(s);
  for (RaceServerClient& c : s->clients) {
    repeat_stage(s, c);
    reliable_head(s, c);
    if (c.stage == 4 && s->tick % UPDATE_TICKS == 0) world_update(s, c);
  }
  s->tick++;
}

// Returns after one tick even if nothing came within ms.
void race_server_poll_wait(RaceServer* s, int ms) {
  pollfd p = {s->socket, POLLIN, 0};
  poll(&p, 1, ms);
  race_server_poll(s);
}

// Listed to clients at once through RIDER_INFO, but absent from world updates until it has a
// frame.
void race_server_add_rider(RaceServer* s, int slot, const std::string& info) {
  s->riders.push_back({slot, info, 0, ""});
}

// The frame is sent with each update until replaced. An unknown slot changes nothing.
void race_server_set_frame(RaceServer* s, int slot, int tick, const std::string& frame) {
  for (RaceServerRider& r : s->riders)
    if (r.slot == slot) {
      r.tick = tick;
      r.frame = frame;
    }
}

void race_server_send_raw(RaceServer* s, const RaceServerClient& to, const std::string& bytes,
                          int via) {
  int fd = via == 1 ? s->second_socket : via == 2 ? s->other_host_socket : s->socket;
  send_now(s, to.address, bytes, fd);
}

// Queues the message for reliable_head to send. Sequence numbers are per client.
void race_server_send_reliable(RaceServer* s, RaceServerClient* to, int inner,
                               const std::string& payload) {
  std::string p = packet(RELIABLE, {to->send_seq++});
  p += (char)inner;
  p += payload;
  // An empty queue lets this one go without delay; otherwise the front message's resend timer must
  // stand.
  if (to->out.empty()) to->out_next = s->tick;
  to->out.push_back(p);
}

// The session changes first, so acks and states still under way from the old race no longer match.
// Clients at stage 0 are not in the race yet and carry on as they were.
void race_server_restart(RaceServer* s) {
  s->session++;
  say(s, "restart, session %u", s->session);
  for (RaceServerClient& c : s->clients) {
    if (c.stage < 1) continue;
    c.stage = 5;
    c.next_send = s->tick;
  }
}

// Sends the message once, through the rules, and leaves the client in the list.
void race_server_kick(RaceServer* s, RaceServerClient* to, const std::string& text) {
  send_client(s, *to, std::string(1, (char)KICK) + text);
}

// The client stays listed here too; it is removed when its own DISCONNECT arrives.
void race_server_disconnect(RaceServer* s, RaceServerClient* to) {
  send_client(s, *to, std::string(1, (char)DISCONNECT));
}

// Finds connected clients, not scripted riders. Do not keep the pointer across a poll, which may
// add or remove clients.
RaceServerClient* race_server_client(RaceServer* s, int slot) {
  for (RaceServerClient& c : s->clients)
    if (c.slot == slot) return &c;
  return nullptr;
}

// Matches any part of a line, so "ready 1" is also found in "ready 12".
int race_server_logged(const RaceServer* s, const std::string& text) {
  for (const std::string& line : s->log)
    if (line.find(text) != std::string::npos) return 1;
  return 0;
}
