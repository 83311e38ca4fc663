// "Bike Setup" and its two sub-pages, "Suspension and Gearing" and
// "Advanced Stability Setup". The widgets are the setting records; while
// the viewed bike is the local rider's, each edit reaches it at once.
#include <cstdio>

#include "base/gfx/text.h"
#include "base/ui/settings.h"
#include "bike/bike.h"
#include "bike/bike_model.h"
#include "frontend/config.h"
#include "frontend/frame.h"
#include "frontend/menu.h"
#include "frontend/menu_pages.h"
#include "race/bike_setup.h"
#include "race/net/net.h"
#include "race/race.h"

namespace {

// Width of the rows that stand in two columns on the bike page; single-column rows take WIDE. The
// second column starts 21.66333 right of the first, which leaves 1.33 between them.
constexpr float NARROW = 20.33333f;
constexpr float WIDE = MENU_LIST_WIDTH;
// Radians in one degree, the factor for stability rows whose slider is in degrees while the setter
// takes radians.
constexpr double DEGREES = 0.017453292519943295;

// Colours of the value text that menu_draw_suspension lays over its sliders. The box has alpha
// 0.7, so the bar still shows through it.
const UiColourPair VALUE_PAIR = {{0.0f, 0.0f, 0.0f, 0.7f}, {0.9f, 0.9f, 0.9f, 1.0f}};

// Buttons have no setting record behind them, so they live here. The two sub-pages carry the same
// back label but need a button each, since every page's rectangle list points at its own.
UiButton g_bike_back = {"Back to Main Menu", {-1, -1, -1, -1}};
UiButton g_bike_suspension = {"Suspension and Gearing", {-1, -1, -1, -1}};
UiButton g_bike_stability = {"Advanced Stability Setup", {-1, -1, -1, -1}};
UiButton g_suspension_back = {"Back to Bike Setup Menu", {-1, -1, -1, -1}};
UiButton g_stability_back = {"Back to Bike Setup Menu", {-1, -1, -1, -1}};

// Rows 10..14 of the bike page, indexed by row - 10. Entry 0 is reached through this table only
// for drawing: keys on row 10 go to stability_key, which does more than move the slider.
UiSlider* const BIKE_SLIDERS[] = {&g_setting_stability, &g_setting_auto_clutch_rpms,
                                  &g_setting_brake_torque, &g_setting_rear_brake_torque,
                                  &g_setting_max_dab_speed};
// Rows 15..23: the aids with a bike setter, then those read every time.
UiChoice* const BIKE_AIDS[] = {&g_setting_arcade,       &g_setting_front_brake,
                               &g_setting_rear_brake,   &g_setting_stop_wheelies,
                               &g_setting_auto_shift,   &g_setting_auto_dab,
                               &g_setting_sticky_dab,   &g_setting_reverse_steering,
                               &g_setting_lean_indicator};
// Rows 6..9 and their choosers.
UiChoice* const TEXTURE_CHOICES[] = {&g_setting_rider_texture, &g_setting_head_texture,
                                     &g_setting_bike_texture, &g_setting_wheel_texture};
// Parallel to TEXTURE_CHOICES: both are indexed by row - 6, so an entry added or moved in one must
// be matched in the other. Row 7 gives index 1, the head texture with "Choose Helmet".
const char* const TEXTURE_TITLES[] = {"Choose Riding Gear", "Choose Helmet", "Choose Bike Graphics",
                                      "Choose Wheel Graphics"};

// Rows 1..16 of the suspension page, indexed by row - 1. The order is also relied on by the row
// numbers in menu_suspension_text, by the group gaps in menu_draw_suspension and by
// g_menu_suspension_rects, so a new slider means changing all of them.
UiSlider* const SUSPENSION_SLIDERS[] = {
    &g_setting_fork_compression_adjustment,  &g_setting_fork_rebound_adjustment,
    &g_setting_fork_spring_rate_adjustment,  &g_setting_fork_preload_adjustment,
    &g_setting_fork_oil_level_adjustment,    &g_setting_shock_compression_adjustment,
    &g_setting_shock_rebound_adjustment,     &g_setting_shock_spring_rate_adjustment,
    &g_setting_shock_preload_adjustment,     &g_setting_front_sprocket_adjustment,
    &g_setting_rear_sprocket_adjustment,     &g_setting_rider_yspring,
    &g_setting_rider_ydamping,               &g_setting_rider_zspring,
    &g_setting_rider_zdamping,               &g_setting_rider_mass_distribution};

// The stability page's rows, each with the bike setter it drives and the
// factor from the slider's value to the setter's unit.
struct StabilityRow {
  // The setting record itself: drawing, input and the value sent to the bike all use this one
  // object.
  UiSlider* slider;
  // Called only with a bike that exists; menu_key_stability skips it when local_bike gives none.
  void (*set)(Bike*, float);
  // Multiplied in double and narrowed to float at the call. With DEGREES a slider at 90 reaches
  // the setter as about 1.5708; with 1 the value passes unchanged.
  double factor;
};
// Row r of the page is entry r - 1, as row 0 is the back button. The order must match
// g_menu_stability_rects, or the pointer would highlight a different row from the one the keys
// edit.
const StabilityRow STABILITY_ROWS_TABLE[] = {
    {&g_setting_leveling, bike_set_leveling, 1},
    {&g_setting_roll_damping, bike_set_roll_damping, 1},
    {&g_setting_roll_limit_angle, bike_set_roll_limit_angle, DEGREES},
    {&g_setting_roll_limit_factor, bike_set_roll_limit_factor, 1},
    {&g_setting_steering_damping, bike_set_steering_damping, 1},
    {&g_setting_steering_strength, bike_set_steering_strength, 1},
    {&g_setting_max_steering_force, bike_set_max_steering_force, 1},
    {&g_setting_direct_steering, bike_set_direct_steering, 1},
    {&g_setting_slow_damping_speed, bike_set_slow_damping_speed, 1},
    {&g_setting_slow_damping_factor, bike_set_slow_damping_factor, 1},
    {&g_setting_land_damping_falloff, bike_set_landing_damping_falloff, 1},
    {&g_setting_land_damping_factor, bike_set_landing_damping_factor, 1},
    {&g_setting_full_lock_speed, bike_set_full_lock_speed, 1},
    {&g_setting_restricted_lock_speed, bike_set_restricted_lock_speed, 1},
    {&g_setting_restricted_lock, bike_set_restricted_lock_angle, DEGREES},
};

// The bike on screen when it is the local rider's, else none: edits then
// stay in the settings.
Bike* local_bike() { return frame_viewed_is_local() ? frame_viewed_bike() : nullptr; }

// Rebuilds the whole setup from the setting records and hands it over in one go, so a caller
// changes its record first and then calls this without saying which one changed. Without a local
// bike the edit simply stays in the record.
void apply_setup() {
  Bike* bike = local_bike();
  if (!bike) return;
  BikeSetup setup;
  race_setup_from_settings(&setup);
  bike_apply_setup(bike, &setup);
}

// Passes one aid of the bike page to the local bike. row is the page's row number, not an index
// into BIKE_AIDS, and index is the option the choice now stands on.
void aid_apply(int row, int index) {
  Bike* bike = local_bike();
  if (!bike) return;
  switch (row) {
    case 15:
      // With g_no_arcade set the bike gets 0 whatever the row shows; the choice itself keeps its
      // index.
      bike_set_arcade(bike, g_no_arcade ? 0 : index);
      break;
    case 16:
      bike_set_front_antilock(bike, index);
      break;
    case 17:
      bike_set_rear_antilock(bike, index);
      break;
    case 18:
      // The option is translated through a table here, unlike the other aids, which pass the index
      // on as it is. The range check keeps an index outside 0..2 from reading past the three
      // entries used; the bike then keeps its present state.
      if (index >= 0 && index < 3) bike_set_stop_wheelies(bike, g_stop_wheelies_bits[index]);
      break;
    case 19:
      bike_set_auto_shift(bike, index);
      break;
    case 20:
      bike_set_auto_dab(bike, index);
      break;
    default:
      break;  // read from the records every time
  }
}



// Row 10 stands for a whole group of settings: its slider can rewrite the detailed aids of the
// stability page, and '*' opens that page instead of moving the slider.
void stability_key(int key) {
  UiSlider* slider = &g_setting_stability;
  // Taken before the slider sees the key, so opening the page changes neither the slider nor the
  // aids.
  if (key == '*') {
    menu_open(MENU_STABILITY);
    return;
  }
  // The cast drops the fraction, and only a change of the whole part counts. From 50.2 to 50.8
  // both are 50 and the aids stay; from 50.8 to 51.1 it goes from 50 to 51 and they are rewritten
  // from 51.
  int before = (int)slider->value;
  ui_slider_input(slider, key);
  int after = (int)slider->value;
  // The fifteen aids are rewritten only when the whole number changes,
  // so a finer edit of theirs survives small steps of this row.
  if (after != before) setup_apply_stability(after);
  // Runs after the aids are rewritten, so that the setup is built from the new records, and also
  // when the whole number stayed the same.
  apply_setup();
}

}  // namespace

