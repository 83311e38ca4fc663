// The real program, started as a player would start it.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool) would break GoogleTest's headers.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/game_test.h"
#include "support/program.h"

namespace fs = std::filesystem;
using namespace program_harness;

// The cases that run the game under an X server of their own.
class RutlineOnX : public GameTest {};

TEST(Rutline, WithoutDataItSaysSoAndFails) {
  fs::path empty = fs::temp_directory_path() / ("rutline-empty-" + std::to_string(getpid()));
  fs::create_directories(empty);
  // No display: the message box falls back to standard error.
  Program run({{"QZ_HOME", empty.string()}, {"DISPLAY", ""}, {"SDL_VIDEODRIVER", "offscreen"}});
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.finish(), 1);
  // The box's text names both folders searched and says how to point the
  // game at its data, on standard error with its last newline kept and no
  // other added; the log says the same.
  std::string box = "Problem starting Rutline: Can't find game data\n";
  std::string errors = run.errors();
  EXPECT_EQ(errors.find(box), 0u) << errors;
  const std::string end = "QZ_HOME=/path/to/data rutline\n";
  EXPECT_EQ(errors.rfind(end), errors.size() - end.size()) << errors;
  std::string log = run.log();
  for (const std::string& said :
       {"  " + run.home() + "/Rutline/\n", "  " + empty.string() + "/\n",
        "QZ_HOME is \"" + empty.string() + "\"", std::string("Set QZ_HOME to the folder")}) {
    EXPECT_NE(errors.find(said), std::string::npos) << said << "\n" << errors;
    EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
  }
  // The home folder and the log exist, the check's set-up message was the
  // run's first log call, and no window was made.
  ASSERT_NE(log.find(']'), std::string::npos);
  EXPECT_EQ(log.find("] Logfile \""), log.find(']')) << log;
  EXPECT_EQ(log.find("Creating window"), std::string::npos);
  fs::remove_all(empty);
}

// "--help" shows the options and ends well, with or without the data.
TEST(Rutline, HelpEndsWellWithoutTheData) {
  Program run({{"QZ_HOME", "/nonexistent"}, {"DISPLAY", ""}, {"SDL_VIDEODRIVER", "offscreen"}},
              {"--help"});
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(run.errors(), "");
}

namespace {

// Every process as /proc tells it: its id, state, parent and group.
struct ProcessEntry {
  pid_t pid;
  char state;
  int parent, group;
};
std::vector<ProcessEntry> processes() {
  std::vector<ProcessEntry> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = test_read_file(entry.path().string() + "/stat");
    size_t close = stat.rfind(')');
    ProcessEntry process = {(pid_t)atoi(name.c_str()), 0, 0, 0};
    if (close != std::string::npos && sscanf(stat.c_str() + close + 1, " %c %d %d", &process.state,
                                             &process.parent, &process.group) == 3)
      found.push_back(process);
  }
  return found;
}

std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> found;
  for (const ProcessEntry& process : processes())
    if (process.parent == pid) found.push_back(process.pid);
  return found;
}

// The processes of a group that have not ended (a zombie has).
int group_alive(pid_t group) {
  int alive = 0;
  for (const ProcessEntry& process : processes())
    alive += process.group == group && process.state != 'Z' && process.state != 'X';
  return alive;
}

}  // namespace

// Without its data, under X, the game shows its box and says the same on
// standard error; Ctrl-C or a desktop's log-out ends it while the box is
// up, and the box goes with it: no window and no process of it is left.
TEST(Rutline, WithoutDataASignalEndsTheGameAndItsBox) {
  for (int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(number);
    OwnXvfb server("640x480x24");
    if (server.name().empty()) GTEST_SKIP() << "needs Xvfb";
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    Program run({{"QZ_HOME", "/nonexistent"}, {"DISPLAY", server.name()}, {"SDL_VIDEODRIVER", "x11"}});
    ASSERT_TRUE(run.started());
    XErrorHandler previous = XSetErrorHandler(ignore_x_errors);
    Window box = 0;
    for (Stall clock(&run); !box && clock.seconds() < STALL_LIMIT; usleep(50000))
      box = find_window(display, DefaultRootWindow(display), "Problem starting Rutline");
    ASSERT_NE(box, 0u) << run.errors();
    EXPECT_NE(run.errors().find("Can't find game data"), std::string::npos) << run.errors();
    std::vector<pid_t> helpers = children_of(run.pid());
    ASSERT_EQ(helpers.size(), 1u);
    run.send_signal(number);
    EXPECT_EQ(run.finish(30), 128 + number);
    bool gone = false;
    for (Stall clock(&run); !gone && clock.seconds() < 30; usleep(50000))
      gone = !group_alive(helpers[0]) &&
             !find_window(display, DefaultRootWindow(display), "Problem starting Rutline");
    EXPECT_TRUE(gone);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
  }
}

