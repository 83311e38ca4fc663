// Demo files: the header reader over a table of small files, the header
// and frames a recording writes, playback of them onto remote bikes (also
// of a hand-made version 4 file and past the end), the recording's rename,
// and the time trial's fast-lap copy.
#include "race/demo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/data/stream.h"
#include "base/ui/settings.h"
#include "bike/bike.h"
#include "bike/bike_state.h"
#include "bike/physics.h"
#include "race/race.h"
#include "race/sound/sound.h"
#include "support/files.h"
#include "support/flat_ground.h"
#include "support/hostile_texts.h"
#include "support/track_fixture.h"
#include "world/terrain.h"

namespace {

// Directory names the fixture installs as the whole track list. A demo header naming another
// track, such as "elsewhere" in the header table, must therefore be refused. The second array
// exists because g_track_dirs is a char**, while the literals are const.
const char* TRACKS[] = {"fixture", "ridge"};
char* g_dirs[2] = {const_cast<char*>(TRACKS[0]), const_cast<char*>(TRACKS[1])};

// Shared fixture for the demo tests. The demo code works through globals, so setup swaps in a
// known track list, track and tick, and teardown puts back what it saved and clears the rest.
// Without that, one test's path, limits or bikes would leak into the next.
class DemoTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(physics_create());
    ground.lay(1.0f);
    saved_dirs = g_track_dirs;
    saved_count = g_setting_track.count;
    // The list and its count are replaced as a pair. A count left over from another list could run
    // past the two entries of g_dirs.
    g_track_dirs = g_dirs;
    g_setting_track.count = 2;
    saved_track = g_track_dir;
    g_track_dir = "fixture";
    home = test_home_data_folder();
    g_tick = 0;
  }
  void TearDown() override {
    // Recording and playback are closed first, before the folders holding their files are removed.
    // Both calls also run after tests that opened neither.
    demo_record_stop();
    demo_play_close();
    for (Bike*& bike : g_bikes) {
      // Bikes go before physics_destroy below, because their bodies belong to the physics world.
      if (bike) bike_destroy(bike);
      bike = nullptr;
    }
    for (int& kind : g_rider_kind) kind = RIDER_REMOTE;
    // Tests point these globals at string literals or leave them set by an open. Null means the
    // next test starts with no chosen demo, name or track.
    g_demo_path = nullptr;
    g_demo_name = nullptr;
    g_demo_track = nullptr;
    g_time_trial = g_time_limit = g_lap_count = g_start_tick = g_tick = 0;
    g_track_dir = saved_track;
    g_track_dirs = saved_dirs;
    g_setting_track.count = saved_count;
    test_remove_folder(home + "demos");
    test_remove_folder(home + "fixture");
    ground.lift();
    physics_destroy();
  }
  // A bike in slot, standing at x along the flat ground.
  Bike* place(int slot, int kind, const char* number, float x) {
    Bike* bike = bike_create("crf450(2011)", slot + 1, number, nullptr, nullptr, nullptr, nullptr);
    bike_translate(bike, x, 2, 300);
    g_bikes[slot] = bike;
    g_rider_kind[slot] = kind;
    return bike;
  }
  // Moves and turns every bike a little, differently per slot and tick.
  void move_all(int t) {
    // The step depends on slot and tick so that a swapped rider or a frame from the wrong tick
    // shows up. Slot 0 moves 0.37 in x per tick and slot 3 moves 0.52; the turn at tick 10 is 0.2
    // rad for slot 0 and 2.2 rad for slot 2.
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
      Bike* bike = g_bikes[slot];
      if (!bike) continue;
      bike_translate(bike, 0.37f + 0.05f * slot, 0.01f * (t % 5), -0.21f);
      dBodySetLinearVel(bike->bodies[BODY_FRAME], 40, 0, -20);
      dMatrix3 r;
      dRFromAxisAndAngle(r, 0.2, 1, 0.1, 0.02 * t + slot);
      dBodySetRotation(bike->bodies[BODY_FRAME], r);
    }
  }
  void write_demo(const std::string& bytes) {
    // The leading "@" of a demo path stands for the home data folder, so both lines name the same
    // file. A failed write leaves this helper before the path is set.
    ASSERT_TRUE(test_write_file(home + "demos/t.qzdemo", bytes));
    g_demo_path = "@demos/t.qzdemo";
  }
  FlatGround ground;
  char** saved_dirs = nullptr;
  int saved_count = 0;
  const char* saved_track = nullptr;
  std::string home;
};

