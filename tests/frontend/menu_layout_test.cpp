// The pages' layout at three window sizes with every list filled: each
// drawn row lies inside the window and overlaps no other, the rows are the
// records in the pages' order, and every label and value fits its box at
// the generated font's widths.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/gfx/glcaps.h"
#include "base/gfx/text.h"
#include "base/ui/settings.h"
#include "frontend/config.h"
#include "frontend/console.h"
#include "frontend/frame.h"
#include "frontend/menu.h"
#include "frontend/race_pages.h"
#include "frontend/start.h"
#include "frontend/startup.h"
#include "world/camera.h"
#include "menu_fixture.h"
#include "world/track_list.h"

namespace {

// All lengths here are in the units text_width returns, not pixels, so one check of a text against
// its box holds for each window size. B is the gap taken off a text's room; the other three are
// the common row widths.
constexpr float B = 0.125f;
constexpr float W = 15;
constexpr float WIDE = 41.99667f;
constexpr float NARROW = 20.33333f;

// The kind is the only record of what type Row::record points to. record_rect and texts cast by
// it, so a row given the wrong kind would be read as the wrong structure.
enum Kind { BUTTON, CHOICE, SLIDER, FIELD, BINDING, LIST };

// One row: its widget, its record (or a button's label) and its box.
struct Row {
  Kind kind;
  const void* record;  // UiChoice, UiSlider, UiTextField, ControlBinding; a button's label
  float width;
  // The label's share of the width, the value taking the rest. A choice of NARROW width split at
  // 0.67 leaves 20.33333 * 0.67 - B = 13.50 for the label and 20.33333 * 0.33 - B = 6.58 for each
  // option. Buttons have no value and leave it 0.
  float split;
};

Row button(const char* label, float width = W) { return {BUTTON, label, width, 0}; }
Row choice(const UiChoice* c, float width = WIDE, float split = 0.5f) { return {CHOICE, c, width, split}; }
Row slider(const UiSlider* s) { return {SLIDER, s, WIDE, 0.5f}; }
Row field(const UiTextField* f) { return {FIELD, f, NARROW, 0.33f}; }

struct Page {
  int page;
  std::vector<Row> rows;
};

// The expected contents of the pages, written out by hand. The order of rows matters: the test
// compares each record's rectangle with the one at the same index in menu_page_rects, so a row
// added to or moved in a menu must be added or moved here too.
std::vector<Page> pages() {
  std::vector<Page> out;
  out.push_back({MENU_MAIN,
                 {button("New Race"), button("Playback Race"), button("Points Series"),
                  button("Time Trial"), button("Multiplayer"), button("Bike Setup"),
                  button("Graphics/Sound Setup"), button("Customize Controls"), button("Quit")}});
  out.push_back({MENU_BIKE_SETUP,
                 {button("Back to Main Menu"), button("Suspension and Gearing"),
                  button("Advanced Stability Setup"), choice(&g_setting_bike, NARROW, 0.33f),
                  field(&g_setting_name), field(&g_setting_number),
                  choice(&g_setting_rider_texture, WIDE, 0.33f), choice(&g_setting_head_texture, WIDE, 0.33f),
                  choice(&g_setting_bike_texture, WIDE, 0.33f), choice(&g_setting_wheel_texture, WIDE, 0.33f),
                  slider(&g_setting_stability), slider(&g_setting_auto_clutch_rpms),
                  slider(&g_setting_brake_torque), slider(&g_setting_rear_brake_torque),
                  slider(&g_setting_max_dab_speed)}});
  // These nine go onto the bike setup page through out.back(), so the loop has to run before the
  // next page is pushed. They bring that page to 24 rows.
  for (const UiChoice* c : {&g_setting_arcade, &g_setting_front_brake, &g_setting_rear_brake,
                            &g_setting_stop_wheelies, &g_setting_auto_shift, &g_setting_auto_dab,
                            &g_setting_sticky_dab, &g_setting_reverse_steering, &g_setting_lean_indicator})
    out.back().rows.push_back(choice(c, NARROW, 0.67f));
  // One button and 16 sliders. The sliders are rows 1 to 16, the same numbers the chooser test
  // passes to menu_suspension_text.
  Page suspension = {MENU_SUSPENSION, {button("Back to Bike Setup Menu")}};
  for (const UiSlider* s :
       {&g_setting_fork_compression_adjustment, &g_setting_fork_rebound_adjustment,
        &g_setting_fork_spring_rate_adjustment, &g_setting_fork_preload_adjustment,
        &g_setting_fork_oil_level_adjustment, &g_setting_shock_compression_adjustment,
        &g_setting_shock_rebound_adjustment, &g_setting_shock_spring_rate_adjustment,
        &g_setting_shock_preload_adjustment, &g_setting_front_sprocket_adjustment,
        &g_setting_rear_sprocket_adjustment, &g_setting_rider_yspring, &g_setting_rider_ydamping,
        &g_setting_rider_zspring, &g_setting_rider_zdamping, &g_setting_rider_mass_distribution})
    suspension.rows.push_back(slider(s));
  out.push_back(suspension);
  Page stability = {MENU_STABILITY, {button("Back to Bike Setup Menu")}};
  for (const UiSlider* s :
       {&g_setting_leveling, &g_setting_roll_damping, &g_setting_roll_limit_angle,
        &g_setting_roll_limit_factor, &g_setting_steering_damping, &g_setting_steering_strength,
        &g_setting_max_steering_force, &g_setting_direct_steering, &g_setting_slow_damping_speed,
        &g_setting_slow_damping_factor, &g_setting_land_damping_falloff,
        &g_setting_land_damping_factor, &g_setting_full_lock_speed,
        &g_setting_restricted_lock_speed, &g_setting_restricted_lock})
    stability.rows.push_back(slider(s));
  out.push_back(stability);
  Page controls = {MENU_CONTROLS, {button("Back to Main Menu")}};
  // The rows follow the binding table itself, so a control added there is expected on the page
  // without a change here.
  for (const ControlBindingKey& key : g_control_binding_keys)
    controls.rows.push_back({BINDING, key.binding, WIDE, 0.25f});
  out.push_back(controls);
  out.push_back({MENU_GRAPHICS,
                 {button("Back to Main Menu"), button("Advanced Graphics Setup"),
                  button("Use Compatibility Settings", 20.66333f), button("Use High FPS Settings", 20.66333f),
                  button("Use Normal Settings", 20.66333f), button("Use High Detail Settings", 20.66333f),
                  choice(&g_setting_video_mode), button("Switch To Selected Mode Now", WIDE),
                  choice(&g_setting_hide_rider), choice(&g_setting_rigid_camera), slider(&g_setting_fov),
                  slider(&g_setting_first_person_height), slider(&g_setting_first_person_angle),
                  slider(&g_setting_volume)}});
  out.push_back({MENU_ADVANCED_GRAPHICS,
                 {button("Back to Graphics/Sound Menu"), slider(&g_setting_ground_detail),
                  slider(&g_setting_ground_texture_detail), choice(&g_setting_ground_texture_dim),
                  choice(&g_setting_ground_mipmaps), choice(&g_setting_texture_compress),
                  choice(&g_setting_render_texture, 31.67f, 0.6630354f),
                  choice(&g_setting_use_shader, 31.67f, 0.6630354f), slider(&g_setting_model_detail),
                  slider(&g_setting_model_texture_detail), slider(&g_setting_roost_density),
                  choice(&g_setting_lens_flare), choice(&g_setting_reflections)}});
  return out;
}

// The address of the rectangle inside the row's own record, for comparing by identity. A button
// has only a label here, so it gives null and the caller skips the comparison.
const UiRect* record_rect(const Row& row) {
  switch (row.kind) {
    case CHOICE:
      return &static_cast<const UiChoice*>(row.record)->rect;
    case SLIDER:
      return &static_cast<const UiSlider*>(row.record)->rect;
    case FIELD:
      return &static_cast<const UiTextField*>(row.record)->rect;
    case BINDING:
      return &static_cast<const ControlBinding*>(row.record)->rect;
    default:
      return nullptr;
  }
}

// Every text of the row with the width its box offers.
std::vector<std::pair<std::string, float>> texts(const Row& row) {
  std::vector<std::pair<std::string, float>> out;
  float w = row.width, split = row.split;
  switch (row.kind) {
    case BUTTON:
    case LIST:
      out.push_back({static_cast<const char*>(row.record), w});
      break;
    case CHOICE: {
      const UiChoice* c = static_cast<const UiChoice*>(row.record);
      out.push_back({c->label, w * split - B});
      for (int i = 0; i < c->count; i++) out.push_back({c->options[i], w * (1 - split) - B});
      break;
    }
    case SLIDER: {
      const UiSlider* s = static_cast<const UiSlider*>(row.record);
      char number[64];
      // The number's column is sized for the widest value expected: the slider's maximum when that
      // is over 1000, else "1000.00". The label gets what is left of its half, 20.998 - n - 0.375
      // on a WIDE row. The minimum is then held to the same column, as a minus sign or more digits
      // could make it the wider text.
      snprintf(number, sizeof number, "%.2f", s->max > 1000 ? s->max : 1000.0);
      float n = text_width(number);
      out.push_back({s->label, w * split - n - 3 * B});
      snprintf(number, sizeof number, "%.2f", s->min);
      out.push_back({number, n});
      break;
    }
    case FIELD: {
      const UiTextField* f = static_cast<const UiTextField*>(row.record);
      out.push_back({f->label, w * split - B});
      out.push_back({f->text, w * (1 - split) - B});
      break;
    }
    case BINDING: {
      // The const is cast away because g_binding_capture takes a pointer to a binding that may be
      // changed.
      ControlBinding* b = (ControlBinding*)row.record;
      out.push_back({b->label, w * split - B});
      char value[1100];
      menu_binding_text(b, value, sizeof value);
      out.push_back({value, w * (1 - split) - B});
      // A binding may show another text while it waits for a new key, so it is measured a second
      // time as the one being captured. The old capture is put back, or the pages drawn afterwards
      // would show this row as waiting.
      ControlBinding* saved = g_binding_capture;
      g_binding_capture = b;
      menu_binding_text(b, value, sizeof value);
      out.push_back({value, w * (1 - split) - B});
      g_binding_capture = saved;
      break;
    }
  }
  return out;
}

class MenuLayout : public MenuFixture {
 protected:
  // Fills the choices whose options come from lists built at run time, so that rows are measured
  // with real entries. The base SetUp runs first because it clears the settings, which would undo
  // the filling.
  void SetUp() override {
    MenuFixture::SetUp();
    ASSERT_GT(track_list_build(), 0);
    setup_bike_changed();
    skin_list_build(&g_rider_textures, &g_rider_texture_names, "rider_body-");
    skin_list_build(&g_head_textures, &g_head_texture_names, "rider_head-");
    skin_list_build(&g_wheel_textures, &g_wheel_texture_names, "wheels-");
    fill(&g_setting_rider_texture, &g_rider_texture_names);
    fill(&g_setting_head_texture, &g_head_texture_names);
    fill(&g_setting_wheel_texture, &g_wheel_texture_names);
    // A row bound to a joystick's axis, the longest value text there is.
    g_bind_left.key_name = nullptr;
    g_bind_left.axis_name = "Joystick1 axis 1";
    g_bind_left.low = -0.0625f;
    g_bind_left.high = -0.9375f;
  }
  void TearDown() override {
    track_list_free();
    MenuFixture::TearDown();
  }
  // The choice borrows the list's array and does not copy it. The list must stay in place while
  // the choice is used, and building it again calls for another fill.
  static void fill(UiChoice* c, const GrowArray* names) {
    c->options = (const char**)names->items;
    c->count = names->count;
  }
};

struct Size {
  int width, height;
};
// Two 4:3 windows and a 16:9 one, where the 4:3 area is narrower than the window.
const Size SIZES[] = {{640, 480}, {1024, 768}, {1280, 720}};

// Every drawn rectangle of the open page inside the window, none
// overlapping another.
void expect_rows_placed(const Size& size, const char* what) {
  UiRect* const* rects = menu_page_rects(g_menu_page);
  std::vector<UiRect> drawn;
  for (int i = 0; rects[i]; i++) {
    const UiRect& r = *rects[i];
    // Both x edges at -1 mark a row that was not drawn in this frame; it has no place to check.
    if (r.x0 == -1 && r.x1 == -1) continue;
    EXPECT_GE(r.x0, 0) << what << " row " << i;
    EXPECT_GE(r.y0, 0) << what << " row " << i;
    EXPECT_LE(r.x1, size.width) << what << " row " << i;
    EXPECT_LE(r.y1, size.height) << what << " row " << i;
    EXPECT_LT(r.x0, r.x1);
    EXPECT_LT(r.y0, r.y1);
    for (size_t j = 0; j < drawn.size(); j++) {
      const UiRect& o = drawn[j];
      // Apart means clear of each other along at least one axis. Rows that share an edge pass: one
      // ending at y 40 and the next starting at y 40 do not overlap.
      bool apart = r.x1 <= o.x0 || o.x1 <= r.x0 || r.y1 <= o.y0 || o.y1 <= r.y0;
      EXPECT_TRUE(apart) << what << " rows " << j << " and " << i << " overlap";
    }
    drawn.push_back(r);
  }
}

TEST_F(MenuLayout, EveryRowInsideTheWindowApartAndItsTextsFit) {
  for (const Page& p : pages()) {
    open(p.page, 0);
    draw();
    UiRect* const* rects = menu_page_rects(p.page);
    ASSERT_NE(rects, nullptr) << p.page;
    int count = 0;
    while (rects[count]) count++;
    // Fatal, because the loop below indexes rects by the expected rows and would run past the
    // closing null if the page had fewer.
    ASSERT_EQ(count, (int)p.rows.size()) << p.page;
    for (size_t i = 0; i < p.rows.size(); i++) {
      const Row& row = p.rows[i];
      // Checks that the row at this index is this very record, which catches two rows swapped even
      // when both look alike.
      if (const UiRect* r = record_rect(row)) {
        EXPECT_EQ(rects[i], r) << p.page << " row " << i;
      }
      for (const auto& [text, room] : texts(row))
        EXPECT_LE(text_width(text.c_str()), room) << p.page << " row " << i << " \"" << text << "\"";
    }
    for (const Size& size : SIZES) {
      draw(size.width, size.height);
      expect_rows_placed(size, ("page " + std::to_string(p.page) + " at " + std::to_string(size.width)).c_str());
    }
  }
}

// The console page: its input line across the whole 4:3 area under the
// ring's lines, its label in the margin, and the ring's lines inside the
// area at the font's widths.
TEST_F(MenuLayout, TheConsolePage) {
  console_reset_for_test();
  open(MENU_CONSOLE, 0);
  // The page is 53 rows high in a 4:3 area, so 53 * 4 / 3 = 70.6667 units wide. The split gives
  // the label 70.6667 * 0.00948113 = 0.67 units.
  const float width = 70.6667f, split = 0.00948113f;
  // The label's text ends before the field's frame begins (its own box
  // grows from 0.545 to the font's 0.645 units for ">").
  EXPECT_LE(text_width(g_console_input.label), width * split);
  // The marker and the console's own longest lines.
  for (const char* line : {"^    ^    ^    ^    ^", "Billboard optimization window is now -2147483648",
                           "pos = { -12345.67, 1234.56, -12345.67 }, rot = { -0.71, 0.71, -0.71, 0.71 }, "
                           "time = 12345.67",
                           "128=123456 64=123456 32=123456 16=123456 8=123456 4=123456 2=123456 1=123456 "})
    EXPECT_LE(text_width(line), width - 0.67f) << line;
  for (const Size& size : SIZES) {
    draw(size.width, size.height);
    std::string what = "console at " + std::to_string(size.width);
    expect_rows_placed(size, what.c_str());
    const UiRect& r = g_console_input.rect;
    // The largest 4:3 area that fits, centred. At 1280 x 720 the window is the wider, so area =
    // 720 * 4 / 3 = 960 and left = 160; at 640 x 480 the products are equal, so area is the full
    // 640 and left is 0.
    int area = size.width * 3 > size.height * 4 ? size.height * 4 / 3 : size.width;
    int left = (size.width - area) / 2;
    EXPECT_NEAR(r.x0, left, 1) << what;
    EXPECT_NEAR(r.x1, left + area, 1) << what;
    // 53 rows: the ring's 50 lines from the top, the field 3B below them.
    float unit = (float)area * 3 / 4 / 53;
    int top = (size.height - area * 3 / 4) / 2;
    // At 1280 x 720 a unit is 720 / 53 = 13.58 pixels, so the field is expected from about 684.3
    // to 697.9. The tolerance of one pixel allows for rounding to whole pixels.
    EXPECT_NEAR(r.y0, top + (50 + 3 * B) * unit, 1) << what;
    EXPECT_NEAR(r.y1, top + (51 + 3 * B) * unit, 1) << what;
  }
  // Leaves no console state behind for the next test.
  console_reset_for_test();
}

TEST_F(MenuLayout, ChooserListsAndPageTexts) {
  for (UiChoice* c : {&g_setting_bike, &g_setting_track, &g_setting_rider_texture}) {
    open(MENU_BIKE_SETUP, 0);
    menu_chooser_open("Choose", c, menu_chooser_pick);
    for (int i = 0; i < c->count; i++)
      EXPECT_LE(text_width(c->options[i]), WIDE) << c->options[i];
    // A page of the chooser holds 20 entries, so 33 bikes take two passes. The page == 0 case
    // still draws the chooser once when a list is empty.
    for (int page = 0; page * 20 < c->count || page == 0; page++) {
      for (const Size& size : SIZES) {
        draw(size.width, size.height);
        expect_rows_placed(size, c->label);
      }
      // Row 22 lies past the 20 entries; pressing enter on it is how the test goes on to the next
      // page.
      g_menu_item = 22;
      key("enter");
    }
  }
  // Pins the number of bikes on offer, so a bike added to or taken from the list means changing
  // this number.
  EXPECT_EQ(g_setting_bike.count, 33);
  // The page's own texts: the presets' label, the notes, the suspension
  // values over their bars, and the restart line centred on the page.
  for (const char* label : {"Current Settings: Compatibility", "Current Settings: High FPS",
                            "Current Settings: Normal", "Current Settings: High Detail",
                            "Current Settings: Custom"})
    EXPECT_LE(text_width(label), 20.66333f) << label;
  for (const char* note : {"Available", "Not Available"})
    EXPECT_LE(text_width(note), 10.99667f - 3 * B - 0.67f) << note;
  // Centred text reaches half its width to each side, so half is compared with the room on one
  // side of the centre.
  EXPECT_LE(text_width("Some settings will not take effect until next restart") / 2, 21.00333f);
  char value[64];
  // Row 0 is the Back button, so the sliders start at 1. Rows for which the call returns 0 are
  // passed over, and value is read only after it has returned nonzero.
  for (int bike = 0; bike < g_setting_bike.count; bike++)
    for (int row = 1; row <= 16; row++)
      if (menu_suspension_text(row, g_setting_bike.options[bike], value, sizeof value)) {
        EXPECT_LE(text_width(value), WIDE * 0.5f - B) << value;
      }
  // The driver's strings, at three quarters, within the window's 4:3 area.
  for (const char* line : {g_gl.vendor, g_gl.renderer, g_gl.version})
    if (line) {
      EXPECT_LE(text_width(line) * 0.75f, 42.6667f) << line;
    }
}

// Every page's texts, the version label's and the main menu's disclaimer
// included, at the window sizes of the video-mode list from the smallest
// 4:3 to a wide one, with the lists filled: every box inside the window, no
// two overlapping, and the label on no row.
TEST_F(MenuLayout, NoTwoTextsOverlapAtAnySize) {
  std::vector<std::string> names;
  for (int i = 0; i < 25; i++) names.push_back("a demo of a long race " + std::to_string(i));
  // The list points into the strings, so names has to be complete before this loop; growing it
  // afterwards could move them.
  std::vector<char*> list;
  for (std::string& n : names) list.push_back(n.data());
  char** files = g_demo_files;
  char** titles = g_demo_titles;
  int demos = g_demo_count;
  // Titles and files share one array, as only the texts matter here. menu_playback_fill then has
  // to run for the page to take up the new list.
  g_demo_files = g_demo_titles = list.data();
  g_demo_count = (int)list.size();
  menu_playback_fill();
  const int PAGES[] = {MENU_MAIN,     MENU_NEW_RACE,   MENU_PLAYBACK,  MENU_TIME_TRIAL,
                       MENU_MULTIPLAYER, MENU_BIKE_SETUP, MENU_SUSPENSION, MENU_STABILITY,
                       MENU_CONTROLS, MENU_GRAPHICS,   MENU_ADVANCED_GRAPHICS, MENU_EXIT,
                       MENU_CHOOSER};
  const Size sizes[] = {{640, 480}, {1024, 768}, {1920, 1080}};
  // Static to keep 512 boxes off the stack. The array is reused for each page and size.
  static TextBox boxes[512];
  int count = 0;
  for (int page : PAGES) {
    if (page == MENU_CHOOSER) {
      // The chooser needs a choice to list and a page to be opened from, so it cannot be opened by
      // number like the others.
      open(MENU_BIKE_SETUP, 0);
      menu_chooser_open("Choose Bike", &g_setting_bike, menu_chooser_pick);
    } else {
      open(page, 0);
    }
    for (const Size& size : sizes) {
      std::string what = "page " + std::to_string(page) + " at " + std::to_string(size.width) + "x" +
                         std::to_string(size.height);
      text_boxes_record(boxes, 512, &count);
      draw(size.width, size.height);
      // Recording stops before the boxes are read, so no later drawing writes into the array.
      text_boxes_record(nullptr, 0, nullptr);
      // More texts than the array has room for must end the test here, as the loops below index
      // boxes up to count.
      ASSERT_LE(count, 512) << what;
      bool label = false;
      for (int i = 0; i < count; i++) {
        const TextBox& a = boxes[i];
        label = label || !strcmp(a.text, VERSION_LABEL);
        EXPECT_GE(a.x0, -0.5f) << what << " \"" << a.text << "\"";
        EXPECT_GE(a.y0, -0.5f) << what << " \"" << a.text << "\"";
        EXPECT_LE(a.x1, size.width + 0.5f) << what << " \"" << a.text << "\"";
        EXPECT_LE(a.y1, size.height + 0.5f) << what << " \"" << a.text << "\"";
        // Going only up to i compares each pair once and never a text with itself.
        for (int j = 0; j < i; j++) {
          const TextBox& b = boxes[j];
          // Half a pixel of touching is not an overlap.
          bool apart = a.x1 <= b.x0 + 0.5f || b.x1 <= a.x0 + 0.5f || a.y1 <= b.y0 + 0.5f ||
                       b.y1 <= a.y0 + 0.5f;
          EXPECT_TRUE(apart) << what << ": \"" << a.text << "\" over \"" << b.text << "\"";
        }
      }
      EXPECT_TRUE(label) << what;
      // Nor does the label stand on any row's box.
      UiRect* const* rects = menu_page_rects(g_menu_page);
      for (int i = 0; i < count && i < 512; i++) {
        const TextBox& a = boxes[i];
        if (strcmp(a.text, VERSION_LABEL)) continue;
        for (int r = 0; rects && rects[r]; r++) {
          const UiRect& b = *rects[r];
          if (b.x0 == -1 && b.x1 == -1) continue;
          bool apart = a.x1 <= b.x0 + 0.5f || b.x1 <= a.x0 + 0.5f || a.y1 <= b.y0 + 0.5f ||
                       b.y1 <= a.y0 + 0.5f;
          EXPECT_TRUE(apart) << what << ": the label over row " << r;
        }
      }
    }
  }
  // The demo globals must stop pointing into list and names before those vectors are destroyed,
  // and the second fill brings the playback page back in line with the restored list.
  g_demo_files = files, g_demo_titles = titles, g_demo_count = demos;
  menu_playback_fill();
}

}  // namespace
