// The player's settings: one widget record per key of the settings file,
// holding its label, its options and its built-in value. Every subsystem
// reads them directly; the menus edit them in place and the settings file
// reads and writes them by key.
#pragma once

#include "base/ui/ui.h"
#include "base/util/core.h"

// "render_texture": how the ground's textures are made (track load takes
// current + 1 as the render mode).
constexpr int RENDER_TEXTURE_SOFTWARE = 0;
constexpr int RENDER_TEXTURE_COPY = 1;
constexpr int RENDER_TEXTURE_DIRECT = 2;
extern UiChoice g_setting_render_texture;

// "track": the chosen track. Its options are the display names of the
// track list, parallel to g_track_dirs (the folder names); both stay empty
// until start-up builds the list.
extern UiChoice g_setting_track;
extern char** g_track_dirs;

// Options of every No/Yes choice: current 0 is No, 1 is Yes.
extern const char* g_setting_no_yes[2];

// Cameras.
extern UiSlider g_setting_fov;                  // degrees, the view's width
extern UiSlider g_setting_first_person_height;  // 0 low head point .. 1 high
extern UiSlider g_setting_first_person_angle;   // degrees the rider view tilts down
extern UiChoice g_setting_hide_rider;
extern UiChoice g_setting_rigid_camera;

// Scene.
extern UiSlider g_setting_ghost_fade_distance;  // feet
extern UiChoice g_setting_lens_flare;
extern UiSlider g_setting_model_detail;         // 0..100
// Billboards looked ahead for one with the same texture; 0 or 1 keeps the
// pure depth order.
extern int g_setting_billboard_optimize_lookahead;

// ---- the settings file's records ----
// Window size in "Windowed" mode; the frame loop stores the frame's size.
extern int g_setting_xres, g_setting_yres;
// HUD lines and the spectator's freedom to pick any rider.
extern int g_draw_fps, g_draw_time, g_draw_ping, g_spy;
// The track folder "@config" asked for; start-up matches it against the
// track list. Interned, null when the file named none.
extern const char* g_config_track;

// New Race.
extern UiChoice g_setting_record;
extern UiChoice g_setting_skill;  // Novice, Amateur, Expert
extern UiSlider g_setting_minutes;
extern UiSlider g_setting_laps;
// "slot00".."slot39": "Gate 1".."Gate 40", what each start gate holds.
constexpr int GATE_SETTINGS = 40;
extern UiChoice g_setting_gates[GATE_SETTINGS];
extern UiChoice g_setting_time_trial_abort;
extern UiChoice g_setting_playback_mode;  // Playback Only, Race Against

// Graphics. "video_mode" holds "Default Fullscreen", "Windowed" and then
// the display's modes, which start-up adds.
extern UiChoice g_setting_video_mode;
extern UiSlider g_setting_ground_detail;
extern UiSlider g_setting_ground_texture_detail;
extern UiChoice g_setting_ground_texture_dim;  // 32x32 .. 1024x1024
extern UiChoice g_setting_ground_mipmaps;
extern UiChoice g_setting_texture_compress;  // No, Yes, Always
extern UiChoice g_setting_use_fbo;           // read from old files, never written

// "video_mode" options after the first two are "%dx%d" modes, with
// g_video_mode_sizes parallel to the options ((0, 0) for the first two).
constexpr int VIDEO_MODE_DEFAULT_FULLSCREEN = 0;
constexpr int VIDEO_MODE_WINDOWED = 1;
struct VideoModeSize {
  int width;
  int height;
};
extern VideoModeSize* g_video_mode_sizes;
// The video-mode index the window has now.
extern int g_window_video_mode;
constexpr int SKILL_NOVICE = 0;
constexpr int SKILL_AMATEUR = 1;
constexpr int SKILL_EXPERT = 2;
// What a "Gate N" setting holds.
constexpr int GATE_EMPTY = 0;
constexpr int GATE_HUMAN = 1;
constexpr int GATE_ROBOT = 2;
constexpr int GATE_ROBOT_2_STROKE = 3;
constexpr int GATE_ROBOT_4_STROKE = 4;
extern UiChoice g_setting_use_shader;
extern UiSlider g_setting_roost_density;
extern UiChoice g_setting_reflections;
extern UiSlider g_setting_model_texture_detail;
extern UiSlider g_setting_volume;

// Multiplayer: the server and the 16 most recent ones, newest first.
constexpr int SERVER_NAME_LENGTH = 127;
constexpr int SERVER_HISTORY = 16;
constexpr int SERVER_HISTORY_BYTES = 128;
extern UiTextField g_setting_server_name;
extern char g_server_name_history[SERVER_HISTORY][SERVER_HISTORY_BYTES];

// ---- the bike setup: saved in "@config" and in setup files ----
constexpr int RIDER_NAME_LENGTH = 63;
constexpr int RIDER_NUMBER_LENGTH = 3;
// "bike": the model names, "450sxf(2011)" first.
constexpr int SETTING_BIKE_MODELS = 33;
extern UiChoice g_setting_bike;
extern UiTextField g_setting_name;
extern UiTextField g_setting_number;
// "default" and then the variants start-up finds.
extern UiChoice g_setting_rider_texture, g_setting_head_texture, g_setting_bike_texture,
    g_setting_wheel_texture;
