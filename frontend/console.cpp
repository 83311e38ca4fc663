// The console: the input line and its history, and the commands. Every
// message is formatted first and then handed to msg_print as one line.
#include "frontend/console.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/data/stream.h"
#include "base/ui/settings.h"
#include "base/util/msg.h"
#include "bike/bike.h"
#include "frontend/cmdline.h"
#include "frontend/config.h"
#include "frontend/frame.h"
#include "race/bike_setup.h"
#include "race/demo.h"
#include "race/net/client.h"
#include "race/net/net.h"
#include "race/race.h"
#include "race/sound/sound.h"
#include "world/billboard_sort.h"
#include "world/gates.h"
#include "world/scene.h"
#include "world/terrain.h"
#include "world/track.h"

// Takes keys for the console page and turns a finished line into a command or a chat message.
// console_key edits the field or walks the history; on enter it hands the line to
// console_run_line, which looks a slash line up in COMMANDS and passes the rest to chat. The 1 or
// 0 that comes back decides whether the line moves into the history or stays in the field to be
// corrected. The keyframe commands share g_camera_keys, which must stay sorted by tick because
// inserting and deleting both search it in that order.
UiTextField g_console_input;
int g_console_scroll = 0;

namespace {

constexpr int HISTORY_BYTES = CONSOLE_LINE_LENGTH + 1;
// Seconds of g_clock between two chat lines.
constexpr double CHAT_GAP = 2.0;
// The time of the last chat line: far in the past, so the first is sent.
constexpr double CHAT_NEVER = -1e30;

// The buffer behind g_console_input.text; console_reset_for_test ties the two together.
char g_input_text[HISTORY_BYTES];
// Entry 0 is the line being edited, then older lines, newest first.
char g_history[CONSOLE_HISTORY][HISTORY_BYTES];
// Counts entry 0 too, so it runs from 1 to CONSOLE_HISTORY and is never 0.
int g_history_count = 1;
// The entry now shown in the input line, 0..g_history_count - 1.
int g_history_position = 0;
double g_last_chat = CHAT_NEVER;

void toggle(int* flag, const char* name) {
  *flag = !*flag;
  msg_printf("%.60s %s", name, *flag ? "ON" : "OFF");
}

CameraKeyframe* keys() { return static_cast<CameraKeyframe*>(g_camera_keys.items); }

// The first keyframe whose tick is after g_tick (count when none).
int first_after_now() {
  // A keyframe exactly at g_tick counts as before now, since the test is <=.
  int i = 0;
  while (i < g_camera_keys.count && keys()[i].tick <= g_tick) i++;
  return i;
}

// Needs 0 <= at < count. For the last entry the move covers zero bytes and only the count drops.
void keys_remove(int at) {
  memmove(keys() + at, keys() + at + 1,
          sizeof(CameraKeyframe) * static_cast<size_t>(g_camera_keys.count - at - 1));
  g_camera_keys.count--;
}

int cmd_savetrackinfo(const char*) {
  if (!g_track_dir) return 1;
  // The directory name stands in when the track list has no display name for it.
  const char* long_name = g_track_dir;
  for (int i = 0; g_track_dirs && i < g_setting_track.count; i++)
    if (g_track_dirs[i] && strcmp(g_track_dirs[i], g_track_dir) == 0 &&
        g_setting_track.options[i])
      long_name = g_setting_track.options[i];
  char name[1100];
  snprintf(name, sizeof name, "@%.1000s.trackinfo", g_track_dir);
  DataStream* stream = data_open(name, "wb");
  if (!stream) {
    data_replace_tell(name);
    return 1;
  }
  stream_printf(stream, "dir=%s\nlongname=%s\nfirstlap=%d\nnormallap=%d\ngatecount=%d\nhash=",
                g_track_dir, long_name, g_gates.first_lap_len, g_gates.lap_len,
                g_gates.start_gate_count);
  // Two hex digits for each byte, with leading zeros, so the hash has a fixed length.
  for (uint8_t byte : g_track_digest) stream_printf(stream, "%02x", byte);
  stream_puts(stream, "\n");
  // Success is reported only after the close, whose result says whether the file was written.
  if (!data_close_written(stream)) {
    data_replace_tell(name);
    return 1;
  }
  msg_printf("Track info saved to %.100s.trackinfo", g_track_dir);
  return 1;
}

int cmd_renderstats(const char*) {
  g_draw_render_stats = 1;
  scene_stats_reset();
  return 1;
}

int cmd_togglespy(const char*) {
  toggle(&g_spy, "Spy mode");
  return 1;
}

// Without a readable number the setting stays as it is, so a bare "bbopt" just reports the current
// window.
int cmd_bbopt(const char* argument) {
  int value;
  if (sscanf(argument, "%d", &value) == 1)
    g_setting_billboard_optimize_lookahead = billboard_lookahead_clamp(value);
  msg_printf("Billboard optimization window is now %d", g_setting_billboard_optimize_lookahead);
  return 1;
}

// The viewed slot's exhaust, from the same pipe for every engine; a
// number that is not finite changes nothing.
int cmd_pipe(const char* argument) {
  // Returning 0 leaves the line in the input field. A bike here also proves that g_view_slot is in
  // range for the g_engine_voices index below.
  if (!frame_viewed_bike()) return 0;
  float v[3] = {1.75f, 0.3f, -0.75f};
  int taps[2] = {0, 15};
  if (sound_pipe_scan(argument, v, taps) < 0) return 1;
  sound_set_pipe(&g_engine_voices[g_view_slot].set, v[0], v[1], v[2], taps[0], taps[1]);
  msg_print("Pipe updated");
  return 1;
}

int cmd_namedemo(const char* argument) {
  console_cmd_namedemo(argument);
  return 1;
}

int cmd_camangle(const char* argument) {
  if (!frame_viewed_bike()) return 0;
  float yaw, pitch;
  if (sscanf(argument, "%f %f", &yaw, &pitch) != 2 || !std::isfinite(yaw) ||
      !std::isfinite(pitch)) {
    msg_print("Usage: camangle <yaw> <pitch>");
    return 1;
  }
  cameras_free_aim_degrees(yaw, pitch);
  msg_print("Camera aimed");
  return 1;
}

// Prints the bins that frame_pace fills, then clears them, so each call covers the frames since
// the one before. The labels halve from 128 down to 1. Eight entries of at most 16 characters fit
// the 256 bytes, so the remaining size passed to snprintf cannot wrap below zero.
int cmd_fpshist(const char*) {
  char line[256];
  int n = 0;
  for (int k = 0; k < 8; k++)
    n += snprintf(line + n, sizeof line - (size_t)n, "%d=%d ", 128 >> k, g_frame_histogram[k]);
  msg_print(line);
  memset(g_frame_histogram, 0, sizeof g_frame_histogram);
  return 1;
}

int cmd_fov(const char* argument) {
  msg_print(ui_slider_set(&g_setting_fov, argument) ? "fov set" : "Usage: fov <degrees>");
  return 1;
}

int cmd_forcereload(const char*) {
  g_force_reload = 1;
  msg_print("Track will be reloaded on next restart");
  return 1;
}

// Reading the file changes only the settings. A local rider's bike in view is then given the new
// setup at once, built from those settings; other riders' bikes are left alone.
int cmd_readsetup(const char* argument) {
  if (!setup_file_read(argument)) {
    msg_print("Error reading setup");
    return 1;
  }
  msg_print("Setup updated");
  g_rider_info_dirty = 1;
  if (g_view_slot >= 0 && g_view_slot < RIDER_SLOTS && g_rider_kind[g_view_slot] == RIDER_LOCAL &&
      g_bikes[g_view_slot]) {
    BikeSetup setup;
    race_setup_from_settings(&setup);
    bike_apply_setup(g_bikes[g_view_slot], &setup);
  }
  return 1;
}

int cmd_writesetup(const char* argument) {
  msg_print(setup_file_write(argument) ? "Setup written" : "Error writing setup");
  return 1;
}

int cmd_addkey(const char*) {
  console_cmd_addkey();
  msg_print("Keyframe added");
  return 1;
}

int cmd_deletekey(const char*) {
  console_cmd_deletekey();
  msg_print("Keyframe deleted");
  return 1;
}

// Only the count is reset; the storage stays for the next insert to reuse.
int cmd_clearkeys(const char*) {
  g_camera_keys.count = 0;
  msg_print("Keyframes cleared");
  return 1;
}

int cmd_listkeys(const char*) {
  for (int i = 0; i < g_camera_keys.count; i++) {
    const CameraKeyframe& k = keys()[i];
    msg_printf("pos = { %.2f, %.2f, %.2f }, rot = { %.2f, %.2f, %.2f, %.2f }, time = %.2f",
        k.position[0], k.position[1], k.position[2], k.quat[0], k.quat[1], k.quat[2], k.quat[3],
        k.tick * TICK_SECONDS);
  }
  return 1;
}

int cmd_togglekeycam(const char*) {
  toggle(&g_keycam, "Keycam mode");
  return 1;
}

int cmd_togglefps(const char*) {
  toggle(&g_draw_fps, "FPS display");
  return 1;
}

int cmd_toggletime(const char*) {
  toggle(&g_draw_time, "Time display");
  return 1;
}

int cmd_toggleping(const char*) {
  toggle(&g_draw_ping, "Ping display");
  return 1;
}

// One row of the command table. The result of run is that of console_run_line: 1 consumes the
// line, 0 leaves it in the field.
struct Command {
  const char* word;
  int exact;  // the word must be the whole line; else a prefix with an argument
  // The argument starts right after the word, leading blank included: "fov 90" passes " 90".
  int (*run)(const char* argument);
};

// The first match wins, so a prefix word must stand after any longer word that begins with it, or
// the longer one is never reached.
const Command COMMANDS[] = {
    {"savetrackinfo", 1, cmd_savetrackinfo},
    {"renderstats", 1, cmd_renderstats},
    {"togglespy", 1, cmd_togglespy},
    {"bbopt", 0, cmd_bbopt},
    {"pipe", 0, cmd_pipe},
    {"namedemo", 0, cmd_namedemo},
    {"camangle", 0, cmd_camangle},
    {"fov", 0, cmd_fov},
    {"fpshist", 0, cmd_fpshist},
    {"forcereload", 1, cmd_forcereload},
    {"readsetup", 0, cmd_readsetup},
    {"writesetup", 0, cmd_writesetup},
    {"addkey", 1, cmd_addkey},
    {"deletekey", 1, cmd_deletekey},
    {"rmkey", 1, cmd_deletekey},
    {"clearkeys", 1, cmd_clearkeys},
    {"listkeys", 1, cmd_listkeys},
    {"togglekeycam", 1, cmd_togglekeycam},
    {"togglefps", 1, cmd_togglefps},
    {"toggletime", 1, cmd_toggletime},
    {"toggleping", 1, cmd_toggleping},
};

// An exact command gets an empty argument, as word + n is then the end of the line. An unknown
// word gives 0, so the typed line can be corrected.
int run_command(const char* word) {
  for (const Command& command : COMMANDS) {
    size_t n = strlen(command.word);
    if (command.exact ? strcmp(word, command.word) == 0 : strncmp(word, command.word, n) == 0)
      return command.run(word + n);
  }
  return 0;
}

int chat(const char* line) {
  if (g_clock - g_last_chat < CHAT_GAP) {
    msg_print("No one likes a spammer");
    return 0;
  }
  // Set before the connection test, so a line typed offline starts the gap as well.
  g_last_chat = g_clock;
  if (g_net_socket < 0) {
    msg_print("Not connected to server");
    return 1;
  }
  net_queue_reliable(NET_INNER_TEXT, line, strnlen(line, NET_CHAT_MAX));
  return 1;
}

// The caret is placed by the text the field holds afterwards, not by the length of the argument.
void input_take(const char* text) {
  ui_text_field_set(&g_console_input, text);
  g_console_input.caret = static_cast<int>(strlen(g_console_input.text));
}

// Writes to the entry being shown, so an edit to a recalled line is kept when the user moves away
// from it.
void history_store_input() {
  snprintf(g_history[g_history_position], HISTORY_BYTES, "%s", g_console_input.text);
}

// Its constructor runs the reset at program start, giving the input field its label and buffer
// before any key arrives.
const struct ConsoleStart {
  ConsoleStart() { console_reset_for_test(); }
} g_console_start;

}  // namespace

