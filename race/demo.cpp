// Demo files: the header writer and reader, the per-tick frames of a
// recording and of a playback, and the time trial's lap files.
#include "race/demo.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/data/stream.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "bike/bike.h"
#include "bike/bike_state.h"
#include "race/net/history.h"
#include "race/net/net.h"
#include "race/race.h"
#include "race/sound/sound.h"
#include "world/terrain.h"
#include "world/track_list.h"

DataStream* g_demo_record = nullptr;
DataStream* g_demo_play = nullptr;
DemoRider g_demo_riders[RIDER_SLOTS];
int g_demo_rider_count = 0;
const char* g_demo_track = nullptr;
int g_demo_version = 0;
int64_t g_demo_data_offset = 0;
const char* g_demo_path = nullptr;
const char* g_demo_name = nullptr;
int g_accurate_skip = 0;

namespace {

const char* const DEFAULT_DEMO = "@demos/default.qzdemo";
const char* const LAST_LAP = "lastlap.qzdemo";
const char* const FAST_LAP = "fastlap.qzdemo";

const char* or_empty(const char* text) { return text ? text : ""; }

// The header's first line after "QZ": up to five integers, each clamped to
// int, as "%d" conversions would take them; returns how many were read.
int parse_numbers(const char* text, long long values[5]) {
  int count = 0;
  while (count < 5) {
    char* end = nullptr;
    errno = 0;
    long long value = strtoll(text, &end, 10);
    if (end == text) break;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    values[count++] = value;
    text = end;
  }
  return count;
}

long long clamp(long long value, long long low, long long high) {
  return value < low ? low : value > high ? high : value;
}

// One header line, which must end with its line break inside the buffer;
// the break is removed. 0 for a line cut short or too long.
int read_line(DataStream* stream, char line[DEMO_LINE_BYTES]) {
  if (!stream_gets(stream, line, DEMO_LINE_BYTES)) return 0;
  size_t length = strlen(line);
  // A NUL inside the line would hide its break from strlen; such a line is
  // refused like one without a break.
  if (length == 0 || line[length - 1] != '\n') return 0;
  line[length - 1] = '\0';
  return 1;
}

// A graphics name from a header: none when empty or not a safe data name,
// so that the model's own graphics serve.
const char* graphics_name(const char* text) {
  if (!text[0] || !data_name_is_safe(text, BIKE_TEXTURE_NAME_BYTES)) return nullptr;
  return strutil_intern(text);
}

// "model|gear|bike|wheel|helmet"; later fields may be missing.
void parse_rider(char* line, DemoRider* rider) {
  char* fields[5] = {line, nullptr, nullptr, nullptr, nullptr};
  for (int i = 1; i < 5; i++) {
    char* bar = strchr(fields[i - 1], '|');
    if (!bar) break;
    *bar = '\0';
    fields[i] = bar + 1;
  }
  // The model name is shown and written into results: printable ASCII,
  // as every outside text.
  char model[DEMO_LINE_BYTES];
  msg_clean(model, sizeof model, fields[0], strlen(fields[0]), false);
  rider->model = strutil_intern(model);
  rider->rider_texture = fields[1] ? graphics_name(fields[1]) : nullptr;
  rider->bike_texture = fields[2] ? graphics_name(fields[2]) : nullptr;
  rider->wheel_texture = fields[3] ? graphics_name(fields[3]) : nullptr;
  rider->head_texture = fields[4] ? graphics_name(fields[4]) : nullptr;
}

void clear_riders() {
  memset(g_demo_riders, 0, sizeof g_demo_riders);
  g_demo_rider_count = 0;
}

// Refuses the file being opened: the track and the riders are forgotten.
int refuse(DataStream* stream) {
  data_close(stream);
  g_demo_track = nullptr;
  clear_riders();
  return 0;
}

int read_header(DataStream* stream) {
  char line[DEMO_LINE_BYTES];
  long long numbers[5] = {0, 0, 0, 0, DEMO_DEFAULT_START_TICK};
  if (!read_line(stream, line) || strncmp(line, "QZ", 2) != 0) return 0;
  int count = parse_numbers(line + 2, numbers);
  if (count < 3 || demo_frame_size((int)numbers[0]) == 0) return 0;
  if (numbers[1] < 0 || numbers[1] > RIDER_SLOTS) return 0;
  if (!read_line(stream, line) || track_list_find(line) < 0) return 0;
  g_demo_track = strutil_intern(line);
  int riders = (int)numbers[1];
  for (int i = 0; i < riders; i++) {
    if (!read_line(stream, line)) return 0;
    parse_rider(line, &g_demo_riders[i]);
    if (!read_line(stream, line)) return 0;
    msg_clean(g_demo_riders[i].number, sizeof g_demo_riders[i].number, line, 3, false);
  }
  g_demo_rider_count = riders;
  g_demo_version = (int)numbers[0];
  g_demo_data_offset = stream->position;
  // These enter sums such as F + L (laps - 1) and g_start_tick + 128.
  g_time_limit = (int)clamp(numbers[2], 0, INT_MAX);
  g_lap_count = (int)clamp(numbers[3], 0, UNLIMITED_LAPS);
  g_start_tick = (int)clamp(numbers[4], 0, DEMO_MAX_START_TICK);
  return 1;
}

// A name the recording may take: one plain file name, so that it stays in
// the demos folder.
int plain_file_name(const char* name) {
  if (!name || !name[0] || strstr(name, "..")) return 0;
  for (const char* c = name; *c; c++) {
    if (*c == '/' || *c == '\\' || (unsigned char)*c < 32 || *c == 127) return 0;
  }
  return 1;
}

char* join(const char* a, const char* b, const char* c) {
  size_t size = strlen(a) + strlen(b) + strlen(c) + 1;
  char* text = (char*)mem_alloc_or_die(size);
  snprintf(text, size, "%s%s%s", a, b, c);
  return text;
}

}  // namespace