// The position in this list is the row number: menu_hover stores the index of the rectangle it
// hits in g_menu_item, which the key and draw functions then compare with fixed numbers. The null
// marks the end.
UiRect* const g_menu_bike_setup_rects[] = {&g_bike_back.rect,
                                           &g_bike_suspension.rect,
                                           &g_bike_stability.rect,
                                           &g_setting_bike.rect,
                                           &g_setting_name.rect,
                                           &g_setting_number.rect,
                                           &g_setting_rider_texture.rect,
                                           &g_setting_head_texture.rect,
                                           &g_setting_bike_texture.rect,
                                           &g_setting_wheel_texture.rect,
                                           &g_setting_stability.rect,
                                           &g_setting_auto_clutch_rpms.rect,
                                           &g_setting_brake_torque.rect,
                                           &g_setting_rear_brake_torque.rect,
                                           &g_setting_max_dab_speed.rect,
                                           &g_setting_arcade.rect,
                                           &g_setting_front_brake.rect,
                                           &g_setting_rear_brake.rect,
                                           &g_setting_stop_wheelies.rect,
                                           &g_setting_auto_shift.rect,
                                           &g_setting_auto_dab.rect,
                                           &g_setting_sticky_dab.rect,
                                           &g_setting_reverse_steering.rect,
                                           &g_setting_lean_indicator.rect,
                                           nullptr};

