// "@config" and the bike-setup files: lines of a key, "=" and a value. Keys
// compare exactly and values are taken as they stand, so that a file the
// game wrote reads back to the same settings; anything else is skipped
// line by line.
#include "frontend/config.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/data/stream.h"
#include "base/ui/settings.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "bike/bike_model.h"
#include "frontend/start.h"
#include "platform/log.h"
#include "race/net/net.h"
#include "race/race.h"
#include "world/billboard_sort.h"

namespace {

// Longest line taken, with its line end; a longer one is dropped whole.
constexpr int LINE_BYTES = 1024;
// Longest key or axis name a binding takes, so that its written line (with
// two "%f" numbers) always fits in a line that reads back.
constexpr size_t BINDING_NAME_BYTES = 255;
// Narrowest axis range: one step of a 16-bit axis. The frame loop divides
// by high - low, and a narrower range would not survive "%f" either.
constexpr float AXIS_MIN_RANGE = 1.0f / 32768;

enum ItemKind {
  ITEM_INT,
  ITEM_CHOICE,
  ITEM_SLIDER,
  ITEM_TEXT,
  ITEM_TRACK,
  ITEM_GATES,
  ITEM_SETUP,
  ITEM_HISTORY,
  ITEM_BINDINGS,
  ITEM_USE_FBO,   // read only
  ITEM_IGNORED,   // accepted and dropped
};

struct Item {
  const char* key;
  ItemKind kind;
  void* record;
};

// "@config" in its written order; the setup keys are their own list.
const Item CONFIG_ITEMS[] = {
    {"xres", ITEM_INT, &g_setting_xres},
    {"yres", ITEM_INT, &g_setting_yres},
    {"draw_fps", ITEM_INT, &g_draw_fps},
    {"draw_time", ITEM_INT, &g_draw_time},
    {"draw_ping", ITEM_INT, &g_draw_ping},
    {"spy", ITEM_INT, &g_spy},
    {"track", ITEM_TRACK, nullptr},
    {"record", ITEM_CHOICE, &g_setting_record},
    {"skill", ITEM_CHOICE, &g_setting_skill},
    {"minutes", ITEM_SLIDER, &g_setting_minutes},
    {"laps", ITEM_SLIDER, &g_setting_laps},
    {nullptr, ITEM_GATES, nullptr},
    {"ghost_fade_distance", ITEM_SLIDER, &g_setting_ghost_fade_distance},
    {"time_trial_abort", ITEM_CHOICE, &g_setting_time_trial_abort},
    {nullptr, ITEM_SETUP, nullptr},
    {"video_mode", ITEM_CHOICE, &g_setting_video_mode},
    {"server_name", ITEM_TEXT, &g_setting_server_name},
    {nullptr, ITEM_HISTORY, nullptr},
    {"ground_detail", ITEM_SLIDER, &g_setting_ground_detail},
    {"ground_texture_detail", ITEM_SLIDER, &g_setting_ground_texture_detail},
    {"ground_texture_dim", ITEM_CHOICE, &g_setting_ground_texture_dim},
    {"ground_mipmaps", ITEM_CHOICE, &g_setting_ground_mipmaps},
    {"texture_compress", ITEM_CHOICE, &g_setting_texture_compress},
    {"render_texture", ITEM_CHOICE, &g_setting_render_texture},
    {"use_shader", ITEM_CHOICE, &g_setting_use_shader},
    {"roost_density", ITEM_SLIDER, &g_setting_roost_density},
    {"lens_flare", ITEM_CHOICE, &g_setting_lens_flare},
    {"reflections", ITEM_CHOICE, &g_setting_reflections},
    {"hide_rider", ITEM_CHOICE, &g_setting_hide_rider},
    {"rigid_camera", ITEM_CHOICE, &g_setting_rigid_camera},
    {"model_detail", ITEM_SLIDER, &g_setting_model_detail},
    {"model_texture_detail", ITEM_SLIDER, &g_setting_model_texture_detail},
    {"fov", ITEM_SLIDER, &g_setting_fov},
    {"first_person_height", ITEM_SLIDER, &g_setting_first_person_height},
    {"first_person_angle", ITEM_SLIDER, &g_setting_first_person_angle},
    {"volume", ITEM_SLIDER, &g_setting_volume},
    {"playback_mode", ITEM_CHOICE, &g_setting_playback_mode},
    {"billboard_optimize_lookahead", ITEM_INT, &g_setting_billboard_optimize_lookahead},
    {nullptr, ITEM_BINDINGS, nullptr},
    {"use_fbo", ITEM_USE_FBO, &g_setting_use_fbo},
    {"ground_texture_distance", ITEM_IGNORED, nullptr},
};

// The bike setup in its written order ("bike" and "stability" have their
// own side effects when read).
const Item SETUP_ITEMS[] = {
    {"bike", ITEM_CHOICE, &g_setting_bike},
    {"name", ITEM_TEXT, &g_setting_name},
    {"number", ITEM_TEXT, &g_setting_number},
    {"rider_texture", ITEM_CHOICE, &g_setting_rider_texture},
    {"head_texture", ITEM_CHOICE, &g_setting_head_texture},
    {"bike_texture", ITEM_CHOICE, &g_setting_bike_texture},
    {"wheel_texture", ITEM_CHOICE, &g_setting_wheel_texture},
    {"stability", ITEM_SLIDER, &g_setting_stability},
    {"leveling", ITEM_SLIDER, &g_setting_leveling},
    {"roll_damping", ITEM_SLIDER, &g_setting_roll_damping},
    {"roll_limit_angle", ITEM_SLIDER, &g_setting_roll_limit_angle},
    {"roll_limit_factor", ITEM_SLIDER, &g_setting_roll_limit_factor},
    {"steering_damping", ITEM_SLIDER, &g_setting_steering_damping},
    {"steering_strength", ITEM_SLIDER, &g_setting_steering_strength},
    {"max_steering_force", ITEM_SLIDER, &g_setting_max_steering_force},
    {"direct_steering", ITEM_SLIDER, &g_setting_direct_steering},
    {"slow_damping_speed", ITEM_SLIDER, &g_setting_slow_damping_speed},
    {"slow_damping_factor", ITEM_SLIDER, &g_setting_slow_damping_factor},
    {"land_damping_falloff", ITEM_SLIDER, &g_setting_land_damping_falloff},
    {"land_damping_factor", ITEM_SLIDER, &g_setting_land_damping_factor},
    {"full_lock_speed", ITEM_SLIDER, &g_setting_full_lock_speed},
    {"restricted_lock_speed", ITEM_SLIDER, &g_setting_restricted_lock_speed},
    {"restricted_lock", ITEM_SLIDER, &g_setting_restricted_lock},
    {"arcade", ITEM_CHOICE, &g_setting_arcade},
    {"front_brake", ITEM_CHOICE, &g_setting_front_brake},
    {"rear_brake", ITEM_CHOICE, &g_setting_rear_brake},
    {"stop_wheelies", ITEM_CHOICE, &g_setting_stop_wheelies},
    {"auto_shift", ITEM_CHOICE, &g_setting_auto_shift},
    {"auto_dab", ITEM_CHOICE, &g_setting_auto_dab},
    {"sticky_dab", ITEM_CHOICE, &g_setting_sticky_dab},
    {"reverse_steering", ITEM_CHOICE, &g_setting_reverse_steering},
    {"lean_indicator", ITEM_CHOICE, &g_setting_lean_indicator},
    {"auto_clutch_rpms", ITEM_SLIDER, &g_setting_auto_clutch_rpms},
    {"brake_torque", ITEM_SLIDER, &g_setting_brake_torque},
    {"rear_brake_torque", ITEM_SLIDER, &g_setting_rear_brake_torque},
    {"max_dab_speed", ITEM_SLIDER, &g_setting_max_dab_speed},
    {"front_sprocket_adjustment", ITEM_SLIDER, &g_setting_front_sprocket_adjustment},
    {"rear_sprocket_adjustment", ITEM_SLIDER, &g_setting_rear_sprocket_adjustment},
    {"fork_compression_adjustment", ITEM_SLIDER, &g_setting_fork_compression_adjustment},
    {"fork_rebound_adjustment", ITEM_SLIDER, &g_setting_fork_rebound_adjustment},
    {"fork_spring_rate_adjustment", ITEM_SLIDER, &g_setting_fork_spring_rate_adjustment},
    {"fork_preload_adjustment", ITEM_SLIDER, &g_setting_fork_preload_adjustment},
    {"fork_oil_level_adjustment", ITEM_SLIDER, &g_setting_fork_oil_level_adjustment},
    {"shock_compression_adjustment", ITEM_SLIDER, &g_setting_shock_compression_adjustment},
    {"shock_rebound_adjustment", ITEM_SLIDER, &g_setting_shock_rebound_adjustment},
    {"shock_spring_rate_adjustment", ITEM_SLIDER, &g_setting_shock_spring_rate_adjustment},
    {"shock_preload_adjustment", ITEM_SLIDER, &g_setting_shock_preload_adjustment},
    {"rider_yspring", ITEM_SLIDER, &g_setting_rider_yspring},
    {"rider_ydamping", ITEM_SLIDER, &g_setting_rider_ydamping},
    {"rider_zspring", ITEM_SLIDER, &g_setting_rider_zspring},
    {"rider_zdamping", ITEM_SLIDER, &g_setting_rider_zdamping},
    {"rider_mass_distribution", ITEM_SLIDER, &g_setting_rider_mass_distribution},
};

// White space as the C library's isspace sees it in the C locale.
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

template <size_t N>
const Item* item_find(const Item (&items)[N], const char* key) {
  for (const Item& item : items)
    if (item.key && strcmp(item.key, key) == 0) return &item;
  return nullptr;
}

// "%d" into *out; out-of-range and unreadable values leave it.
void read_int(int* out, const char* value) {
  char* end = nullptr;
  errno = 0;
  long long v = strtoll(value, &end, 10);
  if (end == value || errno == ERANGE || v < INT_MIN || v > INT_MAX) return;
  *out = static_cast<int>(v);
}

// The index of a formatted key ("slot07" for prefix "slot"): exactly two
// digits after the prefix and below limit, else -1.
int numbered_key(const char* key, const char* prefix, int limit) {
  size_t n = strlen(prefix);
  if (strncmp(key, prefix, n) != 0) return -1;
  const char* digits = key + n;
  if (digits[0] < '0' || digits[0] > '9' || digits[1] < '0' || digits[1] > '9' || digits[2])
    return -1;
  int index = (digits[0] - '0') * 10 + (digits[1] - '0');
  return index < limit ? index : -1;
}

const char* choice_text(const UiChoice* choice) {
  if (!choice->options || choice->current < 0 || choice->current >= choice->count) return "";
  const char* text = choice->options[choice->current];
  return text ? text : "";
}

void read_generic(const Item* item, const char* value) {
  switch (item->kind) {
    case ITEM_INT:
      read_int(static_cast<int*>(item->record), value);
      if (item->record == &g_setting_billboard_optimize_lookahead)
        g_setting_billboard_optimize_lookahead =
            billboard_lookahead_clamp(g_setting_billboard_optimize_lookahead);
      break;
    case ITEM_CHOICE: ui_choice_set(static_cast<UiChoice*>(item->record), value); break;
    case ITEM_SLIDER: ui_slider_set(static_cast<UiSlider*>(item->record), value); break;
    case ITEM_TEXT: {
      // The name and number go to servers, demos and results as read.
      char text[256];
      msg_clean(text, sizeof text, value, strlen(value), false);
      ui_text_field_set(static_cast<UiTextField*>(item->record), text);
      break;
    }
    default: break;
  }
}

void write_generic(DataStream* stream, const Item* item) {
  switch (item->kind) {
    case ITEM_INT:
      stream_printf(stream, "%s=%d\n", item->key, *static_cast<int*>(item->record));
      break;
    case ITEM_CHOICE:
      stream_printf(stream, "%s=%s\n", item->key,
                    choice_text(static_cast<UiChoice*>(item->record)));
      break;
    case ITEM_SLIDER:
      stream_printf(stream, "%s=%f\n", item->key, static_cast<UiSlider*>(item->record)->value);
      break;
    case ITEM_TEXT:
      stream_printf(stream, "%s=%s\n", item->key,
                    static_cast<UiTextField*>(item->record)->text);
      break;
    default: break;
  }
}

// The bike's graphics variants are files named after its own texture:
// "@crf450.png" has the variants "crf450-<name>.png".
const char* bike_graphics_prefix(char* buffer, size_t size) {
  const BikeModel* model = bike_model_find(choice_text(&g_setting_bike));
  const char* texture = model ? model->bike_texture_name : "";
  const char* leaf = strrchr(texture, '/');
  leaf = leaf ? leaf + 1 : (texture[0] == '@' ? texture + 1 : texture);
  size_t n = strlen(leaf);
  if (n >= 4 && strcmp(leaf + n - 4, ".png") == 0) n -= 4;
  snprintf(buffer, size, "%.*s-", static_cast<int>(n), leaf);
  return buffer;
}

// 1 when the key is one of the file's, whatever its value.
int config_pair(char* key, const char* value) {
  if (setup_read_key(key, value)) return 1;
  if (const Item* item = item_find(CONFIG_ITEMS, key)) {
    switch (item->kind) {
      case ITEM_TRACK: g_config_track = strutil_intern(value); return 1;
      case ITEM_USE_FBO:
        ui_choice_set(&g_setting_use_fbo, value);
        g_setting_render_texture.current =
            g_setting_use_fbo.current == 1 ? RENDER_TEXTURE_DIRECT : RENDER_TEXTURE_COPY;
        return 1;
      case ITEM_IGNORED: return 1;
      default: read_generic(item, value); return 1;
    }
  }
  int gate = numbered_key(key, "slot", GATE_SETTINGS);
  if (gate >= 0) {
    ui_choice_set(&g_setting_gates[gate], value);
    return 1;
  }
  int entry = numbered_key(key, "server_name_hist", SERVER_HISTORY);
  if (entry >= 0) {
    size_t n = strlen(value);
    if (n < SERVER_HISTORY_BYTES - 1) memcpy(g_server_name_history[entry], value, n + 1);
    return 1;
  }
  for (const ControlBindingKey& binding : g_control_binding_keys)
    if (strcmp(binding.key, key) == 0) {
      config_parse_binding(binding.binding, value);
      return 1;
    }
  return 0;
}

// 1 when the reader knew the key.
using PairReader = int (*)(char* key, const char* value);

// Every "key=value" line of the file to reader; -1 when it cannot be
// opened, else how many lines the reader knew, out of *lines.
int read_pairs(const char* name, PairReader reader, int* lines = nullptr) {
  DataStream* stream = data_open(name, "rb");
  if (!stream) return -1;
  int known = 0, count = 0;
  char line[LINE_BYTES + 1];
  for (;;) {
    // A line longer than LINE_BYTES is dropped whole: its tail is read to
    // the line's end and never taken as a line of its own.
    int n = 0, byte;
    while ((byte = stream_getc(stream)) >= 0) {
      if (n < LINE_BYTES + 1) line[n] = static_cast<char>(byte);
      n++;
      if (byte == '\n') break;
    }
    if (n == 0) break;
    count++;
    if (n > LINE_BYTES) continue;
    line[n] = '\0';
    // Values end at a zero byte, as any C text does.
    size_t length = strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
      line[--length] = '\0';
    char* equals = strchr(line, '=');
    if (!equals) continue;
    *equals = '\0';
    known += reader(line, equals + 1);
  }
  data_close(stream);
  if (lines) *lines = count;
  return known;
}

int setup_pair(char* key, const char* value) { return setup_read_key(key, value); }

void write_bindings(DataStream* stream) {
  for (const ControlBindingKey& entry : g_control_binding_keys) {
    const ControlBinding* binding = entry.binding;
    if (binding->key_name)
      stream_printf(stream, "%s=(k)%s\n", entry.key, binding->key_name);
    else if (binding->axis_name)
      stream_printf(stream, "%s=(%f,%f)%s\n", entry.key, binding->low, binding->high,
                    binding->axis_name);
  }
}

// The setup file's data name from a console argument, or null when the
// argument is no plain file name.
char* setup_data_name(const char* argument) {
  while (is_blank(*argument)) argument++;
  size_t n = strlen(argument);
  while (n > 0 && is_blank(argument[n - 1])) n--;
  if (n == 0 || n > 255) return nullptr;
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(argument[i]);
    if (c < 32 || c == 127 || c == '/' || c == '\\') return nullptr;
    if (c == '.' && i + 1 < n && argument[i + 1] == '.') return nullptr;
  }
  char* name = static_cast<char*>(mem_alloc_or_die(n + 9));
  snprintf(name, n + 9, "@setups/%.*s", static_cast<int>(n), argument);
  return name;
}

}  // namespace

