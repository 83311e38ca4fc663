// The real game raced from its menus under an X server of its own: two
// robots ride one lap on the first track, chosen through "Choose Track",
// with the demo recorded; the HUD's dial shows during the race and the
// results' title box after it; then the quit through the exit screen, and
// the race played back from its demo in a second run, skipping ahead,
// which gives the same results. And a points-series event entered from the series' page and left unfinished,
// which the standings file records at the quit.
//
// Real time, so these runs are long (a robot's lap): they carry the
// "whole_program" label, which the sanitizer pass leaves out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/util/constants.h"
#include "support/files.h"
#include "support/game_test.h"
#include "support/program.h"

namespace fs = std::filesystem;
using namespace program_harness;

namespace {

// A robot's lap ends well inside this much race time. The race is
// recorded, 39 bytes a rider a tick, so the demo's size tells how far it
// has gone however slowly the machine runs it.
constexpr long RACE_TICKS = 360 * TICK_RATE;
constexpr int RACE_RIDERS = 2;

long recorded_ticks(const std::string& home) {
  return file_size_or_zero(home + "/Rutline/demos/default.qzdemo") / (39 * RACE_RIDERS);
}

const std::map<std::string, std::string> RACE_HOME = {
    {"config", "video_mode=Windowed\nxres=640\nyres=480\nlaps=1\nrecord=Yes\nslot00=Robot\nslot01=Robot\n"}};

struct Frame {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // top row first
};

// Mean of the three channels over a box of the frame.
double mean(const Frame& f, int x0, int y0, int x1, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      for (int k = 0; k < 3; k++) sum += f.rgb[((size_t)y * f.width + x) * 3 + k];
  return sum / (3.0 * (x1 - x0) * (y1 - y0));
}

// The results file: per finished rider in order, its number, laps and
// total seconds, and the ticks of its gate crossings.
struct ResultRow {
  std::string number;
  int laps;
  double seconds;
  std::vector<long> crossings;
};
std::vector<ResultRow> result_rows(const std::string& text) {
  std::vector<ResultRow> rows;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (++n <= 2) continue;  // the race line and the column titles
    char number[16], bike[64];
    int laps = 0, minutes = 0;
    double seconds = 0;
    if (sscanf(line.c_str(), " %15s | %63s | %d | %d:%lf", number, bike, &laps, &minutes, &seconds) == 5)
      rows.push_back({number, laps, minutes * 60 + seconds, {}});
    else
      break;  // the crossings follow
  }
  // Each rider's crossings: their count, then the seconds of each from
  // the gate drop, which are whole ticks.
  for (ResultRow& row : rows) {
    int count = 0;
    if (!(in >> count)) break;
    for (double seconds; count-- > 0 && in >> seconds;)
      row.crossings.push_back(std::lround(seconds / TICK_SECONDS));
  }
  return rows;
}

// Esc, down to "Quit", the exit screen and any key.
const std::vector<const char*> QUIT = {"Escape", "Down", "Down", "Down", "Down", "Down",
                                       "Down",   "Down", "Down", "Return", "space"};

