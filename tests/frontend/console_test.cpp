// The console over console_key and console_run_line: history, scroll,
// command matching and messages, chat's gate, keyframes, the track
// information file and the setup files.
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/data/stream.h"
#include "base/ui/settings.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "bike/bike.h"
#include "bike/physics.h"
#include "frontend/config.h"
#include "frontend/cameras.h"
#include "frontend/cmdline.h"
#include "frontend/console.h"
#include "frontend/frame.h"
#include "race/demo.h"
#include "race/race.h"
#include "race/net/net.h"
#include "race/sound/sound.h"
#include "settings_fixture.h"
#include "world/gates.h"
#include "world/scene.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

// Above 255, so none of these codes can be taken for a typed character, which enter passes as an
// unsigned char.
constexpr int ENTER = 1001, KEYPAD_ENTER = 1002, UP = 1003, DOWN = 1004, PAGE_UP = 1005,
              PAGE_DOWN = 1006;

// Gives the special keys known codes, so the tests can drive console_key without a window. A test
// sees whether Enter took a line by reading the input: it is emptied when the line was consumed
// and kept when it was refused.
class ConsoleTest : public SettingsHome {
 protected:
  void SetUp() override {
    SettingsHome::SetUp();
    g_keys.enter = ENTER;
    g_keys.keypad_enter = KEYPAD_ENTER;
    g_keys.up = UP;
    g_keys.down = DOWN;
    g_keys.page_up = PAGE_UP;
    g_keys.page_down = PAGE_DOWN;
  }
  // Types the line into the input and presses Enter.
  void enter(const std::string& line) {
    // The cast keeps bytes above 127 from turning into negative key codes where char is signed.
    for (char c : line) console_key(static_cast<unsigned char>(c));
    console_key(ENTER);
  }
  std::string input() { return g_console_input.text; }
};

TEST_F(ConsoleTest, HistoryKeepsTheNewestLinesAndWalksThem) {
  // With an empty history the key must do nothing, not read an entry that isn't there.
  console_key(UP);  // nothing entered yet
  EXPECT_EQ(input(), "");
  enter("half");
  EXPECT_EQ(input(), "");  // a chat line, consumed offline
  for (char c : std::string("draft")) console_key(c);
  console_key(UP);
  EXPECT_EQ(input(), "half");
  // Stepping down past the newest entry brings back the text that was being edited when the walk
  // began.
  console_key(DOWN);
  EXPECT_EQ(input(), "draft");  // the edited line comes back
  // The clock has not moved since "half" was sent, so the chat gate refuses this line.
  console_key(ENTER);  // refused as spam: stays
  EXPECT_EQ(input(), "draft");
  // A refused line stays in the input and would otherwise stand in front of the first command
  // typed below.
  ui_text_field_set(&g_console_input, "");

  // Commands don't pass the chat gate, so 105 of them can be entered at one clock time.
  for (int i = 1; i <= 105; i++) enter("/bbopt " + std::to_string(i));
  console_key(UP);
  EXPECT_EQ(input(), "/bbopt 105");
  for (int i = 0; i < 120; i++) console_key(UP);
  // The history has room for 99 lines: 7 to 105. "half" and the first six commands have dropped
  // out, and the presses beyond the oldest line change nothing.
  EXPECT_EQ(input(), "/bbopt 7");  // the 99 newest are kept
  for (int i = 0; i < 120; i++) console_key(DOWN);
  EXPECT_EQ(input(), "");
}

TEST_F(ConsoleTest, ScrollStaysInItsRange) {
  console_key(PAGE_DOWN);
  EXPECT_EQ(g_console_scroll, 0);
  // More presses than the range has lines, so the scroll must stop at its end.
  for (int i = 0; i < 960; i++) console_key(PAGE_UP);
  EXPECT_EQ(g_console_scroll, CONSOLE_SCROLL_MAX);
  console_key(PAGE_DOWN);
  // One press moves back one line at once; the presses beyond the end were not saved up.
  EXPECT_EQ(g_console_scroll, CONSOLE_SCROLL_MAX - 1);
}

