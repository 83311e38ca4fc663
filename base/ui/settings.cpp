// The settings' records with their built-in values. One list per kind of
// record gives both the records and their reset, so the two never differ.
#include "base/ui/settings.h"

#include <cstring>
#include <initializer_list>

// Sliders and choices are written once, as rows of two macro lists, and the lists are expanded
// three times: into built-in constants, into the global records that start from them, and into the
// assignments that restore them. Gates, text fields and key bindings are filled by
// settings_reset_for_test(), which a static object's constructor runs before main. Further tables
// point at the globals and tie configuration key names, stability rows and graphics presets to the
// records. Several tables are matched by row number alone, so their orders must change together.
const char* g_setting_no_yes[2] = {"No", "Yes"};

namespace {

// A choice holds an index into its option list, so the order here carries meaning. The graphics
// presets use 0 and 2 for this list, Software and Hardware/Direct; inserting an option in the
// middle would shift them.
const char* g_render_texture_options[] = {"Software", "Hardware/Copy", "Hardware/Direct"};
const char* g_skill_options[] = {"Novice", "Amateur", "Expert"};
// Index 0, Empty, is what the reset gives every gate.
const char* g_slot_options[] = {"Empty", "Human", "Robot", "Robot (2 stroke)",
                                "Robot (4 stroke)"};
const char* g_playback_options[] = {"Playback Only", "Race Against"};
const char* g_video_mode_options[] = {"Default Fullscreen", "Windowed"};
// The built-in index 2 is 128x128, and the presets' 1, 1, 2, 3 stand for 64x64, 64x64, 128x128 and
// 256x256.
const char* g_texture_dim_options[] = {"32x32",   "64x64",   "128x128",
                                       "256x256", "512x512", "1024x1024"};
// The three positions run parallel to the values of g_texture_compress: 0 never, 1 when the
// picture's info text asks for it, 2 always.
const char* g_compress_options[] = {"No", "Yes", "Always"};
const char* g_brake_options[] = {"Normal", "Antilock"};
const char* g_stop_wheelies_options[] = {"No", "Yes", "Front Only"};
// A list of one, so that a choice without loaded variants still has a valid entry at index 0.
const char* g_default_only[] = {"default"};
// The bike models' names, the default first; a test keeps them equal to
// the model table.
const char* g_bike_options[] = {
    "450sxf(2011)", "crf450(2011)", "kx450f(2011)", "rmz450(2011)", "yz450f(2011)",
    "350sxf(2011)", "250sx(2012)",  "cr250(2007)",  "kx250(2006)",  "rm250(2008)",
    "yz250(2012)",  "crf250(2009)", "kx250f(2009)", "rmz250(2009)", "yz250f(2009)",
    "crf250(2008)", "kx250f(2008)", "rmz250(2008)", "yz250f(2008)", "cr125",
    "kx125",        "rm125",        "yz125",        "125sx",        "crf250(2007)",
    "kx250f(2007)", "rmz250(2007)", "yz250f(2007)", "yz250f_se(2006)", "rs50cr",
    "rs50kx",       "rs50rm",       "rs50yz"};

// Being constexpr, it lets the slider constants be computed at compile time. The braces fill
// UiSlider by position, so a change in the order of its fields must be followed here. The range is
// not checked: value has to lie between min and max in the list row itself.
constexpr UiSlider slider(const char* label, double value, double step, double min, double max) {
  return UiSlider{label, value, step, min, max, {-1, -1, -1, -1}, 0, 0};
}

// The record keeps the pointer to options and does not copy the strings, so the array has to
// outlive it; the lists above are static for that reason. count must match the array, and current
// is an index below count, except for the track row, which starts with no options at all.
constexpr UiChoice choice(const char* label, const char** options, int count, int current) {
  return UiChoice{label, options, count, current, {-1, -1, -1, -1}};
}

// current is 0 for No and 1 for Yes, following g_setting_no_yes.
constexpr UiChoice no_yes(const char* label, int current) {
  return choice(label, g_setting_no_yes, 2, current);
}

// Used for the four graphics choices of rider, helmet, bike and wheels, which start with the
// single entry "default".
constexpr UiChoice variants(const char* label) { return choice(label, g_default_only, 1, 0); }

// Works on true arrays only; given a pointer it would divide the pointer's size instead. For
// g_bike_options it gives 33, and it follows when a bike is added.
#define COUNT(a) static_cast<int>(sizeof(a) / sizeof(a[0]))

// name, label, value, step, min, max
#define SETTING_SLIDERS(X)                                                      \
  X(fov, "Field Of View", 110, 1, 10, 170)                                      \
  X(first_person_height, "1st Person Height", 0, 0.03125, 0, 1)                 \
  X(first_person_angle, "1st Person Angle", 0, 1, 0, 40)                        \
  X(ghost_fade_distance, "Ghost Fade Distance", 10, 1, 0, 40)                   \
  X(model_detail, "Model Geometric Detail", 50, 1, 0, 100)                      \
  X(minutes, "Minutes", 0, 1, 0, 60)                                            \
  X(laps, "Laps", 5, 1, 0, 50)                                                  \
  X(ground_detail, "Ground Geometric Detail", 50, 1, 0, 100)                    \
  X(ground_texture_detail, "Ground Texture Levels", 9, 1, 0, 10)                \
  X(roost_density, "Roost Density", 250, 10, 0, 1000)                           \
  X(model_texture_detail, "Model Texture Detail", 9, 1, 0, 10)                  \
  X(volume, "Volume", 10, 1, 0, 10)                                             \
  X(stability, "Stability", 100, 1, 0, 100)                                     \
  X(leveling, "Leveling", 20, 1, 0, 100)                                        \
  X(roll_damping, "Roll Damping", 60, 1, 0, 100)                                \
  X(roll_limit_angle, "Roll Limit Angle", 45, 1, 0, 180)                        \
  X(roll_limit_factor, "Roll Limit Factor", 10, 1, 0, 64)                       \
  X(steering_damping, "Steering Damping", 45, 1, 0, 100)                        \
  X(steering_strength, "Steering Strength", 75, 1, 0, 100)                      \
  X(max_steering_force, "Max Steering Force", 400, 5, 0, 1000)                  \
  X(direct_steering, "Direct Steering", 1, 0.125, 0, 1)                         \
  X(slow_damping_speed, "Slow Damping Speed", 40, 1, 0, 100)                    \
  X(slow_damping_factor, "Slow Damping Factor", 2, 0.25, 1, 10)                 \
  X(land_damping_falloff, "Landing Damping Falloff", 0.25, 0.0625, 0, 0.5)      \
  X(land_damping_factor, "Landing Damping Factor", 2, 0.25, 1, 3)               \
  X(full_lock_speed, "Full Lock Speed", 10, 1, 1, 100)                          \
  X(restricted_lock_speed, "Restricted Lock Speed", 50, 1, 1, 100)              \
  X(restricted_lock, "Restricted Lock Angle", 7.5, 0.125, 0, 45)                \
  X(auto_clutch_rpms, "Auto Clutch RPMs", 5000, 100, 0, 5000)                   \
  X(brake_torque, "Braking Torque (Front)", 250, 10, 0, 500)                    \
  X(rear_brake_torque, "Braking Torque (Rear)", 250, 10, 0, 500)                \
  X(max_dab_speed, "Max Dab Speed (MPH)", 20, 1, 5, 20)                         \
  X(front_sprocket_adjustment, "Countershaft Sprocket", 0, 1, -2, 2)            \
  X(rear_sprocket_adjustment, "Rear Sprocket", 0, 1, -2, 2)                     \
  X(fork_compression_adjustment, "Fork Compression Damping", 50, 1, 0, 100)     \
  X(fork_rebound_adjustment, "Fork Rebound Damping", 50, 1, 0, 100)             \
  X(fork_spring_rate_adjustment, "Fork Spring Rate", 50, 1, 0, 100)             \
  X(fork_preload_adjustment, "Fork Preload", 50, 1, 0, 100)                     \
  X(fork_oil_level_adjustment, "Fork Oil Level", 50, 1, 0, 100)                 \
  X(shock_compression_adjustment, "Shock Compression Damping", 50, 1, 0, 100)   \
  X(shock_rebound_adjustment, "Shock Rebound Damping", 50, 1, 0, 100)           \
  X(shock_spring_rate_adjustment, "Shock Spring Rate", 50, 1, 0, 100)           \
  X(shock_preload_adjustment, "Shock Preload", 50, 1, 0, 100)                   \
  X(rider_yspring, "Rider Vertical Spring", 50, 1, 0, 100)                      \
  X(rider_ydamping, "Rider Vertical Damping", 50, 1, 0, 100)                    \
  X(rider_zspring, "Rider Forward Spring", 50, 1, 0, 100)                       \
  X(rider_zdamping, "Rider Forward Damping", 50, 1, 0, 100)                     \
  X(rider_mass_distribution, "Rider Mass Distribution", 0.33, 0.01, 0.33, 0.5)

// name, built-in record
#define SETTING_CHOICES(X)                                                                     \
  X(render_texture, choice("Terrain Rendering Method", g_render_texture_options, 3,            \
                           RENDER_TEXTURE_DIRECT))                                             \
  X(track, choice("Track", nullptr, 0, 0))                                                     \
  X(hide_rider, no_yes("Hide 1st Person Rider", 0))                                            \
  X(rigid_camera, no_yes("Rigid 3rd person camera", 0))                                        \
  X(lens_flare, no_yes("Enable Lens Flares", 1))                                               \
  X(record, no_yes("Record Demo", 0))                                                          \
  X(skill, choice("Robot Skill", g_skill_options, 3, 0))                                       \
  X(time_trial_abort, no_yes("Backing Up Aborts Attempt", 1))                                  \
  X(playback_mode, choice("Playback Mode", g_playback_options, 2, 0))                          \
  X(video_mode, choice("Video Mode", g_video_mode_options, 2, 0))                              \
  X(ground_texture_dim, choice("Ground Texture Resolution", g_texture_dim_options, 6, 2))      \
  X(ground_mipmaps, no_yes("Enable Ground Mipmaps", 1))                                        \
  X(texture_compress, choice("Compress Textures", g_compress_options, 3, 1))                   \
  X(use_fbo, no_yes("Use Framebuffer Objects", 1))                                             \
  X(use_shader, no_yes("Use Shader Programs", 1))                                              \
  X(reflections, no_yes("Enable Reflections", 1))                                              \
  X(bike, choice("Bike", g_bike_options, COUNT(g_bike_options), 0))                 \
  X(rider_texture, variants("Riding Gear"))                                                    \
  X(head_texture, variants("Helmet"))                                                          \
  X(bike_texture, variants("Bike Graphics"))                                                   \
  X(wheel_texture, variants("Wheel Graphics"))                                                 \
  X(arcade, no_yes("Arcade Physics", 1))                                                       \
  X(front_brake, choice("Front Brake", g_brake_options, 2, 1))                                 \
  X(rear_brake, choice("Rear Brake", g_brake_options, 2, 0))                                   \
  X(stop_wheelies, choice("Stop Wheelies", g_stop_wheelies_options, 3, 0))                     \
  X(auto_shift, no_yes("Automatic Shifting", 1))                                               \
  X(auto_dab, no_yes("Dab When Stopped", 1))                                                   \
  X(sticky_dab, no_yes("Sticky Sit/Dab", 0))                                                   \
  X(reverse_steering, no_yes("Reversed Steering", 1))                                          \
  X(lean_indicator, no_yes("Lean Indicator", 1))

// The four numbers of a row are value, step, min and max, in that order. The fov row thus becomes
// BUILT_IN_fov, a slider at 110 that moves by 1 between 10 and 170.
#define BUILT_IN_SLIDER(name, label, value, step, min, max) \
  constexpr UiSlider BUILT_IN_##name = slider(label, value, step, min, max);
// The record argument may contain commas because they sit inside the parentheses of choice() or
// no_yes(); a bare comma would split it into further macro arguments.
#define BUILT_IN_CHOICE(name, record) const UiChoice BUILT_IN_##name = record;
// These constants are in the unnamed namespace, so code outside this file reaches only the
// g_setting_ copies and can't alter what a reset restores.
SETTING_SLIDERS(BUILT_IN_SLIDER)
SETTING_CHOICES(BUILT_IN_CHOICE)

const char* const GATE_LABELS[GATE_SETTINGS] = {
    "Gate 1",  "Gate 2",  "Gate 3",  "Gate 4",  "Gate 5",  "Gate 6",  "Gate 7",  "Gate 8",
    "Gate 9",  "Gate 10", "Gate 11", "Gate 12", "Gate 13", "Gate 14", "Gate 15", "Gate 16",
    "Gate 17", "Gate 18", "Gate 19", "Gate 20", "Gate 21", "Gate 22", "Gate 23", "Gate 24",
    "Gate 25", "Gate 26", "Gate 27", "Gate 28", "Gate 29", "Gate 30", "Gate 31", "Gate 32",
    "Gate 33", "Gate 34", "Gate 35", "Gate 36", "Gate 37", "Gate 38", "Gate 39", "Gate 40"};

// label, default key
const char* const BINDING_DEFAULTS[CONTROL_BINDINGS][2] = {
    {"Throttle", "x"},     {"Front Brake", "c"},    {"Rear Brake", "v"},
    {"Left", "left"},      {"Right", "right"},      {"Clutch", "z"},
    {"Upshift", "up"},     {"Downshift", "down"},   {"Sit/Dab", "right ctrl"},
    {"Back up", "b"},      {"Lean Forward", "n"},   {"Lean Backward", "m"},
    {"Pause", "pause"},    {"Step", "."},           {"Rewind", "\\"},
    {"Skip", "/"},         {"Previous Bike", "["},  {"Next Bike", "]"},
    {"Chat", "t"},         {"Screenshot", "s"}};

// The storage behind the three text fields. The extra byte is for the terminator, while the length
// given to the field in text_reset() leaves it out.
char g_server_name_text[SERVER_NAME_LENGTH + 1];
char g_name_text[RIDER_NAME_LENGTH + 1];
char g_number_text[RIDER_NUMBER_LENGTH + 1];

// Rebuilds the whole record before putting in the text, so state left from earlier editing is lost
// too. The field keeps the buffer pointer, which therefore has to be static storage such as the
// arrays above.
void text_reset(UiTextField* field, const char* label, int length, char* buffer,
                const char* text) {
  *field = UiTextField{label, length, buffer, 0, 1, {-1, -1, -1, -1}};
  ui_text_field_set(field, text);
}

}  // namespace

