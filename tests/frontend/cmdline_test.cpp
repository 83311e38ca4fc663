// The command line through the options function, without a process exit.
#include "frontend/cmdline.h"
#include "race/net/client.h"
#include "race/race.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/gfx/model_draw.h"
#include "base/gfx/texture.h"
#include "base/ui/settings.h"
#include "race/net/net.h"
#include "world/camera.h"
#include "world/ground_compose.h"
#include "world/riders/erosion.h"
#include "world/riders/roost.h"
#include "world/scene.h"
#include "world/terrain.h"

namespace {

// Every global the options write, saved and put back.
class Cmdline : public ::testing::Test {
 protected:
  // The reset comes before the copies, so what TearDown puts back is the state just after a reset,
  // not what an earlier test left.
  void SetUp() override {
    cmdline_reset_for_test();
    // The position in this list is the only link to TearDown, which reads saved_[0] to saved_[10]
    // by number. A global added in the middle shifts the ones after it, so add at the end or
    // renumber both places.
    saved_ = {g_texture_detail, g_ground_texture_detail, g_roost_frequency, g_debug_level,
              g_fugly, g_have_mmx, g_no_vertex_arrays, g_print_orientation, g_setting_xres,
              g_setting_yres, g_draw_fps};
    // Four single floats at 0 to 3, then the three parts of the chase centre at 4 to 6.
    saved_floats_ = {g_erode_amount, g_ground_detail, g_lod_scale, g_lod_bias, g_chase_center[0],
                     g_chase_center[1], g_chase_center[2]};
    // Only the pointer is kept, not a copy of the text it points to.
    saved_track_ = g_track_dir;
  }
  void TearDown() override {
    g_texture_detail = saved_[0];
    g_ground_texture_detail = saved_[1];
    g_roost_frequency = saved_[2];
    g_debug_level = saved_[3];
    g_fugly = saved_[4];
    g_have_mmx = saved_[5];
    g_no_vertex_arrays = saved_[6];
    g_print_orientation = saved_[7];
    g_setting_xres = saved_[8];
    g_setting_yres = saved_[9];
    g_draw_fps = saved_[10];
    g_erode_amount = saved_floats_[0];
    g_ground_detail = saved_floats_[1];
    g_lod_scale = saved_floats_[2];
    g_lod_bias = saved_floats_[3];
    // The centre starts after the four single floats: k = 2 reads saved_floats_[6], the last one
    // saved.
    for (int k = 0; k < 3; k++) g_chase_center[k] = saved_floats_[4 + k];
    g_track_dir = saved_track_;
    cmdline_reset_for_test();
  }
  // Parses the arguments (after a program name); standard error into errors.
  int parse(std::vector<std::string> args) {
    // The strings are held in the fixture rather than in a local, so their buffers outlive the
    // call and a test can look at what the parser did to them. The next parse() replaces them.
    args_ = std::move(args);
    // The program name takes index 0, so a test's first argument is args_[1].
    args_.insert(args_.begin(), "rutline");
    // The pointers are taken only after the insert, which moves the strings and may reallocate the
    // vector. They point into the strings themselves, so the parser's writes show in args_.
    std::vector<char*> argv;
    for (std::string& arg : args_) argv.push_back(arg.data());
    // The list ends with a null pointer, as main's argv does; the count passed below leaves it
    // out.
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    int status = cmdline_parse((int)args_.size(), argv.data());
    // This also ends the capture, so it must run before the return. Each call overwrites the
    // errors of the one before.
    errors = testing::internal::GetCapturedStderr();
    return status;
  }
  std::vector<std::string> args_;
  std::string errors;