// Row 0 is the back button and entry r belongs to SUSPENSION_SLIDERS[r - 1].
UiRect* const g_menu_suspension_rects[] = {
    &g_suspension_back.rect,
    &g_setting_fork_compression_adjustment.rect,
    &g_setting_fork_rebound_adjustment.rect,
    &g_setting_fork_spring_rate_adjustment.rect,
    &g_setting_fork_preload_adjustment.rect,
    &g_setting_fork_oil_level_adjustment.rect,
    &g_setting_shock_compression_adjustment.rect,
    &g_setting_shock_rebound_adjustment.rect,
    &g_setting_shock_spring_rate_adjustment.rect,
    &g_setting_shock_preload_adjustment.rect,
    &g_setting_front_sprocket_adjustment.rect,
    &g_setting_rear_sprocket_adjustment.rect,
    &g_setting_rider_yspring.rect,
    &g_setting_rider_ydamping.rect,
    &g_setting_rider_zspring.rect,
    &g_setting_rider_zdamping.rect,
    &g_setting_rider_mass_distribution.rect,
    nullptr};

// The same layout as the suspension list: the back button first, then the sliders in the order of
// STABILITY_ROWS_TABLE.
UiRect* const g_menu_stability_rects[] = {&g_stability_back.rect,
                                          &g_setting_leveling.rect,
                                          &g_setting_roll_damping.rect,
                                          &g_setting_roll_limit_angle.rect,
                                          &g_setting_roll_limit_factor.rect,
                                          &g_setting_steering_damping.rect,
                                          &g_setting_steering_strength.rect,
                                          &g_setting_max_steering_force.rect,
                                          &g_setting_direct_steering.rect,
                                          &g_setting_slow_damping_speed.rect,
                                          &g_setting_slow_damping_factor.rect,
                                          &g_setting_land_damping_falloff.rect,
                                          &g_setting_land_damping_factor.rect,
                                          &g_setting_full_lock_speed.rect,
                                          &g_setting_restricted_lock_speed.rect,
                                          &g_setting_restricted_lock.rect,
                                          nullptr};