// Defined outside the unnamed namespace, so other files can use the settings by name. Each one is
// a changeable copy that starts out equal to its constant.
#define DEFINE_SLIDER(name, label, value, step, min, max) \
  UiSlider g_setting_##name = BUILT_IN_##name;
// g_setting_track is the odd one out: its option pointer is null and its count 0, so its index 0
// refers to nothing until a list is supplied.
#define DEFINE_CHOICE(name, record) UiChoice g_setting_##name = BUILT_IN_##name;
// A new row in either list is defined here and restored in settings_reset_for_test() without
// further edits, though a declaration for other files has to be added separately.
SETTING_SLIDERS(DEFINE_SLIDER)
SETTING_CHOICES(DEFINE_CHOICE)

char** g_track_dirs = nullptr;
// These plain variables are not part of the macro lists. Their starting values are repeated in
// settings_reset_for_test(), which also runs at startup, so a changed default has to be changed
// there as well.
int g_setting_billboard_optimize_lookahead = 8;
int g_setting_xres = 640, g_setting_yres = 480;
int g_draw_fps = 0, g_draw_time = 0, g_draw_ping = 0, g_spy = 0;
const char* g_config_track = nullptr;

// Has no labels or options of its own here; the loop in settings_reset_for_test() fills it before
// main.
UiChoice g_setting_gates[GATE_SETTINGS];
// The project runs no public race server: the default is this machine.
UiTextField g_setting_server_name;
// An all-zero row is an empty string, which is how the reset leaves the whole history.
char g_server_name_history[SERVER_HISTORY][SERVER_HISTORY_BYTES];
UiTextField g_setting_name;
UiTextField g_setting_number;

