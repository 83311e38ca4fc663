// The setup pages: edits land in the records, reach the local rider's bike
// at once and never a robot's; the chooser rows, the suspension and
// binding texts, the presets and the graphics notes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "base/gfx/model_draw.h"
#include "base/ui/settings.h"
#include "bike/bike.h"
#include "bike/physics.h"
#include "frontend/config.h"
#include "frontend/frame.h"
#include "frontend/menu.h"
#include "frontend/start.h"
#include "frontend/startup.h"
#include "menu_fixture.h"
#include "race/bike_setup.h"
#include "race/net/net.h"
#include "platform/orba.h"
#include "race/race.h"
#include "support/gl_context.h"
#include "world/riders/roost.h"

namespace {

// A real bike sits in slot 0, which is both the viewed slot and the local rider's, so an edit made
// through a page has a bike to land on. Tests switch g_rider_kind[0] to see the same edit withheld
// from a robot.
class SetupPages : public MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    ASSERT_TRUE(physics_create());
    bike_ = bike_create("450sxf(2011)", 1, "7", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(bike_, nullptr);
    g_bikes[0] = bike_;
    g_view_slot = 0;
    g_rider_kind[0] = RIDER_LOCAL;
    setup_bike_changed();
    skin_list_build(&g_wheel_textures, &g_wheel_texture_names, "wheels-");
    g_setting_wheel_texture.options = (const char**)g_wheel_texture_names.items;
    g_setting_wheel_texture.count = g_wheel_texture_names.count;
    // Cleared last, so that a raised flag seen in a test comes from the test's own steps and not
    // from this preparation.
    g_rider_info_dirty = 0;
  }
  // Undoes SetUp in reverse: the slot lets go of the bike before it is destroyed, and the bike
  // goes before the physics it was created under. g_no_arcade is cleared because one test sets it.
  void TearDown() override {
    g_bikes[0] = nullptr;
    bike_destroy(bike_);
    physics_destroy();
    g_rider_kind[0] = RIDER_REMOTE;
    g_view_slot = 0;
    g_no_arcade = 0;
    MenuFixture::TearDown();
  }
  // The key on a row of a page.
  void on(int page, int row, const char* name) {
    open(page, row);
    // The star and the space are sent as character codes; other keys are looked up by name.
    if (!strcmp(name, "*"))
      key_code('*');
    else if (!strcmp(name, "space"))
      key_code(' ');
    else
      key(name);
  }
  Bike* bike_ = nullptr;
};

