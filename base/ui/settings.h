// The player's settings: one widget record per key of the settings file,
// holding its label, its options and its built-in value. Every subsystem
// reads them directly; the menus edit them in place and the settings file
// reads and writes them by key.
#pragma once

#include "base/ui/ui.h"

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