// Works on the choice the chooser was opened for, not on g_setting_bike by name. The old index is
// compared before it is overwritten, since afterwards a repeated pick could no longer be told from
// a new one.
void menu_bike_chosen(int index) {
  UiChoice* choice = g_chooser.choice;
  if (!choice || index == choice->current || index < 0 || index >= choice->count) return;
  choice->current = index;
  setup_bike_changed();
}

// Lets menu_move handle the key first and reads g_menu_item only afterwards, so the key goes on to
// the row highlighted then. The branches test rising row numbers, so their order matters: "row <=
// 9" means 6..9 only because the lower rows are already taken.
void menu_key_bike_setup(int key) {
  menu_move(key, MENU_BIKE_SETUP_ROWS, nullptr);
  int row = g_menu_item;
  if (row == 0) {
    if (menu_activated(&g_bike_back, key)) menu_open(MENU_MAIN);
  } else if (row == 1) {
    if (menu_activated(&g_bike_suspension, key)) menu_open(MENU_SUSPENSION);
  } else if (row == 2) {
    if (menu_activated(&g_bike_stability, key)) menu_open(MENU_STABILITY);
  } else if (row == 3) {
    // Remembered because a key can step the choice in place. When the chooser opens instead,
    // nothing is chosen yet and menu_bike_chosen runs the bike change later, so the two paths
    // never both run it for one pick.
    int before = g_setting_bike.current;
    if (!menu_choice_or_chooser(&g_setting_bike, key, "Choose Bike", menu_bike_chosen) &&
        g_setting_bike.current != before)
      setup_bike_changed();
  } else if (row == 4 || row == 5) {
    // The rider info is marked dirty for whatever key reaches these two rows, without checking
    // whether the text changed.
    ui_text_field_input(row == 4 ? &g_setting_name : &g_setting_number, key);
    g_rider_info_dirty = 1;
  } else if (row <= 9) {
    menu_choice_or_chooser(TEXTURE_CHOICES[row - 6], key, TEXTURE_TITLES[row - 6], menu_chooser_pick);
    // Also when the chooser is then cancelled.
    g_rider_info_dirty = 1;
  } else if (row == 10) {
    stability_key(key);
  } else if (row <= 14) {
    // Rows 11..14 only, thus entries 1..4 of the table.
    ui_slider_input(BIKE_SLIDERS[row - 10], key);
    apply_setup();
  } else {
    // Rows 15..23, entries 0..8. The index is in range only while MENU_BIKE_SETUP_ROWS agrees with
    // the table's length.
    UiChoice* choice = BIKE_AIDS[row - 15];
    ui_choice_input(choice, key);
    // Sent after each key, even if the option did not change. For rows 21..23 this does nothing,
    // as those aids are read from their records.
    aid_apply(row, choice->current);
  }
}