// The recorded race played again from "Playback Race" with
// "--accurate-skip", the Skip key pressed every quarter second until the
// demo's end is passed: the results come again, the same riders in the
// same order with the same laps, every time within two ticks of the
// race's (a played-back crossing may move by a tick).
void replay_agrees(const std::string& home, const std::vector<ResultRow>& raced) {
  // The demo's length: its frames of 39 bytes per rider after a header of
  // a few lines, so at most this many ticks.
  std::string demo = home + "/Rutline/demos/default.qzdemo";
  long ticks = (long)(fs::file_size(demo) / (39 * raced.size()));
  GameOnX game("640x480x24", {"--nosound", "--record-video", "--accurate-skip"}, true, {}, home);
  ASSERT_EQ(game.missing(), "");
  Program& run = game.run();
  Keyboard* keyboard = &game.keyboard();
  ASSERT_TRUE(game.wait_drawn()) << run.log();
  // Playback Race; down past Playback Mode and "Prev Page" to the first
  // demo, the only one: "default".
  ASSERT_TRUE(keys_answered(game.display(), game.window(), &run, keyboard,
                            {"Down", "Return", "Down", "Down", "Down", "Return"}))
      << run.log();
  std::string results = home + "/Rutline/results.txt";
  Frame frame;
  int frames = 0, skips = 0;
  double start = now_seconds(), pressed = start;
  // A skip runs a second of the demo at once.
  while (skips * TICK_RATE < ticks + 2 * TICK_RATE &&
         run.read_frame(&frame.width, &frame.height, &frame.rgb)) {
    frames++;
    if (now_seconds() - pressed < 0.25) continue;
    keyboard->tap("slash");
    pressed = now_seconds();
    skips++;
  }
  double took = now_seconds() - start;
  printf("the replay took %.1f s of real time, %d skips, %d frames (%.1f a second)\n", took, skips,
         frames, frames / took);
  EXPECT_TRUE(keys_on_frames(&run, keyboard, QUIT)) << run.log();
  EXPECT_EQ(run.finish(), 0) << run.log() << run.errors();
  ASSERT_TRUE(fs::exists(results)) << "no results after " << skips << " skips\n" << run.log();
  std::vector<ResultRow> replayed = result_rows(test_read_file(results));
  ASSERT_EQ(replayed.size(), raced.size()) << test_read_file(results);
  long most = 0;
  size_t crossings = 0;
  for (size_t i = 0; i < raced.size(); i++) {
    EXPECT_EQ(replayed[i].number, raced[i].number) << i;
    EXPECT_EQ(replayed[i].laps, raced[i].laps) << i;
    // Total times are given to the millisecond, truncated.
    EXPECT_NEAR(replayed[i].seconds, raced[i].seconds, 2 * TICK_SECONDS + 0.001) << i;
    ASSERT_EQ(replayed[i].crossings.size(), raced[i].crossings.size()) << i;
    ASSERT_FALSE(raced[i].crossings.empty()) << i;
    for (size_t j = 0; j < raced[i].crossings.size(); j++) {
      long moved = std::abs(replayed[i].crossings[j] - raced[i].crossings[j]);
      EXPECT_LE(moved, 2) << i << " " << j;
      most = std::max(most, moved);
      crossings++;
    }
  }
  printf("the replay's %zu crossings are within %ld ticks of the race's; its totals %.3f and %.3f s\n",
         crossings, most, replayed[0].seconds, replayed.back().seconds);
}

class RaceProgram : public GameTest {};