// The cases run twice, first with a local rider and then with a robot. The check functions belong
// to the local pass; the robot pass looks only at the bike's leveling.
TEST_F(SetupPages, BikeSetupEdgeCases) {
  struct Case {
    const char* what;
    std::function<void()> before;
    int row;
    const char* key;
    std::function<void(Bike*)> check;
  };
  // Runs the stability table once to learn the leveling it gives at 50, then resets the records.
  // The expected value thus follows the table if its numbers change.
  setup_apply_stability(50);
  const float leveling_at_50 = (float)g_setting_leveling.value;
  settings_reset_for_test();
  BikeSetup built_in;
  race_setup_from_settings(&built_in);
  bike_apply_setup(bike_, &built_in);
  // The torque under the default records, which the last case lowers by one step, from 250 to 240.
  // The bike's own figure is in another scale, so the check there only asks for less.
  const float torque_at_250 = bike_->front_brake_torque;
  const Case cases[] = {
      {"star opens the stability page and leaves the value",
       [] { g_setting_leveling.value = 33; }, 10, "*",
       [](Bike*) {
         EXPECT_EQ(g_menu_page, MENU_STABILITY);
         EXPECT_EQ(g_menu_item, 0);
         EXPECT_EQ(g_setting_stability.value, 100);
         EXPECT_EQ(g_setting_leveling.value, 33);
       }},
      {"right at 100 keeps the aids but applies the setup",
       [] { g_setting_leveling.value = 33; }, 10, "right",
       [](Bike* b) {
         // The value cannot rise above 100, so the table is not run again and the marker 33
         // survives in the record. The setup is still applied, which is how the bike comes to have
         // 33 too.
         EXPECT_EQ(g_setting_stability.value, 100);
         EXPECT_EQ(g_setting_leveling.value, 33);
         EXPECT_FLOAT_EQ(bike_get_leveling(b), 33);
       }},
      {"49.5 to 50.5 runs the stability table",
       [] { g_setting_stability.value = 49.5; }, 10, "right",
       [=](Bike* b) {
         // One step adds 1, so 49.5 becomes 50.5. The leveling must equal the one computed for 50:
         // the half makes no difference to the table's result.
         EXPECT_EQ(g_setting_stability.value, 50.5);
         EXPECT_FLOAT_EQ((float)g_setting_leveling.value, leveling_at_50);
         EXPECT_FLOAT_EQ(bike_get_leveling(b), leveling_at_50);
       }},
      {"left on the first bike wraps and rebuilds its graphics",
       [] {
         // Static because the record keeps the pointer after this function returns. The index 3
         // and the count 4 must both be gone once the list is rebuilt for the new bike.
         static const char* stale[] = {"default", "old-1", "old-2", "old-3"};
         g_setting_bike_texture.options = stale;
         g_setting_bike_texture.count = 4;
         g_setting_bike_texture.current = 3;
       },
       3, "left",
       [](Bike*) {
         EXPECT_EQ(g_setting_bike.current, g_setting_bike.count - 1);
         EXPECT_EQ(g_setting_bike_texture.current, 0);
         EXPECT_STREQ(g_setting_bike_texture.options[0], "default");
         EXPECT_LT(g_setting_bike_texture.count, 4);
         EXPECT_EQ(g_rider_info_dirty, 1);
       }},
      {"a cancelled Riding Gear chooser", nullptr, 6, "enter",
       [](Bike*) {
         EXPECT_EQ(g_menu_page, MENU_CHOOSER);
         key("enter");  // Cancel
         EXPECT_EQ(g_menu_page, MENU_BIKE_SETUP);
         // The flag is raised even though nothing was picked, so it does not show that the gear
         // changed.
         EXPECT_EQ(g_rider_info_dirty, 1);
       }},
      {"left on Name", nullptr, 4, "left",
       [](Bike*) { EXPECT_EQ(g_rider_info_dirty, 1); }},
      {"a brake torque", nullptr, 12, "left",
       [=](Bike* b) {
         EXPECT_EQ(g_setting_brake_torque.value, 240);
         EXPECT_LT(b->front_brake_torque, torque_at_250);
       }},
  };
  for (int robot = 0; robot < 2; robot++) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (robot ? " (robot)" : ""));
      // The order matters: the records return to their defaults, the lists that depend on the bike
      // follow, and then the flag is cleared. Without this a case would start from what the
      // previous one left.
      settings_reset_for_test();
      setup_bike_changed();
      g_rider_info_dirty = 0;
      g_rider_kind[0] = robot ? RIDER_ROBOT : RIDER_LOCAL;
      BikeSetup fresh;
      race_setup_from_settings(&fresh);
      // Applied straight to the bike rather than through the menu, so it works in the robot pass
      // as well and removes the last case's leveling.
      bike_apply_setup(bike_, &fresh);
      // Taken before the case edits any record, so the robot pass compares with the untouched
      // bike.
      float leveling = bike_get_leveling(bike_);
      if (c.before) c.before();
      on(MENU_BIKE_SETUP, c.row, c.key);
      if (!robot) {
        c.check(bike_);
      } else {
        // The records change as they would; the robot's bike does not.
        EXPECT_FLOAT_EQ(bike_get_leveling(bike_), leveling);
      }
    }
  }
}

