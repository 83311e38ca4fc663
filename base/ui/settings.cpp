// The settings' records with their built-in values.
#include "base/ui/settings.h"

const char* g_setting_no_yes[2] = {"No", "Yes"};

namespace {

const char* g_render_texture_options[] = {"Software", "Hardware/Copy", "Hardware/Direct"};

constexpr UiSlider slider(const char* label, double value, double step, double min, double max) {
  return UiSlider{label, value, step, min, max, {-1, -1, -1, -1}, 0, 0};
}

constexpr UiChoice no_yes(const char* label, int current) {
  return UiChoice{label, g_setting_no_yes, 2, current, {-1, -1, -1, -1}};
}

}  // namespace

UiChoice g_setting_render_texture = {"Terrain Rendering Method", g_render_texture_options, 3,
                                     RENDER_TEXTURE_DIRECT, {-1, -1, -1, -1}};
UiChoice g_setting_track = {"Track", nullptr, 0, 0, {-1, -1, -1, -1}};
char** g_track_dirs = nullptr;

UiSlider g_setting_fov = slider("Field Of View", 110, 1, 10, 170);
UiSlider g_setting_first_person_height = slider("1st Person Height", 0, 0.03125, 0, 1);
UiSlider g_setting_first_person_angle = slider("1st Person Angle", 0, 1, 0, 40);
UiChoice g_setting_hide_rider = no_yes("Hide 1st Person Rider", 0);
UiChoice g_setting_rigid_camera = no_yes("Rigid 3rd person camera", 0);

UiSlider g_setting_ghost_fade_distance = slider("Ghost Fade Distance", 10, 1, 0, 40);
UiChoice g_setting_lens_flare = no_yes("Enable Lens Flares", 1);
UiSlider g_setting_model_detail = slider("Model Geometric Detail", 50, 1, 0, 100);
int g_setting_billboard_optimize_lookahead = 8;

int g_menu_page = MENU_NONE;
int g_menu_item = 0;
