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
