// Demos in whole races on the race field: a recording of scripted riders
// played back in a fresh race (poses, crossings, order), seeking back and
// forth in it, the same race recorded twice, and the time trial's ghost.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/gfx/model.h"
#include "base/gfx/texture.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "bike/bike.h"
#include "bike/bike_state.h"
#include "bike/shape.h"
#include "platform/audio.h"
#include "race/autopilot/autopilot.h"
#include "race/demo.h"
#include "race/race.h"
#include "race/sound/sound.h"
#include "support/data_package.h"
#include "support/file_cuts.h"
#include "support/files.h"
#include "race_fixture.h"
#include "tools/ride/plot.h"
#include "tools/ride/ride.h"
#include "world/gates.h"
#include "world/riders/roost.h"
#include "world/track.h"
#include "world/track_list.h"

namespace {

constexpr int RIDERS = 3;

struct Pose {
  double x, y, z;
};

// What a race looked like: per tick (from race start, tick 0), per slot,
// the frame body's place; and every bike's crossings at the end.
struct Recorded {
  std::vector<std::vector<Pose>> poses;  // [tick][slot]
  std::vector<std::vector<int>> crossings;
  std::vector<int> order;  // slots in the running order
};

Pose pose_of(const Bike* bike) {
  const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
  return {p[0], p[1], p[2]};
}

double apart(const Pose& a, const Pose& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

void take(Recorded* r) {
  std::vector<Pose> row;
  for (int slot = 0; slot < RIDERS; slot++) row.push_back(pose_of(g_bikes[slot]));
  r->poses.push_back(row);
}

void finish(Recorded* r) {
  r->crossings.clear();
  for (int slot = 0; slot < RIDERS; slot++) {
    std::vector<int> c;
    for (int i = 0; i < g_bikes[slot]->gates_passed; i++) c.push_back(bike_get_gate_tick(g_bikes[slot], i));
    r->crossings.push_back(c);
  }
  r->order.clear();
  for (int k = 0; k < g_standings_count; k++) r->order.push_back(g_standings[k].slot);
}

class DemoRace : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_use_data_package());
    ASSERT_EQ(ride_world_create(), 1);
    race_field_write("field");
    ASSERT_TRUE(race_field_select("field"));
    home = test_home_data_folder();
  }
  void TearDown() override {
    race_field_free();
    g_time_trial = 0;
    g_accurate_skip = 0;
    g_tick = 0;
    for (EngineVoice& v : g_engine_voices) v.presence_factor = 0;
    test_remove_folder(home + "demos");
    test_remove_folder(home + "field/lastlap.qzdemo");
    test_remove_folder(home + "field/fastlap.qzdemo");
  }
  // A time trial on the field, its rider chased round at 20 ft/s.
  void start_time_trial() {
    RideRace race;
    ASSERT_EQ(ride_race_start(race), 1);
    RaceSetup trial = {nullptr, 0, 0, 0, 1000, 0};
    ride_race_start_setup(&trial);
    ASSERT_TRUE(g_time_trial);
    ASSERT_NE(g_bikes[0], nullptr);
    trial_chaser.speed = 20;
    ride_set_chaser(0, &trial_chaser);
  }
  RideChaser trial_chaser;
  // Rides on until the trial's rider crosses the finish after after_tick.
  bool ride_to_finish(int after_tick) {
    for (int t = 0; t < 120 * TICK_RATE; t++) {
      if (ride_tick() != 1) return false;
      if (bike_get_gate_tick(g_bikes[0], g_gates.first_lap_len - 1) > after_tick) return true;
    }
    return false;
  }
  // Three gate chasers, recorded, for ticks after race start.
  Recorded record(int ticks) {
    RideRace race;
    race.riders = RIDERS;
    race.laps = 1;
    race.seed_tick = 4242;
    race.record = 1;
    EXPECT_EQ(ride_race_start(race), 1);
    for (int slot = 0; slot < RIDERS; slot++) {
      RideChaser c;
      c.speed = 22.0f + 4.0f * slot;
      ride_set_chaser(slot, &c);
    }
    Recorded r;
    take(&r);
    for (int t = 1; t <= ticks; t++) {
      EXPECT_EQ(ride_tick(), 1);
      take(&r);
    }
    finish(&r);
    ride_stop();
    return r;
  }
  std::string home;
};

