// What the client does with each server message, the reliable channel's
// inner messages, and the rider description's text both ways. Every field
// is read through net_get_u32 after the kind's fixed part was checked
// against the packet's length; numbers that become race arithmetic are
// bounded first, and texts are copied into bounded buffers and made
// printable ASCII (msg_clean) as they are read. Every line a message causes
// is told under that message's kind, which the log limits; chat lines
// under their sender's name, limited only beyond a person's rate.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/ui/settings.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "bike/bike.h"
#include "race/net/client.h"
#include "race/net/history.h"
#include "race/race.h"
#include "race/timing.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

constexpr int FIELD_MAX = 255;  // a rider-description field before interning

// The fixed part of each server kind; 0 for kinds no server sends.
constexpr size_t FIXED_PART[19] = {0, 1, 13, 0, 37, 0, 9, 0, 9, 0, 13, 17, 0, 5, 5, 1, 1, 6, 5};

uint32_t u32(const uint8_t* p, size_t length, size_t at) {
  uint32_t v;
  net_get_u32(p, length, at, &v);
  return v;
}

// Bytes from..length as a text, cut at a NUL, at most size - 1 bytes.
void text_copy(char* out, size_t size, const uint8_t* p, size_t length, size_t from) {
  size_t n = from < length ? length - from : 0;
  if (n > size - 1) n = size - 1;
  if (n) std::memcpy(out, p + from, n);
  out[n] = 0;
}

// Bytes from..length as a text to show: cut at a NUL, printable ASCII.
void text_clean(char* out, size_t size, const uint8_t* p, size_t length, size_t from) {
  size_t n = from < length ? length - from : 0;
  msg_clean(out, size, n ? (const char*)p + from : "", n, true);
}

// A chat line's sender: the name before its first ": ", as a server
// relays "NAME: text" (a few words at most); "" for the server's own.
void chat_sender(char* out, size_t size, const char* line) {
  const char* colon = strstr(line, ": ");
  size_t n = colon ? (size_t)(colon - line) : 0;
  if (n >= size || n > 24) n = 0;
  std::memcpy(out, line, n);
  out[n] = 0;
}

int clamp_ticks(uint32_t v, int top) { return v > (uint32_t)top ? top : (int)v; }

bool session_matches(const uint8_t* p, size_t length) {
  return u32(p, length, 1) == g_net_session;
}

void set_own_ping(uint32_t echo) {
  if (!echo || g_net_own_slot >= RIDER_SLOTS) return;
  long long ping = (long long)g_tick - echo;
  g_net_ping[g_net_own_slot] = (int)(ping < 0 ? 0 : ping > NET_MAX_PING ? NET_MAX_PING : ping);
}

// The track list's folder of exactly these bytes, or null.
const char* listed_track(const uint8_t* name, size_t length) {
  for (int i = 0; g_track_dirs && i < g_setting_track.count; i++) {
    const char* dir = g_track_dirs[i];
    if (dir && strlen(dir) == length && std::memcmp(dir, name, length) == 0) return dir;
  }
  return nullptr;
}

void new_race_tables() {
  std::memset(g_net_riders, 0, sizeof g_net_riders);
  std::memset(g_net_slot_kind, 0, sizeof g_net_slot_kind);
  std::memset(g_net_state_tick, 0, sizeof g_net_state_tick);
  std::memset(g_net_ping, 0, sizeof g_net_ping);
  net_history_clear();
  g_server_tick = g_server_tick_seen = 0;
  g_net_far_ticks = 0;
  g_net_jump_from = 0;
  g_net_reported_gates = 0;
  g_net_grid_pos = g_net_last_rider_slot = RIDER_SLOTS;
}

void race_setup(const uint8_t* p, size_t n) {
  if (g_net_state != NET_STATE_CLIENT_INFO && g_net_state != NET_STATE_RESTART) return;
  uint32_t session = u32(p, n, 1);
  if (g_net_session != 0 && session != g_net_session) return;
  g_net_session = session;
  g_server_time_limit = clamp_ticks(u32(p, n, 5), (int)NET_TICK_LIMIT);
  g_server_laps = clamp_ticks(u32(p, n, 9), UNLIMITED_LAPS);
  g_server_gate_delay = clamp_ticks(u32(p, n, 13), (int)NET_TICK_LIMIT);
  std::memcpy(g_net_server_digest, p + 17, RMD160_DIGEST_BYTES);
  const char* folder = listed_track(p + 37, n - 37);
  if (!folder) {
    char name[NET_PACKET_MAX + 1];
    text_clean(name, sizeof name, p, n, 37);
    msg_printf_kind(NET_MSG_RACE_SETUP, "Can't find track '%.150s'\n", name);
    net_set_state(NET_STATE_DISCONNECTING);
    return;
  }
  g_net_track_name = strutil_intern(folder);
  net_set_state(NET_STATE_TRACK);
  new_race_tables();
}

