// The settings file: reading by key, the written text byte for byte, the
// safe save, the presets and the setup files.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "base/ui/settings.h"
#include "bike/bike_model.h"
#include "frontend/config.h"
#include "settings_fixture.h"
#include "support/file_cuts.h"

namespace {

using ConfigTest = SettingsHome;

// The start-up order: built-in values, stability 100, Compatibility.
void startup_defaults() {
  // Sets every stability slider from the last column of the table. After a bare reset roll damping
  // stands at 60, and this call brings it to the 80 that the expected file holds.
  setup_apply_stability(100);
  // Compatibility selects 64x64 ground textures, software render texture and no compression. Tests
  // that also read a file call startup_defaults first, so that the file's values land on top of
  // these.
  config_apply_graphics_preset(GRAPHICS_PRESET_COMPATIBILITY);
}

// Repeats one format with 0, 1, 2 and so on, so the format must hold exactly one int conversion.
// "slot%02d=Empty\n" with 40 gives slot00 to slot39.
std::string key_lines(const char* format, int count) {
  std::string text;
  // snprintf would cut a longer line and lose its newline without a word. The longest line made
  // here, "server_name_hist15=\n", has 20 characters.
  char line[64];
  for (int i = 0; i < count; i++) {
    snprintf(line, sizeof line, format, i);
    text += line;
  }
  return text;
}

// The file config_write's fixed order gives for startup_defaults() with Left on
// an axis and Screenshot unbound, written out by hand.
std::string expected_default_file() {
  // Nothing here is computed from the settings, so a changed default, key name or order shows up
  // as a difference. Sliders are written with six decimals, choices by their option's text.
  std::string t =
      "xres=640\nyres=480\ndraw_fps=0\ndraw_time=0\ndraw_ping=0\nspy=0\n"
      "track=\nrecord=No\nskill=Novice\nminutes=0.000000\nlaps=5.000000\n";
  // The gate number is padded to two digits. The reader takes this exact form and no other, as the
  // gate row of the read table shows.
  t += key_lines("slot%02d=Empty\n", 40);
  // The stability line comes before the sliders it sets, and a slider line after it wins on
  // reading: stability=1e30 followed by leveling=3 ends with leveling at 3, not at the table's 20.
  t += "ghost_fade_distance=10.000000\ntime_trial_abort=Yes\n"
       "bike=450sxf(2011)\nname=Dusty Rider\nnumber=999\nrider_texture=default\n"
       "head_texture=default\nbike_texture=default\nwheel_texture=default\n"
       "stability=100.000000\nleveling=20.000000\nroll_damping=80.000000\n"
       "roll_limit_angle=35.000000\nroll_limit_factor=32.000000\n"
       "steering_damping=45.000000\nsteering_strength=75.000000\n"
       "max_steering_force=400.000000\ndirect_steering=0.000000\n"
       "slow_damping_speed=40.000000\nslow_damping_factor=2.000000\n"
       "land_damping_falloff=0.250000\nland_damping_factor=2.000000\n"
       "full_lock_speed=10.000000\nrestricted_lock_speed=50.000000\n"
       "restricted_lock=5.000000\narcade=Yes\nfront_brake=Antilock\nrear_brake=Normal\n"
       "stop_wheelies=No\nauto_shift=Yes\nauto_dab=Yes\nsticky_dab=No\n"
       "reverse_steering=Yes\nlean_indicator=Yes\nauto_clutch_rpms=5000.000000\n"
       "brake_torque=250.000000\nrear_brake_torque=250.000000\nmax_dab_speed=20.000000\n"
       "front_sprocket_adjustment=0.000000\nrear_sprocket_adjustment=0.000000\n"
       "fork_compression_adjustment=50.000000\nfork_rebound_adjustment=50.000000\n"
       "fork_spring_rate_adjustment=50.000000\nfork_preload_adjustment=50.000000\n"
       "fork_oil_level_adjustment=50.000000\nshock_compression_adjustment=50.000000\n"
       "shock_rebound_adjustment=50.000000\nshock_spring_rate_adjustment=50.000000\n"
       "shock_preload_adjustment=50.000000\nrider_yspring=50.000000\n"
       "rider_ydamping=50.000000\nrider_zspring=50.000000\nrider_zdamping=50.000000\n"
       "rider_mass_distribution=0.330000\n"
       "video_mode=Default Fullscreen\nserver_name=localhost\n";
  // All 16 history entries get a line, even when they are empty.
  t += key_lines("server_name_hist%02d=\n", 16);
  // The left_key line shows the axis form, the range in parentheses and then the axis name, while
  // the other bindings show the (k) form. The unbound Screenshot has no line at all.
  t += "ground_detail=70.000000\nground_texture_detail=9.000000\nground_texture_dim=64x64\n"
       "ground_mipmaps=Yes\ntexture_compress=No\nrender_texture=Software\nuse_shader=Yes\n"
       "roost_density=1000.000000\nlens_flare=Yes\nreflections=Yes\nhide_rider=No\n"
       "rigid_camera=No\nmodel_detail=50.000000\nmodel_texture_detail=9.000000\n"
       "fov=110.000000\nfirst_person_height=0.000000\nfirst_person_angle=0.000000\n"
       "volume=10.000000\nplayback_mode=Playback Only\nbillboard_optimize_lookahead=8\n"
       "throttle_key=(k)x\nfront_brake_key=(k)c\nrear_brake_key=(k)v\n"
       "left_key=(0.062500,0.937500)Joystick 0 axis 1\nright_key=(k)right\n"
       "clutch_key=(k)z\nupshift_key=(k)up\ndownshift_key=(k)down\n"
       "dab_key=(k)right ctrl\nback_up_key=(k)b\nlean_forward_key=(k)n\n"
       "lean_backward_key=(k)m\npause_key=(k)pause\nstep_key=(k).\nrewind_key=(k)\\\n"
       "skip_key=(k)/\nprev_key=(k)[\nnext_key=(k)]\nconsole_key=(k)t\n";
  return t;
}

void bind_for_expected() {
  // 0.0625 and 0.9375 are 1/16 and 15/16, which a float holds exactly, so the six printed decimals
  // lose nothing and the value reads back equal.
  g_bind_left = ControlBinding{"Left", nullptr, 0, "Joystick 0 axis 1", nullptr, 0.0625f, 0.9375f,
                             {-1, -1, -1, -1}};
  // With no key name the binding has nothing to write, which puts the case of a left-out line into
  // the byte comparison.
  g_bind_screenshot.key_name = nullptr;
}

// One settings file and what must hold after reading it. The name goes into the trace, so a failed
// check inside a lambda can be told from the others.
struct ReadRow {
  const char* name;
  std::string file;  // "" writes no file
  // Runs after config_read on freshly reset settings, so a value the file did not change must
  // still be its default.
  std::function<void()> check;
};

// Each row starts from reset settings and a removed file, writes its own text, reads it and runs
// its check. Rows therefore don't depend on each other and can be added or moved freely.
TEST_F(ConfigTest, ReadsEachKeyAsItsRecordWants) {
  // There is no newline before "xres=1", so it is the tail of the same overlong line. A reader
  // that took the line in pieces could mistake that tail for a setting of its own.
  const std::string long_line = "server_name=" + std::string(2000, 'a') + "xres=1\n";
  // The volume default is 10, the same as its upper limit, so "15" and "loud" both end at 10 for
  // different reasons; the row with 3 shows that a good value gets through. Choices compare with
  // case: "expert" leaves skill at option 0, "Expert" picks option 2.
  const ReadRow rows[] = {
      {"volume clamps", "volume=15\n", [] { EXPECT_EQ(g_setting_volume.value, 10); }},
      {"volume not a number", "volume=loud\n", [] { EXPECT_EQ(g_setting_volume.value, 10); }},
      {"volume takes 3", "volume=3\n", [] { EXPECT_EQ(g_setting_volume.value, 3); }},
      {"skill in lower case", "skill=expert\n", [] { EXPECT_EQ(g_setting_skill.current, 0); }},
      {"skill", "skill=Expert\n", [] { EXPECT_EQ(g_setting_skill.current, 2); }},
      {"bike alias", "bike_texture=x\nbike=kx250f\nbike=crf250(1999)\n",
       [] {
         // The bare kx250f stands for kx250f(2008), and the later line with crf250(1999) does not
         // replace it.
         EXPECT_STREQ(g_setting_bike.options[g_setting_bike.current], "kx250f(2008)");
         // No graphics named x exist for the bike, so the texture choice stays on its first
         // option.
         EXPECT_EQ(g_setting_bike_texture.current, 0);
         EXPECT_STREQ(g_setting_bike_texture.options[0], "default");
       }},
      {"axis binding", "left_key=(0.0625,0.9375)Joystick 0 axis 1\n",
       [] {
         // A binding holds a key or an axis, so taking an axis must clear the default key name.
         EXPECT_EQ(g_bind_left.key_name, nullptr);
         EXPECT_STREQ(g_bind_left.axis_name, "Joystick 0 axis 1");
         EXPECT_EQ(g_bind_left.low, 0.0625f);
         EXPECT_EQ(g_bind_left.high, 0.9375f);
       }},
      {"bare key name", "left_key=a\n", [] { EXPECT_STREQ(g_bind_left.key_name, "a"); }},
      {"(k) key name", "left_key=(k)a\n", [] { EXPECT_STREQ(g_bind_left.key_name, "a"); }},
      {"blanks before a binding", "left_key=  \t(k)q\n",
       [] { EXPECT_STREQ(g_bind_left.key_name, "q"); }},
      {"unclosed axis is a key name", "left_key=(1,2\n",
       [] {
         // Without the closing parenthesis the text is no axis form, and all of it, parenthesis
         // included, becomes the key name.
         EXPECT_STREQ(g_bind_left.key_name, "(1,2");
         EXPECT_EQ(g_bind_left.axis_name, nullptr);
       }},
      {"key after axis clears the axis", "left_key=(0,1)stick\nleft_key=(k)w\n",
       [] {
         EXPECT_STREQ(g_bind_left.key_name, "w");
         EXPECT_EQ(g_bind_left.axis_name, nullptr);
         EXPECT_EQ(g_bind_left.high, 1.0f);
       }},
      {"nan, equal or too narrow ranges and long names ignored",
       "left_key=(nan,1)stick\nright_key=(0.5,0.5)stick\nclutch_key=(0.5,0.50001)stick\n"
       "throttle_key=(k)" + std::string(256, 'k') + "\nfront_brake_key=(0,1)" +
           std::string(256, 'a') + "\n",
       [] {
         // Five refused lines: a range with nan, one of zero width, one only 0.00001 wide, and two
         // names of 256 characters. Each binding must keep its default whole.
         EXPECT_STREQ(g_bind_left.key_name, "left");
         EXPECT_EQ(g_bind_left.axis_name, nullptr);
         EXPECT_STREQ(g_bind_right.key_name, "right");
         EXPECT_STREQ(g_bind_clutch.key_name, "z");
         EXPECT_STREQ(g_bind_throttle.key_name, "x");
         EXPECT_STREQ(g_bind_front_brake.key_name, "c");
       }},
      {"stability 50", "stability=50\n",
       [] {
         // 50 / 20 = 2.5, halfway between columns 2 and 3 of the table: roll damping goes from 60
         // to 70 there, which gives 65.
         EXPECT_EQ(g_setting_roll_damping.value, 65);
         EXPECT_EQ(g_setting_roll_limit_angle.value, 42.5);
         EXPECT_EQ(g_setting_restricted_lock.value, 7.5);
         EXPECT_EQ(g_setting_slow_damping_factor.value, 1.75);
       }},
      {"stability from the clamped slider", "stability=1e30\nleveling=3\n",
       [] {
         // The slider clamps 1e30 to 100 first and the table is entered with the clamped value, so
         // roll damping gets the last column's 80.
         EXPECT_EQ(g_setting_stability.value, 100);
         EXPECT_EQ(g_setting_roll_damping.value, 80);
         // The line after stability replaces the 20 that the table gave to leveling.
         EXPECT_EQ(g_setting_leveling.value, 3);
       }},
      {"stability nan changes nothing", "stability=nan\n",
       [] {
         EXPECT_EQ(g_setting_stability.value, 100);
         // 60 is the reset value. Had the table been applied again with the slider's old 100, this
         // would be 80.
         EXPECT_EQ(g_setting_roll_damping.value, 60);
       }},
      {"use_fbo No alone", "use_fbo=No\n",
       [] { EXPECT_EQ(g_setting_render_texture.current, RENDER_TEXTURE_COPY); }},
      {"use_fbo Yes", "render_texture=Software\nuse_fbo=Yes\n",
       [] { EXPECT_EQ(g_setting_render_texture.current, RENDER_TEXTURE_DIRECT); }},
      {"later render_texture wins", "use_fbo=No\nrender_texture=Software\n",
       [] { EXPECT_EQ(g_setting_render_texture.current, RENDER_TEXTURE_SOFTWARE); }},
      {"spaces around =", "volume = 3\nvolume =3\nvolume= 3x\n",
       [] { EXPECT_EQ(g_setting_volume.value, 3); }},
      {"no file", "", [] { EXPECT_EQ(g_setting_xres, 640); }},
      {"CRLF", "xres=800\r\nname=Ann\r\n",
       [] {
         EXPECT_EQ(g_setting_xres, 800);
         // The carriage return must be dropped from text values, or the name would end in it. For
         // a number it matters less, since the number ends before it.
         EXPECT_STREQ(g_setting_name.text, "Ann");
       }},
      {"line without =", "xres\nyres=300\n",
       [] {
         // A line with no = is skipped by itself and does not disturb the line after it.
         EXPECT_EQ(g_setting_xres, 640);
         EXPECT_EQ(g_setting_yres, 300);
       }},
      {"2000-byte line dropped whole", long_line + "yres=1\n",
       [] {
         EXPECT_EQ(g_setting_xres, 640);
         // The overlong line does not leave a cut name behind either. That differs from the
         // 200-character server name further down, which fits in a line and is cut to 127.
         EXPECT_STREQ(g_setting_server_name.text, "localhost");
         // Reading picks up again at the next newline.
         EXPECT_EQ(g_setting_yres, 1);
       }},
      {"ints out of range", "xres=99999999999\nyres=-99999999999\ndraw_fps=7x\n",
       [] {
         // Integers that don't fit leave the default in place. They are neither clamped nor
         // wrapped.
         EXPECT_EQ(g_setting_xres, 640);
         EXPECT_EQ(g_setting_yres, 480);
         // The digits in front count and the x after them is dropped.
         EXPECT_EQ(g_draw_fps, 7);
       }},
      {"history lengths",
       "server_name_hist00=" + std::string(127, 'h') + "\nserver_name_hist01=" +
           std::string(126, 'k') + "\nserver_name_hist16=x\n",
       [] {
         // A history entry is taken whole or not at all: 127 characters are refused, 126 are kept.
         // Entries run from 00 to 15, so server_name_hist16 names none.
         EXPECT_STREQ(g_server_name_history[0], "");
         EXPECT_EQ(std::string(g_server_name_history[1]), std::string(126, 'k'));
       }},
      {"gate keys are the formatted names",
       "slot07=Robot (2 stroke)\nslot7=Human\nslot40=Human\nslot 07=Human\nslot39=Human\n",
       [] {
         // If "slot7" or "slot 07" were accepted, the later Human would turn this 3 into 1.
         EXPECT_EQ(g_setting_gates[7].current, 3);
         EXPECT_EQ(g_setting_gates[39].current, 1);
         // Gate 39 was checked above and gate 7 is skipped, so the loop shows that the other gates
         // were left at Empty.
         for (int i = 0; i < 39; i++)
           if (i != 7) {
             EXPECT_EQ(g_setting_gates[i].current, 0) << i;
           }
       }},
      {"billboard window held to what the search can use",
       "billboard_optimize_lookahead=2147483647\n",
       [] { EXPECT_EQ(g_setting_billboard_optimize_lookahead, 65536); }},
      {"negative billboard window is none", "billboard_optimize_lookahead=-9\n",
       [] { EXPECT_EQ(g_setting_billboard_optimize_lookahead, 0); }},
      {"track kept for start-up", "track=mudpit\n",
       [] { EXPECT_STREQ(g_config_track, "mudpit"); }},
      {"unknown key and ignored key", "colour=red\nground_texture_distance=5\nXres=1\n",
       [] { EXPECT_EQ(g_setting_xres, 640); }},
      {"server name cut", "server_name=" + std::string(200, 's') + "\n",
       [] { EXPECT_EQ(std::string(g_setting_server_name.text), std::string(127, 's')); }},
      {"setup keys from any line", "xres=1\nrear_brake=Antilock\nyres=2\nname=Zed\n",
       [] {
         // A riding setting is found between two screen settings, so the file need not keep the
         // order in which config_write puts its lines.
         EXPECT_EQ(g_setting_rear_brake.current, 1);
         EXPECT_STREQ(g_setting_name.text, "Zed");
       }},
  };
  // A value is copied into its record's buffer, never over a record: the
  // text fields keep their labels, lengths and buffers whatever a key names.
  // A key one past the end of the server history, taken as an entry, would
  // write over the record that lies beside the list without the sanitizers.
  auto text_records = [] {
    std::vector<std::tuple<const void*, const void*, int>> r;
    // The tuple holds addresses, not strings. New text in a buffer compares equal, while a moved
    // label or buffer pointer or a changed length does not.
    for (const UiTextField* f : {&g_setting_server_name, &g_setting_name, &g_setting_number})
      r.emplace_back(f->label, f->text, f->max_length);
    return r;
  };
  for (const ReadRow& row : rows) {
    SCOPED_TRACE(row.name);
    settings_reset_for_test();
    // Removes the file of the row before. Without this the "no file" row would read that one.
    unlink((home + "config").c_str());
    if (!row.file.empty()) write("config", row.file);
    // Taken after the reset and before the read, so that a difference can only come from
    // config_read.
    const auto records = text_records();
    config_read();
    row.check();
    EXPECT_EQ(text_records(), records);
  }
}

TEST_F(ConfigTest, BikeChoiceListsTheModelTableAndFindsItsGraphics) {
  // Must hold before the loops below, which index the options by the model count.
  ASSERT_EQ(g_setting_bike.count, BIKE_MODEL_COUNT);
  EXPECT_STREQ(g_setting_bike.options[g_setting_bike.current], "450sxf(2011)");
  for (int i = 0; i < BIKE_MODEL_COUNT; i++) {
    // Counting the matches finds a model missing from the choice (0) as well as one listed twice
    // (2).
    int found = 0;
    for (int k = 0; k < BIKE_MODEL_COUNT; k++)
      found += strcmp(g_setting_bike.options[k], g_bike_models[i]->name) == 0;
    EXPECT_EQ(found, 1) << g_bike_models[i]->name;
  }

  // Skips the first character of the texture name, so that the rest can be used as a file name
  // under paint/.
  const std::string texture = g_bike_models[0]->bike_texture_name + 1;  // "name.png"
  const std::string stem = texture.substr(0, texture.size() - 4);
  // Only "-blue.png" makes a choice. The _norm and _spec maps, the .info file and the _frame
  // texture belong to other uses and must not appear; "-red_spec.png" alone does not add a red.
  for (const char* leaf : {"-blue.png", "-blue_norm.png", "-red_spec.png", "-gold.png.info",
                           "_frame.png"})
    write("paint/" + stem + leaf, "x");
  // The paint is named both before and after the bike. Blue exists only for this bike's stem, so
  // the choice must end on the list that belongs to the bike.
  write("config", std::string("bike_texture=blue\nbike=") + g_bike_models[0]->name +
                      "\nbike_texture=blue\n");
  config_read();
  EXPECT_STREQ(g_setting_bike.options[g_setting_bike.current], g_bike_models[0]->name);
  // "default" and blue. An assertion, because option 1 is read below.
  ASSERT_EQ(g_setting_bike_texture.count, 2);
  EXPECT_STREQ(g_setting_bike_texture.options[0], "default");
  EXPECT_STREQ(g_setting_bike_texture.options[1], "blue");
  EXPECT_EQ(g_setting_bike_texture.current, 1);
  // The texture items run parallel to the options: the item at index 1 is the path of the paint
  // shown as option 1.
  EXPECT_STREQ(static_cast<char**>(g_bike_textures.items)[1],
               ("@paint/" + stem + "-blue.png").c_str());
}

TEST_F(ConfigTest, WritesItsFixedOrderByteForByte) {
  startup_defaults();
  bind_for_expected();
  EXPECT_EQ(written_config(), expected_default_file());
  // The save goes through config.new, which must be gone once it has taken the place of config.
  EXPECT_FALSE(exists("config.new"));
}

// Changes settings of several kinds away from their defaults, saves, resets and reads back. A key
// that is written but not read, or read differently, makes the second text differ from the first.
TEST_F(ConfigTest, WriteResetReadWriteGivesTheSameBytes) {
  startup_defaults();
  // An unbound binding is not written, so it reads back as its default.
  g_bind_left = ControlBinding{"Left", nullptr, 0, "Joystick 0 axis 1", nullptr, 0.0625f, 0.9375f,
                             {-1, -1, -1, -1}};
  g_setting_xres = 1024;
  g_draw_ping = 1;
  g_setting_gates[3].current = 4;
  // One half is exact in binary, so the equality after the round trip needs no tolerance.
  g_setting_fov.value = 93.5;
  g_setting_bike.current = 9;
  g_setting_texture_compress.current = 2;
  // The value itself holds " = ". The line must be split at its first = and the rest kept as it
  // is.
  ui_text_field_set(&g_setting_name, "Ann = Lee");
  strcpy(g_server_name_history[5], "race.example");
  g_config_track = "hills";
  const std::string first = written_config();
  // Wipes the changes from memory, so what is found afterwards can only have come from the file.
  settings_reset_for_test();
  config_read();
  EXPECT_EQ(written_config(), first);
  EXPECT_EQ(g_setting_gates[3].current, 4);
  EXPECT_EQ(g_setting_fov.value, 93.5);
  EXPECT_STREQ(g_setting_name.text, "Ann = Lee");
  EXPECT_STREQ(g_bind_left.axis_name, "Joystick 0 axis 1");
}

TEST_F(ConfigTest, FailedSaveKeepsTheOldFileAndTellsWhy) {
  write("config", "xres=123\n");
  // A full disk: told once, by the file's name and the system's reason, in
  // the log and on standard error (at exit no screen is left).
  const std::string told = "Can't save 'config': No space left on device\n";
  // The failure is set on config.new, the file that is written first; config itself is not touched
  // until the new text is complete.
  file_cuts_arm(FILE_CUT_FAIL, home + "config.new", 0, "fflush fclose");
  testing::internal::CaptureStderr();
  EXPECT_EQ(config_write(), 0);
  std::string error = testing::internal::GetCapturedStderr();
  // Disarmed here because the save at the end of the test has to succeed.
  file_cuts_disarm();
  EXPECT_EQ(error, told);
  EXPECT_EQ(read("config"), "xres=123\n");
  EXPECT_FALSE(exists("config.new"));
  int lines = 0;
  // The log lines come without their newline, so one is added before comparing. Each equal line
  // counts 1, and exactly one is wanted.
  for (const std::string& line : log_lines()) lines += line + "\n" == told;
  EXPECT_EQ(lines, 1);

  if (geteuid() != 0) {  // root writes into a read-only folder anyway
    // In a folder without write permission config.new can't be created, so the save fails at its
    // very first step.
    chmod(home.c_str(), 0555);
    EXPECT_EQ(config_write(), 0);
    // Gives the permission back, since the last save has to create a file here.
    chmod(home.c_str(), 0755);
    EXPECT_EQ(read("config"), "xres=123\n");
  }
  // The same call now succeeds, so the two failures left nothing behind that blocks a later save.
  EXPECT_EQ(config_write(), 1);
  EXPECT_FALSE(exists("config.new"));
  EXPECT_NE(read("config"), "xres=123\n");
}

// Values of the stability table worked by hand: s = stability / 20 within
// 0..5, between columns floor(s) and the next, the last pair from 80 on.
TEST_F(ConfigTest, StabilityPresetInterpolatesTheTableUnclamped) {
  // Worked numbers for roll damping: 90 gives s = 4.5, halfway from column 4's 75 to column 5's
  // 80, so 77.5. 99 gives s = 4.95, so 75 + 0.95 * 5 = 79.75.
  const struct {
    int stability;
    const UiSlider* slider;
    float value;
  } rows[] = {
      {0, &g_setting_roll_limit_angle, 90},  // column 0 lies outside the sliders' ranges
      {0, &g_setting_restricted_lock, 45},
      {0, &g_setting_slow_damping_factor, 1},
      {10, &g_setting_roll_limit_angle, 67.5f},
      {10, &g_setting_roll_limit_factor, 2.5f},
      {20, &g_setting_land_damping_falloff, 0.125f},
      {20, &g_setting_restricted_lock, 15},
      {50, &g_setting_roll_damping, 65},
      {50, &g_setting_roll_limit_angle, 42.5f},
      {50, &g_setting_restricted_lock, 7.5f},
      {50, &g_setting_slow_damping_factor, 1.75f},
      {70, &g_setting_roll_damping, 72.5f},
      {90, &g_setting_roll_damping, 77.5f},
      {90, &g_setting_direct_steering, 0.5f},
      {99, &g_setting_roll_damping, 79.75f},
      {100, &g_setting_roll_damping, 80},
      {100, &g_setting_direct_steering, 0},
      {100, &g_setting_restricted_lock, 5},
      {100, &g_setting_leveling, 20},
      {100, &g_setting_max_steering_force, 400},
      {-10, &g_setting_roll_limit_angle, 90},  // s clamped to the table
      {150, &g_setting_roll_damping, 80},
  };
  for (const auto& r : rows) {
    // The values come from the table, not from what the sliders held, so the rows need no reset
    // between them.
    setup_apply_stability(r.stability);
    // A tolerance, because steps such as 99 / 20 are not exact in binary.
    EXPECT_NEAR(r.slider->value, r.value, 1e-4) << r.stability << " " << r.slider->label;
  }
}

TEST_F(ConfigTest, GraphicsPresetsSetTheirColumnsExactly) {
  // The int columns are option indices: in the Compatibility row dim 1 is 64x64, compress 0 is No
  // and render 0 is Software. Two columns serve two settings each: texture_detail for ground and
  // model textures, flare for lens flare and reflections.
  struct Column {
    int preset;
    double ground_detail, texture_detail, model_detail, roost;
    int dim, compress, render, shader, flare;
  };
  const Column columns[] = {
      {GRAPHICS_PRESET_COMPATIBILITY, 70, 9, 50, 1000, 1, 0, 0, 1, 1},
      {GRAPHICS_PRESET_HIGH_FPS, 50, 7, 25, 0, 1, 1, 2, 0, 0},
      {GRAPHICS_PRESET_NORMAL, 70, 9, 50, 1000, 2, 1, 2, 1, 1},
      {GRAPHICS_PRESET_HIGH_DETAIL, 90, 10, 75, 1000, 3, 0, 2, 1, 1},
  };
  for (const Column& c : columns) {
    SCOPED_TRACE(c.preset);
    // No reset between presets: each must write all of its settings, not just those that differ
    // from the defaults. Normal, for one, has to turn the shader back on after High FPS turned it
    // off.
    config_apply_graphics_preset(c.preset);
    EXPECT_EQ(g_setting_ground_detail.value, c.ground_detail);
    EXPECT_EQ(g_setting_ground_texture_detail.value, c.texture_detail);
    EXPECT_EQ(g_setting_model_texture_detail.value, c.texture_detail);
    EXPECT_EQ(g_setting_model_detail.value, c.model_detail);
    EXPECT_EQ(g_setting_roost_density.value, c.roost);
    EXPECT_EQ(g_setting_ground_texture_dim.current, c.dim);
    // The same in all four presets, so it has no column.
    EXPECT_EQ(g_setting_ground_mipmaps.current, 1);
    EXPECT_EQ(g_setting_texture_compress.current, c.compress);
    EXPECT_EQ(g_setting_render_texture.current, c.render);
    EXPECT_EQ(g_setting_use_shader.current, c.shader);
    EXPECT_EQ(g_setting_lens_flare.current, c.flare);
    EXPECT_EQ(g_setting_reflections.current, c.flare);
  }
}

TEST_F(ConfigTest, StartupOrderWithoutAFileGivesTheCompatibilityColumn) {
  startup_defaults();
  // The home has no config yet. Reading must then leave the start-up values alone.
  config_read();
  EXPECT_EQ(g_setting_ground_detail.value, 70);
  EXPECT_EQ(g_setting_texture_compress.current, 0);
  EXPECT_EQ(g_setting_render_texture.current, RENDER_TEXTURE_SOFTWARE);
  EXPECT_EQ(g_setting_roost_density.value, 1000);
  // Column 5 is the one for stability 100. The sliders and the table rows share one index.
  for (int row = 0; row < STABILITY_ROWS; row++)
    EXPECT_EQ(g_stability_sliders[row]->value, g_stability_table[row][5]) << row;
}

// A file that holds lines but no setting (random bytes) leaves the
// defaults, and the log says so once; a file with settings, or an empty
// one, is read without a word.
TEST_F(ConfigTest, AFileWithoutSettingsIsToldOnceAndLeavesTheDefaults) {
  startup_defaults();
  // The saved text serves as a picture of all the written settings, so one comparison covers them
  // together.
  const std::string defaults = written_config();
  std::string noise;
  uint32_t seed = 12345;
  for (int i = 0; i < 4096; i++) {
    // Unsigned arithmetic wraps, which is defined, and the fixed seed gives the same bytes in each
    // run. The top byte is used because the low bits of such a generator repeat after a short
    // period.
    seed = seed * 1664525u + 1013904223u;
    noise += (char)(seed >> 24);
  }
  // One good line is enough to count as a settings file, even with nonsense next to it.
  const struct {
    const char* what;
    std::string bytes;
    int told;
  } cases[] = {{"random bytes", noise, 1}, {"settings", "xres=800\nnonsense\n", 0}, {"empty", "", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settings_reset_for_test();
    startup_defaults();
    // Only lines logged after this point count, so messages from earlier rows are not taken for
    // this one's.
    size_t before = log_lines().size();
    write("config", c.bytes);
    config_read();
    int told = 0;
    std::vector<std::string> lines = log_lines();
    for (size_t i = before; i < lines.size(); i++)
      told += lines[i].find("@config could not be read") != std::string::npos;
    EXPECT_EQ(told, c.told);
    if (c.told) {
      // Asked after the noise only, since the settings row rightly changes xres. The save also
      // replaces the noise in config.
      EXPECT_EQ(written_config(), defaults);
    }
  }
}

}  // namespace