// The played race: poses within 0.001 ft at every tick, each rider's
// crossings within two ticks of the race's, the same running order.
TEST_F(DemoRace, PlaybackRepeatsTheRace) {
  const int TICKS = 2000 + 30 * TICK_RATE;
  Recorded race = record(TICKS);
  ASSERT_GT(race.crossings[2].size(), 4u);
  // Headless, a robot's rider line names his roster graphics.
  std::string demo = test_read_file(home + "demos/default.qzdemo");
  size_t at = 0;
  for (int line = 0; line < 4; line++) at = demo.find('\n', at) + 1;  // header, track, slot 0
  std::string robot = demo.substr(at, demo.find('\n', at) - at);
  std::string number = demo.substr(at + robot.size() + 1, 2);
  const RobotProfile* profile = nullptr;
  for (const RobotProfile& r : g_robot_roster)
    if (number.rfind(r.number, 0) == 0 && strlen(r.number) == 2) profile = &r;
  ASSERT_NE(profile, nullptr) << number;
  for (const char* texture : {profile->rider_texture, profile->head_texture, profile->bike_texture}) {
    if (!texture) continue;
    EXPECT_NE(robot.find(std::string("|") + texture), std::string::npos) << robot;
  }
  ASSERT_EQ(ride_play_start(nullptr), 1);
  ASSERT_EQ(g_demo_rider_count, RIDERS);
  Recorded played;
  take(&played);
  for (int t = 1; t <= TICKS; t++) {
    ASSERT_EQ(ride_tick(), 1);
    take(&played);
  }
  finish(&played);
  for (int t = 0; t <= TICKS; t++)
    for (int slot = 0; slot < RIDERS; slot++)
      ASSERT_LT(apart(race.poses[t][slot], played.poses[t][slot]), 0.001) << t << " " << slot;
  for (int slot = 0; slot < RIDERS; slot++) {
    ASSERT_EQ(race.crossings[slot].size(), played.crossings[slot].size()) << slot;
    for (size_t i = 0; i < race.crossings[slot].size(); i++)
      EXPECT_LE(std::abs(race.crossings[slot][i] - played.crossings[slot][i]), 2) << slot << " " << i;
  }
  EXPECT_EQ(race.order, played.order);
  // Past the last frame the riders fall silent where they are.
  Pose last = pose_of(g_bikes[0]);
  ASSERT_EQ(ride_tick(), 1);
  for (int slot = 0; slot < RIDERS; slot++) EXPECT_EQ(g_engine_voices[slot].presence_factor, 0.0f);
  EXPECT_EQ(apart(pose_of(g_bikes[0]), last), 0.0);
}