void rider_info(const uint8_t* p, size_t n) {
  if (g_net_state != NET_STATE_TRACK && g_net_state != NET_STATE_BIKES) return;
  if (!session_matches(p, n)) return;
  uint32_t slot = u32(p, n, 5);
  if (slot >= (uint32_t)RIDER_SLOTS) return;
  if (g_net_last_rider_slot != RIDER_SLOTS && (int)slot <= g_net_last_rider_slot) return;
  char text[NET_PACKET_MAX + 1];
  text_copy(text, sizeof text, p, n, 9);
  net_rider_info_parse((int)slot, text);
  g_net_slot_kind[slot] = SLOT_NETWORK;
  g_net_last_rider_slot = (int)slot;
  if (g_net_state != NET_STATE_BIKES) net_set_state(NET_STATE_BIKES);
}

void race_join(const uint8_t* p, size_t n) {
  if (g_net_state != NET_STATE_TRACK && g_net_state != NET_STATE_BIKES) return;
  if (!session_matches(p, n)) return;
  int own = g_net_own_slot;
  char text[NET_PACKET_MAX + 1];
  text_copy(text, sizeof text, p, n, 9);
  g_net_slot_kind[own] = SLOT_HUMAN;
  net_rider_info_parse(own, text);
  uint32_t position = u32(p, n, 5);
  g_net_grid_pos = position > (uint32_t)RIDER_SLOTS ? RIDER_SLOTS : (int)position;
  RaceSetup setup = {g_net_slot_kind, 0,    g_setting_record.current, g_server_time_limit,
                     g_server_laps,   SKILL_NOVICE};
  race_start(&setup);
  net_set_state(NET_STATE_READY);
  // A track that did not load cannot match the server's.
  bool loaded = g_track_dir && g_net_track_name && strcmp(g_track_dir, g_net_track_name) == 0;
  if (!loaded || std::memcmp(g_track_digest, g_net_server_digest, RMD160_DIGEST_BYTES) != 0) {
    msg_printf_kind(NET_MSG_RACE_JOIN,
                    "Client track modified - does not match server's track (%.100s)\n",
                    g_net_track_name ? g_net_track_name : "");
    net_set_state(NET_STATE_DISCONNECTING);
  }
}

// A tick (of the server or of a rider's state) too far ahead of the
// client's estimate of the server's clock. The first server tick sets the
// estimate and is never too far.
bool tick_too_far(uint32_t tick) {
  return g_server_tick_seen != 0 && tick > (uint32_t)g_server_tick + NET_TICK_AHEAD;
}

// A server tick too far ahead is refused, unless ticks confirm it over
// real time (NET_FAR_TICK_CONFIRMS): then the client's clock was the one
// held back, by a long stall of the frame loop, and the tick is taken and
// told. Any tick of the server's from the old estimate ends the run. A
// stray tick is told, once a connection, when a tick after it shows it
// stray.
bool refuse_server_tick(uint32_t tick) {
  if (!tick_too_far(tick)) {
    if (g_net_far_ticks && !g_net_far_tick_told) {
      g_net_far_tick_told = 1;
      msg_printf("Server tick %u was %.0f s ahead of the server's clock, ignored\n", g_net_far_tick,
                 (double)(g_net_far_tick - (uint32_t)g_server_tick) * TICK_SECONDS);
    }
    g_net_far_ticks = 0;
    return false;
  }
  if (g_net_far_ticks && tick <= g_net_far_tick) return true;
  double span = g_clock - g_net_far_since;
  double off = (double)(tick - g_net_far_first) - span * TICK_RATE;
  bool on_time = g_net_far_ticks && tick > g_net_far_first &&
                 std::fabs(off) <= NET_FAR_TICK_SLACK + 0.25 * span * TICK_RATE;
  if (!on_time) {
    g_net_far_first = g_net_far_tick = tick;
    g_net_far_since = g_clock;
    g_net_far_ticks = 1;
    return true;
  }
  g_net_far_tick = tick;
  if (++g_net_far_ticks < NET_FAR_TICK_CONFIRMS || span < NET_FAR_TICK_SECONDS) return true;
  msg_printf("Server tick %u taken: the server's clock went on %.1f s ahead of the client's\n",
             tick, (double)(tick - (uint32_t)g_server_tick) * TICK_SECONDS);
  g_net_jump_from = g_server_tick_seen;
  g_net_far_ticks = 0;
  return false;
}