// The bindings get their labels and keys from BINDING_DEFAULTS by way of g_control_binding_keys. A
// binding missing from that table would stay blank.
ControlBinding g_bind_throttle, g_bind_front_brake, g_bind_rear_brake, g_bind_left,
    g_bind_right, g_bind_clutch, g_bind_upshift, g_bind_downshift, g_bind_dab, g_bind_back_up,
    g_bind_lean_forward, g_bind_lean_backward;
ControlBinding g_bind_pause, g_bind_step, g_bind_rewind, g_bind_skip, g_bind_prev,
    g_bind_next, g_bind_console, g_bind_screenshot;

// This pointer and the window mode below are not touched by settings_reset_for_test(), so a test
// that changes them has to put them back itself.
VideoModeSize* g_video_mode_sizes = nullptr;
int g_window_video_mode = VIDEO_MODE_DEFAULT_FULLSCREEN;

// The rows must stand in the same order as BINDING_DEFAULTS, because the reset joins the two by
// index: row 0 pairs throttle_key with the label "Throttle" and the key "x". Swapping two rows in
// only one of the tables would give both controls the wrong label and key.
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

// As globals these start zeroed, so settings_texture_name() gives null for them until they are
// filled, and the reset can run over them at startup.
GrowArray g_rider_textures, g_rider_texture_names;
GrowArray g_head_textures, g_head_texture_names;
GrowArray g_bike_textures, g_bike_texture_names;
GrowArray g_wheel_textures, g_wheel_texture_names;