TEST_F(DemoRace, SeekingBackAndForth) {
  const int TICKS = 40 * TICK_RATE;
  Recorded race = record(TICKS);
  std::string bytes = test_read_file(home + "demos/default.qzdemo");
  // Straight playback's crossings, as the seeks are compared with them.
  ASSERT_EQ(ride_play_start(nullptr), 1);
  for (int t = 1; t <= TICKS; t++) ride_tick();
  Recorded straight;
  finish(&straight);
  ASSERT_GT(straight.crossings[2].size(), 4u);

  // Back 10 s at tick 3000: tick 1720, frames 1718 and 1719 applied.
  ASSERT_EQ(ride_play_start(nullptr), 1);
  while (g_tick < 3000) ride_tick();
  g_results_final = 1;
  demo_seek(-10);
  EXPECT_EQ(g_tick, 1720);
  EXPECT_EQ(g_results_final, 0);
  for (int slot = 0; slot < RIDERS; slot++) {
    EXPECT_LT(apart(pose_of(g_bikes[slot]), race.poses[1719][slot]), 0.001) << slot;
    const Bike* b = g_bikes[slot];
    for (int i = 0; i < b->gates_passed; i++) EXPECT_LE(bike_get_gate_tick(b, i), 1720);
  }
  EXPECT_EQ(g_standings_count, RIDERS);
  // Playing on, frame k plays at tick k + 1, and the gates come a tick late.
  while (g_tick < TICKS) {
    ride_tick();
    for (int slot = 0; slot < RIDERS; slot++)
      ASSERT_LT(apart(pose_of(g_bikes[slot]), race.poses[g_tick - 1][slot]), 0.001) << g_tick;
  }
  std::string pictures = std::string(getenv("RUTLINE_BIN_DIR")) + "/../test-output/demo/";
  test_make_folders(pictures);
  EXPECT_EQ(ride_race_plot((pictures + "seek.png").c_str()), 1);
  for (int slot = 0; slot < RIDERS; slot++) {
    const Bike* b = g_bikes[slot];
    for (int i = 0; i < b->gates_passed && i < (int)straight.crossings[slot].size(); i++) {
      int expected = straight.crossings[slot][i];
      if (expected > 1720) {
        EXPECT_EQ(bike_get_gate_tick(b, i), expected + 1) << slot << " " << i;
      }
    }
  }

  // An accurate skip forward plays through and restores the roost.
  ASSERT_EQ(ride_play_start(nullptr), 1);
  while (g_tick < 1000) ride_tick();
  g_accurate_skip = 1;
  g_roost_frequency = 700;
  demo_seek(5);
  EXPECT_EQ(g_tick, 1640);
  EXPECT_EQ(g_roost_frequency, 700);
  for (int slot = 0; slot < RIDERS; slot++)
    EXPECT_LT(apart(pose_of(g_bikes[slot]), race.poses[1640][slot]), 0.001) << slot;
  g_accurate_skip = 0;
  g_roost_frequency = 1000;

  // Forward past the end: every rider falls silent where he is.
  Pose before = pose_of(g_bikes[1]);
  demo_seek(100);
  for (int slot = 0; slot < RIDERS; slot++) EXPECT_EQ(g_engine_voices[slot].presence_factor, 0.0f);
  EXPECT_EQ(apart(pose_of(g_bikes[1]), before), 0.0);

  // Nothing moves with a local rider among the played ones.
  ASSERT_EQ(ride_play_start(nullptr), 1);
  while (g_tick < 500) ride_tick();
  g_rider_kind[0] = RIDER_LOCAL;
  demo_seek(-2);
  EXPECT_EQ(g_tick, 500);
  g_rider_kind[0] = RIDER_REMOTE;
  EXPECT_EQ(test_read_file(home + "demos/default.qzdemo"), bytes);
}

TEST_F(DemoRace, TheSameRaceRecordsTheSameBytes) {
  record(600);
  std::string first = test_read_file(home + "demos/default.qzdemo");
  record(600);
  EXPECT_EQ(test_read_file(home + "demos/default.qzdemo"), first);
  EXPECT_EQ(first.substr(0, 5), "QZ05 ");
}

// The ride program, as a new user runs it: a race of four recorded twice,
// in two processes, gives the same file; played, the same race picture.
TEST_F(DemoRace, TheRideProgramRecordsAlikeTwiceAndPlaysIt) {
  std::string demos[2], out[3];
  auto ride = [&](int run, const std::string& what) {
    out[run] = test_temp_folder("demo-out");
    std::string command = "XDG_DATA_HOME=" + std::string(getenv("XDG_DATA_HOME")) +
                          " QZ_HOME=" + getenv("RUTLINE_DATA_DIR") + " " + getenv("RUTLINE_BIN_DIR") +
                          "/ride " + what + " --track field --out " + out[run] + " > " + out[run] +
                          "/stdout.txt 2>&1";
    EXPECT_EQ(system(command.c_str()), 0) << test_read_file(out[run] + "/stdout.txt");
  };
  for (int run = 0; run < 2; run++) {
    ride(run, "--race --record --bikes 4 --laps 1 --seconds 120");
    demos[run] = test_read_file(home + "demos/default.qzdemo");
    ASSERT_GT(demos[run].size(), 20u * TICK_RATE * 4 * 39);
  }
  EXPECT_TRUE(demos[0] == demos[1]);
  ride(2, "--play @demos/default.qzdemo");
  std::string recorded = test_read_file(out[0] + "/race.png");
  std::string played = test_read_file(out[2] + "/race.png");
  ASSERT_FALSE(recorded.empty());
  EXPECT_TRUE(recorded == played);
  std::string pictures = std::string(getenv("RUTLINE_BIN_DIR")) + "/../test-output/demo/";
  test_write_file(pictures + "recorded.png", recorded);
  test_write_file(pictures + "played.png", played);
}