// Keeps a demo the test made in the build tree's test-output/demo/ (the
// demo fuzz target's seeds come from there).
void keep_output(const std::string& name, const std::string& bytes) {
  test_write_file(std::string(getenv("RUTLINE_BIN_DIR")) + "/../test-output/demo/" + name, bytes);
}

// Header text for count riders, two lines each: the model with empty texture fields, then a number
// counting up from 10. It has five bars where a recording writes four, so the reader must also
// accept a trailing empty field.
std::string rider_block(int count) {
  std::string text;
  for (int i = 0; i < count; i++) text += "crf450(2011)|||||\n" + std::to_string(i + 10) + "\n";
  return text;
}

TEST_F(DemoTest, HeaderReaderTable) {
  struct Case {
    const char* what;
    std::string bytes;
    // Refused cases give ok alone, since the loop compares the remaining fields just for headers
    // that open.
    int ok, version = 0, riders = 0, limit = 0, laps = 0, start = 0;
  };
  std::string two = rider_block(2);
  std::string long_line(DEMO_LINE_BYTES + 10, 'x');
  // Each refusal breaks one thing. The 161-rider case carries all its rider lines, so its count is
  // what refuses it, not a short file. A missing start tick reads as 1792 and missing laps as 0.
  // Out-of-range numbers don't refuse the file: -5 laps-or-limit values become 0, and 99999999999
  // stops at 2147483647.
  const Case cases[] = {
      {"version 5", "QZ05 2 0 3 1700\nfixture\n" + two, 1, 5, 2, 0, 3, 1700},
      {"version 4 without start tick", "QZ04 2 0 3\nfixture\n" + two, 1, 4, 2, 0, 3, 1792},
      {"only three numbers", "QZ05 2 0\nridge\n" + two, 1, 5, 2, 0, 0, 1792},
      {"version 6", "QZ06 2 0 3 1700\nfixture\n" + two, 0},
      {"only two numbers", "QZ05 2\nfixture\n" + two, 0},
      {"161 riders", "QZ05 161 0 3 1700\nfixture\n" + rider_block(161), 0},
      {"-1 riders", "QZ05 -1 0 3 1700\nfixture\n", 0},
      {"no QZ", "XZ05 2 0 3 1700\nfixture\n" + two, 0},
      {"unknown track", "QZ05 2 0 3 1700\nelsewhere\n" + two, 0},
      {"cut short", "QZ05 2 0 3 1700\nfixture\n" + rider_block(1) + "crf450(2011)||", 0},
      {"last line without break", "QZ05 1 0 3 1700\nfixture\ncrf450(2011)|||||\n7", 0},
      {"line past the buffer", "QZ05 1 0 3 1700\nfixture\n" + long_line + "\n7\n", 0},
      {"limits clamped", "QZ05 0 -5 99999999 2147483647\nfixture\n", 1, 5, 0, 0, UNLIMITED_LAPS,
       DEMO_MAX_START_TICK},
      {"huge numbers", "QZ5 1 99999999999 -99999999999 -4\nfixture\n" + rider_block(1), 1, 5, 1,
       2147483647, 0, 0},
  };
  for (const Case& c : cases) {
    // The marker stands where the frames would begin. In the "cut short" and "last line without
    // break" cases it joins the unfinished line, giving "7FRAMES" with no line break, so the
    // header still never ends.
    write_demo(c.bytes + "FRAMES");
    // A leftover track name, so the null check below proves that a refused open clears it.
    g_demo_track = "stale";
    int ok = demo_play_open();
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(g_demo_play != nullptr, c.ok == 1) << c.what;
    if (!c.ok) {
      EXPECT_EQ(g_demo_track, nullptr) << c.what;
      EXPECT_EQ(g_demo_rider_count, 0) << c.what;
      EXPECT_EQ(g_demo_riders[0].model, nullptr) << c.what;
      continue;
    }
    EXPECT_EQ(g_demo_version, c.version) << c.what;
    EXPECT_EQ(g_demo_rider_count, c.riders) << c.what;
    EXPECT_EQ(g_time_limit, c.limit) << c.what;
    EXPECT_EQ(g_lap_count, c.laps) << c.what;
    EXPECT_EQ(g_start_tick, c.start) << c.what;
    // Frames start directly after the last rider's line break, so the offset must equal the
    // header's length.
    EXPECT_EQ(g_demo_data_offset, (int64_t)c.bytes.size()) << c.what;
    char rest[7] = {};
    // The stream must already stand at the first frame after the open. The seventh byte of rest
    // stays zero and ends the string.
    stream_read(g_demo_play, rest, 6);
    EXPECT_STREQ(rest, "FRAMES") << c.what;
    demo_play_close();
  }
}