TEST(Rutline, WithTheDataItOpensItsWindowOffscreen) {
  Program run({{"QZ_HOME", data_dir()}, {"DISPLAY", ""}, {"SDL_VIDEODRIVER", "offscreen"}});
  ASSERT_TRUE(run.started());
  EXPECT_TRUE(run.log_shows("Creating OpenGL context")) << run.log();
  std::string log = run.log();
  EXPECT_EQ(log.find("] Logfile \""), log.find(']')) << log;
  EXPECT_EQ(run.wait(0.5), -1) << "ended: " << run.errors();
  EXPECT_EQ(run.errors(), "");
}

// The harness's waits hold on as long as the game puts something out and
// give up once it has put out nothing for the stall limit: a game stopped
// after its window opened fails a wait of 2 s in about 2 s, and lines
// added to its log every half second for 4 s hold the wait that long.
TEST(Rutline, AWaitGivesUpOnAStoppedGameAtItsStallLimit) {
  Program run({{"QZ_HOME", data_dir()}, {"DISPLAY", ""}, {"SDL_VIDEODRIVER", "offscreen"}});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.log_shows("Creating OpenGL context")) << run.log();
  ASSERT_EQ(kill(run.pid(), SIGSTOP), 0);
  const double STALL = 2, FED = 4;
  double start = now_seconds();
  EXPECT_EQ(run.finish(STALL), -1);
  double stalled = now_seconds() - start;
  EXPECT_GE(stalled, STALL);
  EXPECT_LT(stalled, STALL + 30);
  std::thread feeder([&] {
    for (double end = now_seconds() + FED; now_seconds() < end; usleep(500000))
      std::ofstream(run.home() + "/Rutline/lastlog.txt", std::ios::app) << "a line\n";
  });
  start = now_seconds();
  EXPECT_FALSE(run.log_shows("no such line", STALL));
  double fed = now_seconds() - start;
  feeder.join();
  EXPECT_GE(fed, FED + STALL - 0.6) << "the wait gave up while lines came";
  kill(run.pid(), SIGCONT);
}

TEST_F(RutlineOnX, CloseBoxEndsItCleanly) {
  if (!start("800x600x24", {})) return;
  ASSERT_TRUE(run().log_shows("Creating OpenGL context"));
  usleep(300000);
  EXPECT_EQ(run().wait(0), -1) << "ended before the close: " << run().errors();
  // The first request opens the exit screen and waits there.
  send_delete_window(display(), window());
  EXPECT_EQ(run().wait(1.5), -1) << "the first close request ended it: " << run().errors();
  EXPECT_FALSE(fs::exists(run().home() + "/Rutline/config"));
  EXPECT_EQ(close_until_exit(display(), window(), &run()), 0) << run().errors();
  std::string log = run().log();
  EXPECT_NE(log.find("Deleting OpenGL context"), std::string::npos) << log;
  EXPECT_NE(log.find("Window shutdown complete"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(run().home() + "/Rutline/config"));
}

// Ctrl-C and a log-out's SIGTERM close the game as the exit screen would:
// status 0, the shutdown's steps in the log and the settings changed since
// the start on disk. A "--track" that names no track is told in the log.
TEST(Rutline, SignalsShutItDownAndSaveTheSettings) {
  for (int number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(number);
    Program run({{"QZ_HOME", data_dir()}, {"DISPLAY", ""}, {"SDL_VIDEODRIVER", "offscreen"}},
                {"--nosound", "--width", "512", "--height", "384", "--track", "nosuch"});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.log_shows("texture memory used")) << run.log();
    EXPECT_EQ(run.wait(0.5), -1) << "ended: " << run.errors();
    EXPECT_FALSE(fs::exists(run.home() + "/Rutline/config"));
    run.send_signal(number);
    EXPECT_EQ(run.finish(), 0) << run.errors();
    std::string log = run.log();
    EXPECT_NE(log.find("No track \"nosuch\"; racing on \""), std::string::npos) << log;
    EXPECT_NE(log.find("Deallocating track"), std::string::npos) << log;
    EXPECT_NE(log.find("Window shutdown complete"), std::string::npos) << log;
    std::string config = test_read_file(run.home() + "/Rutline/config");
    EXPECT_NE(config.find("xres=512\n"), std::string::npos) << config;
    EXPECT_NE(config.find("yres=384\n"), std::string::npos) << config;
  }
}