 private:
  std::vector<int> saved_;
  std::vector<float> saved_floats_;
  const char* saved_track_ = nullptr;
};

TEST_F(Cmdline, EveryFlagSetsItsOption) {
  // Set first, so that the 0 expected below can only come from "--nommx".
  g_have_mmx = 1;
  EXPECT_EQ(parse({"--fugly", "--nosound", "--novertexarrays", "--learn", "--nommx", "--super-debug",
                   "--practice", "--warp", "--record-video", "--editor", "--hidden-pause",
                   "--hidden-hud", "--accurate-skip", "--glfinish", "--print-orientation"}),
            CMDLINE_GO_ON);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(g_fugly, 1);
  EXPECT_EQ(g_loop_options.nosound, 1);
  EXPECT_EQ(g_no_vertex_arrays, 1);
  EXPECT_EQ(g_learn_lines, 1);
  EXPECT_EQ(g_have_mmx, 0);
  EXPECT_EQ(g_debug_level, 2);
  EXPECT_EQ(g_practice, 1);
  EXPECT_EQ(g_loop_options.warp, 1);
  EXPECT_EQ(g_loop_options.record_video, 1);
  EXPECT_EQ(g_editor_enabled, 1);
  // The two "hidden" flags work the other way round from their neighbours: giving them clears an
  // option to 0.
  EXPECT_EQ(g_loop_options.pause_banner, 0);
  EXPECT_EQ(g_loop_options.hud_shown, 0);
  EXPECT_EQ(g_accurate_skip, 1);
  EXPECT_EQ(g_loop_options.glfinish, 1);
  EXPECT_EQ(g_print_orientation, 1);
  // There is no reset before this second parse on purpose: "--nolearn" has the 1 left by "--learn"
  // to undo, and "--debug" has to bring the level down from 2 to 1.
  EXPECT_EQ(parse({"--nolearn", "--debug"}), CMDLINE_GO_ON);
  EXPECT_EQ(g_learn_lines, 0);
  EXPECT_EQ(g_debug_level, 1);
}

// Value options in both forms, with the clamps.
TEST_F(Cmdline, ValuesInBothFormsAndTheirClamps) {
  // Each row carries its own reader, a lambda without captures that fits a plain function pointer.
  // It is called after the parse, and double serves integer and float options alike.
  struct Case {
    std::vector<std::string> args;
    const char* what;
    double expected;
    double (*read)();
  } cases[] = {
      {{"--texture-detail=9"}, "texture detail", 4, [] { return (double)g_texture_detail; }},
      {{"--texture-detail", "9"}, "ground texture detail", 4,
       [] { return (double)g_ground_texture_detail; }},
      {{"--ground-texture-detail", "-3"}, "ground texture", 0,
       [] { return (double)g_ground_texture_detail; }},
      {{"--roostfrequency=2000"}, "roost", 1000, [] { return (double)g_roost_frequency; }},
      {{"--erode", "7"}, "erode", 1, [] { return (double)g_erode_amount; }},
      {{"--detail=0.5"}, "detail", 0.5, [] { return (double)g_ground_detail; }},
      {{"--lod-scale", "0"}, "lod scale", 0.000001f, [] { return (double)g_lod_scale; }},
      {{"--lod-bias=-3"}, "lod bias", -3, [] { return (double)g_lod_bias; }},
      {{"--lock-fps", "32"}, "lock fps", 32, [] { return g_loop_options.lock_fps; }},
      {{"--fake-lag=2500"}, "lag", 1, [] { return (double)g_fake_lag; }},
      {{"--fake-lag", "-5"}, "no lag", 0, [] { return (double)g_fake_lag; }},
      {{"--fake-loss", "250"}, "loss", 100, [] { return (double)g_fake_loss; }},
      {{"--rotate-lineup=3"}, "rotate", 3, [] { return (double)g_rotate_lineup; }},
      {{"--rotate-lineup", "x"}, "rotate kept", 0, [] { return (double)g_rotate_lineup; }},
      {{"--width", "320", "--height=240"}, "width", 320, [] { return (double)g_setting_xres; }},
      {{"--width", "junk", "--height=240"}, "height", 240, [] { return (double)g_setting_yres; }},
      {{"--depth", "24"}, "depth", 24, [] { return (double)g_colour_depth; }},
      // Flags in the depth's place would open a full-screen window.
      {{"--depth=512"}, "depth flags", 16, [] { return (double)g_colour_depth; }},
      {{"--depth", "300"}, "depth fixed bit", 16, [] { return (double)g_colour_depth; }},
      {{"--draw-fps", "junk"}, "integer garbage", 0, [] { return (double)g_draw_fps; }},
      {{"--draw-fps=2"}, "draw fps", 2, [] { return (double)g_draw_fps; }},
      {{"--chase-center", "1,2.5,-3"}, "chase", 2.5, [] { return (double)g_chase_center[1]; }},
  };
  for (const Case& c : cases) {
    // Rows must not depend on each other: without the reset, the 3 from "--rotate-lineup=3" could
    // still stand when the next row, whose value is no number, expects 0.
    cmdline_reset_for_test();
    EXPECT_EQ(parse(c.args), CMDLINE_GO_ON) << c.what << ": " << errors;
    // Both sides are compared as floats within a few units in the last place, so a limit such as
    // 0.000001f need not match as a double.
    EXPECT_FLOAT_EQ(c.read(), c.expected) << c.what;
  }
}

// Every checked value that does not read is a bad argument with status 1.
TEST_F(Cmdline, BadArgumentsAreToldAndFail) {
  // The message is the option's name alone, whichever form was used: "--erode=nan" is told as
  // "--erode". The rows cover missing, empty, unreadable, non-finite and out-of-range values. The
  // depth 4294967312 is 2^32 + 16, which would pass as 16 if it were cut to 32 bits.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--texture-detail", "many"}, "--texture-detail"},
      {{"--texture-detail=99999999999"}, "--texture-detail"},
      {{"--ground-texture-detail=-3000000000"}, "--ground-texture-detail"},
      {{"--roostfrequency"}, "--roostfrequency"},
      {{"--erode=nan"}, "--erode"},
      {{"--detail", "inf"}, "--detail"},
      {{"--detail", "0"}, "--detail"},
      {{"--detail=-1"}, "--detail"},
      {{"--max-detail-distance", "x"}, "--max-detail-distance"},
      {{"--lod-scale=-inf"}, "--lod-scale"},
      {{"--lod-bias", "1e999"}, "--lod-bias"},
      {{"--lock-fps", "NaN"}, "--lock-fps"},
      {{"--fake-lag"}, "--fake-lag"},
      {{"--fake-loss", ""}, "--fake-loss"},
      {{"--chase-center", "1,2"}, "--chase-center"},
      {{"--chase-center=1,nan,3"}, "--chase-center"},
      {{"--depth", "4294967312"}, "--depth"},
  };
  for (const Case& c : cases) {
    cmdline_reset_for_test();
    EXPECT_EQ(parse(c.args), 1) << c.message;
    // The whole output is compared, so a second line, or the refused value repeated in the
    // message, fails the row.
    EXPECT_EQ(errors, std::string("Bad arg for ") + c.message + "\n");
  }
}