TEST_F(DemoTest, RiderLinesAndUnsafeGraphics) {
  // Four riders: one without bars, one with all four textures and a number that is too long, one
  // whose texture paths leave the data folder or hold a backslash, and one with a single texture
  // and an empty number line. The fields run model, rider, bike, wheel, head.
  write_demo(
      "QZ05 4 0 3 1700\nfixture\n"
      "kx250f\n1\n"
      "crf450(2011)|@gear.png|@bike.png|@wheel.png|@helmet.png\n123456\n"
      "crf450(2011)|@../x.png|/etc/passwd|@/etc/passwd|@a\\b.png\n9\n"
      "crf450(2011)|@ok.png\n\n");
  ASSERT_EQ(demo_play_open(), 1);
  const DemoRider* r = g_demo_riders;
  EXPECT_STREQ(r[0].model, "kx250f");
  EXPECT_EQ(r[0].rider_texture, nullptr);
  EXPECT_EQ(r[0].head_texture, nullptr);
  EXPECT_STREQ(r[0].number, "1");
  EXPECT_STREQ(r[1].rider_texture, "@gear.png");
  EXPECT_STREQ(r[1].bike_texture, "@bike.png");
  EXPECT_STREQ(r[1].wheel_texture, "@wheel.png");
  EXPECT_STREQ(r[1].head_texture, "@helmet.png");
  // A rider number keeps its first three characters, so "123456" becomes "123".
  EXPECT_STREQ(r[1].number, "123");
  // A refused texture path becomes null, the same as a field left empty. The rider stays and the
  // file still opens.
  EXPECT_EQ(r[2].rider_texture, nullptr);
  EXPECT_EQ(r[2].bike_texture, nullptr);
  EXPECT_EQ(r[2].wheel_texture, nullptr);
  EXPECT_EQ(r[2].head_texture, nullptr);
  EXPECT_STREQ(r[3].rider_texture, "@ok.png");
  EXPECT_EQ(r[3].bike_texture, nullptr);
  EXPECT_STREQ(r[3].number, "");
  EXPECT_STREQ(g_demo_track, "fixture");
}

// A header's bike name and rider number from a hostile file are read as
// they are shown: printable ASCII. A line with a NUL refuses the file.
TEST_F(DemoTest, HeaderNamesAreReadAsPrintableAscii) {
  int raw = 0;
  for (const Hostile& h : HOSTILE) {
    SCOPED_TRACE(h.name);
    std::string field = h.text;
    // A line break inside the text would end the header line early and shift the lines after it,
    // so it is taken out before the text is used as a field.
    field.erase(std::remove(field.begin(), field.end(), '\n'), field.end());
    // The same text serves as the end of the model name and as the number, so both fields are
    // tried in one file.
    write_demo("QZ05 1 0 3 1700\nfixture\ncrf" + field + "|@ok.png\n" + field + "\n");
    bool nul = field.find('\0') != std::string::npos;
    ASSERT_EQ(demo_play_open(), nul ? 0 : 1);
    if (nul) continue;
    for (char c : std::string(g_demo_riders[0].model) + g_demo_riders[0].number)
      raw += !orba_text_printable((unsigned char)c);
    EXPECT_EQ(std::string(g_demo_riders[0].model), "crf" + h.name_shown);
    // The three-character limit applies to the text as shown, after unprintable bytes have been
    // dealt with.
    EXPECT_EQ(std::string(g_demo_riders[0].number), h.name_shown.substr(0, 3));
    demo_play_close();
  }
  printf("hostile demo headers: %d raw bytes in the bike names and numbers read\n", raw);
}