TEST_F(SetupPages, ChoiceRowsOpenTheChooserOrStep) {
  for (const char* how : {"enter", "keypad enter", "space", "cursor-left"}) {
    g_menu_page = MENU_BIKE_SETUP;
    // The drawing comes before point_at so that the row's rectangle is current. The click needs
    // the pointer there; the other three keys act on the highlighted row.
    draw();
    point_at(g_setting_bike.rect);
    on(MENU_BIKE_SETUP, 3, how);
    EXPECT_EQ(g_menu_page, MENU_CHOOSER) << how;
    EXPECT_EQ(g_chooser.choice, &g_setting_bike);
    EXPECT_STREQ(g_chooser.title, "Choose Bike");
    // Row 0 of the chooser is Cancel, so the bike stays the same for the next key tried.
    g_menu_item = 0;
    key("enter");
    EXPECT_EQ(g_menu_page, MENU_BIKE_SETUP);
  }
  // Right and left step the choice in place, here from 0 to 1 and back, without opening the
  // chooser.
  on(MENU_BIKE_SETUP, 9, "right");
  EXPECT_EQ(g_menu_page, MENU_BIKE_SETUP);
  EXPECT_EQ(g_setting_wheel_texture.current, 1);
  on(MENU_BIKE_SETUP, 9, "left");
  EXPECT_EQ(g_setting_wheel_texture.current, 0);
  // The chooser's pick of the bike already chosen keeps its graphics; a
  // different one starts them at "default".
  g_setting_bike.current = 11;  // crf250(2009), with two variants
  // The index was written directly, past the menu, so the graphics list has to be rebuilt by hand
  // for this bike.
  setup_bike_changed();
  // Index 2 is used next, so the list needs "default" and two variants.
  ASSERT_GE(g_setting_bike_texture.count, 3);
  g_setting_bike_texture.current = 2;
  for (int pick : {11, 12}) {
    on(MENU_BIKE_SETUP, 3, "enter");
    // Cancel and "Prev Page" take rows 0 and 1, so option 11 is on row 13 and option 12 on row 14.
    g_menu_item = 2 + pick;
    key("enter");
    EXPECT_EQ(g_menu_page, MENU_BIKE_SETUP);
    EXPECT_EQ(g_menu_item, 0);
    EXPECT_EQ(g_setting_bike.current, pick);
    // The second pick starts from bike 11 with graphics 2, as the first pick left them, so the 0
    // expected for bike 12 is a real change.
    EXPECT_EQ(g_setting_bike_texture.current, pick == 11 ? 2 : 0) << pick;
  }
}

TEST_F(SetupPages, AidsReachTheLocalBike) {
  struct Case {
    int row;
    std::function<int(const Bike*)> get;
    // The sequence starts from the default record, and the presses build on one another. Front
    // antilock starts on and gives 0, 1, while rear antilock starts off and gives 1, 0.
    std::vector<int> after_rights;  // the getter after each "right"
  };
  const Case cases[] = {
      {15, bike_get_arcade, {0, 1}},
      {16, bike_get_front_antilock, {0, 1}},
      {17, bike_get_rear_antilock, {1, 0}},
      {18, bike_get_stop_wheelies, {3, 2, 0}},
      {19, bike_get_auto_shift, {0, 1}},
      {20, bike_get_auto_dab, {0, 1}},
  };
  for (const Case& c : cases)
    for (size_t i = 0; i < c.after_rights.size(); i++) {
      on(MENU_BIKE_SETUP, c.row, "right");
      EXPECT_EQ(c.get(bike_), c.after_rights[i]) << c.row << " step " << i;
    }
  // Arcade physics stays off while the server forbids it.
  g_setting_arcade.current = 0;
  g_no_arcade = 1;
  // The record still steps from 0 to 1, so the player's choice is kept; it is the bike that stays
  // at 0.
  on(MENU_BIKE_SETUP, 15, "right");
  EXPECT_EQ(g_setting_arcade.current, 1);
  EXPECT_EQ(bike_get_arcade(bike_), 0);
  // The stability page's angles reach the bike in radians, single precision.
  g_setting_roll_limit_angle.value = 29;
  on(MENU_STABILITY, 3, "right");
  // The step takes 29 to 30 degrees, about 0.5236 radians. The product is formed in double and
  // then narrowed, because EXPECT_EQ demands the same float bit for bit in value.
  EXPECT_EQ(bike_get_roll_limit_angle(bike_), (float)(30 * 0.017453292519943295));
  // The Back buttons and the sub-pages.
  struct Move {
    int page, row, to;
  } moves[] = {{MENU_BIKE_SETUP, 0, MENU_MAIN},      {MENU_BIKE_SETUP, 1, MENU_SUSPENSION},
               {MENU_BIKE_SETUP, 2, MENU_STABILITY}, {MENU_SUSPENSION, 0, MENU_BIKE_SETUP},
               {MENU_STABILITY, 0, MENU_BIKE_SETUP}, {MENU_CONTROLS, 0, MENU_MAIN},
               {MENU_GRAPHICS, 0, MENU_MAIN},        {MENU_GRAPHICS, 1, MENU_ADVANCED_GRAPHICS},
               {MENU_ADVANCED_GRAPHICS, 0, MENU_GRAPHICS}};
  for (const Move& m : moves) {
    on(m.page, m.row, "enter");
    EXPECT_EQ(g_menu_page, m.to) << m.page << " row " << m.row;
    EXPECT_EQ(g_menu_item, 0);
  }
}