// The page's lines: the ring back from the scroll position, the newest at
// the bottom and across the ring's wrap; scrolled back, the bottom line is
// the marker that newer lines lie below.
TEST_F(ConsoleTest, PageShowsTheRingBackFromTheScroll) {
  // The ring is shared by the whole program, so lines from earlier tests would show on the page.
  msg_reset_for_test();
  for (int k = 0; k < 3; k++) msg_printf("line %d", k);
  // Page lines count from the top, so the newest message stands at the highest index.
  EXPECT_STREQ(console_page_line(CONSOLE_PAGE_LINES - 1), "line 2");
  EXPECT_STREQ(console_page_line(CONSOLE_PAGE_LINES - 3), "line 0");
  // Above the oldest message the page is blank.
  EXPECT_STREQ(console_page_line(CONSOLE_PAGE_LINES - 4), "");
  EXPECT_STREQ(console_page_line(0), "");
  for (int k = 3; k < 1200; k++) msg_printf("line %d", k);
  const char* marker = "^    ^    ^    ^    ^";
  struct Row {
    int scroll, line;
    const char* text;
  } rows[] = {
      {0, 49, "line 1199"}, {0, 0, "line 1150"}, {1, 49, marker},       {1, 48, "line 1197"},
      {1, 0, "line 1149"},  {37, 0, "line 1113"}, {950, 0, "line 200"}, {950, 48, "line 248"},
      {950, 49, marker},    {0, 49, "line 1199"},
  };
  // The scroll is moved by key presses, as a player would do it. Each target must lie within 0 and
  // CONSOLE_SCROLL_MAX, or the loop would not end.
  for (const Row& row : rows) {
    while (g_console_scroll < row.scroll) console_key(PAGE_UP);
    while (g_console_scroll > row.scroll) console_key(PAGE_DOWN);
    EXPECT_STREQ(console_page_line(row.line), row.text) << "scroll " << row.scroll << " line " << row.line;
  }
  // Leaves no numbered lines behind for the next test.
  msg_reset_for_test();
}

