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

// ---- The frame loop's and start-up's settings, the bindings and the menu
// page. ----
namespace {

const char* g_video_mode_builtin[] = {"Default Fullscreen", "Windowed"};
const char* g_skill_options[] = {"Novice", "Amateur", "Expert"};
const char* g_gate_options[] = {"Empty", "Human", "Robot", "Robot (2 stroke)",
                                "Robot (4 stroke)"};
constexpr const char* g_gate_labels[GATE_SETTINGS] = {
    "Gate 1",  "Gate 2",  "Gate 3",  "Gate 4",  "Gate 5",  "Gate 6",  "Gate 7",  "Gate 8",
    "Gate 9",  "Gate 10", "Gate 11", "Gate 12", "Gate 13", "Gate 14", "Gate 15", "Gate 16",
    "Gate 17", "Gate 18", "Gate 19", "Gate 20", "Gate 21", "Gate 22", "Gate 23", "Gate 24",
    "Gate 25", "Gate 26", "Gate 27", "Gate 28", "Gate 29", "Gate 30", "Gate 31", "Gate 32",
    "Gate 33", "Gate 34", "Gate 35", "Gate 36", "Gate 37", "Gate 38", "Gate 39", "Gate 40"};
const char* g_texture_dim_options[] = {"32x32",   "64x64",   "128x128",
                                       "256x256", "512x512", "1024x1024"};
const char* g_compress_options[] = {"No", "Yes", "Always"};

constexpr UiChoice gate(int i) {
  return UiChoice{g_gate_labels[i], g_gate_options, 5, GATE_EMPTY, {-1, -1, -1, -1}};
}

constexpr ControlBinding key(const char* label, const char* name) {
  return ControlBinding{label, name, 0, nullptr, nullptr, 0.0f, 0.0f};
}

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

int g_setting_xres = 640;
int g_setting_yres = 480;
UiChoice g_setting_video_mode = {"Video Mode", g_video_mode_builtin, 2,
                                 VIDEO_MODE_DEFAULT_FULLSCREEN, {-1, -1, -1, -1}};
VideoModeSize* g_video_mode_sizes = nullptr;
int g_window_video_mode = VIDEO_MODE_DEFAULT_FULLSCREEN;
int g_draw_fps = 0;
int g_draw_time = 0;
int g_draw_ping = 0;
int g_spy = 0;

UiChoice g_setting_record = no_yes("Record Demo", 0);
UiChoice g_setting_skill = {"Robot Skill", g_skill_options, 3, SKILL_NOVICE, {-1, -1, -1, -1}};
UiSlider g_setting_minutes = slider("Minutes", 0, 1, 0, 60);
UiSlider g_setting_laps = slider("Laps", 5, 1, 0, 50);
UiChoice g_setting_gates[GATE_SETTINGS] = {
    gate(0),  gate(1),  gate(2),  gate(3),  gate(4),  gate(5),  gate(6),  gate(7),
    gate(8),  gate(9),  gate(10), gate(11), gate(12), gate(13), gate(14), gate(15),
    gate(16), gate(17), gate(18), gate(19), gate(20), gate(21), gate(22), gate(23),
    gate(24), gate(25), gate(26), gate(27), gate(28), gate(29), gate(30), gate(31),
    gate(32), gate(33), gate(34), gate(35), gate(36), gate(37), gate(38), gate(39)};
UiChoice g_setting_time_trial_abort = no_yes("Backing Up Aborts Attempt", 1);

UiSlider g_setting_volume = slider("Volume", 10, 1, 0, 10);
UiChoice g_setting_sticky_dab = no_yes("Sticky Sit/Dab", 0);
UiChoice g_setting_reverse_steering = no_yes("Reversed Steering", 1);
UiSlider g_setting_stability = slider("Stability", 100, 1, 0, 100);

UiSlider g_setting_ground_detail = slider("Ground Geometric Detail", 50, 1, 0, 100);
UiSlider g_setting_ground_texture_detail = slider("Ground Texture Levels", 9, 1, 0, 10);
UiChoice g_setting_ground_texture_dim = {"Ground Texture Resolution", g_texture_dim_options, 6, 2,
                                         {-1, -1, -1, -1}};
UiChoice g_setting_ground_mipmaps = no_yes("Enable Ground Mipmaps", 1);
UiChoice g_setting_texture_compress = {"Compress Textures", g_compress_options, 3, 1,
                                       {-1, -1, -1, -1}};
UiChoice g_setting_use_shader = no_yes("Use Shader Programs", 1);
UiSlider g_setting_roost_density = slider("Roost Density", 250, 10, 0, 1000);
UiChoice g_setting_reflections = no_yes("Enable Reflections", 1);
UiSlider g_setting_model_texture_detail = slider("Model Texture Detail", 9, 1, 0, 10);

ControlBinding g_bind_throttle = key("Throttle", "x");
ControlBinding g_bind_front_brake = key("Front Brake", "c");
ControlBinding g_bind_rear_brake = key("Rear Brake", "v");
ControlBinding g_bind_left = key("Left", "left");
ControlBinding g_bind_right = key("Right", "right");
ControlBinding g_bind_clutch = key("Clutch", "z");
ControlBinding g_bind_upshift = key("Upshift", "up");
ControlBinding g_bind_downshift = key("Downshift", "down");
ControlBinding g_bind_dab = key("Sit/Dab", "right ctrl");
ControlBinding g_bind_back_up = key("Back up", "b");
ControlBinding g_bind_lean_forward = key("Lean Forward", "n");
ControlBinding g_bind_lean_backward = key("Lean Backward", "m");
ControlBinding g_bind_pause = key("Pause", "pause");
ControlBinding g_bind_step = key("Step", ".");
ControlBinding g_bind_rewind = key("Rewind", "\\");
ControlBinding g_bind_skip = key("Skip", "/");
ControlBinding g_bind_prev = key("Previous Bike", "[");
ControlBinding g_bind_next = key("Next Bike", "]");
ControlBinding g_bind_console = key("Chat", "t");
ControlBinding g_bind_screenshot = key("Screenshot", "s");

const ControlBindingKey g_control_binding_keys[CONTROL_BINDINGS] = {
    {"throttle_key", &g_bind_throttle},
    {"front_brake_key", &g_bind_front_brake},
    {"rear_brake_key", &g_bind_rear_brake},
    {"left_key", &g_bind_left},
    {"right_key", &g_bind_right},
    {"clutch_key", &g_bind_clutch},
    {"upshift_key", &g_bind_upshift},
    {"downshift_key", &g_bind_downshift},
    {"dab_key", &g_bind_dab},
    {"back_up_key", &g_bind_back_up},
    {"lean_forward_key", &g_bind_lean_forward},
    {"lean_backward_key", &g_bind_lean_backward},
    {"pause_key", &g_bind_pause},
    {"step_key", &g_bind_step},
    {"rewind_key", &g_bind_rewind},
    {"skip_key", &g_bind_skip},
    {"prev_key", &g_bind_prev},
    {"next_key", &g_bind_next},
    {"console_key", &g_bind_console},
    {"screenshot_key", &g_bind_screenshot},
};

GrowArray g_rider_texture_names, g_head_texture_names, g_bike_texture_names,
    g_wheel_texture_names;

int g_menu_page = MENU_NONE;
int g_menu_item = 0;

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