// A home folder that cannot be made or written (here it would lie below a
// plain file, which stops root too): the game still runs, and says once on
// standard error that nothing will be saved.
TEST(Rutline, AnUnwritableHomeIsToldOnce) {
  std::string folder = test_temp_folder("unwritable");
  test_write_file(folder + "/file", "");
  Program run({{"QZ_HOME", data_dir()}, {"DISPLAY", ""}, {"SDL_VIDEODRIVER", "offscreen"},
               {"XDG_DATA_HOME", folder + "/file"}},
              {"--nosound"});
  ASSERT_TRUE(run.started());
  const std::string told = "/file/Rutline/\" cannot be written (";
  // Told before the window opens; then the game runs on.
  double end = now_seconds() + STALL_LIMIT;
  while (run.errors().find("nothing will be saved\n") == std::string::npos && now_seconds() < end)
    usleep(20000);
  EXPECT_EQ(run.wait(1.0), -1) << "ended: " << run.errors();
  run.send_signal(SIGTERM);
  EXPECT_EQ(run.finish(), 0) << run.errors();
  std::string errors = run.errors();
  size_t at = errors.find(told);
  ASSERT_NE(at, std::string::npos) << errors;
  EXPECT_EQ(errors.find(told, at + 1), std::string::npos) << errors;
  EXPECT_NE(errors.find("nothing will be saved\n"), std::string::npos) << errors;
  test_remove_folder(folder);
}

TEST(Rutline, ABadOptionIsToldWithoutAWindow) {
  Program run({{"QZ_HOME", data_dir()}, {"DISPLAY", ""}, {"SDL_VIDEODRIVER", "offscreen"}},
              {"--bogus"});
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.finish(), 1);
  EXPECT_NE(run.errors().find("bad option '--bogus'\n"), std::string::npos) << run.errors();
  EXPECT_EQ(run.log().find("Creating window"), std::string::npos);
}

TEST(Rutline, DataWithoutATrackFails) {
  std::string folder = test_temp_folder("no-tracks");
  fs::copy_file(data_dir() + "/zzzz.vak", folder + "/zzzz.vak");
  Program run({{"QZ_HOME", folder}, {"DISPLAY", ""}, {"SDL_VIDEODRIVER", "offscreen"}});
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.finish(), 1);
  EXPECT_EQ(run.errors(), "No tracks found\n");
  test_remove_folder(folder);
}