TEST_F(Cmdline, FilesOptionsAndTheEndOfOptions) {
  // "--" ends the options, so "-x" is taken as the demo file instead of a bad option.
  EXPECT_EQ(parse({"--", "-x"}), CMDLINE_GO_ON);
  EXPECT_STREQ(g_demo_path, "-x");
  cmdline_reset_for_test();
  // After "--" even an option's text is a file.
  EXPECT_EQ(parse({"race.qzdemo", "--", "--warp"}), 1);
  EXPECT_EQ(errors, "Too many files!\n");
  // Still 0, which shows that "--warp" was counted as the second file and not also obeyed.
  EXPECT_EQ(g_loop_options.warp, 0);
  cmdline_reset_for_test();
  EXPECT_EQ(parse({"--bogus"}), 1);
  EXPECT_EQ(errors, "bad option '--bogus'\n");
  // No abbreviations, no other forms.
  for (const char* arg : {"--war", "--warp=1", "-warp", "--track:x"}) {
    cmdline_reset_for_test();
    EXPECT_EQ(parse({arg}), 1) << arg;
  }
  cmdline_reset_for_test();
  EXPECT_EQ(parse({"--bikes", "8", "--warp"}), CMDLINE_GO_ON);
  // This option is told on standard error but is no failure: the status stays CMDLINE_GO_ON and
  // the "--warp" after it is still read.
  EXPECT_EQ(errors, "--bikes doesn't do anything anymore\n");
  EXPECT_EQ(g_loop_options.warp, 1);
  cmdline_reset_for_test();
  // Unchecked value options given last are ignored.
  EXPECT_EQ(parse({"--warp", "--record-audio"}), CMDLINE_GO_ON);
  EXPECT_EQ(g_loop_options.record_audio, nullptr);
  // The unknown option after "--open-home" does not turn the result into a failure.
  EXPECT_EQ(parse({"--open-home", "--bogus"}), CMDLINE_OPEN_HOME);
}

