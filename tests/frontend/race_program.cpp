// The real game raced from its menus under an X server of its own: two
// robots ride one lap on the first track, chosen through "Choose Track",
// with the demo recorded; the HUD's dial shows during the race and the
// results' title box after it; then the quit through the exit screen. And
// a points-series event entered from the series' page and left unfinished,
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

#include "support/files.h"
#include "support/program.h"

namespace fs = std::filesystem;
using namespace program_harness;

namespace {

constexpr double PATIENCE = 120;
constexpr double RACE_SECONDS = 360;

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

// The keys, a quarter second apart: each is taken in a step of its own,
// so that one opening a page is not taken again by it.
void keys(Keyboard* keyboard, const std::vector<const char*>& names) {
  for (const char* name : names) {
    keyboard->tap(name);
    usleep(250000);
  }
}

// The results file's rows: rider number, laps, total seconds.
struct ResultRow {
  std::string number;
  int laps;
  double seconds;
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
      rows.push_back({number, laps, minutes * 60 + seconds});
    else
      break;  // the crossings follow
  }
  return rows;
}

TEST(RaceProgram, TwoRobotsRideALapFromTheMenus) {
  OwnXvfb server("640x480x24");
  if (server.name().empty()) GTEST_SKIP() << "needs Xvfb";
  Display* display = XOpenDisplay(server.name().c_str());
  ASSERT_NE(display, nullptr);
  Program run({{"QZ_HOME", data_dir()}, {"DISPLAY", server.name()}, {"SDL_VIDEODRIVER", "x11"},
               {"SDL_AUDIODRIVER", "dummy"}},
              {"--nosound", "--record-video"}, true, RACE_HOME);
  Window window = wait_for_window(display, PATIENCE);
  ASSERT_NE(window, 0u) << run.log() << run.errors();
  Keyboard keyboard(display, window);
  if (!keyboard.available()) GTEST_SKIP() << "needs XTest";
  usleep(1000000);
  // New Race; the Track row opens "Choose Track", whose first row is the
  // first track; back on the page, "Start".
  keys(&keyboard, {"Return", "Down", "Down", "Return", "Down", "Down", "Return", "Down", "Return"});
  std::string results = run.home() + "/Rutline/results.txt";
  Frame frame, race_frame, after;
  double start = now_seconds();
  int frames = 0;
  while (now_seconds() - start < RACE_SECONDS && run.read_frame(&frame.width, &frame.height, &frame.rgb)) {
    if (++frames == 300) race_frame = frame;
    if (fs::exists(results) && fs::file_size(results) > 0) {
      ASSERT_TRUE(run.read_frame(&after.width, &after.height, &after.rgb));
      break;
    }
  }
  double raced = now_seconds() - start;
  ASSERT_FALSE(after.rgb.empty()) << "no results after " << raced << " s\n" << run.log();
  printf("the race took %.1f s of real time, %d frames (%.1f a second)\n", raced, frames, frames / raced);
  std::vector<ResultRow> rows = result_rows(test_read_file(results));
  ASSERT_EQ(rows.size(), 2u) << test_read_file(results);
  EXPECT_EQ(rows[0].laps, 1);
  EXPECT_EQ(rows[1].laps, 1);
  EXPECT_LT(rows[0].seconds, rows[1].seconds);
  EXPECT_EQ(test_read_file(run.home() + "/Rutline/demos/default.qzdemo").substr(0, 5), "QZ05 ");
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
  // The title box darkens the view at the top left, beside the same sky.
  EXPECT_LT(mean(after, 4, 4, 20, 14), 0.85 * mean(after, 200, 4, 216, 14));
  // Esc, down to "Quit", the exit screen and any key; the video is left
  // first, so that the game never waits on it.
  run.close_video();
  keys(&keyboard, {"Escape", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return", "space"});
  EXPECT_EQ(run.wait(PATIENCE), 0) << run.log() << run.errors();
  XCloseDisplay(display);
}

// The data package's first series, "Enter Next Event", a few seconds of
// its race, then the quit: the unfinished event is recorded with the
// running order, the player not placed, so the standings file holds one
// line of n + 1 positions whose last, the player's, is n + 1.
TEST(RaceProgram, AnUnfinishedSeriesEventIsRecordedAtTheQuit) {
  OwnXvfb server("640x480x24");
  if (server.name().empty()) GTEST_SKIP() << "needs Xvfb";
  Display* display = XOpenDisplay(server.name().c_str());
  ASSERT_NE(display, nullptr);
  Program run({{"QZ_HOME", data_dir()}, {"DISPLAY", server.name()}, {"SDL_VIDEODRIVER", "x11"},
               {"SDL_AUDIODRIVER", "dummy"}},
              {"--nosound"}, false, RACE_HOME);
  Window window = wait_for_window(display, PATIENCE);
  ASSERT_NE(window, 0u) << run.log() << run.errors();
  Keyboard keyboard(display, window);
  if (!keyboard.available()) GTEST_SKIP() << "needs XTest";
  usleep(1000000);
  // Points Series; down past the hidden "Prev Page" to the first series;
  // on its page, "Enter Next Event".
  keys(&keyboard, {"Down", "Down", "Return", "Down", "Return", "Down", "Return"});
  ASSERT_TRUE(run.log_shows("texture memory used", PATIENCE)) << run.log();
  usleep(4000000);
  keys(&keyboard, {"Escape", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return", "space"});
  EXPECT_EQ(run.wait(PATIENCE), 0) << run.log() << run.errors();
  XCloseDisplay(display);
  // The first series in the data's order is the club series.
  std::string line = test_read_file(run.home() + "/Rutline/club.series_standings");
  std::istringstream in(line);
  std::vector<int> positions;
  for (int p; in >> p;) positions.push_back(p);
  // Its opponents: the number after the title line.
  std::string series = test_read_file(data_dir() + "/club.series");
  int n = atoi(series.c_str() + series.find('\n') + 1);
  ASSERT_GT(n, 0);
  ASSERT_EQ((int)positions.size(), n + 1) << line << run.log();
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  EXPECT_EQ(positions[n], n + 1) << line;
}

}  // namespace
