// The player's settings, each a widget record named after its key in
// "@config". The menus edit them in place, the settings file reads and
// writes them by key, and every subsystem reads them directly.
#pragma once

#include "base/ui/ui.h"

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
