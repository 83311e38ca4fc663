// Start-up's lists and helpers: the track and demo lists, the video modes
// and the texture-variant lists.
#pragma once

#include "base/util/core.h"

// The demo list of the Playback Race page.
extern char** g_demo_files;
extern char** g_demo_titles;
extern int g_demo_count;
// What the OpenGL probe found before the settings could switch it off.
extern int g_shaders_available;
extern int g_fbo_available;

// "video_mode"'s options and g_video_mode_sizes from the display's modes.
void menu_build_video_modes();
// The demo list: the data names under "demos/", and the demos now on disk
// in the data folders (recorded since the data index was made).
void startup_demo_list();
// Width and height for the window's video mode; a size outside
// 1..16384 opens 640 x 480 (the setting keeps its value).
void startup_window_size(int mode, int* width, int* height);
// The fixed menu keys g_keys by name for g_window; 0 when a name is
// unknown (its code stays 0, which no key sends).
int startup_menu_keys_bind();
