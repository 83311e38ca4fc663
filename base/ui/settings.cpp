// The settings' records with their built-in values.
#include "base/ui/settings.h"

namespace {

const char* g_render_texture_options[] = {"Software", "Hardware/Copy", "Hardware/Direct"};

}  // namespace

UiChoice g_setting_render_texture = {"Terrain Rendering Method", g_render_texture_options, 3,
                                     RENDER_TEXTURE_DIRECT, {-1, -1, -1, -1}};
UiChoice g_setting_track = {"Track", nullptr, 0, 0, {-1, -1, -1, -1}};
char** g_track_dirs = nullptr;