// Draws the rows with a cursor that moves relative to its last place, so changing one step shifts
// everything drawn after it. The numbers compared with item must be those menu_key_bike_setup and
// the rectangle list use.
void menu_draw_bike_setup() {
  UiCursor c;
  UiScale s;
  int item = g_menu_item;
  menu_begin_page("Bike Setup", &c, &s);
  ui_move(&c, &s, 0, -2);
  ui_button(&g_bike_back, item == 0, &c, &s, MENU_W, 0);
  ui_move(&c, &s, 0, -MENU_ROW);
  ui_button(&g_bike_suspension, item == 1, &c, &s, MENU_W, 0);
  ui_move(&c, &s, 0, -MENU_ROW);
  ui_button(&g_bike_stability, item == 2, &c, &s, MENU_W, 0);
  // A block to the right of the buttons, starting half a row below row 1.
  ui_move(&c, &s, 21.99333f, MENU_ROW - 0.5f);
  ui_choice(&g_setting_bike, item == 3, &c, &s, NARROW, 0, 0.33f);
  ui_move(&c, &s, 0, -MENU_ROW);
  ui_text_field(&g_setting_name, item == 4, &c, &s, NARROW, 0, 0.33f);
  ui_move(&c, &s, 0, -MENU_ROW);
  ui_text_field(&g_setting_number, item == 5, &c, &s, NARROW, 0, 0.33f);
  // Back to the left, but 0.33 short of the buttons' edge: 21.99333 - 21.66333. The texture,
  // slider and aid rows below all start from there.
  ui_move(&c, &s, -21.66333f, -0.5f - MENU_ROW);
  for (int i = 0; i < 4; i++) {
    if (i > 0) ui_move(&c, &s, 0, -MENU_ROW);
    ui_choice(TEXTURE_CHOICES[i], item == 6 + i, &c, &s, WIDE, 0, 0.33f);
  }
  for (int i = 0; i < 5; i++) {
    // The first slider gets an extra 0.5 to set the group apart from the textures above.
    ui_move(&c, &s, 0, i == 0 ? -0.5f - MENU_ROW : -MENU_ROW);
    ui_slider(BIKE_SLIDERS[i], item == 10 + i, &c, &s, WIDE, 0, 0.5f);
  }
  // Rows 15..19 fill the left column and 20..23 the right one. After row 19 the cursor is four
  // rows below row 15, hence the step up by 4 * MENU_ROW; 0.33 + 21.66333 puts the second column
  // under the block with the bike and the name.
  for (int i = 0; i < 9; i++) {
    if (i == 0)
      ui_move(&c, &s, 0, -0.5f - MENU_ROW);
    else if (i == 5)  // level with row 15, in a second column
      ui_move(&c, &s, 21.66333f, 4 * MENU_ROW);
    else
      ui_move(&c, &s, 0, -MENU_ROW);
    ui_choice(BIKE_AIDS[i], item == 15 + i, &c, &s, NARROW, 0, 0.67f);
  }
  ui_end();
}

// Empties out first, so each path that returns 0 leaves an empty string; size must therefore be at
// least 1. The row is checked before it indexes the slider table.
int menu_suspension_text(int row, const char* model_name, char* out, int size) {
  out[0] = '\0';
  const BikeModel* model = model_name ? bike_model_find(model_name) : nullptr;
  if (!model || row < 1 || row > 16) return 0;
  // The spring, preload and oil rows read the slider as a percentage, so 25 becomes 0.25, and the
  // model's display function turns that into the unit shown.
  float x = (float)(SUSPENSION_SLIDERS[row - 1]->value * 0.01);
  double value = SUSPENSION_SLIDERS[row - 1]->value;
  switch (row) {
    case 3:
      snprintf(out, size, "%.3f kg/mm", bike_model_fork_spring_display(model, x));
      break;
    case 4:
      snprintf(out, size, "%.2f mm", bike_model_fork_preload_display(model, x));
      break;
    case 5:
      snprintf(out, size, "%.2f mm", bike_model_fork_oil_display(model, x));
      break;
    case 8:
      snprintf(out, size, "%.2f kg/mm", bike_model_shock_spring_display(model, x));
      break;
    case 9:
      snprintf(out, size, "%.2f mm", bike_model_shock_preload_display(model, x));
      break;
    case 10:
      // The sprocket rows take the slider as teeth to add, not as a percentage: 13 teeth on the
      // model and a slider at 1 give "14.00 teeth".
      snprintf(out, size, "%.2f teeth", bike_model_countershaft_teeth(model) + value);
      break;
    case 11:
      snprintf(out, size, "%.2f teeth", bike_model_rear_sprocket_teeth(model) + value);
      break;
    // Compression, rebound and the rider rows (1, 2, 6, 7 and 12..16) have no such text and show
    // the slider alone.
    default:
      return 0;
  }
  return 1;
}

