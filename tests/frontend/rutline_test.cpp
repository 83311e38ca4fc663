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

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/program.h"

namespace fs = std::filesystem;
using namespace program_harness;

TEST(Rutline, WithoutDataItSaysSoAndFails) {
  fs::path empty = fs::temp_directory_path() / ("rutline-empty-" + std::to_string(getpid()));
  fs::create_directories(empty);
  // No display: the message box falls back to standard error.
  Program run({{"QZ_HOME", empty.string()}, {"DISPLAY", ""}, {"SDL_VIDEODRIVER", "offscreen"}});
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.wait(30), 1);
  // The box's text keeps its one newline on standard error.
  std::string box = "Problem starting Rutline: Can't find game data\n";
  std::string errors = run.errors();
  EXPECT_NE(errors.find(box), std::string::npos) << errors;
  EXPECT_EQ(errors.find(box + "\n"), std::string::npos) << errors;
  // The home folder and the log exist, the check's set-up message was the
  // run's first log call, and no window was made.
  std::string log = run.log();
  ASSERT_NE(log.find(']'), std::string::npos);
  EXPECT_EQ(log.find("] Logfile \""), log.find(']')) << log;
  EXPECT_EQ(log.find("Creating window"), std::string::npos);
  fs::remove_all(empty);
}

TEST(Rutline, WithTheDataItOpensItsWindowOffscreen) {
  Program run({{"QZ_HOME", data_dir()}, {"DISPLAY", ""}, {"SDL_VIDEODRIVER", "offscreen"}});
  ASSERT_TRUE(run.started());
  EXPECT_TRUE(run.log_shows("Creating OpenGL context", 30)) << run.log();
  std::string log = run.log();
  EXPECT_EQ(log.find("] Logfile \""), log.find(']')) << log;
  EXPECT_EQ(run.wait(0.5), -1) << "ended: " << run.errors();
  EXPECT_EQ(run.errors(), "");
}

TEST(Rutline, CloseBoxEndsItCleanly) {
  OwnXvfb server;
  if (server.name().empty()) GTEST_SKIP() << "needs Xvfb";
  const char* display_name = server.name().c_str();
  Display* display = XOpenDisplay(display_name);
  ASSERT_NE(display, nullptr);
  Program run({{"QZ_HOME", data_dir()}, {"DISPLAY", display_name}, {"SDL_VIDEODRIVER", "x11"}});
  ASSERT_TRUE(run.started());
  Window window = 0;
  for (double end = now_seconds() + 30; !window && now_seconds() < end; usleep(50000))
    window = find_window(display, DefaultRootWindow(display), "Rutline");
  ASSERT_NE(window, 0u) << run.log() << run.errors();
  ASSERT_TRUE(run.log_shows("Creating OpenGL context", 30));
  usleep(300000);
  EXPECT_EQ(run.wait(0), -1) << "ended before the close: " << run.errors();
  send_delete_window(display, window);
  EXPECT_EQ(run.wait(30), 0) << run.errors();
  XCloseDisplay(display);
  std::string log = run.log();
  EXPECT_NE(log.find("Deleting OpenGL context"), std::string::npos) << log;
  EXPECT_NE(log.find("Window shutdown complete"), std::string::npos) << log;
}

TEST(Rutline, ABadOptionIsToldWithoutAWindow) {
  Program run({{"QZ_HOME", data_dir()}, {"DISPLAY", ""}, {"SDL_VIDEODRIVER", "offscreen"}},
              {"--bogus"});
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.wait(30), 1);
  EXPECT_NE(run.errors().find("bad option '--bogus'\n"), std::string::npos) << run.errors();
  EXPECT_EQ(run.log().find("Creating window"), std::string::npos);
}

TEST(Rutline, DataWithoutATrackFails) {
  std::string folder = test_temp_folder("no-tracks");
  fs::copy_file(data_dir() + "/zzzz.vak", folder + "/zzzz.vak");
  Program run({{"QZ_HOME", folder}, {"DISPLAY", ""}, {"SDL_VIDEODRIVER", "offscreen"}});
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.wait(30), 1);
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
  EXPECT_EQ(run.wait(30), 0);
  EXPECT_EQ(test_read_file(note), run.home() + "/Rutline");
  test_remove_folder(bin);
}

// Esc typed into the window ends the game cleanly; a closed video pipe
// does not end it.
TEST(Rutline, KeysFromTheXServerReachTheGame) {
  OwnXvfb server("320x240x24");
  if (server.name().empty()) GTEST_SKIP() << "needs Xvfb";
  Display* display = XOpenDisplay(server.name().c_str());
  ASSERT_NE(display, nullptr);
  Program run({{"QZ_HOME", data_dir()}, {"DISPLAY", server.name()}, {"SDL_VIDEODRIVER", "x11"},
               {"SDL_AUDIODRIVER", "dummy"}},
              {"--nosound", "--record-video"}, true);
  ASSERT_TRUE(run.started());
  Window window = wait_for_window(display, 30);
  ASSERT_NE(window, 0u) << run.log() << run.errors();
  ASSERT_TRUE(run.log_shows("GL_VERSION", 30)) << run.log();
  run.close_video();
  usleep(500000);
  EXPECT_EQ(run.wait(0), -1) << "ended: " << run.errors();
  Keyboard keyboard(display, window);
  if (!keyboard.available()) GTEST_SKIP() << "needs XTest";
  keyboard.tap("Escape");
  EXPECT_EQ(run.wait(30), 0) << run.errors();
  XCloseDisplay(display);
  std::string log = run.log();
  EXPECT_NE(log.find("Deallocating bikes"), std::string::npos) << log;
  EXPECT_NE(log.find("Window shutdown complete"), std::string::npos) << log;
  EXPECT_EQ(run.errors(), "");
}