int demo_frame_size(int version) {
  if (version == 4) return BIKE_STATE_V4_BYTES;
  if (version == 5) return BIKE_STATE_BYTES;
  return 0;
}

int demo_recorded_slots(int slots[RIDER_SLOTS]) {
  int online = g_net_socket >= 0;
  int spectating = g_net_grid_pos >= RIDER_SLOTS;
  int count = 0;
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    if (!g_bikes[slot]) continue;
    int kind = g_rider_kind[slot];
    int take = !online ? kind == RIDER_LOCAL || kind == RIDER_ROBOT
               : spectating ? kind == RIDER_REMOTE || kind == RIDER_ROBOT
                            : 1;
    if (take) slots[count++] = slot;
  }
  return count;
}

char* demo_track_file(const char* file) {
  if (!g_track_dir || !g_track_dir[0]) return nullptr;
  char* folder = join("@", g_track_dir, "/");
  char* path = join(folder, file, "");
  free(folder);
  return path;
}

namespace {

// The recording's data name, for telling a failed one; set when its open
// failed, so that the lap it was to hold is not kept.
char* g_record_name = nullptr;
int g_record_lost = 0;

}  // namespace

void demo_record_start() {
  if (g_demo_record) demo_record_stop();
  g_record_lost = 0;
  char* lap_path = g_time_trial ? demo_track_file(LAST_LAP) : nullptr;
  if (g_time_trial && !lap_path) return;
  const char* name = lap_path ? lap_path : DEFAULT_DEMO;
  g_demo_record = data_open(name, "wb");
  if (!g_demo_record) {
    data_replace_tell(name);
    g_record_lost = 1;
  } else {
    g_record_name = strdup(name);
    if (!g_record_name) fatal_out_of_memory();
  }
  free(lap_path);
  if (!g_demo_record) return;
  int slots[RIDER_SLOTS];
  int count = demo_recorded_slots(slots);
  stream_printf(g_demo_record, "QZ05 %d %d %d %d\n%s\n", count, g_time_limit, g_lap_count,
                g_start_tick, or_empty(g_track_dir));
  for (int i = 0; i < count; i++) {
    const Bike* bike = g_bikes[slots[i]];
    // Online the riders are named as the network describes them; offline
    // the bike keeps the names it was made with, with or without GL.
    const NetRider* net = g_net_socket >= 0 ? &g_net_riders[slots[i]] : nullptr;
    stream_printf(g_demo_record, "%s|%s|%s|%s|%s\n%s\n", or_empty(bike_get_model_name(bike)),
                  or_empty(net ? net->rider_texture : bike_get_rider_texture_name(bike)),
                  or_empty(net ? net->bike_texture : bike_get_bike_texture_name(bike)),
                  or_empty(net ? net->wheel_texture : bike_get_wheel_texture_name(bike)),
                  or_empty(net ? net->head_texture : bike_get_head_texture_name(bike)),
                  or_empty(bike_get_number(bike)));
  }
}