TEST(Rutline, OpenHomeAsksTheFileManager) {
  // A stand-in xdg-open that notes its argument.
  std::string bin = test_temp_folder("xdg-bin");
  std::string note = bin + "/called";
  test_write_file(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > " + note + "\n");
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  Program run({{"QZ_HOME", data_dir()}, {"DISPLAY", ""}, {"SDL_VIDEODRIVER", "offscreen"},
               {"PATH", bin + ":" + getenv("PATH")}},
              {"--open-home"});
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(test_read_file(note), run.home() + "/Rutline");
  test_remove_folder(bin);
}

// Keys typed into the window reach the menus: down to "Quit", enter, and
// any key ends the game cleanly; a closed video pipe does not end it.
TEST_F(RutlineOnX, KeysFromTheXServerReachTheGame) {
  if (!start("320x240x24", {"--nosound", "--record-video"}, true)) return;
  ASSERT_TRUE(run().log_shows("GL_VERSION")) << run().log();
  run().close_video();
  ASSERT_TRUE(wait_drawn()) << run().log();
  usleep(500000);
  EXPECT_EQ(run().wait(0), -1) << "ended: " << run().errors();
  for (int i = 0; i < 8; i++) keyboard().tap("Down");
  keyboard().tap("Return");
  usleep(500000);
  EXPECT_EQ(run().wait(0), -1) << "the key that chose Quit ended it: " << run().errors();
  int status = -1;
  for (Stall clock(&run()); status < 0 && clock.seconds() < STALL_LIMIT;) {
    keyboard().tap("q");
    status = run().wait(0.5);
  }
  EXPECT_EQ(status, 0) << run().errors();
  std::string log = run().log();
  EXPECT_NE(log.find("Deallocating bikes"), std::string::npos) << log;
  EXPECT_NE(log.find("Window shutdown complete"), std::string::npos) << log;
  EXPECT_EQ(run().errors(), "");
}

namespace {

using Frames = std::vector<std::vector<unsigned char>>;

// The player's race comes from the menus: "--track" starts the robot race
// under the main menu, and with Gate 1 "Human" in "@config" the keys
// "enter" (New Race), "down" and "enter" ("Start"), one frame apart (the
// key that opens a page is not taken again by it), start the player's
// race on that track in the step after the third frame.
const std::vector<std::string> PLAYER_TRACK = {"--track", "ridge"};
const std::map<std::string, std::string> PLAYER_GATE = {{"config", "slot00=Human\n"}};
const char* const RACE_KEYS[] = {"Return", "Down", "Return"};
constexpr int RACE_KEY_FRAMES = 3;

// The arguments with the robot race's track added.
std::vector<std::string> with_track(std::vector<std::string> args) {
  args.insert(args.end(), PLAYER_TRACK.begin(), PLAYER_TRACK.end());
  return args;
}

// The menu key to tap after frame k on the way to the player's race.
const char* race_key_after(int k) { return k < RACE_KEY_FRAMES ? RACE_KEYS[k] : nullptr; }

// A key pressed or released right after frame `after`.
struct KeyAction {
  int after;
  const char* keysym;
  bool pressed;
};

// A race in a 160 x 120 screen, run with args and "--record-video": its
// first frames; the player alone on the main track started from the
// menus, or with player false the robot race of "--track" in args with
// "esc" closing the main menu over it after the first frame; then the keys
// given, each after its frame with the game blocked writing the next one,
// then a wait of settle_us (longer than a frame's advance).
Frames recorded_ride(int frames, const std::vector<KeyAction>& actions,
                     const std::vector<std::string>& args, useconds_t settle_us, int* width,
                     int* height, std::string* log, bool player = true) {
  Frames out;
  std::vector<std::string> all_args = player ? with_track(args) : args;
  all_args.push_back("--record-video");
  GameOnX game("160x120x24", all_args, true,
               player ? PLAYER_GATE : std::map<std::string, std::string>{});
  if (!game.display()) return out;
  Program& run = game.run();
  Window window = game.window();
  std::vector<unsigned char> rgb;
  std::vector<KeyAction> all;
  for (int k = 0; k < (player ? RACE_KEY_FRAMES : 1); k++) {
    const char* key = player ? race_key_after(k) : "Escape";
    all.push_back({k, key, true});
    all.push_back({k, key, false});
  }
  all.insert(all.end(), actions.begin(), actions.end());
  for (int k = 0; k < frames && window && run.read_frame(width, height, &rgb); k++) {
    out.push_back(rgb);
    bool sent = false;
    for (const KeyAction& action : all)
      if (action.after == k && (sent || run.wait_blocked())) {
        game.keyboard().key(action.keysym, action.pressed);
        sent = true;
      }
    if (sent) usleep(settle_us);
  }
  run.close_video();
  int status = window ? close_until_exit(game.display(), window, &run) : run.finish();
  *log = run.log() + run.errors() + "\nstatus " + std::to_string(status);
  if (status != 0 || !run.errors().empty()) out.clear();
  return out;
}

// A warped race: 100 steps a frame, without sound.
Frames warped_ride(int frames, const std::vector<KeyAction>& actions, int* width, int* height,
                   std::string* log, const std::vector<std::string>& options = {}, bool player = true) {
  std::vector<std::string> args = {"--nosound", "--warp"};
  args.insert(args.end(), options.begin(), options.end());
  // Longer than a warped frame's 100 steps.
  return recorded_ride(frames, actions, args, 1200000, width, height, log, player);
}

}  // namespace

// The keyboard rides the bike: two warped runs agree frame for frame until
// one of them holds the throttle after the gate drop; 2 s later its
// picture has moved on far more than the idle run's has.
TEST(Rutline, TheThrottleKeyRidesTheBike) {
  const int PRESS = 25, LATER = PRESS + 3;  // a warped frame is 100 steps, 0.78 s
  int width = 0, height = 0;
  std::string idle_log, ridden_log;
  // The rider waits for the gate to drop on his own foot ("Dab When
  // Stopped").
  std::vector<KeyAction> keys;
  Frames idle = warped_ride(LATER + 1, keys, &width, &height, &idle_log);
  if (idle.empty() && idle_log.find("status") == std::string::npos) GTEST_SKIP() << "needs Xvfb";
  keys.push_back({PRESS, "x", true});
  Frames ridden = warped_ride(LATER + 1, keys, &width, &height, &ridden_log);
  ASSERT_EQ(idle.size(), (size_t)LATER + 1) << idle_log;
  ASSERT_EQ(ridden.size(), (size_t)LATER + 1) << ridden_log;
  for (int k = 0; k <= PRESS; k++)
    ASSERT_EQ(frame_difference(idle[k], ridden[k]), 0) << "frame " << k;
  double idle_change = frame_difference(idle[PRESS], idle[LATER]);
  double ridden_change = frame_difference(ridden[PRESS], ridden[LATER]);
  double apart = frame_difference(idle[LATER], ridden[LATER]);
  printf("idle run's change %.2f, ridden run's %.2f, the two apart %.2f\n", idle_change,
         ridden_change, apart);
  EXPECT_GT(apart, 10.0);
  EXPECT_GT(ridden_change, 2 * idle_change + 5);
  for (int k : {PRESS, LATER}) {
    frame_write_png("frontend", "idle-" + std::to_string(k) + ".png", idle[k], width, height);
    frame_write_png("frontend", "ridden-" + std::to_string(k) + ".png", ridden[k], width, height);
  }
}

// A ride at a locked rate with the video and the raw audio recorded: the
// picture is sky over ground and changes with Tab, "s" saves a screenshot,
// the audio holds one block per tick, and the quit is clean.
TEST_F(RutlineOnX, TabScreenshotAndTheRecordings) {
  std::string audio = test_temp_folder("audio") + "/ride.raw";
  if (!start("160x120x24", with_track({"--lock-fps", "32", "--record-video", "--record-audio", audio}),
             true, PLAYER_GATE))
    return;
  // The player's race from the menus first.
  const int TAB_AFTER = 8, SHOT_AFTER = 12, FRAMES = 16;
  int width = 0, height = 0, frames = 0;
  Frames seen;
  std::vector<unsigned char> rgb;
  while (frames < FRAMES && run().read_frame(&width, &height, &rgb)) {
    seen.push_back(rgb);
    const char* key = race_key_after(frames);
    if (frames == TAB_AFTER) key = "Tab";
    if (frames == SHOT_AFTER) key = "s";
    if (key && run().wait_blocked()) {
      keyboard().tap(key);
      usleep(100000);  // longer than a locked frame's 1/32 s
    }
    frames++;
  }
  ASSERT_EQ(frames, FRAMES) << run().log() << run().errors();
  // Sky above ground: the top rows are bluer than the bottom rows.
  auto blue_excess = [&](const std::vector<unsigned char>& f, int y0, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; y++)
      for (int x = 0; x < width; x++) {
        const unsigned char* p = &f[((size_t)y * width + x) * 3];
        sum += p[2] - (p[0] + p[1]) / 2.0;
      }
    return sum / ((y1 - y0) * width);
  };
  EXPECT_GT(blue_excess(seen[4], 0, height / 6) - blue_excess(seen[4], height - height / 6, height),
            40);
  // Tab moves from the rider's view to the chase camera.
  double before = frame_difference(seen[TAB_AFTER - 2], seen[TAB_AFTER]);
  double across = frame_difference(seen[TAB_AFTER], seen[TAB_AFTER + 2]);
  printf("two frames apart before Tab %.2f, across it %.2f\n", before, across);
  EXPECT_GT(across, 2 * before + 5);
  run().close_video();
  EXPECT_TRUE(run().log_shows("Saved \"screenshot001.png\"")) << run().log();
  EXPECT_TRUE(fs::exists(run().home() + "/Rutline/screenshot001.png"));
  EXPECT_EQ(close_until_exit(display(), window(), &run()), 0) << run().errors();
  // One 1380-byte block per tick, four or five ticks for each frame seen
  // after the first (the robot race runs on under the main menu).
  auto bytes = fs::file_size(audio);
  EXPECT_EQ(bytes % 1380, 0u);
  EXPECT_GE(bytes, 1380u * 4 * (FRAMES - 2));
  std::string log = run().log();
  EXPECT_NE(log.find("Deallocating bikes"), std::string::npos) << log;
  EXPECT_NE(log.find("Window shutdown complete"), std::string::npos) << log;
  EXPECT_EQ(run().errors(), "");
  frame_write_png("frontend", "before-tab.png", seen[TAB_AFTER], width, height);
  frame_write_png("frontend", "after-tab.png", seen[TAB_AFTER + 2], width, height);
  test_remove_folder(fs::path(audio).parent_path().string());
}