TEST_F(SetupPages, SuspensionTexts) {
  char text[64];
  const char* model = "450sxf(2011)";
  struct {
    int row;
    const char* unit;
  } rows[] = {{3, " kg/mm"}, {4, " mm"}, {5, " mm"}, {8, " kg/mm"}, {9, " mm"}, {10, " teeth"}, {11, " teeth"}};
  for (const auto& r : rows) {
    ASSERT_TRUE(menu_suspension_text(r.row, model, text, sizeof text)) << r.row;
    std::string s = text;
    // Compares the tail of the text, as long as the unit, so the number itself stays free to
    // differ by row. The digit check below makes sure a number leads it.
    EXPECT_EQ(s.substr(s.size() - strlen(r.unit)), r.unit) << s;
    EXPECT_TRUE(isdigit((unsigned char)s[0])) << s;
  }
  for (int row : {1, 2, 6, 7, 12, 13, 14, 15, 16}) EXPECT_FALSE(menu_suspension_text(row, model, text, sizeof text));
  EXPECT_FALSE(menu_suspension_text(3, "no such bike", text, sizeof text));
  // A refused call leaves an empty string, not the text of the last row that had one.
  EXPECT_STREQ(text, "");
  // The sprocket text follows the adjustment.
  menu_suspension_text(10, model, text, sizeof text);
  std::string base = text;
  g_setting_front_sprocket_adjustment.value = 1;
  menu_suspension_text(10, model, text, sizeof text);
  // atof reads the leading number and stops at " teeth", so an adjustment of 1 must show as one
  // tooth more.
  EXPECT_EQ(atof(text), atof(base.c_str()) + 1);
}

TEST_F(SetupPages, BindingTexts) {
  ControlBinding b = g_bind_throttle;
  char text[1100];
  menu_binding_text(&b, text, sizeof text);
  EXPECT_STREQ(text, "x");
  // The capture is recognised by the binding's address, so the local copy has to be the one
  // pointed at. The prompt wins over the key name, which is still set.
  g_binding_capture = &b;
  menu_binding_text(&b, text, sizeof text);
  EXPECT_STREQ(text, "<<PRESS A KEY>>");
  g_binding_capture = nullptr;
  b.key_name = nullptr;
  b.axis_name = "Joystick 0 axis 1";
  // With no key name the axis is shown, and its direction comes from the range: both ends below
  // zero read as Negative, both above as Positive.
  b.low = -0.0625f;
  b.high = -0.9375f;
  menu_binding_text(&b, text, sizeof text);
  EXPECT_STREQ(text, "Joystick 0 axis 1 (Negative)");
  b.low = 0.0625f;
  b.high = 0.9375f;
  menu_binding_text(&b, text, sizeof text);
  EXPECT_STREQ(text, "Joystick 0 axis 1 (Positive)");
  b.axis_name = nullptr;
  menu_binding_text(&b, text, sizeof text);
  EXPECT_STREQ(text, "None");
}