TEST_F(ConsoleTest, CommandsMatchTheirWordsAndTellTheirMessages) {
  // The rows run in order and share state: the second togglefps turns off what the first turned
  // on, and the delete commands meet the list that clearkeys emptied. A refused argument still
  // consumes the line; an unknown word, or text after a word that takes none, does not.
  struct Row {
    const char* line;
    int consumed;
    const char* message;  // null: none
  } rows[] = {
      {"/togglefps", 1, "FPS display ON"},
      {"\\togglefps", 1, "FPS display OFF"},
      {"/toggletime", 1, "Time display ON"},
      {"/toggleping", 1, "Ping display ON"},
      {"/togglespy", 1, "Spy mode ON"},
      {"/togglekeycam", 1, "Keycam mode ON"},
      {"/fov 90", 1, "fov set"},
      {"/fov", 1, "Usage: fov <degrees>"},
      {"/fov nan", 1, "Usage: fov <degrees>"},
      {"/bbopt 2147483647", 1, "Billboard optimization window is now 65536"},
      {"/bbopt -5", 1, "Billboard optimization window is now 0"},
      {"/bbopt 3", 1, "Billboard optimization window is now 3"},
      {"/forcereload", 1, "Track will be reloaded on next restart"},
      {"/clearkeys", 1, "Keyframes cleared"},
      {"/deletekey", 1, "Keyframe deleted"},
      {"/rmkey", 1, "Keyframe deleted"},
      {"/savetrackinfo", 1, nullptr},  // no track loaded
      {"/renderstats", 1, nullptr},
      {"/addkey", 1, "Keyframe added"},
      {"/namedemo run", 1, "Not currently recording a demo"},
      {"/fpshist", 1, "128=0 64=0 32=0 16=0 8=0 4=0 2=0 1=0 "},
      {"/pipe", 0, nullptr},  // no viewed bike
      {"/camangle 10 20", 0, nullptr},
      {"/togglefps now", 0, nullptr},
      {"/addkey x", 0, nullptr},
      {"/nosuch", 0, nullptr},
      {"/", 0, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Clears the last message, so a row that should say nothing can't pass or fail on the message
    // of the row before.
    msg_reset_for_test();
    EXPECT_EQ(console_run_line(row.line), row.consumed);
    EXPECT_EQ(last_message(), row.message ? row.message : "");
  }
  // Toggled twice, hence off again; the other switches were toggled once.
  EXPECT_EQ(g_draw_fps, 0);
  EXPECT_EQ(g_draw_time, 1);
  EXPECT_EQ(g_draw_ping, 1);
  EXPECT_EQ(g_spy, 1);
  EXPECT_EQ(g_keycam, 1);
  // The value of "/fov 90". The two refused lines after it must not have changed it.
  EXPECT_EQ(g_setting_fov.value, 90);
  // From the last of the three bbopt lines. The first two show the limits, 65536 and 0.
  EXPECT_EQ(g_setting_billboard_optimize_lookahead, 3);
  EXPECT_EQ(g_force_reload, 1);
  EXPECT_EQ(g_draw_render_stats, 1);
  // Switched off by hand, so the statistics don't stay on after this test.
  g_draw_render_stats = 0;

  // The same line through the input: what console_run_line does not consume stays there to be
  // edited.
  enter("/addkey x");  // an exact word with more text stays
  EXPECT_EQ(input(), "/addkey x");
}

TEST_F(ConsoleTest, ChatIsGatedByTheClock) {
  g_clock = 10;
  enter("hello");
  EXPECT_EQ(last_message(), "Not connected to server");
  EXPECT_EQ(input(), "");
  // Only 1.5 seconds after "hello", which is too soon. The refused line is kept in the input.
  g_clock = 11.5;
  enter("again");
  EXPECT_EQ(last_message(), "No one likes a spammer");
  EXPECT_EQ(input(), "again");
  // Two seconds after "hello" but half a second after the refusal: a refused line does not start
  // the wait over.
  g_clock = 12;
  // Sends the text still standing in the input, which also shows that the keypad's Enter works
  // like the main one.
  console_key(KEYPAD_ENTER);
  EXPECT_EQ(last_message(), "Not connected to server");
  EXPECT_EQ(input(), "");
}

// Puts the ticks in list order into one string, so that order, count and duplicates are checked by
// a single comparison.
std::string ticks() {
  std::string text;
  const CameraKeyframe* keys = static_cast<const CameraKeyframe*>(g_camera_keys.items);
  for (int i = 0; i < g_camera_keys.count; i++)
    text += (i ? " " : "") + std::to_string(keys[i].tick);
  return text;
}

// Empties the list and inserts the ticks in the order given. The sorting is left to
// console_keyframe_insert.
void keys_at(std::initializer_list<int> list) {
  g_camera_keys.count = 0;
  const float pos[3] = {0, 0, 0};
  for (int tick : list) {
    // The key is a loop variable, so the list has to take a copy of it; the tests read the list
    // after it is gone.
    CameraKeyframe key = console_keyframe_make(pos, 0, 0, 110, tick);
    console_keyframe_insert(&key);
  }
}

TEST_F(ConsoleTest, KeyframesStaySortedAndDeleteTheNearest) {
  // Out of order and with 200 twice: equal ticks are both kept.
  keys_at({300, 100, 200, 200, 50});
  EXPECT_EQ(ticks(), "50 100 200 200 300");
  // The nearest key goes, however far away it is: at 180 that is 200, at 500 the lone 100. At 150
  // both are 50 away and the earlier one is deleted.
  struct Row {
    std::initializer_list<int> keys;
    int now;
    const char* left;
  } rows[] = {
      {{100, 200}, 180, "100"}, {{100, 200}, 120, "200"}, {{100, 200}, 150, "200"},
      {{100, 200}, 50, "200"},  {{100, 200}, 250, "100"}, {{100}, 500, ""},
      {{100, 200}, 100, "200"},
  };
  for (const Row& row : rows) {
    keys_at(row.keys);
    g_tick = row.now;
    SCOPED_TRACE(row.now);
    console_cmd_deletekey();
    EXPECT_EQ(ticks(), row.left);
  }
}

TEST_F(ConsoleTest, ListsKeyframesAndMakesTheirQuaternion) {
  const float pos[3] = {1, 2.5f, -3};
  // Yaw comes first, then pitch. The quaternion uses the half angles, pi/4 and pi/6, and has its
  // scalar part last: 0.7071 * 0.8660 = 0.61.
  CameraKeyframe key = console_keyframe_make(pos, static_cast<float>(M_PI / 2),
                                             static_cast<float>(M_PI / 3), 80, 256);
  EXPECT_NEAR(key.quat[0], std::cos(M_PI / 4) * std::sin(M_PI / 6), 1e-6);
  EXPECT_NEAR(key.quat[1], std::sin(M_PI / 4) * std::cos(M_PI / 6), 1e-6);
  EXPECT_NEAR(key.quat[2], -std::sin(M_PI / 4) * std::sin(M_PI / 6), 1e-6);
  EXPECT_NEAR(key.quat[3], std::cos(M_PI / 4) * std::cos(M_PI / 6), 1e-6);
  console_keyframe_insert(&key);
  EXPECT_EQ(console_run_line("/listkeys"), 1);
  // The time is in seconds: tick 256 is shown as 2.00, at 128 ticks a second.
  EXPECT_EQ(last_message(),
            "pos = { 1.00, 2.50, -3.00 }, rot = { 0.35, 0.61, -0.35, 0.61 }, time = 2.00");
}

TEST_F(ConsoleTest, SavesTrackInformation) {
  // The directory list and the track choice get one entry each at the same index, and the file
  // must pair mx1 with "Mud Pit".
  const char* dirs[] = {"mx1"};
  const char* names[] = {"Mud Pit"};
  g_track_dirs = const_cast<char**>(dirs);
  g_setting_track.options = names;
  g_setting_track.count = 1;
  g_track_dir = "mx1";
  // Gates and digest are globals of the loaded track, so both are saved here and put back at the
  // end.
  TimingGates saved = g_gates;
  g_gates.first_lap_len = 7;
  g_gates.lap_len = 5;
  g_gates.start_gate_count = 12;
  uint8_t digest[RMD160_DIGEST_BYTES];
  memcpy(digest, g_track_digest, sizeof digest);
  std::string hash;
  for (int i = 0; i < RMD160_DIGEST_BYTES; i++) {
    // Distinct bytes from 1 to 248. The first must appear as "01", which shows that small values
    // keep their leading zero.
    g_track_digest[i] = static_cast<uint8_t>(i * 13 + 1);
    char hex[3];
    snprintf(hex, sizeof hex, "%02x", g_track_digest[i]);
    hash += hex;
  }
  EXPECT_EQ(console_run_line("/savetrackinfo"), 1);
  EXPECT_EQ(last_message(), "Track info saved to mx1.trackinfo");
  EXPECT_EQ(read("mx1.trackinfo"), "dir=mx1\nlongname=Mud Pit\nfirstlap=7\nnormallap=5\n"
                                   "gatecount=12\nhash=" + hash + "\n");
  g_track_dir = nullptr;
  g_gates = saved;
  memcpy(g_track_digest, digest, sizeof digest);
}

TEST_F(ConsoleTest, SetupFilesWriteReadAndReachTheLocalBike) {
  // Physics has to exist before a bike is made, and is destroyed after it at the end.
  ASSERT_TRUE(physics_create());
  Bike* bike = bike_create("crf450(2011)", 1, "7", nullptr, nullptr, nullptr, nullptr);
  g_bikes[0] = bike;
  g_rider_kind[0] = RIDER_LOCAL;
  g_view_slot = 0;

  g_setting_roll_damping.value = 33;
  ui_choice_set(&g_setting_stop_wheelies, "Front Only");
  // The blanks around the name are dropped, so the file is setups/fast.
  EXPECT_EQ(console_run_line("/writesetup  fast "), 1);
  EXPECT_EQ(last_message(), "Setup written");
  EXPECT_TRUE(exists("setups/fast"));
  EXPECT_FALSE(exists("setups/fast.new"));
  // Both settings are moved away from what was saved, so the values checked below can only come
  // from the file.
  g_setting_roll_damping.value = 90;
  g_setting_stop_wheelies.current = 0;
  EXPECT_EQ(console_run_line("/readsetup fast"), 1);
  EXPECT_EQ(last_message(), "Setup updated");
  EXPECT_EQ(g_setting_roll_damping.value, 33);
  EXPECT_EQ(g_setting_stop_wheelies.current, 2);
  // For the local rider the setup goes on to the bike in the slot, not just to the sliders.
  EXPECT_EQ(bike_get_roll_damping(bike), 33);
  EXPECT_EQ(g_rider_info_dirty, 1);

  // A bike that is not the local rider's keeps its own setup.
  g_rider_kind[0] = RIDER_REMOTE;
  g_setting_roll_damping.value = 90;
  // A setup file may hold a single key.
  write("setups/slow", "roll_damping=44\n");
  EXPECT_EQ(console_run_line("/readsetup slow"), 1);
  EXPECT_EQ(g_setting_roll_damping.value, 44);
  // The slider took 44 while the bike keeps the 33 from the first setup.
  EXPECT_EQ(bike_get_roll_damping(bike), 33);

  // Cleared, so the check after the loop can tell that a failed read does not mark the rider's
  // data as changed.
  g_rider_info_dirty = 0;
  g_setting_roll_damping.value = 90;
  // A file that isn't there, an empty name, and names with a separator of either kind are all
  // refused with the same message. The line counts as consumed all the same.
  for (const char* line : {"/readsetup missing", "/readsetup", "/readsetup ../config",
                           "/readsetup a/b", "/readsetup a\\b"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(console_run_line(line), 1);
    EXPECT_EQ(last_message(), "Error reading setup");
  }
  EXPECT_EQ(g_setting_roll_damping.value, 90);
  EXPECT_EQ(g_rider_info_dirty, 0);
  // From setups, the last name would lead back to config in the home folder, which must not
  // appear.
  for (const char* line : {"/writesetup", "/writesetup ..", "/writesetup x/../../config"}) {
    EXPECT_EQ(console_run_line(line), 1);
    EXPECT_EQ(last_message(), "Error writing setup");
  }
  EXPECT_FALSE(exists("config"));

  // A write that cannot land leaves the old file.
  const std::string old = read("setups/fast");
  // A folder with the temporary file's name keeps that file from being opened, so the write fails
  // before the old setup is touched.
  mkdir((home + "setups/fast.new").c_str(), 0755);
  EXPECT_EQ(console_run_line("/writesetup fast"), 1);
  EXPECT_EQ(last_message(), "Error writing setup");
  EXPECT_EQ(read("setups/fast"), old);
  rmdir((home + "setups/fast.new").c_str());

  // The slot is emptied before the bike is destroyed, so it does not point at a bike that is gone.
  g_bikes[0] = nullptr;
  g_rider_kind[0] = RIDER_REMOTE;
  bike_destroy(bike);
  physics_destroy();
}

// A local rider's bike in the viewed slot, for the commands that need one.
class ConsoleWithBike : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    ASSERT_TRUE(physics_create());
    bike = bike_create("crf450(2011)", 1, "7", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(bike, nullptr);
    g_bikes[0] = bike;
    g_rider_kind[0] = RIDER_LOCAL;
    g_view_slot = 0;
    // The pipe test writes into the voice of slot 0, so a whole copy is kept to be put back by
    // TearDown.
    saved_voice = new EngineVoice(g_engine_voices[0]);
    saved_cam = g_free_cam;
  }
  // Undoes SetUp: globals first, then the bike, then the physics it lives in, and the base class
  // last.
  void TearDown() override {
    g_engine_voices[0] = *saved_voice;
    delete saved_voice;
    g_free_cam = saved_cam;
    g_bikes[0] = nullptr;
    g_rider_kind[0] = RIDER_REMOTE;
    bike_destroy(bike);
    physics_destroy();
    ConsoleTest::TearDown();
  }
  Bike* bike = nullptr;
  EngineVoice* saved_voice = nullptr;
  FreeCamera saved_cam;
};

// "pipe" retunes the viewed slot's exhaust from 1.75, 0.3, -0.75, 0, 15
// for what the line leaves out; a number that is not finite changes
// nothing.
TEST_F(ConsoleWithBike, PipeTunesTheViewedEngine) {
  EngineSoundSet& set = g_engine_voices[0].set;
  struct Row {
    const char* line;
    bool changes;
    float length, spread, gain;
    int first, last;
  } rows[] = {
      {"/pipe", true, 1.75f, 0.3f, -0.75f, 0, 15},
      {"/pipe 5 0.9182072 -0.85 0 15", true, 5, 0.9182072f, -0.85f, 0, 15},
      {"/pipe 2", true, 2, 0.3f, -0.75f, 0, 15},
      {"/pipe 3 0.5 -0.5 2 4", true, 3, 0.5f, -0.5f, 2, 4},
      {"/pipe 3 0.5 -0.5 6", true, 3, 0.5f, -0.5f, 6, 15},
      {"/pipe 1e6 0 1 20 -3", true, 1e6f, 0, 1, 20, -3},
      {"/pipe nan", false, 0, 0, 0, 0, 0},
      {"/pipe 2 inf", false, 0, 0, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Gives the taps a recognizable pattern before each row. A refused line must leave it
    // untouched, and an accepted one can't pass on the taps of the row before.
    for (PipeTap& tap : set.taps) tap = {0x8000 - 7, 0.25f};
    EngineSoundSet want = set;
    // The expected taps come from calling sound_set_pipe directly on a copy, so the row tests how
    // the command reads its numbers and fills in those left out. "/pipe 3 0.5 -0.5 6" sets first
    // to 6 and leaves last at 15.
    if (row.changes) sound_set_pipe(&want, row.length, row.spread, row.gain, row.first, row.last);
    msg_reset_for_test();
    EXPECT_EQ(console_run_line(row.line), 1);
    // Refused lines are consumed without a message. "2 inf" must not apply its good first number
    // either.
    EXPECT_EQ(last_message(), row.changes ? "Pipe updated" : "");
    for (int k = 0; k < SOUND_TAPS; k++) {
      EXPECT_EQ(set.taps[k].offset, want.taps[k].offset) << k;
      EXPECT_EQ(set.taps[k].gain, want.taps[k].gain) << k;
    }
  }
  // The four-stroke pipe's known delays, 386 samples down to 315.
  console_run_line("/pipe 5 0.9182072 -0.85 0 15");
  // A tap's offset is stored as 0x8000 minus its delay, so the subtraction gives the delay in
  // samples.
  EXPECT_EQ(0x8000 - set.taps[0].offset, 386);
  EXPECT_EQ(0x8000 - set.taps[15].offset, 315);
  // The gain is shared out among the 16 taps from 0 to 15: -0.85 / 16 = -0.053125.
  EXPECT_FLOAT_EQ(set.taps[7].gain, -0.85f / 16);
}

TEST_F(ConsoleWithBike, CamangleAimsTheFreeCameraAndStopsItsTurning) {
  // Starts with both turning rates set and a speed of 30, so it shows that aiming stops the
  // turning but leaves the speed alone.
  g_free_cam = FreeCamera{0.5f, 0.25f, 1, -1, 30};
  EXPECT_EQ(console_run_line("/camangle 90 -45"), 1);
  EXPECT_EQ(last_message(), "Camera aimed");
  // The command takes degrees and the camera keeps radians: 90 becomes pi / 2.
  EXPECT_NEAR(g_free_cam.yaw, M_PI / 2, 1e-6);
  EXPECT_NEAR(g_free_cam.pitch, -M_PI / 4, 1e-6);
  EXPECT_EQ(g_free_cam.yaw_rate, 0);
  EXPECT_EQ(g_free_cam.pitch_rate, 0);
  EXPECT_EQ(g_free_cam.speed, 30);
  for (const char* line : {"/camangle", "/camangle 5", "/camangle nan 3", "/camangle 3 inf",
                           "/camangle x y"}) {
    SCOPED_TRACE(line);
    // Set again for each line, so a refused command that stopped the turning would be noticed.
    g_free_cam.yaw_rate = 1;
    msg_reset_for_test();
    EXPECT_EQ(console_run_line(line), 1);
    EXPECT_EQ(last_message(), "Usage: camangle <yaw> <pitch>");
    EXPECT_NEAR(g_free_cam.yaw, M_PI / 2, 1e-6);
    EXPECT_EQ(g_free_cam.yaw_rate, 1);
  }
}

// "addkey" takes the free camera at g_tick, among the keys in tick order.
TEST_F(ConsoleTest, AddkeyInsertsTheFreeCameraInTickOrder) {
  // These keys lie at the origin, which tells them apart from those the command adds at 4, 5, 6.
  keys_at({100, 200});
  const float pos[3] = {4, 5, 6};
  memcpy(g_free_cam_pos, pos, sizeof pos);
  FreeCamera saved = g_free_cam;
  g_free_cam.yaw = 0.5f;
  g_free_cam.pitch = -0.25f;
  g_setting_fov.value = 75;
  // One tick between the existing keys, one equal to the last, and one before them all.
  for (int now : {150, 200, 20}) {
    g_tick = now;
    EXPECT_EQ(console_run_line("/addkey"), 1);
  }
  EXPECT_EQ(ticks(), "20 100 150 200 200");
  const CameraKeyframe* keys = static_cast<const CameraKeyframe*>(g_camera_keys.items);
  CameraKeyframe want = console_keyframe_make(pos, 0.5f, -0.25f, 75, 150);
  // Compares the whole record, so position, rotation, field of view and tick must all be those of
  // the camera at tick 150.
  EXPECT_EQ(memcmp(&keys[2], &want, sizeof want), 0);
  EXPECT_EQ(keys[4].tick, 200);
  // Of two keys at tick 200 the new one goes last. The height tells which is which: 5 is the
  // camera's, 0 is from keys_at.
  EXPECT_EQ(keys[4].position[1], 5);  // after the one already there
  EXPECT_EQ(keys[3].position[1], 0);
  g_free_cam = saved;
  memset(g_free_cam_pos, 0, sizeof g_free_cam_pos);
}

TEST_F(ConsoleTest, FpshistShowsTheBinsAndClearsThem) {
  // Eight different values, so a bin shown under the wrong label would be seen. Bin k is labelled
  // 128 >> k, from 128 down to 1.
  for (int k = 0; k < 8; k++) g_frame_histogram[k] = 10 * k + 1;
  EXPECT_EQ(console_run_line("/fpshist"), 1);
  EXPECT_EQ(last_message(), "128=1 64=11 32=21 16=31 8=41 4=51 2=61 1=71 ");
  // Showing the bins also empties them, so the next fpshist counts from that moment.
  for (int k = 0; k < 8; k++) EXPECT_EQ(g_frame_histogram[k], 0) << k;
}

// "renderstats" turns the statistics on and starts their counts over.
TEST_F(ConsoleTest, RenderstatsZeroesTheFrameCounters) {
  g_stat_billboards = 12;
  g_stat_texture_changes = 3;
  EXPECT_EQ(console_run_line("/renderstats"), 1);
  EXPECT_EQ(g_draw_render_stats, 1);
  EXPECT_EQ(g_stat_billboards, 0);
  EXPECT_EQ(g_stat_texture_changes, 0);
  EXPECT_EQ(console_run_line("/renderstats now"), 0);
  g_draw_render_stats = 0;
}

TEST_F(ConsoleTest, NamedemoNamesOnlyARecording) {
  // Any open stream will do: the command needs g_demo_record to be set to see that a demo is being
  // recorded.
  DataStream* recording = data_open("@recording", "wb");
  ASSERT_NE(recording, nullptr);
  // 1016 characters and the 7 of ".qzdemo" make 1023, or 1024 with the terminator. One more no
  // longer fits.
  const std::string longest(1016, 'n'), too_long(1017, 'n');
  // Blanks in front are skipped and the name ends at the next blank, so "  best run" gives "best".
  // The ending is added unless it is already complete: "x.qzdem" becomes "x.qzdem.qzdemo". A
  // recording made during a time trial can't be named.
  struct Row {
    const char* argument;
    int recording, time_trial;
    int result;
    const char* message;
    const char* name;  // g_demo_name after, null for none
  } rows[] = {
      {"best run", 0, 0, 0, "Not currently recording a demo", nullptr},
      {"best run", 1, 1, 0, "Not currently recording a demo", nullptr},
      {"  best run", 1, 0, 1, "Demo name updated", "best.qzdemo"},
      {"\tlap.qzdemo", 1, 0, 1, "Demo name updated", "lap.qzdemo"},
      {"x.qzdem", 1, 0, 1, "Demo name updated", "x.qzdem.qzdemo"},
      {longest.c_str(), 1, 0, 1, "Demo name updated", nullptr},
      {too_long.c_str(), 1, 0, 0, "Name too long", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.argument).substr(0, 20));
    // Starts from null, so a refused row can show that no name was set.
    g_demo_name = nullptr;
    g_demo_record = row.recording ? recording : nullptr;
    g_time_trial = row.time_trial;
    EXPECT_EQ(console_cmd_namedemo(row.argument), row.result);
    EXPECT_EQ(last_message(), row.message);
    if (row.name) {
      ASSERT_NE(g_demo_name, nullptr);
      EXPECT_STREQ(g_demo_name, row.name);
    } else if (row.result) {
      // The accepted name of greatest length has no text in its row and is built here instead.
      EXPECT_EQ(std::string(g_demo_name), longest + ".qzdemo");
    } else {
      EXPECT_EQ(g_demo_name, nullptr);
    }
  }
  // Cleared before the stream is closed, so the recorder's pointer does not outlive it.
  g_demo_record = nullptr;
  g_demo_name = nullptr;
  g_time_trial = 0;
  data_close(recording);
}

}  // namespace