// Index 0 is the "default" entry and has no name, so it gives null just as a negative or too large
// index does. With a count of 3, only 1 and 2 return a string. The string remains the list's, and
// callers should not free it.
const char* settings_texture_name(const GrowArray* list, int index) {
  if (index <= 0 || index >= list->count) return nullptr;
  return static_cast<char* const*>(list->items)[index];
}

// The menu position is left alone by settings_reset_for_test().
int g_menu_page = MENU_NONE;
int g_menu_item = 0;

// Row n here belongs to row n of g_stability_table, so a slider added, removed or moved needs the
// same change there. The stability slider itself is not among the rows.
UiSlider* const g_stability_sliders[STABILITY_ROWS] = {
    &g_setting_leveling,           &g_setting_roll_damping,
    &g_setting_roll_limit_angle,   &g_setting_roll_limit_factor,
    &g_setting_steering_damping,   &g_setting_steering_strength,
    &g_setting_direct_steering,    &g_setting_max_steering_force,
    &g_setting_slow_damping_speed, &g_setting_slow_damping_factor,
    &g_setting_land_damping_falloff, &g_setting_land_damping_factor,
    &g_setting_full_lock_speed,    &g_setting_restricted_lock_speed,
    &g_setting_restricted_lock};

// One row per slider of g_stability_sliders and one column per stability level. Going from left to
// right, roll_damping rises from 40 to 80 while restricted_lock narrows from 45 to 5. The values
// lie within the ranges in SETTING_SLIDERS, and a new one should too: roll_limit_factor, for
// example, may go up to 64.
const float g_stability_table[STABILITY_ROWS][STABILITY_COLUMNS] = {
    {20, 20, 20, 20, 20, 20},          // leveling
    {40, 50, 60, 70, 75, 80},          // roll_damping
    {90, 45, 45, 40, 35, 35},          // roll_limit_angle
    {0, 5, 10, 32, 32, 32},            // roll_limit_factor
    {45, 45, 45, 45, 45, 45},          // steering_damping
    {75, 75, 75, 75, 75, 75},          // steering_strength
    {1, 1, 1, 1, 1, 0},                // direct_steering
    {400, 400, 400, 400, 400, 400},    // max_steering_force
    {40, 40, 40, 40, 40, 40},          // slow_damping_speed
    {1, 1, 1.5f, 2, 2, 2},             // slow_damping_factor
    {0, 0.125f, 0.25f, 0.25f, 0.25f, 0.25f},  // land_damping_falloff
    {1, 1.5f, 2, 2, 2, 2},             // land_damping_factor
    {10, 10, 10, 10, 10, 10},          // full_lock_speed
    {50, 50, 50, 50, 50, 50},          // restricted_lock_speed
    {45, 15, 10, 5, 5, 5}};            // restricted_lock