// "--track" starts the robot race on that track: a robot in the first
// slot and no player, so the keyboard rides no bike. Two warped runs, one
// of them holding the throttle and steering after the gate drop, agree
// frame for frame; in the player's race the same keys move the picture
// (above).
TEST(Rutline, TheTrackOptionStartsARaceWithoutThePlayer) {
  const int DROPPED = 25, LATER = DROPPED + 3;
  int width = 0, height = 0;
  std::string log[2];
  Frames runs[2];
  std::vector<KeyAction> keys;
  for (int run = 0; run < 2; run++) {
    runs[run] = warped_ride(LATER + 1, keys, &width, &height, &log[run], {"--track", "ridge"}, false);
    if (run == 0 && runs[0].empty() && log[0].find("status") == std::string::npos)
      GTEST_SKIP() << "needs Xvfb";
    ASSERT_EQ(runs[run].size(), (size_t)LATER + 1) << log[run];
    keys = {{DROPPED, "x", true}, {DROPPED, "Left", true}};
  }
  for (int k = 0; k <= LATER; k++)
    ASSERT_EQ(frame_difference(runs[0][k], runs[1][k]), 0) << "frame " << k;
  printf("the robot's view changes by %.2f over three warped frames after the drop\n",
         frame_difference(runs[0][DROPPED], runs[0][LATER]));
  frame_write_png("frontend", "track-" + std::to_string(LATER) + ".png", runs[0][LATER], width,
                  height);
}