TEST_F(RaceProgram, TwoRobotsRideALapFromTheMenusAndTheReplayAgrees) {
  if (!start("640x480x24", {"--nosound", "--record-video"}, true, RACE_HOME)) return;
  ASSERT_TRUE(wait_drawn()) << run().log();
  // New Race; the Track row opens "Choose Track", whose first row is the
  // first track; back on the page, "Start".
  ASSERT_TRUE(keys_answered(display(), window(), &run(), &keyboard(),
                            {"Return", "Down", "Down", "Return", "Down", "Down", "Return", "Down",
                             "Return"}))
      << run().log();
  std::string results = run().home() + "/Rutline/results.txt";
  Frame frame, race_frame, after;
  double start = now_seconds();
  int frames = 0;
  while (recorded_ticks(run().home()) < RACE_TICKS &&
         run().read_frame(&frame.width, &frame.height, &frame.rgb)) {
    if (++frames == 300) race_frame = frame;
    if (fs::exists(results) && fs::file_size(results) > 0) {
      ASSERT_TRUE(run().read_frame(&after.width, &after.height, &after.rgb));
      break;
    }
  }
  double raced = now_seconds() - start;
  ASSERT_FALSE(after.rgb.empty()) << "no results after " << raced << " s, "
                                  << recorded_ticks(run().home()) << " ticks\n"
                                  << run().log();
  printf("the race took %.1f s of real time, %d frames (%.1f a second)\n", raced, frames, frames / raced);
  std::vector<ResultRow> rows = result_rows(test_read_file(results));
  ASSERT_EQ(rows.size(), (size_t)RACE_RIDERS) << test_read_file(results);
  EXPECT_EQ(rows[0].laps, 1);
  EXPECT_EQ(rows[1].laps, 1);
  EXPECT_LT(rows[0].seconds, rows[1].seconds);
  EXPECT_EQ(test_read_file(run().home() + "/Rutline/demos/default.qzdemo").substr(0, 5), "QZ05 ");
  ASSERT_FALSE(race_frame.rgb.empty());
  frame_write_png("hud", "program-race.png", race_frame.rgb, race_frame.width,
                  race_frame.height);
  frame_write_png("hud", "program-results.png", after.rgb, after.width, after.height);
  // The dial in the bottom right corner: its light face below the hub,
  // where the needle never goes, and its dark bezel at its top and left,
  // one diameter from the window's bottom and right edges.
  int radius = (int)(0.2334025 * 480 / 2), below = 480 - radius + 42 * radius / 100;
  EXPECT_GT(mean(race_frame, 640 - radius - 1, below - 1, 640 - radius + 1, below + 1), 190);
  EXPECT_LT(mean(race_frame, 640 - radius - 1, 480 - 2 * radius, 640 - radius + 1, 480 - 2 * radius + 1), 100);
  EXPECT_LT(mean(race_frame, 640 - 2 * radius, 480 - radius - 1, 640 - 2 * radius + 1, 480 - radius + 1), 100);
  // The title box darkens the view at the top left: the strip inside its
  // right edge (x 185 at 640 wide) against the strip just beyond it, so that
  // a drifting cloud lies under both.
  EXPECT_LT(mean(after, 178, 4, 184, 14), 0.85 * mean(after, 186, 4, 192, 14));
  ASSERT_TRUE(keys_on_frames(&run(), &keyboard(), QUIT)) << run().log();
  ASSERT_EQ(run().finish(), 0) << run().log() << run().errors();
  // The replay of the race, in the same home folder.
  fs::remove(results);
  replay_agrees(run().home(), rows);
}

// The data package's first series, "Enter Next Event", a few seconds of
// its race, then the quit: the unfinished event is recorded with the
// running order, the player not placed, so the standings file holds one
// line of n + 1 positions whose last, the player's, is n + 1.
TEST_F(RaceProgram, AnUnfinishedSeriesEventIsRecordedAtTheQuit) {
  // The video only from the race on: the menus over the title are not
  // recorded.
  if (!start("640x480x24", {"--nosound", "--record-video"}, true, RACE_HOME)) return;
  ASSERT_TRUE(wait_drawn()) << run().log();
  // Points Series; down past the hidden "Prev Page" to the first series;
  // on its page, "Enter Next Event".
  ASSERT_TRUE(keys_answered(display(), window(), &run(), &keyboard(),
                            {"Down", "Down", "Return", "Down", "Return", "Down", "Return"}))
      << run().log();
  ASSERT_TRUE(run().log_shows("texture memory used")) << run().log();
  Frame frame;
  for (double end = now_seconds() + 4; now_seconds() < end;)
    ASSERT_TRUE(run().read_frame(&frame.width, &frame.height, &frame.rgb)) << run().log();
  EXPECT_TRUE(keys_on_frames(&run(), &keyboard(), QUIT)) << run().log();
  EXPECT_EQ(run().finish(), 0) << run().log() << run().errors();
  // The first series in the data's order is the club series.
  std::string line = test_read_file(run().home() + "/Rutline/club.series_standings");
  std::istringstream in(line);
  std::vector<int> positions;
  for (int p; in >> p;) positions.push_back(p);
  // Its opponents: the number after the title line.
  std::string series = test_read_file(data_dir() + "/club.series");
  int n = atoi(series.c_str() + series.find('\n') + 1);
  ASSERT_GT(n, 0);
  ASSERT_EQ((int)positions.size(), n + 1) << line << run().log();
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  EXPECT_EQ(positions[n], n + 1) << line;
}

}  // namespace
