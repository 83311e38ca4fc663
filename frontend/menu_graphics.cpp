// "Graphics/Sound Setup", with the presets and the driver's strings, and
// "Advanced Graphics Setup".
#include <GL/gl.h>

#include <cstdio>

#include "base/gfx/glcaps.h"
#include "base/gfx/model_draw.h"
#include "base/gfx/text.h"
#include "base/ui/settings.h"
#include "base/util/core.h"
#include "frontend/config.h"
#include "frontend/menu.h"
#include "frontend/menu_pages.h"
#include "frontend/startup.h"
#include "platform/orba.h"
#include "world/riders/roost.h"

namespace {

// Draws the two graphics pages, passes keys to their widgets and applies the changes. The widgets
// edit the setting records in place, and menu_preset_label compares those records with the preset
// table at each draw, so the label follows an edit by itself. Switching the video mode, the roost
// density and the reflections also reach the running program from here. The row numbers in the key
// handlers, the drawing and the rectangle lists are written out separately and must agree.
constexpr float WIDE = MENU_LIST_WIDTH;
constexpr float PRESET_WIDTH = 20.66333f;
// Centres the preset column on the wide rows: 10.66667 plus half of 20.66333 is 20.998, which is
// also half of 41.99667.
constexpr float CENTRE_INDENT = 10.66667f;
// The two rows with a note are narrower; their labels end where the
// others' do (31.67 x 0.6630354 is about 20.998).
constexpr float NOTE_ROW_WIDTH = 31.67f;
constexpr float NOTE_ROW_SPLIT = 0.6630354f;
// Fills the rest of the wide row: 31.67 for the choice, a gap of 0.375 and 9.95167 for the note
// add up to 41.99667.
constexpr float NOTE_WIDTH = 10.99667f - 3 * MENU_B - 0.67f;

UiButton g_graphics_back = {"Back to Main Menu", {-1, -1, -1, -1}};
UiButton g_graphics_advanced = {"Advanced Graphics Setup", {-1, -1, -1, -1}};
UiButton g_presets[GRAPHICS_PRESETS] = {{"Use Compatibility Settings", {-1, -1, -1, -1}},
                                        {"Use High FPS Settings", {-1, -1, -1, -1}},
                                        {"Use Normal Settings", {-1, -1, -1, -1}},
                                        {"Use High Detail Settings", {-1, -1, -1, -1}}};
UiButton g_switch_mode = {"Switch To Selected Mode Now", {-1, -1, -1, -1}};
UiButton g_advanced_back = {"Back to Graphics/Sound Menu", {-1, -1, -1, -1}};

const char* const PRESET_LABELS[GRAPHICS_PRESETS] = {
    "Current Settings: Compatibility", "Current Settings: High FPS", "Current Settings: Normal",
    "Current Settings: High Detail"};

// In row order: the graphics page's rows 10 to 13 are entries 0 to 3.
UiSlider* const VIEW_SLIDERS[] = {&g_setting_fov, &g_setting_first_person_height,
                                  &g_setting_first_person_angle, &g_setting_volume};

// Rows 1..12 of the advanced page: a slider or a choice each.
struct AdvancedRow {
  // Exactly one of the two pointers is set in each table entry. The readers test the slider and
  // otherwise use the choice unchecked, so an entry must not leave both null.
  UiSlider* slider;
  UiChoice* choice;
};
const AdvancedRow ADVANCED_ROWS[] = {
    {&g_setting_ground_detail, nullptr},         {&g_setting_ground_texture_detail, nullptr},
    {nullptr, &g_setting_ground_texture_dim},     {nullptr, &g_setting_ground_mipmaps},
    {nullptr, &g_setting_texture_compress},       {nullptr, &g_setting_render_texture},
    {nullptr, &g_setting_use_shader},             {&g_setting_model_detail, nullptr},
    {&g_setting_model_texture_detail, nullptr},   {&g_setting_roost_density, nullptr},
    {nullptr, &g_setting_lens_flare},             {nullptr, &g_setting_reflections}};
// These are page rows, one more than the index in ADVANCED_ROWS because row 0 is the back button:
// row 6 is entry 5, the render texture. An entry inserted above them shifts them all.
constexpr int ROW_RENDER = 6;
constexpr int ROW_SHADER = 7;
constexpr int ROW_ROOST = 10;
constexpr int ROW_REFLECTIONS = 12;

// One differing record is enough to fail. Slider values must be exactly equal, and a choice is
// compared with the table's float cut to an int.
int preset_matches(int preset) {
  for (const GraphicsPresetRow& row : g_graphics_presets) {
    if (row.slider && (float)row.slider->value != row.values[preset]) return 0;
    if (row.choice && row.choice->current != (int)row.values[preset]) return 0;
  }
  return 1;
}

void switch_mode() {
  int mode = g_setting_video_mode.current;
  int width = 0, height = 0;
  startup_window_size(mode, &width, &height);
  orba_window_set_mode(g_window, width, height, mode == VIDEO_MODE_WINDOWED ? 0 : ORBA_FULLSCREEN);
  // Kept apart from the setting, which can be changed on the page without a switch of the window.
  g_window_video_mode = mode;
}

// Moves and scales the current matrix without restoring it, so it has to be the last thing drawn
// before ui_end.
void driver_info_draw() {
  text_draw_centred_shadowed(1, 0, 0, 1, -12.5f, 12.5f, "Some settings will not take effect until next restart");
  // This step comes before the scale and is a full row; the later steps of 1 are 0.75 of a row,
  // matching the smaller text.
  glTranslatef(0, -1, 0);
  glScalef(0.75f, 0.75f, 0.75f);
  const char* lines[] = {"Driver info:", g_gl.vendor, g_gl.renderer, g_gl.version};
  for (int i = 0; i < 4; i++) {
    if (i > 0) glTranslatef(0, -1, 0);
    // A driver string may be null, and is then drawn as an empty line.
    text_draw_centred_shadowed(1, 1, 1, 1, -12.5f, 12.5f, lines[i] ? lines[i] : "");
  }
}

}  // namespace