int console_run_line(const char* line) {
  if (line[0] == '/' || line[0] == '\\') return run_command(line + 1);
  return chat(line);
}

void console_key(int key) {
  if (key == g_keys.enter || key == g_keys.keypad_enter) {
    char line[HISTORY_BYTES];
    snprintf(line, sizeof line, "%s", g_console_input.text);
    // A refused line returns here with the text, history and position untouched.
    if (!console_run_line(line)) return;
    if (g_history_count < CONSOLE_HISTORY) g_history_count++;
    // Copies from the oldest end down, so no entry is overwritten before it has moved. With a full
    // history the oldest line drops out.
    for (int k = g_history_count - 1; k > 0; k--) memcpy(g_history[k], g_history[k - 1], HISTORY_BYTES);
    memcpy(g_history[1], line, HISTORY_BYTES);
    // An unfinished draft in entry 0 is lost when a recalled line is sent.
    g_history[0][0] = '\0';
    input_take("");
    g_history_position = 0;
  } else if (key == g_keys.up) {
    // Must come before the position changes, or the edit would land in the wrong entry.
    history_store_input();
    if (g_history_position < g_history_count - 1) g_history_position++;
    input_take(g_history[g_history_position]);
  } else if (key == g_keys.down) {
    history_store_input();
    if (g_history_position > 0) g_history_position--;
    input_take(g_history[g_history_position]);
  } else if (key == g_keys.page_up) {
    if (g_console_scroll < CONSOLE_SCROLL_MAX) g_console_scroll++;
  } else if (key == g_keys.page_down) {
    if (g_console_scroll > 0) g_console_scroll--;
  } else {
    ui_text_field_input(&g_console_input, key);
  }
}