// Pause at a locked rate: no video frame and no tick (so no audio block)
// for a second of wall time, and a second Pause goes on where it stopped.
TEST_F(RutlineOnX, PauseStopsTheFramesAndTheTicks) {
  std::string audio = test_temp_folder("audio") + "/pause.raw";
  if (!start("160x120x24", with_track({"--lock-fps", "32", "--record-video", "--record-audio", audio}),
             true, PLAYER_GATE))
    return;
  const int PAUSE_AFTER = 8, FRAMES = 16;
  int width = 0, height = 0, frames = 0;
  std::vector<unsigned char> rgb;
  double paused_for = 0;
  while (frames < FRAMES && run().read_frame(&width, &height, &rgb)) {
    const char* key = frames == PAUSE_AFTER ? "Pause" : race_key_after(frames);
    if (key && run().wait_blocked()) {
      keyboard().tap(key);
      usleep(100000);  // longer than a locked frame's 1/32 s
    }
    if (frames == PAUSE_AFTER) {
      // The frame the game was writing when Pause came is the last one.
      ASSERT_TRUE(run().read_frame(&width, &height, &rgb));
      frames++;
      double start = now_seconds();
      EXPECT_FALSE(run().frame_ready(1.0)) << "a frame came while paused";
      paused_for = now_seconds() - start;
      keyboard().tap("Pause");
      EXPECT_TRUE(run().frame_ready(STALL_LIMIT)) << "no frame after the second Pause";
    }
    frames++;
  }
  ASSERT_EQ(frames, FRAMES) << run().log() << run().errors();
  run().close_video();
  EXPECT_EQ(close_until_exit(display(), window(), &run()), 0) << run().errors();
  EXPECT_GE(paused_for, 1.0);
  // Four ticks a frame after the first (the robot race runs on under the
  // main menu), and none for the second of the pause (128 at this rate).
  auto blocks = fs::file_size(audio) / AUDIO_BLOCK_BYTES;
  EXPECT_EQ(fs::file_size(audio) % AUDIO_BLOCK_BYTES, 0u);
  EXPECT_GE(blocks, 4u * (FRAMES - 2));
  EXPECT_LE(blocks, 4u * (FRAMES + 2));
  EXPECT_EQ(run().errors(), "");
  test_remove_folder(fs::path(audio).parent_path().string());
}