TEST_F(SetupPages, GraphicsNotesAndPresets) {
  int fbo = g_fbo_available, shaders = g_shaders_available;
  struct {
    int method, fbo, shaders;
    // Here 1 means the choice is available. Direct rendering needs the framebuffer objects, while
    // copy and software do without them. The shader column follows g_shaders_available alone,
    // whichever shader choice is selected.
    int render_note, shader_note;
  } notes[] = {{RENDER_TEXTURE_DIRECT, 0, 1, 0, 1}, {RENDER_TEXTURE_DIRECT, 1, 0, 1, 0},
               {RENDER_TEXTURE_COPY, 0, 0, 1, 0},  {RENDER_TEXTURE_SOFTWARE, 0, 1, 1, 1}};
  for (const auto& n : notes) {
    g_setting_render_texture.current = n.method;
    g_fbo_available = n.fbo;
    g_shaders_available = n.shaders;
    for (int shader_choice : {0, 1}) {
      g_setting_use_shader.current = shader_choice;
      EXPECT_EQ(menu_graphics_note_available(6), n.render_note) << n.method << n.fbo;
      EXPECT_EQ(menu_graphics_note_available(7), n.shader_note) << n.shaders << shader_choice;
    }
  }
  g_fbo_available = fbo;
  g_shaders_available = shaders;
  const char* labels[] = {"Current Settings: Compatibility", "Current Settings: High FPS",
                          "Current Settings: Normal", "Current Settings: High Detail"};
  for (int preset = 0; preset < 4; preset++) {
    config_apply_graphics_preset(preset);
    EXPECT_STREQ(menu_preset_label(), labels[preset]);
  }
  config_apply_graphics_preset(GRAPHICS_PRESET_NORMAL);
  // One changed record is enough to turn the label from a preset's name to Custom, and on this
  // page the live frequency follows too.
  on(MENU_ADVANCED_GRAPHICS, 10, "left");
  EXPECT_STREQ(menu_preset_label(), "Current Settings: Custom");
  EXPECT_EQ(g_roost_frequency, 990);
  // "Use High FPS Settings" writes the records only.
  int roost = g_roost_frequency, reflections = g_reflections;
  // A marker that differs from the preset's 0: if the button touched the live value, 500 would be
  // gone.
  g_roost_frequency = 500;
  on(MENU_GRAPHICS, 3, "enter");
  EXPECT_EQ(g_setting_roost_density.value, 0);
  EXPECT_EQ(g_setting_reflections.current, 0);
  EXPECT_EQ(g_roost_frequency, 500);
  EXPECT_STREQ(menu_preset_label(), "Current Settings: High FPS");
  // On the advanced page the same changes take effect at once.
  g_setting_roost_density.value = 10;
  g_setting_reflections.current = 1;
  // One step left takes the density from 10 to 0, and the live frequency follows, unlike after the
  // button above.
  on(MENU_ADVANCED_GRAPHICS, 10, "left");
  on(MENU_ADVANCED_GRAPHICS, 12, "right");
  EXPECT_EQ(g_roost_frequency, 0);
  EXPECT_EQ(g_reflections, 0);
  // These are live globals outside the records, so the test puts them back itself.
  g_roost_frequency = roost;
  g_reflections = reflections;
}

}  // namespace