// "--help" anywhere among the options asks for the options, but not as a
// value or after "--"; they are shown one a line with their values' forms.
TEST_F(Cmdline, HelpIsFoundAmongTheOptionsAndShowsThemAll) {
  const struct {
    std::vector<std::string> args;
    int asks;
  } cases[] = {{{"--help"}, 1},          {{"--warp", "x.qzdemo", "--help"}, 1},
               {{"--track", "--help"}, 0}, {{"--track=--help"}, 0},
               {{"--", "--help"}, 0},      {{"--helpme"}, 0}};
  for (const auto& c : cases) {
    // The function is called directly, not through parse(), so the argument list is built here,
    // from a copy because the rows are const and argv needs writable strings.
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "rutline");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    EXPECT_EQ(cmdline_asks_for_help((int)args.size(), argv.data()), c.asks) << args.back();
  }
  testing::internal::CaptureStdout();
  cmdline_help_print();
  std::string shown = testing::internal::GetCapturedStdout();
  // The space after each name keeps a longer option that starts the same way from matching.
  for (const char* line : {"  --help ", "  --warp ", "  --track FOLDER ", "  --print-orientation "})
    EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
  // The number of lines is exact, 50 in all, so adding or removing a line of the help means
  // changing it here.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 44 + 6) << shown;
  // It is an option like the others: nothing else to do when it is read.
  EXPECT_EQ(parse({"--help", "--warp"}), CMDLINE_GO_ON);
  EXPECT_EQ(errors, "");
}

TEST_F(Cmdline, ServerTrackAndThePassword) {
  EXPECT_EQ(parse({"--track", "mx1", "--connect=rutline:example.org:19800", "--password",
                   "s3cret"}),
            CMDLINE_GO_ON);
  EXPECT_STREQ(g_track_dir, "mx1");
  // The "rutline:" in front is dropped, and the host and port stay together as one string.
  EXPECT_STREQ(g_net_connect_host, "example.org:19800");
  EXPECT_STREQ(g_net_password, "s3cret");
  // Blanked where ps would show it.
  EXPECT_EQ(std::string(args_[5].c_str()), "");
  // The letters were overwritten in place with zeros: the text reads as empty, while the string
  // object still counts six characters.
  EXPECT_EQ(args_[5].size(), 6u);
  cmdline_reset_for_test();
  // A later argument fails this parse, yet the password before it has already been stored and
  // blanked, and the error output does not contain it.
  EXPECT_EQ(parse({"--password=hunter2", "--erode", "x"}), 1);
  EXPECT_EQ(errors.find("hunter2"), std::string::npos);
  EXPECT_STREQ(g_net_password, "hunter2");
  // In the "=" form only the value is blanked. The name and "=" stay, followed by seven zeros for
  // the seven letters of the value.
  EXPECT_EQ(args_[1], std::string("--password=") + std::string(7, '\0'));
}

}  // namespace