int setup_read_key(const char* key, const char* value) {
  const Item* item = item_find(SETUP_ITEMS, key);
  if (!item) return 0;
  if (item->record == &g_setting_bike) {
    if (ui_choice_set(&g_setting_bike, race_bike_alias(value))) setup_bike_changed();
  } else if (item->record == &g_setting_stability) {
    // The preset follows the slider's clamped value, never the raw text.
    if (ui_slider_set(&g_setting_stability, value))
      setup_apply_stability(static_cast<int>(std::trunc(g_setting_stability.value)));
  } else {
    read_generic(item, value);
  }
  return 1;
}

void setup_write(DataStream* stream) {
  for (const Item& item : SETUP_ITEMS) write_generic(stream, &item);
}

void config_parse_binding(ControlBinding* binding, const char* value) {
  while (is_blank(*value)) value++;
  float low, high;
  const char* close = value[0] == '(' ? strchr(value, ')') : nullptr;
  if (close && sscanf(value, "(%f,%f)", &low, &high) == 2) {
    if (!std::isfinite(low) || !std::isfinite(high) || !(std::fabs(high - low) >= AXIS_MIN_RANGE) ||
        strlen(close + 1) > BINDING_NAME_BYTES)
      return;
    binding->key_name = nullptr;
    binding->key_code = 0;
    binding->axis_name = strutil_intern(close + 1);
    binding->axis = nullptr;
    binding->low = low;
    binding->high = high;
    return;
  }
  if (strncmp(value, "(k)", 3) == 0) value += 3;
  if (strlen(value) > BINDING_NAME_BYTES) return;
  binding->key_name = strutil_intern(value);
  binding->key_code = 0;
  binding->axis_name = nullptr;
  binding->axis = nullptr;
  binding->low = 0;
  binding->high = 1;
}