void menu_key_suspension(int key) {
  menu_move(key, MENU_SUSPENSION_ROWS, nullptr);
  int row = g_menu_item;
  if (row == 0) {
    // menu_open sets the item to 0, so the bike page opens on its own back button, not on the row
    // that led here.
    if (menu_activated(&g_suspension_back, key)) menu_open(MENU_BIKE_SETUP);
    return;
  }
  // Only rows 1..16 get here, so row - 1 stays inside the table. The record is edited before
  // apply_setup reads it.
  ui_slider_input(SUSPENSION_SLIDERS[row - 1], key);
  apply_setup();
}

void menu_draw_suspension() {
  UiCursor c;
  UiScale s;
  int item = g_menu_item;
  // The name of the chosen bike, or null when the list is empty or the index lies outside it;
  // menu_suspension_text then gives no text and the sliders are drawn without values.
  const char* model = g_setting_bike.count > 0 && g_setting_bike.current >= 0 &&
                              g_setting_bike.current < g_setting_bike.count
                          ? g_setting_bike.options[g_setting_bike.current]
                          : nullptr;
  menu_begin_page("Suspension and Gearing", &c, &s);
  ui_move(&c, &s, 0, -2);
  ui_button(&g_suspension_back, item == 0, &c, &s, MENU_W, 0);
  for (int row = 1; row <= 16; row++) {
    float down = row == 1 ? 1.5f + MENU_ROW : MENU_ROW;
    // An extra 0.5 before these rows splits the page into fork, shock, sprockets, the two rider
    // springs with their damping, and the mass distribution.
    if (row == 6 || row == 10 || row == 12 || row == 14 || row == 16) down += 0.5f;
    ui_move(&c, &s, 0, -down);
    ui_slider(SUSPENSION_SLIDERS[row - 1], item == row, &c, &s, WIDE, 0, 0.5f);
    // The value in workshop units at the bar's right end, on a dark box
    // that keeps it legible over the bar's light fill.
    char text[64];
    // Drawn after the slider, as the depth test is off and later drawing lands on top.
    if (menu_suspension_text(row, model, text, sizeof text)) {
      // Right-aligned: the start is moved left by the text's own width plus MENU_B as the margin.
      // The move is undone after the box, or each following row would begin further to the right.
      float x = WIDE - text_width(text) - MENU_B;
      ui_move(&c, &s, x, 0);
      ui_text_box(text, &VALUE_PAIR.text, &VALUE_PAIR.box, 0, 0);
      ui_move(&c, &s, -x, 0);
    }
  }
  ui_end();
}

// Unlike the suspension page, which sends the whole setup, this calls just the edited row's
// setter. The slider on the bike page is not touched, so it need not reflect edits made here.
void menu_key_stability(int key) {
  menu_move(key, MENU_STABILITY_ROWS, nullptr);
  int row = g_menu_item;
  if (row == 0) {
    if (menu_activated(&g_stability_back, key)) menu_open(MENU_BIKE_SETUP);
    return;
  }
  const StabilityRow& r = STABILITY_ROWS_TABLE[row - 1];
  ui_slider_input(r.slider, key);
  // The value is read after the input, so the bike gets the edited one. Without a local bike only
  // the record changes.
  if (Bike* bike = local_bike()) r.set(bike, (float)(r.slider->value * r.factor));
}

void menu_draw_stability() {
  UiCursor c;
  UiScale s;
  int item = g_menu_item;
  menu_begin_page("Advanced Stability Setup", &c, &s);
  ui_move(&c, &s, 0, -2);
  ui_button(&g_stability_back, item == 0, &c, &s, MENU_W, 0);
  // The bound 15 is the length of STABILITY_ROWS_TABLE; a row added there must be raised here and
  // in the rectangle list too.
  for (int row = 1; row <= 15; row++) {
    ui_move(&c, &s, 0, row == 1 ? -1.5f - MENU_ROW : -MENU_ROW);
    ui_slider(STABILITY_ROWS_TABLE[row - 1].slider, item == row, &c, &s, WIDE, 0, 0.5f);
  }
  ui_end();
}