// After a jump, a tick newer than any before it that is far behind the new
// estimate: the server's clock goes on from the old one, which comes back.
bool take_back_jump(uint32_t tick) {
  if (!g_net_jump_from || (long long)tick + NET_TICK_AHEAD >= g_server_tick ||
      (int)tick <= g_net_jump_from)
    return false;
  msg_printf("Server tick %u goes on from the clock before the jump to %d, which is taken back\n",
             tick, g_server_tick_seen);
  g_net_jump_from = 0;
  g_server_tick_seen = g_server_tick = (int)tick;
  return true;
}

void take_server_tick(uint32_t tick) {
  if (tick >= NET_TICK_LIMIT || take_back_jump(tick) || refuse_server_tick(tick)) return;
  if (g_server_tick_seen == 0) g_tick = (int)tick;
  if ((int)tick > g_server_tick_seen) g_server_tick_seen = g_server_tick = (int)tick;
}

void tell_race_length() {
  int minutes = (int)std::lround(g_server_time_limit * (double)TICK_SECONDS / 60);
  if (g_server_time_limit == 0)
    msg_printf_kind(NET_MSG_TIMING, "%d laps", g_server_laps);
  else if (g_server_laps == 0)
    msg_printf_kind(NET_MSG_TIMING, "%d minutes", minutes);
  else
    msg_printf_kind(NET_MSG_TIMING, "%d minutes + %d laps", minutes, g_server_laps);
}

// The end of TIMING and WORLD_STATE: the clock, and racing once ready.
void timing_tail(const uint8_t* p, size_t n) {
  set_own_ping(u32(p, n, 9));
  take_server_tick(u32(p, n, 5));
  if (g_net_state == NET_STATE_READY) {
    tell_race_length();
    net_set_state(NET_STATE_RACING);
  }
}

bool ready_or_racing() { return g_net_state == NET_STATE_READY || g_net_state == NET_STATE_RACING; }

void world_record(const uint8_t* r) {
  uint32_t who = u32(r, NET_WORLD_RECORD_BYTES, 0), tick = u32(r, NET_WORLD_RECORD_BYTES, 4);
  int slot = (int)(who & 0xFFFF), ping = (int)(who >> 16);
  if (slot >= RIDER_SLOTS || tick >= NET_TICK_LIMIT || tick_too_far(tick)) return;
  Bike* bike = g_bikes[slot];
  if (!bike || g_rider_kind[slot] != RIDER_REMOTE || (int)tick <= g_net_state_tick[slot]) return;
  const uint8_t* frame = r + 8;
  if (g_net_grid_pos != RIDER_SLOTS)
    bikestate_apply(bike, frame, 5, (int)tick - g_net_state_tick[slot]);
  g_net_ping[slot] = ping;
  g_net_state_tick[slot] = (int)tick;
  net_history_store(slot, frame, (int)tick);
}

void world_state(const uint8_t* p, size_t n) {
  if (!ready_or_racing() || !session_matches(p, n)) return;
  uint32_t count = u32(p, n, 13);
  for (size_t i = 0; i < count; i++) {
    size_t at = NET_WORLD_STATE_HEADER + i * (size_t)NET_WORLD_RECORD_BYTES;
    if (n < at + NET_WORLD_RECORD_BYTES) {
      msg_print_kind(NET_MSG_WORLD_STATE, "State packet too small");
      break;
    }
    world_record(p + at);
  }
  timing_tail(p, n);
}

void kick(const uint8_t* p, size_t n) {
  char text[NET_PACKET_MAX + 1];
  text_clean(text, sizeof text, p, n, 1);
  msg_print_kind(NET_MSG_KICK, text);
  net_set_state(NET_STATE_DISCONNECTING);
}