void demo_record_frames() {
  if (!g_demo_record) return;
  int slots[RIDER_SLOTS];
  int count = demo_recorded_slots(slots);
  uint8_t frame[BIKE_STATE_BYTES];
  for (int i = 0; i < count; i++) {
    bikestate_encode(g_bikes[slots[i]], frame);
    stream_write(g_demo_record, frame, sizeof frame);
  }
  stream_flush(g_demo_record);
}

void demo_record_network_tick() {
  if (!g_demo_record || g_tick < NET_REPLAY_DELAY) return;
  int slots[RIDER_SLOTS];
  int count = demo_recorded_slots(slots);
  uint8_t frame[BIKE_STATE_BYTES];
  for (int i = 0; i < count; i++) {
    int slot = slots[i];
    net_history_frame(slot, frame, g_tick - NET_REPLAY_DELAY);
    // A rider the server has not heard from for a second is recorded
    // without a position, so playback does not show him frozen in place.
    if (slot != g_net_own_slot && (float)(g_tick - g_net_state_tick[slot]) * TICK_SECONDS >= 1) {
      memset(frame, 0, 9);
      memset(frame + 37, 0, 2);
    }
    stream_write(g_demo_record, frame, sizeof frame);
  }
  stream_flush(g_demo_record);
}

int demo_record_stop() {
  int whole = !g_record_lost;
  g_record_lost = 0;
  if (!g_demo_record) return whole;
  // Every write, the flush and the close count: a recording cut by a full
  // disk is told, and is no lap to keep.
  whole = data_close_written(g_demo_record);
  g_demo_record = nullptr;
  if (!whole) data_replace_tell(g_record_name);
  free(g_record_name);
  g_record_name = nullptr;
  if (!g_demo_name) return whole;
  const char* name = g_demo_name;
  g_demo_name = nullptr;
  if (!plain_file_name(name)) {
    msg_printf("Demo name '%.900s' refused: not a plain file name\n", name);
    return whole;
  }
  char* target = join("@demos/", name, "");
  if (!data_rename(DEFAULT_DEMO, target)) {
    msg_printf("Can't rename the demo to '%.900s': kept as default.qzdemo\n", name);
  }
  free(target);
  return whole;
}

int demo_play_open() {
  demo_play_close();
  char* lap_path = !g_demo_path && g_time_trial ? demo_track_file(FAST_LAP) : nullptr;
  const char* path = g_demo_path ? g_demo_path : lap_path ? lap_path : DEFAULT_DEMO;
  DataStream* stream = data_open(path, "rb");
  free(lap_path);
  if (!stream) return 0;
  if (!read_header(stream)) return refuse(stream);
  g_demo_play = stream;
  return 1;
}

void demo_play_close() {
  if (g_demo_play) data_close(g_demo_play);
  g_demo_play = nullptr;
  g_demo_rider_count = 0;
}

void demo_play_frames() {
  if (!g_demo_play) return;
  size_t size = (size_t)demo_frame_size(g_demo_version);
  uint8_t frame[BIKE_STATE_BYTES];
  int rider = 0;
  for (int slot = 0; slot < RIDER_SLOTS && rider < g_demo_rider_count; slot++) {
    Bike* bike = g_bikes[slot];
    if (!bike || g_rider_kind[slot] != RIDER_REMOTE) continue;
    rider++;
    if (stream_read(g_demo_play, frame, size) == size) {
      bikestate_apply(bike, frame, g_demo_version, 1);
      g_engine_voices[slot].presence_factor = 1;
    } else {
      g_engine_voices[slot].presence_factor = 0;
    }
  }
  for (; rider < g_demo_rider_count; rider++) stream_read(g_demo_play, frame, size);
}

int demo_keep_fast_lap() {
  char* last = demo_track_file(LAST_LAP);
  char* fast = demo_track_file(FAST_LAP);
  int done = 0;
  // The last lap is opened first, so that a missing one never touches the
  // fast lap; the copy goes through a safe replace, so a failed one leaves
  // the old fast lap whole.
  DataStream* from = last ? data_open(last, "rb") : nullptr;
  DataStream* to = from ? data_replace_open(fast) : nullptr;
  if (to) {
    char block[1024];
    size_t got;
    int ok = 1;
    while (ok && (got = stream_read(from, block, sizeof block)) > 0) {
      ok = stream_write(to, block, got) == got;
    }
    if (ok) {
      done = data_replace_end(to, fast);
    } else {
      data_replace_close(to);
      data_replace_discard(fast);
    }
  }
  // A lap that could not be kept is told: the old fast lap stays.
  if (from && !done) data_replace_tell(fast);
  if (from) data_close(from);
  free(last);
  free(fast);
  return done;
}
