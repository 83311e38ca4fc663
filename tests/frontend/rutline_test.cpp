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

namespace fs = std::filesystem;

namespace {

double now_seconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec * 1e-9;
}

// One run of build/bin/rutline with its own home folder and environment
// changes (an empty value removes the variable).
class Program {
 public:
  Program(const std::map<std::string, std::string>& changes) {
    root_ = test_temp_folder("run");
    std::map<std::string, std::string> env;
    for (char** item = environ; *item; item++) {
      std::string text = *item;
      size_t eq = text.find('=');
      if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
    }
    env["XDG_DATA_HOME"] = root_;
    for (const auto& [name, value] : changes) {
      if (value.empty())
        env.erase(name);
      else
        env[name] = value;
    }
    std::vector<std::string> texts;
    for (const auto& [name, value] : env) texts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : texts) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string program = std::string(getenv("RUTLINE_BIN_DIR")) + "/rutline";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (root_ + "/stderr.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {program.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  bool started() const { return pid_ > 0; }
  // The exit status, or -1 when it has not ended within the time.
  int wait(double seconds) {
    double end = now_seconds() + seconds;
    while (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (now_seconds() > end) return -1;
      usleep(20000);
    }
    return -1;
  }
  std::string log() const { return test_read_file(root_ + "/Rutline/lastlog.txt"); }
  std::string errors() const { return test_read_file(root_ + "/stderr.txt"); }
  // Waits until the log holds text.
  bool log_shows(const std::string& text, double seconds) {
    double end = now_seconds() + seconds;
    while (log().find(text) == std::string::npos)
      if (now_seconds() > end) return false;
      else usleep(20000);
    return true;
  }

 private:
  std::string root_;
  pid_t pid_ = -1;
};

// The top-level window titled title, or 0.
Window find_window(Display* display, Window parent, const char* title) {
  Window root, up, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; i++) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (!strcmp(name, title)) found = children[i];
      XFree(name);
    }
    if (!found) found = find_window(display, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

// What a window manager sends when the player clicks the close box.
void send_delete_window(Display* display, Window window) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

std::string data_dir() { return getenv("RUTLINE_DATA_DIR"); }

// An X server of this test's own, so that the game's window takes no
// input focus from other tests on a shared display.
class OwnXvfb {
 public:
  OwnXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    char* argv[] = {(char*)"Xvfb", (char*)"-displayfd", fd.data(), (char*)"-screen", (char*)"0",
                    (char*)"800x600x24", (char*)"-nolisten", (char*)"tcp", nullptr};
    if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    close(fds[1]);
    // Xvfb writes its display number once it takes connections.
    std::string number;
    pollfd wait = {fds[0], POLLIN, 0};
    char c;
    while (pid_ > 0 && poll(&wait, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~OwnXvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace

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