void gate_times(const uint8_t* p, size_t n) {
  if (n < 14 || u32(p, n, 6) != g_net_session) return;
  uint32_t count = u32(p, n, 10);
  for (size_t i = 0; i < count; i++) {
    size_t at = 14 + 12 * i;
    if (n < at + 12) break;
    uint32_t slot = u32(p, n, at), index = u32(p, n, at + 4), tick = u32(p, n, at + 8);
    if (slot >= (uint32_t)RIDER_SLOTS || (int)slot == g_net_own_slot || !g_bikes[slot]) continue;
    if (index > (uint32_t)NET_MAX_CROSSING) continue;
    if (tick >= NET_TICK_LIMIT && tick != 0xFFFFFFFFu) continue;
    lap_set_gate_tick(g_bikes[slot], (int)index, tick == 0xFFFFFFFFu ? -1 : (int)tick);
    lap_truncate(g_bikes[slot], (int)index + 1);
  }
  race_update_standings();
}

// A finite number after the command word, or 0.
int command_value(const char* text, const char* word, float* out) {
  size_t n = strlen(word);
  if (strncmp(text, word, n) != 0) return 0;
  float v;
  if (sscanf(text + n, "%f", &v) != 1 || !std::isfinite(v)) return 0;
  *out = v;
  return 1;
}

void server_command(const uint8_t* payload, size_t length) {
  if (length == 9 && std::memcmp(payload, "no_arcade", 9) == 0) {
    g_no_arcade = 1;
    if (g_setting_arcade.current)
      msg_print_kind(NET_TELL_INNER + NET_INNER_SERVER_COMMAND, "Arcade physics disabled");
    for (int slot = 0; slot < RIDER_SLOTS; slot++)
      if (g_bikes[slot] && g_rider_kind[slot] == RIDER_LOCAL) bike_set_arcade(g_bikes[slot], 0);
    return;
  }
  char text[NET_PACKET_MAX + 1];
  text_copy(text, sizeof text, payload, length, 0);
  command_value(text, "off_course_bias ", &g_off_course_bias) ||
      command_value(text, "off_course_scale ", &g_off_course_scale);
}

// Per slot the six texts of its description, kept here rather than
// interned: a server sending ever-new descriptions must not grow memory
// (or the intern list's search) without end.
enum { FIELD_BIKE, FIELD_GEAR, FIELD_GRAPHICS, FIELD_WHEELS, FIELD_HELMET, FIELD_NAME, FIELDS };
char g_rider_texts[RIDER_SLOTS][FIELDS][FIELD_MAX + 1];

// One rider-description field into its slot's place, cut to FIELD_MAX
// bytes; null when empty (the model's own graphics serve). The texts a
// player sees (bike, name) are made data; texture names are kept as they
// came, for the data-name rule to refuse.
const char* field(int slot, int which, const char* from, size_t length) {
  if (length == 0) return nullptr;
  if (length > FIELD_MAX) length = FIELD_MAX;
  char* text = g_rider_texts[slot][which];
  if (which == FIELD_BIKE || which == FIELD_NAME) {
    msg_clean(text, FIELD_MAX + 1, from, length, false);
  } else {
    std::memcpy(text, from, length);
    text[length] = 0;
  }
  return text;
}

}  // namespace

void net_handle_packet(const uint8_t* p, size_t n, const UdpAddress* sender) {
  if (!sender || sender->address.sin_addr.s_addr != g_server_addr.address.sin_addr.s_addr ||
      sender->address.sin_port != g_server_addr.address.sin_port)
    return;
  if (n == 0 || p[0] > NET_MSG_RELIABLE_ACK) return;
  int kind = p[0];
  size_t fixed = FIXED_PART[kind];
  if (fixed == 0 || n < fixed) return;
  bool any_time = kind == NET_MSG_DISCONNECT || kind == NET_MSG_KICK ||
                  kind == NET_MSG_RELIABLE || kind == NET_MSG_RELIABLE_ACK;
  if (kind >= NET_MSG_RACE_SETUP && !any_time && g_net_own_slot >= RIDER_SLOTS) return;
  switch (kind) {
    case NET_MSG_SERVER_FULL:
      msg_print_kind(NET_MSG_SERVER_FULL, "Server is full\n");
      break;
    case NET_MSG_ACCEPT: {
      uint32_t slot = u32(p, n, 1);
      if (g_net_state != NET_STATE_CONTACTING || slot >= (uint32_t)RIDER_SLOTS) break;
      g_net_own_slot = (int)slot;
      g_net_client_id = u32(p, n, 5);
      if (u32(p, n, 9) != NET_SERVER_VERSION) {
        msg_print_kind(NET_MSG_ACCEPT, "Server version does not match client version\n");
        net_set_state(NET_STATE_DISCONNECTING);
      } else {
        net_set_state(NET_STATE_CLIENT_INFO);
      }
      break;
    }
    case NET_MSG_RACE_SETUP:
      race_setup(p, n);
      break;
    case NET_MSG_RIDER_INFO:
      rider_info(p, n);
      break;
    case NET_MSG_RACE_JOIN:
      race_join(p, n);
      break;
    case NET_MSG_TIMING:
      if (ready_or_racing() && session_matches(p, n)) timing_tail(p, n);
      break;
    case NET_MSG_WORLD_STATE:
      world_state(p, n);
      break;
    case NET_MSG_SERVER_VALUE:
      (void)u32(p, n, 1);
      break;
    case NET_MSG_RESTART: {
      uint32_t session = u32(p, n, 1);
      if (ready_or_racing() && session > g_net_session) {
        g_net_session = session;
        net_set_state(NET_STATE_RESTART);
      }
      break;
    }
    case NET_MSG_DISCONNECT:
      net_disconnect_reset();
      break;
    case NET_MSG_KICK:
      kick(p, n);
      break;
    case NET_MSG_RELIABLE:
      net_reliable_receive(p, n);
      break;
    case NET_MSG_RELIABLE_ACK:
      net_reliable_ack(u32(p, n, 1));
      break;
    default:
      break;
  }
}