// Builds the rotation as yaw about y times pitch about x, stored x, y, z, w. The half angles come
// from the quaternion form; yaw of pi/2 with no pitch gives about (0, 0.707, 0, 0.707).
CameraKeyframe console_keyframe_make(const float pos[3], float yaw, float pitch, float fov,
                                     int tick) {
  CameraKeyframe key;
  key.tick = tick;
  memcpy(key.position, pos, sizeof key.position);
  float cy = std::cos(yaw / 2), sy = std::sin(yaw / 2);
  float cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
  key.quat[0] = cy * sp;
  key.quat[1] = sy * cp;
  key.quat[2] = -sy * sp;
  key.quat[3] = cy * cp;
  key.fov = fov;
  return key;
}

// The key must not point into the array itself, since entries move before it is copied. If memory
// runs out the list keeps its old keyframes.
void console_keyframe_insert(const CameraKeyframe* key) {
  if (!g_camera_keys.items && !grow_array_init(&g_camera_keys, sizeof(CameraKeyframe))) return;
  int at = 0;
  while (at < g_camera_keys.count && keys()[at].tick <= key->tick) at++;
  // The push only makes room at the end, so count is already one higher below. Inserting tick 20
  // into 10, 20, 30 gives at = 2 and moves 4 - 1 - 2 = 1 entry.
  if (!grow_array_push(&g_camera_keys, nullptr)) return;
  memmove(keys() + at + 1, keys() + at,
          sizeof(CameraKeyframe) * static_cast<size_t>(g_camera_keys.count - 1 - at));
  keys()[at] = *key;
}