// Records three riders (one local, two robots, one remote left out) for
// N ticks, returning the frames taken from each recorded bike.
std::vector<std::string> record_race(DemoTest* test, int ticks) {
  (void)test;
  std::vector<std::string> frames;
  // One frame is recorded before the first tick, so a run of N ticks holds N + 1 frames per rider.
  demo_record_start();
  demo_record_frames();
  auto take = [&] {
    // Slot order, with the remote rider's slot 1 passed over, is the order in which the recording
    // lays out a tick. Encoding right after demo_record_frames sees the same bike state.
    for (int slot : {0, 2, 3}) {
      uint8_t f[BIKE_STATE_BYTES];
      bikestate_encode(g_bikes[slot], f);
      frames.emplace_back((const char*)f, sizeof f);
    }
  };
  take();
  for (int t = 1; t <= ticks; t++) {
    g_tick++;
    test->move_all(t);
    demo_record_frames();
    take();
  }
  demo_record_stop();
  return frames;
}

TEST_F(DemoTest, RecordingIsHeaderThenTickMajorFrames) {
  const int N = 50;
  place(0, RIDER_LOCAL, "7", 100);
  place(1, RIDER_REMOTE, "8", 110);
  place(2, RIDER_ROBOT, "21", 120);
  place(3, RIDER_ROBOT, "22", 130);
  g_time_limit = 3840;
  g_lap_count = 2;
  g_start_tick = 1700;
  std::vector<std::string> frames = record_race(this, N);
  // After the version come the rider count, time limit, laps and start tick. The count is 3
  // although four bikes stand on the track, since the remote one is not recorded.
  std::string header = "QZ05 3 3840 2 1700\nfixture\n";
  for (int slot : {0, 2, 3}) {
    const Bike* b = g_bikes[slot];
    // A texture name may be null, which the header writes as an empty field.
    auto s = [](const char* t) { return std::string(t ? t : ""); };
    header += s(bike_get_model_name(b)) + "|" + s(bike_get_rider_texture_name(b)) + "|" +
              s(bike_get_bike_texture_name(b)) + "|" + s(bike_get_wheel_texture_name(b)) + "|" +
              s(bike_get_head_texture_name(b)) + "\n" + bike_get_number(b) + "\n";
  }
  std::string file = test_read_file(home + "demos/default.qzdemo");
  keep_output("three_riders.qzdemo", file);
  // With N = 50 the frames take 51 * 3 * 39 = 5967 bytes. The size is written out as a number, so
  // a change to the frame size fails here.
  ASSERT_EQ(file.size(), header.size() + (N + 1) * 3 * 39);
  EXPECT_EQ(file.substr(0, header.size()), header);
  for (size_t i = 0; i < frames.size(); i++) {
    // Frame i belongs to tick i / 3 and recorded rider i % 3. Frame 7, for example, is tick 2 of
    // the second rider, in slot 2, and starts 273 bytes after the header.
    ASSERT_EQ(file.substr(header.size() + i * 39, 39), frames[i]) << "frame " << i;
  }
}