// One run at a locked rate with sound: its frames and its raw audio.
struct SoundRide {
  Frames frames;
  std::string audio;
  std::string log;
};

SoundRide sound_ride(int frames, const std::vector<KeyAction>& keys, int* width, int* height) {
  SoundRide ride;
  std::string folder = test_temp_folder("audio");
  std::string audio = folder + "/ride.raw";
  // Longer than a locked frame's 1/32 s.
  ride.frames = recorded_ride(frames, keys, {"--lock-fps", "32", "--record-audio", audio}, 100000,
                              width, height, &ride.log);
  ride.audio = test_read_file(audio);
  test_remove_folder(folder);
  return ride;
}

// Two runs with the same keys after the same frames give the same bytes,
// picture and sound; the engine is heard, louder while the throttle is held.
TEST(Rutline, TheSameKeysGiveTheSameFramesAndSound) {
  // The player's race starts after the menu keys of the first frames; its
  // engine is heard from some frames on.
  const int IDLE = RACE_KEY_FRAMES + 2, THROTTLE = IDLE + 14, STEER = THROTTLE + 4, TAB = STEER + 4,
            RELEASE = 40, FRAMES = 44;
  std::vector<KeyAction> keys = {{THROTTLE, "x", true},    {STEER, "Left", true},
                                 {TAB, "Tab", true},       {TAB, "Tab", false},
                                 {RELEASE, "x", false},    {RELEASE, "Left", false}};
  int width = 0, height = 0;
  SoundRide runs[2];
  for (int run = 0; run < 2; run++) {
    runs[run] = sound_ride(FRAMES, keys, &width, &height);
    if (run == 0 && runs[0].frames.empty() && runs[0].log.find("status") == std::string::npos)
      GTEST_SKIP() << "needs Xvfb";
    ASSERT_EQ(runs[run].frames.size(), (size_t)FRAMES) << runs[run].log;
  }
  for (int k = 0; k < FRAMES; k++) {
    const auto& a = runs[0].frames[k];
    const auto& b = runs[1].frames[k];
    auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    ASSERT_TRUE(at.first == a.end()) << "frame " << k << ", pixel "
                                     << (at.first - a.begin()) / 3;
  }
  const std::string& a = runs[0].audio;
  const std::string& b = runs[1].audio;
  // Blocks by frame: four ticks a frame after the first.
  auto block = [](int frame) { return (size_t)(4 * (frame - 1)); };
  // The game goes on stepping, and recording sound, from the last frame
  // read until the quit reaches it, for as long as that takes: only the
  // sound of the frames read is compared.
  const size_t compared = block(FRAMES) * AUDIO_BLOCK_BYTES;
  ASSERT_GE(a.size(), compared);
  ASSERT_GE(b.size(), compared);
  auto at = std::mismatch(a.begin(), a.begin() + compared, b.begin());
  ASSERT_TRUE(at.first == a.begin() + compared) << "audio byte " << (at.first - a.begin());
  double idle = audio_loudness(a, block(IDLE), block(THROTTLE) - block(IDLE));
  // The engine takes some 0.4 s to run up against the closed gate.
  double held = audio_loudness(a, block(THROTTLE + 16), block(RELEASE) - block(THROTTLE + 16));
  printf("engine loudness (RMS about 128): idle %.2f, throttle held %.2f\n", idle, held);
  EXPECT_GT(idle, 0.5);
  EXPECT_GT(held, 2 * idle);
}

