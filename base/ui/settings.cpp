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

namespace {

// The bike models' names, the default first; a test keeps them equal to
// the model table.
const char* g_bike_options[SETTING_BIKE_MODELS] = {
    "450sxf(2011)", "crf450(2011)",    "kx450f(2011)", "rmz450(2011)", "yz450f(2011)",
    "350sxf(2011)", "250sx(2012)",     "cr250(2007)",  "kx250(2006)",  "rm250(2008)",
    "yz250(2012)",  "crf250(2009)",    "kx250f(2009)", "rmz250(2009)", "yz250f(2009)",
    "crf250(2008)", "kx250f(2008)",    "rmz250(2008)", "yz250f(2008)", "cr125",
    "kx125",        "rm125",           "yz125",        "125sx",        "crf250(2007)",
    "kx250f(2007)", "rmz250(2007)",    "yz250f(2007)", "yz250f_se(2006)", "rs50cr",
    "rs50kx",       "rs50rm",          "rs50yz"};
const char* g_texture_default[1] = {"default"};
char g_number_text[4] = "999";

constexpr UiChoice texture_choice(const char* label) {
  return UiChoice{label, g_texture_default, 1, 0, {-1, -1, -1, -1}};
}

}  // namespace

UiChoice g_setting_bike = {"Bike", g_bike_options, SETTING_BIKE_MODELS, 0, {-1, -1, -1, -1}};
UiTextField g_setting_number = {"Number", 3, g_number_text, 0, 1, {-1, -1, -1, -1}};
UiChoice g_setting_rider_texture = texture_choice("Riding Gear");
UiChoice g_setting_head_texture = texture_choice("Helmet");
UiChoice g_setting_bike_texture = texture_choice("Bike Graphics");
UiChoice g_setting_wheel_texture = texture_choice("Wheel Graphics");
GrowArray g_rider_textures;
GrowArray g_head_textures;
GrowArray g_bike_textures;
GrowArray g_wheel_textures;

const char* settings_texture_name(const GrowArray* list, int index) {
  if (index <= 0 || index >= list->count) return nullptr;
  return static_cast<char* const*>(list->items)[index];
}

int g_menu_page = MENU_NONE;
int g_menu_item = 0;