extern UiSlider g_setting_stability;
// The fifteen sliders that "stability" derives, in the stability table's
// row order.
extern UiSlider g_setting_leveling, g_setting_roll_damping, g_setting_roll_limit_angle,
    g_setting_roll_limit_factor, g_setting_steering_damping, g_setting_steering_strength,
    g_setting_direct_steering, g_setting_max_steering_force, g_setting_slow_damping_speed,
    g_setting_slow_damping_factor, g_setting_land_damping_falloff,
    g_setting_land_damping_factor, g_setting_full_lock_speed, g_setting_restricted_lock_speed,
    g_setting_restricted_lock;
extern UiChoice g_setting_arcade, g_setting_front_brake, g_setting_rear_brake,
    g_setting_stop_wheelies, g_setting_auto_shift, g_setting_auto_dab, g_setting_sticky_dab,
    g_setting_reverse_steering, g_setting_lean_indicator;
extern UiSlider g_setting_auto_clutch_rpms, g_setting_brake_torque, g_setting_rear_brake_torque,
    g_setting_max_dab_speed, g_setting_front_sprocket_adjustment,
    g_setting_rear_sprocket_adjustment, g_setting_fork_compression_adjustment,
    g_setting_fork_rebound_adjustment, g_setting_fork_spring_rate_adjustment,
    g_setting_fork_preload_adjustment, g_setting_fork_oil_level_adjustment,
    g_setting_shock_compression_adjustment, g_setting_shock_rebound_adjustment,
    g_setting_shock_spring_rate_adjustment, g_setting_shock_preload_adjustment,
    g_setting_rider_yspring, g_setting_rider_ydamping, g_setting_rider_zspring,
    g_setting_rider_zdamping, g_setting_rider_mass_distribution;

// ---- control bindings ----
struct OrbaAxis;
// A control: a key (name and code) or an analogue axis (name, open handle
// and the raw range low..high that maps onto 0..1), or nothing. Names are
// interned; codes and axes are looked up by name at start-up.
struct ControlBinding {
  const char* label;
  const char* key_name;  // none when bound to an axis
  int key_code;          // 0 when none
  const char* axis_name;
  OrbaAxis* axis;  // open while the axis is bound
  float low;
  float high;
  UiRect rect;  // its row on the controls page
};
// The twelve riding controls, then the eight command keys.
extern ControlBinding g_bind_throttle, g_bind_front_brake, g_bind_rear_brake, g_bind_left,
    g_bind_right, g_bind_clutch, g_bind_upshift, g_bind_downshift, g_bind_dab, g_bind_back_up,
    g_bind_lean_forward, g_bind_lean_backward;
extern ControlBinding g_bind_pause, g_bind_step, g_bind_rewind, g_bind_skip, g_bind_prev,
    g_bind_next, g_bind_console, g_bind_screenshot;
// All twenty in the settings file's order, with their keys.
constexpr int CONTROL_BINDINGS = 20;
struct ControlBindingKey {
  const char* key;
  ControlBinding* binding;
};
extern const ControlBindingKey g_control_binding_keys[CONTROL_BINDINGS];

// The texture-variant lists (GrowArrays of char*; entry 0 is none and
// "default"): riding gear, helmets, the bike's graphics and wheels.
extern GrowArray g_rider_textures, g_rider_texture_names;
extern GrowArray g_head_textures, g_head_texture_names;
extern GrowArray g_bike_textures, g_bike_texture_names;
extern GrowArray g_wheel_textures, g_wheel_texture_names;
// The data name at a texture choice's index; null for entry 0, an index
// outside the list or an empty list.
const char* settings_texture_name(const GrowArray* list, int index);

// The open menu page and its highlighted row.
enum MenuPage {
  MENU_NONE = -1,
  MENU_MAIN = 0,
  MENU_NEW_RACE = 1,
  MENU_CHOOSER = 2,
  MENU_PLAYBACK = 3,
  MENU_SERIES_LIST = 4,
  MENU_SERIES_EVENT = 5,
  MENU_TIME_TRIAL = 6,
  MENU_BIKE_SETUP = 7,
  MENU_SUSPENSION = 8,
  MENU_STABILITY = 9,
  MENU_CONTROLS = 10,
  MENU_GRAPHICS = 11,
  MENU_ADVANCED_GRAPHICS = 12,
  MENU_MULTIPLAYER = 13,
  MENU_CONSOLE = 16,
  MENU_EXIT = 18,
};
extern int g_menu_page;
extern int g_menu_item;

// ---- presets ----
constexpr int STABILITY_ROWS = 15;
constexpr int STABILITY_COLUMNS = 6;
// The sliders of the stability table's rows and the table itself.
extern UiSlider* const g_stability_sliders[STABILITY_ROWS];
extern const float g_stability_table[STABILITY_ROWS][STABILITY_COLUMNS];

constexpr int GRAPHICS_PRESET_COMPATIBILITY = 0;
constexpr int GRAPHICS_PRESET_HIGH_FPS = 1;
constexpr int GRAPHICS_PRESET_NORMAL = 2;
constexpr int GRAPHICS_PRESET_HIGH_DETAIL = 3;
constexpr int GRAPHICS_PRESETS = 4;
constexpr int GRAPHICS_PRESET_ROWS = 12;
// A row sets a slider's value or a choice's index (one of the two is set).
struct GraphicsPresetRow {
  UiSlider* slider;
  UiChoice* choice;
  float values[GRAPHICS_PRESETS];
};
extern const GraphicsPresetRow g_graphics_presets[GRAPHICS_PRESET_ROWS];

// Every record back to its built-in value (texture-variant lists and the
// video modes back to their built-in options), for tests.
void settings_reset_for_test();
