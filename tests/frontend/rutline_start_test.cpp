// The real program's start-up with two tracks: the track picked in New
// Race comes back at the next start, and a demo named on the command line
// plays on its own track, or, when it cannot be opened, is told and starts
// no race.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool) would break GoogleTest's headers.
#include <X11/Xlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/game_test.h"
#include "support/program.h"

namespace fs = std::filesystem;
using namespace program_harness;

namespace {

constexpr double PATIENCE = 120;

// A second track in the home folder: the data's own, under a folder and a
// name that sort after it, so the first track stays the built-in choice.
const char SECOND_TRACK[] = "zridge";

std::map<std::string, std::string> second_track_home() {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(data_dir() + "/ridge")) {
    std::string name = entry.path().filename().string();
    if (name.rfind("lines_", 0) == 0) continue;
    files[std::string(SECOND_TRACK) + "/" + name] = test_read_file(entry.path().string());
  }
  files[std::string(SECOND_TRACK) + "/desc"] = "Zz Ridge\n";
  return files;
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

std::string config_track(const std::string& home) {
  std::string config = test_read_file(home + "/Rutline/config");
  size_t at = config.find("\ntrack=");
  if (at == std::string::npos) return "(none)";
  at += 7;
  return config.substr(at, config.find('\n', at) - at);
}

class RutlineStart : public GameTest {};

// New Race, the Track row's chooser, its second track, then the quit: the
// choice is saved. ("--track" starts a robot race under the menu, so that
// frames are recorded to send the keys by.) The next start, with no
// "--track", takes the saved track as the setting New Race shows, which
// the quit after it writes again.
TEST_F(RutlineStart, TheTrackPickedInNewRaceComesBackAtTheNextStart) {
  if (!start("320x240x24", {"--nosound", "--record-video", "--track", "ridge"}, true,
             second_track_home()))
    return;
  ASSERT_TRUE(keys_on_frames(&run(), &keyboard(),
                             {"Return", "Down", "Down", "Return", "Down", "Down", "Down", "Return"}));
  ASSERT_EQ(close_until_exit(display(), window(), &run(), PATIENCE), 0) << run().errors();
  ASSERT_EQ(config_track(run().home()), SECOND_TRACK) << run().log();

  GameOnX again("320x240x24", {"--nosound"}, false, {}, run().home());
  ASSERT_EQ(again.missing(), "");
  ASSERT_TRUE(again.run().log_shows("GL_VERSION", PATIENCE)) << again.run().log();
  ASSERT_EQ(close_until_exit(again.display(), again.window(), &again.run(), PATIENCE), 0)
      << again.run().errors();
  EXPECT_EQ(config_track(run().home()), SECOND_TRACK);
}

// A demo of the second track with one rider and a few frames of the
// starting grid: the race it starts is played on that track, though the
// "track" setting names the first.
TEST_F(RutlineStart, ADemoOnTheCommandLinePlaysOnItsOwnTrack) {
  std::map<std::string, std::string> home = second_track_home();
  std::string demo = std::string("QZ05 1 0 1\n") + SECOND_TRACK + "\ncrf450(2011)\n7\n";
  home["demos/recorded.qzdemo"] = demo + std::string(39 * 64, '\0');
  if (!start("320x240x24", {"--nosound", "--debug", "@demos/recorded.qzdemo"}, false, home)) return;
  ASSERT_TRUE(run().log_shows("MB texture memory used", PATIENCE)) << run().log();
  std::string log = run().log();
  EXPECT_NE(log.find(std::string("Loading '@") + SECOND_TRACK), std::string::npos) << log;
  EXPECT_EQ(log.find("Loading '@ridge'"), std::string::npos) << log;
  EXPECT_EQ(log.find("Can't play the demo"), std::string::npos) << log;
  EXPECT_EQ(close_until_exit(display(), window(), &run(), PATIENCE), 0) << run().errors();
}

// A demo file that does not exist: one line says so, and the game waits
// at its menu; the only bikes freed are shutdown's.
TEST_F(RutlineStart, ADemoThatCannotBeOpenedIsToldAndStartsNoRace) {
  if (!start("320x240x24", {"--nosound", "nosuch.qzdemo"})) return;
  ASSERT_TRUE(run().log_shows("Can't play the demo 'nosuch.qzdemo'\n", PATIENCE)) << run().log();
  usleep(500000);
  EXPECT_EQ(run().wait(0), -1) << "ended: " << run().errors();
  EXPECT_EQ(close_until_exit(display(), window(), &run(), PATIENCE), 0) << run().errors();
  std::string log = run().log();
  EXPECT_EQ(count(log, "Can't play the demo"), 1u) << log;
  EXPECT_EQ(count(log, "Deallocating bikes"), 1u) << log;
  EXPECT_EQ(log.find("texture memory used"), std::string::npos) << log;
  EXPECT_EQ(run().errors(), "");
}

}  // namespace