// A video reader that goes away after two frames stops the recording, not
// the game; the quit still ends it cleanly and says why the video stopped.
TEST_F(RutlineOnX, AVideoReaderThatClosesLeavesTheGameRunning) {
  if (!start("160x120x24", with_track({"--nosound", "--lock-fps", "32", "--record-video"}), true))
    return;
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  for (int k = 0; k < 2; k++) ASSERT_TRUE(run().read_frame(&width, &height, &rgb)) << k;
  run().close_video();
  usleep(1000000);
  EXPECT_EQ(run().wait(0), -1) << "ended: " << run().errors();
  EXPECT_EQ(close_until_exit(display(), window(), &run()), 0) << run().errors();
  std::string log = run().log();
  EXPECT_NE(log.find("Window shutdown complete"), std::string::npos) << log;
  EXPECT_EQ(run().errors(), "");
}

// A player's way through the menus with the mouse and the keys: the
// settings edited there are in "@config" after the quit.
TEST_F(RutlineOnX, MenusWithTheMouseAndTheKeys) {
  if (!start("800x600x24", {"--nosound"}, false,
             {{"config", "video_mode=Windowed\nxres=640\nyres=480\n"}}))
    return;
  // The main menu over the title, once the loop runs.
  ASSERT_TRUE(wait_drawn()) << run().log();
  usleep(1500000);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display(), window(), &attributes));
  EXPECT_EQ(attributes.width, 640);
  EXPECT_EQ(attributes.height, 480);
  Pointer pointer(display(), window());
  // One input at a time, each once the game has drawn its answer to the
  // one before: a page drops the keys that come before it is drawn.
  bool lost = false;
  auto tap = [&](const char* keysym, int times = 1) {
    if (lost) return;
    lost = !keys_answered(display(), window(), &run(), &keyboard(),
                          std::vector<const char*>(times, keysym));
    EXPECT_FALSE(lost) << "no answer to " << keysym << "\n" << run().log();
  };
  // "Graphics/Sound Setup", the main menu's seventh button: 15 pixels a
  // unit at 640 x 480, rows 1.375 units apart from 4.5 units down.
  int row_top = (int)((4.5 + 6 * 1.375 - 1) * 15);
  pointer.move(100, row_top + 7);
  usleep(400000);
  ASSERT_TRUE(input_answered(display(), window(), &run(), [&] { pointer.click(); }));
  tap("Down", 13);  // "Volume"
  tap("Left", 3);
  tap("Up", 13);
  tap("Return");  // "Back to Main Menu"
  tap("Down", 7);  // "Customize Controls"
  tap("Return");
  tap("Down");  // "Throttle"
  tap("Return");
  tap("q");
  tap("Up");
  tap("Return");
  tap("Down", 5);  // "Bike Setup"
  tap("Return");
  tap("Down", 3);  // "Bike"
  tap("Return");
  tap("Down", 3);  // the chooser's second model
  tap("Return");
  tap("Return");  // "Back to Main Menu"
  tap("Down", 8);  // "Quit"
  tap("Return");
  EXPECT_EQ(run().wait(0), -1) << "the key that chose Quit ended it: " << run().errors();
  int status = -1;
  for (Stall clock(&run()); status < 0 && clock.seconds() < STALL_LIMIT;) {
    keyboard().tap("space");
    status = run().wait(0.5);
  }
  EXPECT_EQ(status, 0) << run().errors();
  std::string config = test_read_file(run().home() + "/Rutline/config");
  for (const char* line : {"\nvolume=7.000000\n", "\nbike=crf450(2011)\n", "\nbike_texture=default\n",
                           "\nvideo_mode=Windowed\n"})
    EXPECT_NE(("\n" + config).find(line), std::string::npos) << line << " in\n" << config;
  // The key's name is the system's, which names letters in capitals; names
  // compare without case.
  size_t at = config.find("\nthrottle_key=(k)");
  ASSERT_NE(at, std::string::npos) << config;
  std::string name = config.substr(at + 17, config.find('\n', at + 1) - at - 17);
  EXPECT_STRCASEEQ(name.c_str(), "q") << config;
}