UiRect* const g_menu_graphics_rects[] = {
    &g_graphics_back.rect,         &g_graphics_advanced.rect,        &g_presets[0].rect,
    &g_presets[1].rect,            &g_presets[2].rect,               &g_presets[3].rect,
    &g_setting_video_mode.rect,    &g_switch_mode.rect,              &g_setting_hide_rider.rect,
    &g_setting_rigid_camera.rect,  &g_setting_fov.rect,              &g_setting_first_person_height.rect,
    &g_setting_first_person_angle.rect, &g_setting_volume.rect,      nullptr};

UiRect* const g_menu_advanced_graphics_rects[] = {
    &g_advanced_back.rect,
    &g_setting_ground_detail.rect,
    &g_setting_ground_texture_detail.rect,
    &g_setting_ground_texture_dim.rect,
    &g_setting_ground_mipmaps.rect,
    &g_setting_texture_compress.rect,
    &g_setting_render_texture.rect,
    &g_setting_use_shader.rect,
    &g_setting_model_detail.rect,
    &g_setting_model_texture_detail.rect,
    &g_setting_roost_density.rect,
    &g_setting_lens_flare.rect,
    &g_setting_reflections.rect,
    nullptr};

// The loop does not stop at the first match, so if two presets had the same values the later one
// would name the label. With no match it stays "Custom".
const char* menu_preset_label() {
  const char* label = "Current Settings: Custom";
  for (int preset = 0; preset < GRAPHICS_PRESETS; preset++)
    if (preset_matches(preset)) label = PRESET_LABELS[preset];
  return label;
}

// Meant for the two rows with a note; a row other than ROW_SHADER is answered as the render
// texture row. There the note depends on the selected option as well: direct rendering needs
// framebuffer objects, and the other options count as available.
int menu_graphics_note_available(int row) {
  if (row == ROW_SHADER) return g_shaders_available ? 1 : 0;
  return g_setting_render_texture.current == RENDER_TEXTURE_DIRECT && !g_fbo_available ? 0 : 1;
}

void menu_key_graphics(int key) {
  menu_move(key, MENU_GRAPHICS_ROWS, nullptr);
  int row = g_menu_item;
  // The tests go upward, so each one takes what the earlier ones left: row <= 5 means the presets
  // at 2 to 5, row <= 9 means 8 or 9, and the final branch gets 10 to 13.
  if (row == 0) {
    if (menu_activated(&g_graphics_back, key)) menu_open(MENU_MAIN);
  } else if (row == 1) {
    if (menu_activated(&g_graphics_advanced, key)) menu_open(MENU_ADVANCED_GRAPHICS);
  } else if (row <= 5) {
    // Straight into the records; the run-time copies keep their values
    // until the next start.
    if (menu_activated(&g_presets[row - 2], key)) config_apply_graphics_preset(row - 2);
  } else if (row == 6) {
    // Stepping through the modes leaves the window alone until "Switch To Selected Mode Now" is
    // used.
    ui_choice_input(&g_setting_video_mode, key);
  } else if (row == 7) {
    if (menu_activated(&g_switch_mode, key)) switch_mode();
  } else if (row <= 9) {
    ui_choice_input(row == 8 ? &g_setting_hide_rider : &g_setting_rigid_camera, key);
  } else {
    ui_slider_input(VIEW_SLIDERS[row - 10], key);
  }
}