// The time-trial player's speed by the timed laps completed (counted by
// the test): lap 1 at 20 ft/s, lap 2 at 30, lap 3 at 20.
int g_tt_laps = 0;
void time_trial_script(int) {
  RideChaser c;
  c.speed = g_tt_laps == 2 ? 30.0f : 20.0f;
  ride_set_chaser(0, &c);
}

// Every ghost made at a lap's end gets its own engine voice, and the
// ghosts' voices go with their bikes.
bool voices_follow_bikes() {
  for (int slot = 0; slot < RIDER_SLOTS; slot++)
    if ((g_engine_voices[slot].voice != nullptr) != (g_bikes[slot] != nullptr)) return false;
  return true;
}

TEST_F(DemoRace, TimeTrialKeepsTheFastestLapAsTheGhost) {
  g_audio = orba_audio_open_readback(nullptr, SOUND_RATE, 735);
  ASSERT_NE(g_audio, nullptr);
  struct AudioBack {
    ~AudioBack() {
      for (EngineVoice& v : g_engine_voices) sound_engine_free(&v);
      orba_audio_close(g_audio);
      g_audio = nullptr;
      sound_engine_free_tables();
    }
  } audio_back;
  ASSERT_NO_FATAL_FAILURE(start_time_trial());
  g_tt_laps = 0;
  int finish_tick = -1;
  ride_set_script_function(time_trial_script);
  const int F = g_gates.first_lap_len;
  std::string fast = home + "field/fastlap.qzdemo";
  std::vector<std::string> frames;  // the player's frames after every tick
  std::vector<Pose> player_path;
  std::vector<int> lap_start;       // index into frames where each timed lap began
  std::string after[4];
  int laps_seen = 0;
  int ghost_ticks = 0;
  for (int t = 0; t < 120 * TICK_RATE && laps_seen < 4; t++) {
    ASSERT_EQ(ride_tick(), 1);
    uint8_t f[BIKE_STATE_BYTES];
    bikestate_encode(g_bikes[0], f);
    frames.emplace_back((const char*)f, sizeof f);
    player_path.push_back(pose_of(g_bikes[0]));
    int finish = bike_get_gate_tick(g_bikes[0], F - 1);
    if (finish >= 0 && finish != finish_tick) {
      // A lap ended in this tick, and the finish was counted again at once.
      finish_tick = finish;
      EXPECT_EQ(g_bikes[0]->gates_passed, F);
      EXPECT_EQ(finish, g_tick);
      laps_seen = ++g_tt_laps;
      lap_start.push_back((int)frames.size());
      after[laps_seen - 1] = test_read_file(fast);
      // The lap's time runs from the finish counted at the restart (after
      // the tick's count) to the next crossing (before it): a tick less.
      if (laps_seen >= 2) {
        EXPECT_EQ(g_tt_last_lap, lap_start[laps_seen - 1] - lap_start[laps_seen - 2] - 1);
      }
      if (laps_seen == 3) {
        EXPECT_EQ(g_tt_best_lap, g_tt_last_lap);
      }
    }
    // During lap 3 the ghost rides lap 2's path, from the tick after the
    // restart on.
    size_t k = laps_seen == 3 ? frames.size() - lap_start[2] : 0;
    if (k > 0 && g_bikes[1] && lap_start[1] + k < (size_t)lap_start[2]) {
      ASSERT_LT(apart(pose_of(g_bikes[1]), player_path[lap_start[1] + k - 1]), 0.001) << k;
    }
    if (laps_seen >= 2) ghost_ticks += g_bikes[1] != nullptr;
    ASSERT_TRUE(voices_follow_bikes()) << "tick " << g_tick;
  }
  ASSERT_EQ(laps_seen, 4);
  EXPECT_GT(ghost_ticks, 0);
  int lap1 = lap_start[1] - lap_start[0], lap2 = lap_start[2] - lap_start[1];
  int lap3 = lap_start[3] - lap_start[2];
  EXPECT_LT(lap2, lap1);
  EXPECT_GT(lap3, lap2);
  // The first crossing of the finish starts the first timed lap and keeps
  // nothing; after lap 1 the fast lap is lap 1 (none existed).
  EXPECT_EQ(after[0], "");
  auto lap_frames = [&](int lap) {
    std::string bytes;
    for (int i = lap_start[lap - 1]; i < lap_start[lap]; i++) bytes += frames[i];
    return bytes;
  };
  ASSERT_GT(after[1].size(), lap_frames(1).size());
  EXPECT_EQ(after[1].substr(after[1].size() - lap_frames(1).size()), lap_frames(1));
  // After lap 2 it is lap 2's recording, header and frames.
  std::string header = after[2].substr(0, after[2].size() - lap_frames(2).size());
  EXPECT_EQ(after[2].substr(header.size()), lap_frames(2));
  EXPECT_EQ(header.rfind("QZ05 1 0 1000 ", 0), 0u) << header;
  EXPECT_NE(header.find("\nfield\n"), std::string::npos);
  // Lap 3 was slower: unchanged.
  EXPECT_EQ(after[3], after[2]);
  EXPECT_EQ(g_tt_best_lap, lap2 - 1);
  EXPECT_EQ(g_tt_last_lap, lap3 - 1);
}