int console_cmd_namedemo(const char* argument) {
  if (g_time_trial || !g_demo_record) {
    msg_print("Not currently recording a demo");
    return 0;
  }
  while (*argument == ' ' || *argument == '\t') argument++;
  size_t n = strcspn(argument, " \t\r\n");
  // The 8 is the seven characters of the suffix and the terminator, so n may be at most 1016.
  if (n + 8 > 1024) {
    msg_print("Name too long");
    return 0;
  }
  char name[1024];
  const char* suffix = ".qzdemo";
  size_t s = strlen(suffix);
  // "run1" becomes "run1.qzdemo", while "run1.qzdemo" is kept as it is.
  bool ends = n >= s && memcmp(argument + n - s, suffix, s) == 0;
  snprintf(name, sizeof name, "%.*s%s", (int)n, argument, ends ? "" : suffix);
  // The name is built in a local buffer, so the global needs the interned string instead.
  g_demo_name = strutil_intern(name);
  msg_print("Demo name updated");
  return 1;
}

void console_cmd_addkey() {
  CameraKeyframe key = console_keyframe_make(g_free_cam_pos, g_free_cam.yaw, g_free_cam.pitch,
                                             (float)g_setting_fov.value, g_tick);
  console_keyframe_insert(&key);
}

// With fewer than two keyframes the list is simply emptied. When all of them lie on one side of
// now, the first or the last one goes.
void console_cmd_deletekey() {
  if (g_camera_keys.count < 2) {
    g_camera_keys.count = 0;
    return;
  }
  int i = first_after_now();
  if (i == 0) {
    keys_remove(0);
  } else if (i == g_camera_keys.count) {
    keys_remove(i - 1);
  } else {
    // The nearer of the two around now; the earlier on a tie.
    int before = g_tick - keys()[i - 1].tick;
    // At g_tick 100 with keyframes at 90 and 105, before is 10 and after is 5, so the later one is
    // removed.
    int after = keys()[i].tick - g_tick;
    keys_remove(after < before ? i : i - 1);
  }
}

void console_reset_for_test() {
  memset(g_input_text, 0, sizeof g_input_text);
  g_console_input = UiTextField{">", CONSOLE_LINE_LENGTH, g_input_text, 0, 1, {-1, -1, -1, -1}};
  memset(g_history, 0, sizeof g_history);
  g_history_count = 1;
  g_history_position = 0;
  g_console_scroll = 0;
  g_last_chat = CHAT_NEVER;
  g_keycam = 0;
  grow_array_free(&g_camera_keys);
}