void menu_draw_graphics() {
  UiCursor c;
  UiScale s;
  int item = g_menu_item;
  menu_begin_page("Graphics/Sound Setup", &c, &s);
  ui_move(&c, &s, 0, -2);
  ui_button(&g_graphics_back, item == 0, &c, &s, MENU_W, 0);
  ui_move(&c, &s, 0, -MENU_ROW);
  ui_button(&g_graphics_advanced, item == 1, &c, &s, MENU_W, 0);
  ui_move(&c, &s, CENTRE_INDENT, 0);
  ui_move(&c, &s, 0, -1.5f - MENU_ROW);
  ui_text_box(menu_preset_label(), &g_ui_theme.plain.text, &g_ui_theme.plain.box, PRESET_WIDTH, 0);
  for (int i = 0; i < GRAPHICS_PRESETS; i++) {
    ui_move(&c, &s, 0, -MENU_ROW);
    ui_button(&g_presets[i], item == 2 + i, &c, &s, PRESET_WIDTH, 0);
  }
  // Takes back the indent of the preset column, since cursor moves are relative and the rows below
  // start at the left edge.
  ui_move(&c, &s, -CENTRE_INDENT, 0);
  ui_move(&c, &s, 0, -1.5f - MENU_ROW);
  ui_choice(&g_setting_video_mode, item == 6, &c, &s, WIDE, 0, 0.5f);
  ui_move(&c, &s, 0, -MENU_ROW);
  ui_button(&g_switch_mode, item == 7, &c, &s, WIDE, 0);
  ui_move(&c, &s, 0, -0.5f - MENU_ROW);
  ui_choice(&g_setting_hide_rider, item == 8, &c, &s, WIDE, 0, 0.5f);
  ui_move(&c, &s, 0, -MENU_ROW);
  ui_choice(&g_setting_rigid_camera, item == 9, &c, &s, WIDE, 0, 0.5f);
  for (int i = 0; i < 4; i++) {
    ui_move(&c, &s, 0, -MENU_ROW);
    ui_slider(VIEW_SLIDERS[i], item == 10 + i, &c, &s, WIDE, 0, 0.5f);
  }
  // The driver lines are centred on the cursor, so it goes to about the middle of the 41.99667
  // wide rows.
  ui_move(&c, &s, 21.00333f, -1.5f);
  driver_info_draw();
  ui_end();
}

void menu_key_advanced_graphics(int key) {
  menu_move(key, MENU_ADVANCED_GRAPHICS_ROWS, nullptr);
  int row = g_menu_item;
  if (row == 0) {
    if (menu_activated(&g_advanced_back, key)) menu_open(MENU_GRAPHICS);
    return;
  }
  // menu_move has clamped the row to 0..12 and row 0 has returned, so the index is 0 to 11.
  const AdvancedRow& r = ADVANCED_ROWS[row - 1];
  if (r.slider)
    ui_slider_input(r.slider, key);
  else
    ui_choice_input(r.choice, key);
  // These two take effect at once; the others as their readers take them.
  if (row == ROW_ROOST) g_roost_frequency = (int)g_setting_roost_density.value;
  // The copy is made after every key on the row, whether or not the key changed the setting.
  if (row == ROW_REFLECTIONS) g_reflections = g_setting_reflections.current;
}

void menu_draw_advanced_graphics() {
  UiCursor c;
  UiScale s;
  int item = g_menu_item;
  menu_begin_page("Advanced Graphics Setup", &c, &s);
  ui_move(&c, &s, 0, -2);
  ui_button(&g_advanced_back, item == 0, &c, &s, MENU_W, 0);
  for (int row = 1; row <= 12; row++) {
    ui_move(&c, &s, 0, row == 1 ? -1.5f - MENU_ROW : -MENU_ROW);
    const AdvancedRow& r = ADVANCED_ROWS[row - 1];
    int highlighted = item == row;
    if (r.slider) {
      ui_slider(r.slider, highlighted, &c, &s, WIDE, 0, 0.5f);
    } else if (row == ROW_RENDER || row == ROW_SHADER) {
      ui_choice(r.choice, highlighted, &c, &s, NOTE_ROW_WIDTH, 0, NOTE_ROW_SPLIT);
      int available = menu_graphics_note_available(row);
      const UiColourPair* pair = available ? &g_ui_theme.available : &g_ui_theme.unavailable;
      // Puts the note at 31.67 + 0.375 = 32.045, just right of the narrower choice.
      ui_move(&c, &s, NOTE_ROW_WIDTH + 3 * MENU_B, 0);
      ui_text_box(available ? "Available" : "Not Available", &pair->text, &pair->box, NOTE_WIDTH, 0.5f);
      // Returns to the left edge; without it the next row would start where this note did.
      ui_move(&c, &s, -(NOTE_ROW_WIDTH + 3 * MENU_B), 0);
    } else {
      ui_choice(r.choice, highlighted, &c, &s, WIDE, 0, 0.5f);
    }
  }
  ui_end();
}