// An attempt aborted by backing up is no lap: the finish crossed after the
// restart keeps no fast lap and brings no ghost, although the aborted
// attempt's recording lies in "lastlap.qzdemo".
TEST_F(DemoRace, AnAbortedTimeTrialLapMakesNoGhost) {
  ASSERT_NO_FATAL_FAILURE(start_time_trial());
  std::string last = home + "field/lastlap.qzdemo", fast = home + "field/fastlap.qzdemo";
  // Up to the first crossing, which starts the recording, then 3 s into
  // the attempt, then abort it.
  ASSERT_TRUE(ride_to_finish(-1));
  for (int t = 0; t < 3 * TICK_RATE; t++) ASSERT_EQ(ride_tick(), 1);
  race_time_trial_restart();
  size_t aborted = test_read_file(last).size();
  EXPECT_GT(aborted, 3u * TICK_RATE * BIKE_STATE_BYTES);
  ASSERT_TRUE(ride_to_finish(g_tick));
  EXPECT_EQ(test_read_file(fast), "");
  EXPECT_EQ(g_bikes[1], nullptr);
  EXPECT_EQ(g_tt_last_lap, 0);
  EXPECT_EQ(g_tt_best_lap, 0);
}

// A lap whose recording a full disk cut is no lap to keep: the old fast
// lap stays, and the player is told which file failed and why.
TEST_F(DemoRace, ALapCutByAFullDiskKeepsTheOldFastLap) {
  ASSERT_NO_FATAL_FAILURE(start_time_trial());
  const std::string last = home + "field/lastlap.qzdemo", fast = home + "field/fastlap.qzdemo";
  ASSERT_TRUE(test_write_file(fast, "the old fast lap"));
  // The first crossing starts the lap's recording; the disk fills during it.
  ASSERT_TRUE(ride_to_finish(-1));
  msg_reset_for_test();
  file_cuts_arm(FILE_CUT_FAIL, last, 0, "fflush fclose");
  bool lapped = ride_to_finish(g_tick);
  file_cuts_disarm();
  ASSERT_TRUE(lapped);
  EXPECT_GT(g_tt_last_lap, 0);
  EXPECT_EQ(test_read_file(fast), "the old fast lap");
  bool told = false;
  for (int back = 1; back <= 8 && msg_ring_line(back); back++)
    told = told || !strcmp(msg_ring_line(back),
                           "Can't save 'field/lastlap.qzdemo': No space left on device\n");
  EXPECT_TRUE(told);
}

}  // namespace