TEST_F(DemoTest, PlaybackFollowsTheRecordingAndFallsSilentPastTheEnd) {
  const int N = 40;
  place(0, RIDER_LOCAL, "7", 100);
  place(2, RIDER_ROBOT, "21", 120);
  place(3, RIDER_ROBOT, "22", 130);
  // Poses of the recorded bikes at each tick.
  std::vector<std::vector<double>> poses;
  auto pose_of = [](const Bike* b) {
    const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
    return std::vector<double>{p[0], p[1], p[2]};
  };
  demo_record_start();
  demo_record_frames();
  for (int slot : {0, 2, 3}) poses.push_back(pose_of(g_bikes[slot]));
  for (int t = 1; t <= N; t++) {
    g_tick++;
    move_all(t);
    demo_record_frames();
    for (int slot : {0, 2, 3}) poses.push_back(pose_of(g_bikes[slot]));
  }
  demo_record_stop();
  // The recorded bikes are replaced by remote ones standing elsewhere, so a matching pose can come
  // from the file alone.
  for (Bike*& bike : g_bikes) {
    if (bike) bike_destroy(bike);
    bike = nullptr;
  }
  // Four remote slots, one more than recorded riders, with a gap at slot 1.
  for (int slot : {0, 2, 3, 5}) place(slot, RIDER_REMOTE, "1", 500);
  // Playback starts from tick 0, as the recording did. No g_demo_path is set, so the open has to
  // find the recording just made.
  g_tick = 0;
  ASSERT_EQ(demo_play_open(), 1);
  ASSERT_EQ(g_demo_rider_count, 3);
  for (int t = 0; t <= N; t++) {
    demo_play_frames();
    int r = 0;
    for (int slot : {0, 2, 3}) {
      std::vector<double> p = pose_of(g_bikes[slot]);
      // The poses are stored tick by tick, three to a tick, and r counts riders rather than slots.
      // Slot 2 at tick 2 compares with poses[7]. Recorded riders fill the remote slots in order,
      // skipping the gap.
      const std::vector<double>& q = poses[t * 3 + r++];
      double d = std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
      // A small tolerance instead of equality, because the pose has been through the encoded frame
      // bytes.
      ASSERT_LT(d, 0.001) << "tick " << t << " slot " << slot;
      EXPECT_EQ(g_engine_voices[slot].presence_factor, 1.0f);
    }
    g_tick++;
  }
  // The fourth remote slot has no recorded rider: never touched.
  EXPECT_EQ(dBodyGetPosition(g_bikes[5]->bodies[BODY_FRAME])[0], 500 + g_bikes[5]->model.frame_pos[0]);
  std::vector<double> last = pose_of(g_bikes[3]);
  // The loop has used up all 41 recorded ticks, so this call finds no frame. The voices must go
  // silent while the bikes keep their last pose.
  demo_play_frames();
  for (int slot : {0, 2, 3}) EXPECT_EQ(g_engine_voices[slot].presence_factor, 0.0f);
  EXPECT_EQ(pose_of(g_bikes[3]), last);
  // The voices are globals that TearDown does not reset.
  for (EngineVoice& voice : g_engine_voices) voice.presence_factor = 0;
}

TEST_F(DemoTest, Version4PlaysTwentySixBytesPerRider) {
  place(0, RIDER_REMOTE, "1", 500);
  place(1, RIDER_REMOTE, "2", 500);
  // A 26-byte frame of each of two bikes at known places.
  Bike* a = bike_create("crf450(2011)", 9, "1", nullptr, nullptr, nullptr, nullptr);
  std::string frames;
  for (int t = 0; t < 3; t++) {
    for (int r = 0; r < 2; r++) {
      // Each frame starts from the model's own pose, so the shifts do not add up. Rider 1 at t = 2
      // is moved to 212, whatever came before.
      bike_reset_pose(a);
      bike_translate(a, 200 + 10 * r + t, 3, 400);
      uint8_t f[BIKE_STATE_BYTES];
      bikestate_encode(a, f);
      // Version 4 keeps the position bytes at the front; the test only
      // checks which frame each rider took, through its x.
      frames.append((const char*)f, BIKE_STATE_V4_BYTES);
    }
  }
  // This bike was never put in g_bikes, so TearDown would not find it.
  bike_destroy(a);
  std::string header = "QZ04 2 0 3\nfixture\n" + rider_block(2);
  write_demo(header + frames);
  keep_output("version4.qzdemo", header + frames);
  ASSERT_EQ(demo_play_open(), 1);
  ASSERT_EQ(g_demo_version, 4);
  for (int t = 0; t < 3; t++) {
    demo_play_frames();
    // Each call must consume one 26-byte frame per rider, 52 bytes in all, so the stream stands
    // 52, 104 and then 156 bytes past the header.
    EXPECT_EQ(g_demo_play->position, (int64_t)header.size() + (t + 1) * 2 * 26);
  }
  double x0 = dBodyGetPosition(g_bikes[0]->bodies[BODY_FRAME])[0];
  double x1 = dBodyGetPosition(g_bikes[1]->bodies[BODY_FRAME])[0];
  // The last tick puts the riders at 202 and 212, and the model's own offset cancels in the
  // difference. Both bikes began at 500, so a gap of 10 shows that each took its own frame.
  EXPECT_NEAR(x1 - x0, 10, 0.01);
}

