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

// ---- The frame loop's and start-up's settings, the bindings and the menu
// page. ----
struct OrbaAxis;

// "xres", "yres": the "Windowed" video mode's size (the frame loop stores a
// resized window's size here).
extern int g_setting_xres;
extern int g_setting_yres;
// "video_mode": "Default Fullscreen", "Windowed", then "%dx%d" modes, with
// g_video_mode_sizes parallel to the options ((0, 0) for the first two).
constexpr int VIDEO_MODE_DEFAULT_FULLSCREEN = 0;
constexpr int VIDEO_MODE_WINDOWED = 1;
struct VideoModeSize {
  int width;
  int height;
};
extern UiChoice g_setting_video_mode;
extern VideoModeSize* g_video_mode_sizes;
// The video-mode index the window has now.
extern int g_window_video_mode;
// HUD lines and the spy mode: "draw_fps", "draw_time", "draw_ping", "spy".
extern int g_draw_fps;
extern int g_draw_time;
extern int g_draw_ping;
extern int g_spy;

// Race settings of the New Race page.
constexpr int SKILL_NOVICE = 0;
constexpr int SKILL_AMATEUR = 1;
constexpr int SKILL_EXPERT = 2;
extern UiChoice g_setting_record;  // "record": "Record Demo"
extern UiChoice g_setting_skill;   // "skill": "Robot Skill"
extern UiSlider g_setting_minutes;
extern UiSlider g_setting_laps;
// "slot00".."slot39": "Gate 1".."Gate 40".
constexpr int GATE_SETTINGS = 40;
constexpr int GATE_EMPTY = 0;
constexpr int GATE_HUMAN = 1;
constexpr int GATE_ROBOT = 2;
constexpr int GATE_ROBOT_2_STROKE = 3;
constexpr int GATE_ROBOT_4_STROKE = 4;
extern UiChoice g_setting_gates[GATE_SETTINGS];
extern UiChoice g_setting_time_trial_abort;

// Sound and riding.
extern UiSlider g_setting_volume;  // 0..10
extern UiChoice g_setting_sticky_dab;
extern UiChoice g_setting_reverse_steering;
extern UiSlider g_setting_stability;

// Graphics settings that start-up turns into the render values.
extern UiSlider g_setting_ground_detail;
extern UiSlider g_setting_ground_texture_detail;
extern UiChoice g_setting_ground_texture_dim;
extern UiChoice g_setting_ground_mipmaps;
extern UiChoice g_setting_texture_compress;
extern UiChoice g_setting_use_shader;
extern UiSlider g_setting_roost_density;
extern UiChoice g_setting_reflections;
extern UiSlider g_setting_model_texture_detail;

// A control: a key (name and code) or an analogue axis (name, open handle
// and the raw range low..high that maps onto 0..1).
struct ControlBinding {
  const char* label;
  const char* key_name;  // none when bound to an axis
  int key_code;          // 0 when none
  const char* axis_name;
  OrbaAxis* axis;  // open while the axis is bound
  float low;
  float high;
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

// The texture choices' shown names (GrowArrays of char*, entry 0
// "default"), parallel to the data-name lists below.
extern GrowArray g_rider_texture_names, g_head_texture_names, g_bike_texture_names,
    g_wheel_texture_names;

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
// The player's rider: "bike" (the model names, "450sxf(2011)" first),
// "number", and the four texture choices, whose options are "default" and
// the variants start-up finds; their data names stand in the lists below at
// the same index (entry 0 none), empty until start-up builds them.
constexpr int SETTING_BIKE_MODELS = 33;
extern UiChoice g_setting_bike;
extern UiTextField g_setting_number;
extern UiChoice g_setting_rider_texture;
extern UiChoice g_setting_head_texture;
extern UiChoice g_setting_bike_texture;
extern UiChoice g_setting_wheel_texture;
extern GrowArray g_rider_textures;  // char*
extern GrowArray g_head_textures;
extern GrowArray g_bike_textures;
extern GrowArray g_wheel_textures;
// The data name at a texture choice's index; null for entry 0, an index
// outside the list or an empty list.
const char* settings_texture_name(const GrowArray* list, int index);