void setup_apply_stability(int stability) {
  float s = static_cast<float>(stability) * 5.0f * 0.01f;
  s = s < 0 ? 0 : (s > 5 ? 5 : s);
  int c = static_cast<int>(std::floor(s));
  if (c > STABILITY_COLUMNS - 2) c = STABILITY_COLUMNS - 2;
  float f = s - static_cast<float>(c);
  for (int row = 0; row < STABILITY_ROWS; row++) {
    const float* values = g_stability_table[row];
    g_stability_sliders[row]->value = values[c] + (values[c + 1] - values[c]) * f;
  }
}

void config_apply_graphics_preset(int preset) {
  if (preset < 0 || preset >= GRAPHICS_PRESETS) return;
  for (const GraphicsPresetRow& row : g_graphics_presets) {
    if (row.slider) row.slider->value = row.values[preset];
    if (row.choice) row.choice->current = static_cast<int>(row.values[preset]);
  }
}

void setup_bike_changed() {
  char prefix[256];
  skin_list_build(&g_bike_textures, &g_bike_texture_names,
                  bike_graphics_prefix(prefix, sizeof prefix));
  g_setting_bike_texture.options = static_cast<const char**>(g_bike_texture_names.items);
  g_setting_bike_texture.count = g_bike_texture_names.count;
  g_setting_bike_texture.current = 0;
  g_rider_info_dirty = 1;
}

