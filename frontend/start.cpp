// The program: start-up in its fixed order, the frame loop, and shutdown
// in its fixed order.
#include "frontend/start.h"

#include <GL/gl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/data/startup.h"
#include "base/gfx/glcaps.h"
#include "base/gfx/shaders.h"
#include "base/gfx/text.h"
#include "base/gfx/texture.h"
#include "base/gfx/model_draw.h"
#include "base/ui/settings.h"
#include "base/util/constants.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "base/util/udp.h"
#include "bike/bike.h"
#include "bike/physics.h"
#include "data_package.h"
#include "frontend/cameras.h"
#include "frontend/cmdline.h"
#include "frontend/config.h"
#include "frontend/frame.h"
#include "frontend/hud.h"
#include "frontend/record.h"
#include "frontend/startup.h"
#include "platform/orba.h"
#include "race/net/client.h"
#include "race/net/net.h"
#include "race/autopilot/lines.h"
#include "race/demo.h"
#include "race/race.h"
#include "race/series.h"
#include "race/sound/sound.h"
#include "world/camera.h"
#include "world/ground_compose.h"
#include "world/riders/roost.h"
#include "world/scene.h"
#include "world/terrain.h"
#include "world/track.h"
#include "world/track_list.h"

namespace {

void quit_on_signal(int) { g_quit_signal = 1; }

// Ctrl-C in the terminal and a desktop's log-out ask the game to close:
// the frame loop ends and shutdown saves the settings. A second signal,
// should shutdown hang, ends the program at once.
void signals_catch() {
  struct sigaction action = {};
  action.sa_handler = quit_on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// A home folder that cannot be written would lose every setting without a
// word (and the log with them): said once, on standard error.
void home_write_check() {
  const char* home = data_folder(0);
  if (!home) return;
  std::string probe = std::string(home) + ".write-check-XXXXXX";
  int fd = mkstemp(probe.data());
  if (fd >= 0) {
    close(fd);
    unlink(probe.c_str());
    return;
  }
  fprintf(stderr, "The home folder \"%s\" cannot be written (%s): nothing will be saved\n", home,
          strerror(errno));
}

int ends_with(const char* text, const char* suffix) {
  size_t n = strlen(text), m = strlen(suffix);
  return n >= m && !strcmp(text + n - m, suffix);
}

void push_text(GrowArray* array, const char* text) {
  char* stored = text ? strutil_intern(text) : nullptr;
  if (text && !stored) fatal_out_of_memory();
  if (!grow_array_push(array, &stored)) fatal_out_of_memory();
}

constexpr int FRAME_TRIES = 162;
constexpr int FIRST_RACE_LAPS = 1000;
constexpr int FRAME_RETRY_US = 1000000 / 16;

double clampd(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// The render values that the graphics settings stand for.
void render_values_derive() {
  g_ground_detail = 0.125f / (float)g_setting_ground_detail.value;
  g_ground_texture_detail = (int)clampd(10 - g_setting_ground_texture_detail.value, 0, 10);
  g_ground_texture_size = 32 << g_setting_ground_texture_dim.current;
  double s = clampd(100 - g_setting_model_detail.value, 0, 100) * 0.02;
  g_lod_scale = (float)(s > 1 ? s * s * s : s);
  g_lod_bias = (float)(50 - 50 * clampd((g_setting_model_detail.value - 10) * 0.05, 0, 1));
  g_texture_detail = (int)clampd(10 - g_setting_model_texture_detail.value, 0, 10);
  g_texture_compress = g_setting_texture_compress.current;
  g_roost_frequency = (int)g_setting_roost_density.value;
  g_reflections = g_setting_reflections.current;
}

// The "track" setting from "--track", else from the folder "@config"
// saved; unknown names leave it.
void track_setting_choose(const char* folder) {
  const char* wanted = folder ? folder : g_config_track;
  if (!wanted) return;
  int index = track_list_find(wanted);
  if (index >= 0)
    g_setting_track.current = index;
  else if (folder)
    orba_log("No track \"%s\"; racing on \"%s\"\n", folder,
             g_setting_track.options[g_setting_track.current]);
}

// A texture choice offers the names its list found.
void texture_choice_fill(UiChoice* choice, const GrowArray* names) {
  choice->options = static_cast<const char**>(names->items);
  choice->count = names->count;
  if (choice->current >= choice->count) choice->current = 0;
}

void texture_lists_build() {
  skin_list_build(&g_rider_textures, &g_rider_texture_names, "rider_body-");
  skin_list_build(&g_head_textures, &g_head_texture_names, "rider_head-");
  skin_list_build(&g_wheel_textures, &g_wheel_texture_names, "wheels-");
  setup_bike_changed();
  texture_choice_fill(&g_setting_rider_texture, &g_rider_texture_names);
  texture_choice_fill(&g_setting_head_texture, &g_head_texture_names);
  texture_choice_fill(&g_setting_wheel_texture, &g_wheel_texture_names);
}

// Every slot empty before the first race; without a demo the lineup's
// first slot holds a robot.
void slots_clear() {
  for (int s = 0; s < RIDER_SLOTS; s++) {
    g_bikes[s] = nullptr;
    g_rider_kind[s] = RIDER_REMOTE;
    g_lineup[s] = SLOT_EMPTY;
  }
  g_standings_count = 0;
  if (!g_demo_path) g_lineup[0] = SLOT_ROBOT;
}

// A demo named on the command line plays on its own track: the race start
// opens it again. One that cannot be opened is told and starts nothing.
void demo_track_choose() {
  if (!g_demo_path) return;
  if (!demo_play_open()) {
    msg_printf("Can't play the demo '%.900s'\n", g_demo_path);
    g_demo_path = nullptr;
    g_track_dir = nullptr;
    return;
  }
  g_track_dir = g_demo_track;
  demo_play_close();
}

// A track or a demo from the command line starts its race; otherwise
// nothing starts, and the title view shows the main menu.
void first_race_start() {
  if (g_track_dir) {
    // Cleared so that race start loads the track.
    g_track_dir = nullptr;
    RaceSetup setup = {g_lineup, g_demo_path != nullptr, 0, 0, FIRST_RACE_LAPS,
                       g_setting_skill.current};
    race_start(&setup);
  }
  g_demo_path = nullptr;
}

OrbaWindow* window_open() {
  int mode = g_setting_video_mode.current;
  int width = 0, height = 0;
  startup_window_size(mode, &width, &height);
  int flags = g_colour_depth | (mode == VIDEO_MODE_WINDOWED ? 0 : ORBA_FULLSCREEN);
  g_window_video_mode = mode;
  return orba_gl_window_open("Rutline", width, height, flags, 0, 16, 0, 0);
}

void audio_open() {
  if (g_loop_options.record_audio)
    record_audio_open(g_loop_options.record_audio);
  else if (!g_loop_options.nosound)
    g_audio = orba_audio_open(g_window);
}

int frame_wait() {
  for (int i = 0; i < FRAME_TRIES; i++) {
    if (orba_frame_begin(g_window)) return 1;
    orba_sleep(0, FRAME_RETRY_US);
  }
  return 0;
}

void gl_setup() {
  gl_probe();
  orba_log("GL_VENDOR: %s\n", g_gl.vendor);
  orba_log("GL_RENDERER: %s\n", g_gl.renderer);
  orba_log("GL_VERSION: %s\n", g_gl.version);
  orba_log("GL_EXTENSIONS: %s\n", g_gl.extensions);
  g_fbo_available = g_gl.fbo;
  g_shaders_available = g_gl.fragment_shader;
  if (!g_setting_ground_mipmaps.current) g_gl.generate_mipmap = 0;
  if (!g_setting_use_shader.current)
    g_gl.fragment_shader = 0;
  else if (g_shaders_available)
    shader_programs_build();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (g_fugly) glShadeModel(GL_FLAT);
  fonts_load();
  hud_load_textures();
  g_title_texture = tex_load("!@title.ppm");
}

void binding_open(ControlBinding* binding) {
  if (binding->key_name) {
    binding->key_code = 0;
    orba_key_code(g_window, &binding->key_code, binding->key_name);
  } else if (binding->axis_name) {
    binding->axis = orba_axis_open(g_window, binding->axis_name);
  }
}

void input_open() {
  g_loop.cursor_x = orba_axis_open(g_window, "cursor-x");
  g_loop.cursor_y = orba_axis_open(g_window, "cursor-y");
  for (const ControlBindingKey& key : g_control_binding_keys) binding_open(key.binding);
  startup_menu_keys_bind();
}

void input_close() {
  orba_axis_close(g_loop.cursor_x);
  orba_axis_close(g_loop.cursor_y);
  g_loop.cursor_x = g_loop.cursor_y = nullptr;
  for (const ControlBindingKey& key : g_control_binding_keys)
    if (key.binding->axis) {
      orba_axis_close(key.binding->axis);
      key.binding->axis = nullptr;
    }
}

void bikes_free() {
  orba_log("Deallocating bikes\n");
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    sound_engine_free(&g_engine_voices[slot]);
    if (g_bikes[slot]) {
      bike_destroy(g_bikes[slot]);
      g_bikes[slot] = nullptr;
    }
  }
  g_standings_count = 0;
  orba_log("Finished deallocating bikes\n");
}

// Shutdown in its fixed order; "@config" is the last file written.
void shutdown() {
  net_drop_connection();
  series_record_result();
  if (g_lines_loaded >= 0 && g_lines_loaded < LINE_SKILLS) lines_write(g_lines_files[g_lines_loaded]);
  lines_empty_all();
  bikes_free();
  demo_play_close();
  demo_record_stop();
  track_free();
  // The contact group, the world and ODE itself, after the bikes' bodies.
  physics_destroy();
  grow_array_free(&g_camera_keys);
  input_close();
  if (g_audio) orba_audio_close(g_audio);
  g_audio = nullptr;
  record_audio_close();
  orba_gl_window_close(g_window);
  g_window = nullptr;
  sound_engine_free_tables();
  config_write();
  orba_log(nullptr);
  udp_shutdown();
  orba_sleep(1, 0);
}

// Where the data was looked for and how to point the game at it, in the
// box, on standard error and in the log: "Can't find game data" alone
// leaves a player nothing to do.
void data_missing_tell() {
  std::string text = "Can't find game data\n\nLooked for \"";
  text += DATA_MARKER_NAME;
  text += "\" in:\n";
  for (int k = 0; data_folder(k); k++) text += std::string("  ") + data_folder(k) + "\n";
  const char* qz_home = getenv("QZ_HOME");
  if (qz_home && qz_home[0])
    text += std::string("\nQZ_HOME is \"") + qz_home + "\".";
  else
    text += "\nQZ_HOME is not set, so the program's own folder was looked in.";
  text += " Set QZ_HOME to the folder that holds the game's data (the one with \"";
  text += DATA_MARKER_NAME;
  text += "\" in it), for example:\n  QZ_HOME=/path/to/data rutline\n";
  orba_log("%s", text.c_str());
  orba_message_box("Problem starting Rutline", "%s", text.c_str());
}

}  // namespace

void skin_list_build(GrowArray* paths, GrowArray* names, const char* prefix) {
  if (!paths->items && !grow_array_init(paths, sizeof(char*))) fatal_out_of_memory();
  if (!names->items && !grow_array_init(names, sizeof(char*))) fatal_out_of_memory();
  paths->count = names->count = 0;
  push_text(paths, nullptr);
  push_text(names, "default");
  size_t prefix_length = strlen(prefix);
  for (const char* const* item = data_names(); item && *item; item++) {
    const char* name = *item;
    if (!ends_with(name, ".png") || ends_with(name, "_norm.png") || ends_with(name, "_spec.png"))
      continue;
    const char* file = strrchr(name, '/');
    file = file ? file + 1 : name;
    if (strncmp(file, prefix, prefix_length)) continue;
    size_t file_length = strlen(file);
    if (file_length < prefix_length + 4) continue;
    char path[1200];
    snprintf(path, sizeof path, "@%s", name);
    push_text(paths, path);
    char shown[1200];
    snprintf(shown, sizeof shown, "%.*s", (int)(file_length - prefix_length - 4), file + prefix_length);
    push_text(names, shown);
  }
}

int frontend_main(int argc, char** argv) {
  if (cmdline_asks_for_help(argc, argv)) {
    cmdline_help_print();
    return 0;
  }
  // A video reader that goes away must not end the game unsaved.
  signal(SIGPIPE, SIG_IGN);
  signals_catch();
  // Nothing may log before the check: its first log call names the log file.
  if (!data_startup_check(DATA_MARKER_DIGEST)) {
    data_missing_tell();
    return 1;
  }
  home_write_check();
  msg_reset_for_test();
  menu_build_video_modes();
  if (!ground_detect_mmx()) orba_log("This CPU does not have MMX!\n");
  setup_apply_stability(100);
  config_apply_graphics_preset(GRAPHICS_PRESET_COMPATIBILITY);
  texture_lists_build();
  config_read();
  g_track_dir = nullptr;
  g_track_name = nullptr;
  render_values_derive();
  int status = cmdline_parse(argc, argv);
  if (status == CMDLINE_OPEN_HOME) {
    data_open_home_folder();
    orba_log(nullptr);
    return 0;
  }
  if (status != CMDLINE_GO_ON) {
    orba_log(nullptr);
    return 1;
  }
  if (g_net_connect_host) g_track_dir = nullptr;
  if (!track_list_build()) {
    fprintf(stderr, "No tracks found\n");
    orba_log(nullptr);
    return 1;
  }
  startup_demo_list();
  series_load_all();
  track_setting_choose(g_track_dir);
  g_window = window_open();
  if (!g_window) {
    orba_log(nullptr);
    return 1;
  }
  audio_open();
  frame_loop_reset_for_test();
  int ok = frame_wait();
  if (ok) {
    gl_setup();
    ok = orba_frame_end(g_window);
  }
  if (ok) {
    input_open();
    if (!grow_array_init(&g_camera_keys, sizeof(CameraKeyframe))) fatal_out_of_memory();
    ok = physics_create();
  }
  if (ok) {
    demo_track_choose();
    slots_clear();
    first_race_start();
    frame_loop_begin();
    frame_loop_run();
  }
  shutdown();
  // A normal end is 0; no drawable frame or a failed first frame is 1.
  return ok ? 0 : 1;
}