// Columns: Compatibility, High FPS, Normal, High Detail.
const GraphicsPresetRow g_graphics_presets[GRAPHICS_PRESET_ROWS] = {
    {&g_setting_ground_detail, nullptr, {70, 50, 70, 90}},
    {nullptr, &g_setting_ground_texture_dim, {1, 1, 2, 3}},
    {nullptr, &g_setting_ground_mipmaps, {1, 1, 1, 1}},
    {nullptr, &g_setting_texture_compress, {0, 1, 1, 0}},
    {&g_setting_ground_texture_detail, nullptr, {9, 7, 9, 10}},
    {nullptr, &g_setting_render_texture, {0, 2, 2, 2}},
    {nullptr, &g_setting_use_shader, {1, 0, 1, 1}},
    {&g_setting_model_detail, nullptr, {50, 25, 50, 75}},
    {nullptr, &g_setting_lens_flare, {1, 0, 1, 1}},
    {nullptr, &g_setting_reflections, {1, 0, 1, 1}},
    {&g_setting_model_texture_detail, nullptr, {9, 7, 9, 10}},
    {&g_setting_roost_density, nullptr, {1000, 0, 1000, 1000}}};

// Besides serving tests, this is what gives the gates, text fields and bindings their first values
// at startup. It must therefore work on globals that are still zeroed and can't rely on anything
// set up in main.
void settings_reset_for_test() {
// Assigns the whole record, so the label, range and remaining fields are restored along with the
// value.
#define RESET_SLIDER(name, label, value, step, min, max) g_setting_##name = BUILT_IN_##name;
#define RESET_CHOICE(name, record) g_setting_##name = BUILT_IN_##name;
  // Expanding the same lists again means that no slider or choice can be left out of the reset.
  SETTING_SLIDERS(RESET_SLIDER)
  SETTING_CHOICES(RESET_CHOICE)
  g_track_dirs = nullptr;
  // The loop goes over addresses, so that the global lists themselves are emptied and not copies
  // of them.
  for (GrowArray* list : {&g_rider_textures, &g_rider_texture_names, &g_head_textures,
                          &g_head_texture_names, &g_bike_textures, &g_bike_texture_names,
                          &g_wheel_textures, &g_wheel_texture_names})
    grow_array_free(list);
  // From here on the values repeat the initialisers of the plain variables above and have to be
  // kept equal to them.
  g_setting_billboard_optimize_lookahead = 8;
  g_setting_xres = 640;
  g_setting_yres = 480;
  g_draw_fps = g_draw_time = g_draw_ping = g_spy = 0;
  g_config_track = nullptr;
  // Every gate gets its own label but shares one option list, and starts at index 0, Empty.
  for (int i = 0; i < GATE_SETTINGS; i++)
    g_setting_gates[i] = choice(GATE_LABELS[i], g_slot_options, COUNT(g_slot_options), 0);
  text_reset(&g_setting_server_name, "Server", SERVER_NAME_LENGTH, g_server_name_text,
             "localhost");
  // The operand is the two-dimensional array itself, so sizeof covers all the rows, not just one.
  memset(g_server_name_history, 0, sizeof g_server_name_history);
  text_reset(&g_setting_name, "Name", RIDER_NAME_LENGTH, g_name_text, "Dusty Rider");
  text_reset(&g_setting_number, "Number", RIDER_NUMBER_LENGTH, g_number_text, "999");
  // Index i picks the label and default key from one table and the record to fill from the other.
  // Assigning a complete ControlBinding also drops whatever key was bound before.
  for (int i = 0; i < CONTROL_BINDINGS; i++)
    *g_control_binding_keys[i].binding = ControlBinding{
        BINDING_DEFAULTS[i][0], BINDING_DEFAULTS[i][1], 0, nullptr, nullptr, 0, 1, {-1, -1, -1, -1}};
}

namespace {

// The records that have no constant form get their built-in values
// before main.
const struct BuiltIn {
  // Objects in one source file are constructed in the order of their definitions, so standing last
  // means that the records above are initialised before this runs and are not overwritten
  // afterwards. There is no such order between source files: a constructor elsewhere can't count
  // on these values being set yet.
  BuiltIn() { settings_reset_for_test(); }
} g_built_in;

}  // namespace