void net_reliable_dispatch(const uint8_t* p, size_t n) {
  if (n < 6) return;
  switch (p[5]) {
    case NET_INNER_TEXT: {
      char text[NET_PACKET_MAX + 1], sender[32];
      text_clean(text, sizeof text, p, n, 6);
      chat_sender(sender, sizeof sender, text);
      msg_print_from(sender, text);
      break;
    }
    case NET_INNER_GATE_TIMES:
      gate_times(p, n);
      break;
    case NET_INNER_SERVER_COMMAND:
      server_command(p + 6, n - 6);
      break;
    default:
      break;
  }
}

int net_rider_info_format(char* buffer, int capacity) {
  if (capacity <= 0) return 0;
  const UiChoice& bike = g_setting_bike;
  const char* model = bike.current >= 0 && bike.current < bike.count ? bike.options[bike.current] : "";
  const char* texts[7] = {
      model,
      settings_texture_name(&g_rider_textures, g_setting_rider_texture.current),
      settings_texture_name(&g_bike_textures, g_setting_bike_texture.current),
      settings_texture_name(&g_wheel_textures, g_setting_wheel_texture.current),
      settings_texture_name(&g_head_textures, g_setting_head_texture.current),
      g_setting_number.text,
      g_setting_name.text};
  size_t total = 6;
  for (const char*& t : texts) {
    if (!t) t = "";
    total += strlen(t);
  }
  int n = total < (size_t)capacity
              ? snprintf(buffer, (size_t)capacity, "%s|%s|%s|%s|%s\n%s\n%s", texts[0], texts[1],
                         texts[2], texts[3], texts[4], texts[5], texts[6])
              : snprintf(buffer, (size_t)capacity, "%s\n%s\n%s", texts[0], texts[5], texts[6]);
  return n < 0 ? 0 : n >= capacity ? capacity - 1 : n;
}

void net_rider_info_parse(int slot, const char* text) {
  if (slot < 0 || slot >= RIDER_SLOTS) return;
  NetRider& r = g_net_riders[slot];
  const char* line_end = strchr(text, '\n');
  size_t first = line_end ? (size_t)(line_end - text) : strlen(text);
  // The first line: bike | gear | bike graphics | wheels | helmet.
  const char** fields[5] = {&r.bike, &r.rider_texture, &r.bike_texture, &r.wheel_texture,
                            &r.head_texture};
  const char* at = text;
  const char* stop = text + first;
  for (int f = 0; f < 5 && at <= stop; f++) {
    const char* bar = (const char*)memchr(at, '|', (size_t)(stop - at));
    const char* end = bar ? bar : stop;
    *fields[f] = field(slot, f, at, (size_t)(end - at));
    if (!bar) break;
    at = bar + 1;
  }
  if (!line_end) return;
  const char* second = line_end + 1;
  const char* second_end = strchr(second, '\n');
  size_t number = second_end ? (size_t)(second_end - second) : strlen(second);
  if (number > 3) number = 3;
  msg_clean(r.number, sizeof r.number, second, number, false);
  if (!second_end) return;
  const char* third = second_end + 1;
  const char* third_end = strchr(third, '\n');
  r.name = field(slot, FIELD_NAME, third, third_end ? (size_t)(third_end - third) : strlen(third));
}