TEST_F(DemoTest, RecordingNames) {
  place(0, RIDER_LOCAL, "7", 100);
  struct Case {
    const char* name;
    const char* kept;  // file in demos/ afterwards
  };
  // The order matters: the first case creates best.qzdemo, so the second finds the name taken and
  // the recording stays under its default name. The others hold path separators, which a name may
  // not.
  const Case cases[] = {{"best.qzdemo", "best.qzdemo"},
                        {"best.qzdemo", "default.qzdemo"},
                        {"../x.qzdemo", "default.qzdemo"},
                        {"a/b.qzdemo", "default.qzdemo"},
                        {"a\\b.qzdemo", "default.qzdemo"}};
  for (const Case& c : cases) {
    // Removes the default file left by the case before, so that finding one below proves this case
    // wrote it.
    test_remove_folder(home + "demos/default.qzdemo");
    demo_record_start();
    demo_record_frames();
    // The name is set while the recording runs, because it is demo_record_stop that applies it and
    // then clears it.
    g_demo_name = c.name;
    demo_record_stop();
    EXPECT_EQ(g_demo_name, nullptr);
    EXPECT_FALSE(test_read_file(home + "demos/" + c.kept).empty()) << c.name;
  }
  EXPECT_TRUE(test_read_file(home + "x.qzdemo").empty());
  EXPECT_TRUE(test_read_file(home + "demos/a/b.qzdemo").empty());
}

TEST_F(DemoTest, FastLapCopyIsSafe) {
  std::string lap = home + "fixture/lastlap.qzdemo", fast = home + "fixture/fastlap.qzdemo";
  // No last lap: nothing happens to the fast lap.
  ASSERT_TRUE(test_write_file(fast, "old ghost"));
  EXPECT_EQ(demo_keep_fast_lap(), 0);
  EXPECT_EQ(test_read_file(fast), "old ghost");
  std::string bytes(5000, 'q');
  // Multiples of 7 run through all 256 byte values, zeros and line breaks included, so a copy that
  // treats the file as text would differ.
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (char)(i * 7);
  ASSERT_TRUE(test_write_file(lap, bytes));
  // A folder where the temporary file would go makes the copy fail.
  char* temp = data_replace_temp_name("@fixture/fastlap.qzdemo");
  ASSERT_NE(temp, nullptr);
  // Skipping the "@" and putting the home folder in front gives the real path. The returned name
  // belongs to the caller, hence the free.
  std::string folder = home + (temp + 1);
  free(temp);
  test_make_folders(folder + "/");
  EXPECT_EQ(demo_keep_fast_lap(), 0);
  // The failed copy must leave the old fast lap whole, which is why the new one is first written
  // under a temporary name.
  EXPECT_EQ(test_read_file(fast), "old ghost");
  test_remove_folder(folder);
  EXPECT_EQ(demo_keep_fast_lap(), 1);
  EXPECT_EQ(test_read_file(fast), bytes);
}

TEST_F(DemoTest, TimeTrialRecordsIntoTheTrackFolder) {
  place(0, RIDER_LOCAL, "7", 100);
  place(1, RIDER_REMOTE, "8", 110);
  g_time_trial = 1;
  demo_record_start();
  demo_record_frames();
  demo_record_stop();
  std::string lap = test_read_file(home + "fixture/lastlap.qzdemo");
  // A search limited to position 0 tests for a prefix. The rider count is 1 because the remote
  // bike is left out here too.
  EXPECT_EQ(lap.rfind("QZ05 1 ", 0), 0u);
  EXPECT_TRUE(test_read_file(home + "demos/default.qzdemo").empty());
  // The ghost is the fast lap.
  ASSERT_TRUE(test_write_file(home + "fixture/fastlap.qzdemo", lap));
  // With g_time_trial set and no g_demo_path, the open takes the track folder's fastlap.qzdemo.
  ASSERT_EQ(demo_play_open(), 1);
  EXPECT_EQ(g_demo_rider_count, 1);
}

}  // namespace