// A file with lines but none the game knows (random bytes, another
// program's file) is left for the defaults, which config_write puts in
// its place: said once, so that the lost settings are not a mystery.
void config_read() {
  int lines = 0;
  if (read_pairs("@config", config_pair, &lines) == 0 && lines > 0)
    orba_log("The settings file @config could not be read: the defaults are used and saved over it\n");
}

namespace {

// Told as every save is, and on standard error too: at exit no screen is
// left, and the log may lie on the same full disk.
int config_write_failed() {
  char line[DATA_REPLACE_LINE_BYTES];
  data_replace_tell_line(line, sizeof line, "@config");
  msg_print(line);
  fputs(line, stderr);
  return 0;
}

}  // namespace

int config_write() {
  DataStream* stream = data_replace_open("@config");
  if (!stream) return config_write_failed();
  for (const Item& item : CONFIG_ITEMS) {
    switch (item.kind) {
      case ITEM_TRACK: {
        const char* dir = g_config_track ? g_config_track : "";
        if (g_track_dirs && g_setting_track.current >= 0 &&
            g_setting_track.current < g_setting_track.count)
          dir = g_track_dirs[g_setting_track.current];
        stream_printf(stream, "track=%s\n", dir);
        break;
      }
      case ITEM_GATES:
        for (int i = 0; i < GATE_SETTINGS; i++)
          stream_printf(stream, "slot%02d=%s\n", i, choice_text(&g_setting_gates[i]));
        break;
      case ITEM_SETUP: setup_write(stream); break;
      case ITEM_HISTORY:
        for (int i = 0; i < SERVER_HISTORY; i++)
          stream_printf(stream, "server_name_hist%02d=%s\n", i, g_server_name_history[i]);
        break;
      case ITEM_BINDINGS: write_bindings(stream); break;
      default: write_generic(stream, &item); break;
    }
  }
  if (!data_replace_end(stream, "@config")) return config_write_failed();
  return 1;
}

int setup_file_read(const char* argument) {
  char* name = setup_data_name(argument);
  int done = name && read_pairs(name, setup_pair) >= 0;
  free(name);
  return done;
}

int setup_file_write(const char* argument) {
  char* name = setup_data_name(argument);
  DataStream* stream = name ? data_replace_open(name) : nullptr;
  int done = 0;
  if (stream) {
    setup_write(stream);
    done = data_replace_end(stream, name);
  }
  free(name);
  return done;
}