namespace {

TEST_F(SetupPages, BindingRowsStartACaptureOnEnterOrAClickInside) {
  open(MENU_CONTROLS, 3);
  draw();
  const UiRect r = g_bind_rear_brake.rect;
  // Leaves room for x0 + 1 to lie inside the row, which the click below relies on.
  ASSERT_LT(r.x0 + 2, r.x1);
  // A click on the row's edge, or a key other than enter, starts nothing.
  g_mouse_x = r.x0;
  g_mouse_y = (r.y0 + r.y1) / 2;
  key("cursor-left");
  key("right");
  key_code(' ');
  EXPECT_EQ(g_binding_capture, nullptr);
  g_mouse_x = r.x0 + 1;
  key("cursor-left");
  EXPECT_EQ(g_binding_capture, &g_bind_rear_brake);
  // No joystick: no axes are watched.
  EXPECT_EQ(g_watch_axes, nullptr);
  // Ends the capture so that the keys that follow go to the menu again.
  frame_capture_end();
  // "enter" starts one for the highlighted row wherever the pointer is.
  g_mouse_x = g_mouse_y = 0;
  for (const char* how : {"enter", "keypad enter"}) {
    open(MENU_CONTROLS, 19);
    key(how);
    EXPECT_EQ(g_binding_capture, &g_bind_console) << how;
    char text[64];
    menu_binding_text(&g_bind_console, text, sizeof text);
    EXPECT_STREQ(text, "<<PRESS A KEY>>");
    frame_capture_end();
  }
}

// A window of its own: the virtual joystick is found when a window opens.
TEST(MenuCapture, AnAxisOffCentreIsNotWatched) {
  // Must come before the window is opened, since that is when joysticks are looked for. The 3 is
  // the number of axes, matching the count checked below.
  ASSERT_EQ(1, orba_test_joystick_attach(3, 0));
  GlContext gl;
  ASSERT_TRUE(gl.ok());
  g_window = gl.window();
  // Of a range of about 32767, 20000 is some 61 percent and too far off centre, while the -16000
  // on the next axis is about 49 percent and still accepted.
  ASSERT_EQ(1, orba_test_joystick_set_axis(0, 1, 20000));
  ASSERT_EQ(1, orba_test_joystick_set_axis(0, 2, -16000));
  // Delivers the new axis positions before menu_watch_axes reads where the axes rest.
  orba_pump_messages(g_window);
  ControlBinding binding = g_bind_clutch;
  menu_watch_axes(&binding);
  EXPECT_EQ(g_binding_capture, &binding);
  // The count still covers all three axes. The rejected one keeps its place as a null entry with
  // its name, so an index remains the axis number.
  ASSERT_EQ(g_watch_axis_count, 3);
  ASSERT_NE(g_watch_axes, nullptr);
  EXPECT_NE(g_watch_axes[0], nullptr);
  EXPECT_EQ(g_watch_axes[1], nullptr);  // resting beyond half its range
  EXPECT_NE(g_watch_axes[2], nullptr);
  EXPECT_STREQ(g_watch_axis_names[1], "Joystick1 axis 1");
  frame_capture_end();
  g_window = nullptr;
  orba_test_joystick_detach_all();
}

TEST(MenuVideoMode, SwitchToTheSelectedModeNow) {
  // Opened at 320 by 240, so that reaching 800 by 600 proves a resize.
  GlContext gl(320, 240);
  ASSERT_TRUE(gl.ok());
  g_window = gl.window();
  menu_build_video_modes();
  // This test does not use the menu fixture, so it binds the keys itself; g_keys.enter is needed
  // below.
  startup_menu_keys_bind();
  // Pumps until a frame of the size comes, for at most a second.
  auto reaches = [&](int width, int height) {
    // 500 rounds with a sleep of 2000 microseconds make the second. A resize arrives through the
    // event queue, so the queue is emptied before a frame is asked for.
    for (int i = 0; i < 500; i++) {
      int code, pressed;
      while (orba_next_event(g_window, &code, &pressed)) {
      }
      if (OrbaFrame* frame = orba_frame_begin(g_window)) {
        // The result is noted first because the frame has to be ended on both paths, before
        // returning as well as before the next try.
        bool done = frame->width == width && frame->height == height;
        orba_frame_end(g_window);
        if (done) return true;
      }
      orba_sleep(0, 2000);
    }
    return false;
  };
  g_setting_xres = 800;
  g_setting_yres = 600;
  g_window_video_mode = 0;
  g_setting_video_mode.current = VIDEO_MODE_WINDOWED;
  g_menu_page = MENU_GRAPHICS;
  g_menu_item = 7;
  menu_key(g_keys.enter);
  EXPECT_TRUE(reaches(800, 600));
  EXPECT_EQ(g_window_video_mode, VIDEO_MODE_WINDOWED);
  // The first listed display mode is the desktop's.
  const OrbaDisplayMode* desktop = orba_display_modes();
  ASSERT_NE(desktop, nullptr);
  g_setting_video_mode.current = VIDEO_MODE_DEFAULT_FULLSCREEN;
  menu_key(g_keys.enter);
  EXPECT_TRUE(reaches(desktop->width, desktop->height)) << desktop->width << " x " << desktop->height;
  EXPECT_EQ(g_window_video_mode, VIDEO_MODE_DEFAULT_FULLSCREEN);
  // Puts back the globals changed here, as later tests in the same process share them.
  g_menu_page = MENU_NONE;
  g_menu_item = 0;
  g_keys = MenuKeys{};
  g_setting_xres = 640;
  g_setting_yres = 480;
  // The lists start-up makes once a run.
  free((void*)g_setting_video_mode.options);
  free(g_video_mode_sizes);
  // Cleared after the free so that no later code finds a pointer to released memory.
  g_video_mode_sizes = nullptr;
  settings_reset_for_test();
  g_window = nullptr;
}

}  // namespace
