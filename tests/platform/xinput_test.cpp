// X input through a real X server (Xvfb) driven by XTest: time stamps,
// characters, system keys, mouse buttons and the mouse and cursor devices.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/orba.h"
#include "platform/window_fixture.h"

// After the test headers: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

extern "C" char** environ;

namespace {

// The waits on a child process or the X server end as soon as what they
// wait for comes, and give up only after this long: a busy machine may
// hold either back for many seconds.
constexpr int64_t STALL_MS = 120000;

// Started as a child with RUTLINE_DESTROY_CHILD naming a title: opens a
// window, says "ready" and pumps until the window dies under it.
class DestroyChild : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* title = getenv("RUTLINE_DESTROY_CHILD");
    if (!title) return;
    setenv("SDL_VIDEODRIVER", "x11", 1);  // every test program starts offscreen
    OrbaWindow* window = orba_gl_window_open(title, 200, 100, 32, 0, 16, 0, 0);
    if (!window) _exit(2);
    printf("ready\n");
    fflush(stdout);
    for (int64_t end = orba_time_ms() + STALL_MS; orba_time_ms() < end;) {
      orba_pump_messages(window);
      orba_sleep(0, 2000);
    }
    _exit(0);
  }
};
::testing::Environment* const g_destroy_child =
    ::testing::AddGlobalTestEnvironment(new DestroyChild);

// Started as a child with RUTLINE_KEY_NAMES_CHILD set: names every key code
// before video starts and again with a window open, and tells the count of
// names that are bare numbers and the names of two keys that the layout
// moves; exit status 1 when some name did not lead back to its key.
class KeyNamesChild : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!getenv("RUTLINE_KEY_NAMES_CHILD")) return;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    int wrong = 0;
    auto look_up = [&](OrbaWindow* window, const char* when) {
      int numbers = 0;
      for (int scan = 0; scan < 512; scan++) {
        const char* name = orba_key_name(window, ORBA_EVENT_KEY + scan);
        int code = 0;
        if (!name || !orba_key_code(window, &code, name) || code != ORBA_EVENT_KEY + scan) {
          printf("%s: 0x%x does not come back\n", when, scan);
          wrong++;
          continue;
        }
        numbers += strncmp(name, "0x", 2) == 0;
      }
      printf("%s %d %s %s\n", when, numbers, orba_key_name(window, 0x1015),
             orba_key_name(window, 0x102C));
    };
    look_up(nullptr, "before");
    OrbaWindow* window = orba_window_create("rutline-key-names", 100, 100, 0);
    if (!window) _exit(2);
    look_up(window, "after");
    fflush(stdout);
    _exit(wrong ? 1 : 0);
  }
};
::testing::Environment* const g_key_names_child =
    ::testing::AddGlobalTestEnvironment(new KeyNamesChild);

pid_t g_xvfb = -1;
std::string g_display;

// The test script's Xvfb when it names one, else our own for this program.
void find_or_start_x_server() {
  const char* named = getenv("RUTLINE_TEST_DISPLAY");
  if (named && *named) {
    g_display = named;
    return;
  }
  for (int n = 140; n < 180 && g_display.empty(); n++) {
    std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (access(lock.c_str(), F_OK) == 0) continue;
    std::string name = ":" + std::to_string(n);
    pid_t pid = fork();
    if (pid == 0) {
      execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             "-noreset", (char*)nullptr);
      _exit(127);
    }
    if (pid < 0) return;
    for (int64_t end = orba_time_ms() + STALL_MS; orba_time_ms() < end;) {
      int status;
      if (waitpid(pid, &status, WNOHANG) == pid) break;  // it gave up (display taken?)
      Display* probe = XOpenDisplay(name.c_str());
      if (probe) {
        XCloseDisplay(probe);
        g_xvfb = pid;
        g_display = name;
        return;
      }
      usleep(50000);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

class XInputTest : public WindowFixture {
 protected:
  static void SetUpTestSuite() { find_or_start_x_server(); }
  static void TearDownTestSuite() {
    if (g_xvfb > 0) {
      kill(g_xvfb, SIGTERM);
      waitpid(g_xvfb, nullptr, 0);
      g_xvfb = -1;
    }
  }
  void SetUp() override {
    WindowFixture::SetUp();
    ASSERT_FALSE(g_display.empty()) << "no X server: RUTLINE_TEST_DISPLAY is unset and "
                                       "Xvfb could not be started";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("DISPLAY", g_display.c_str(), 1);
    // A server resets when its last client leaves and refuses connections
    // meanwhile; holding ours keeps it up for the whole case.
    for (int i = 0; i < 100 && !x_; i++) {
      x_ = XOpenDisplay(g_display.c_str());
      if (!x_) usleep(20000);
    }
    ASSERT_NE(nullptr, x_) << "can't open X display " << g_display;
  }
  void TearDown() override {
    if (x_) XCloseDisplay(x_);
    WindowFixture::TearDown();
  }

  // Our window among the root's children, by its title.
  Window find_window(const char* title) {
    Window root_return, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    XQueryTree(x_, DefaultRootWindow(x_), &root_return, &parent, &children, &count);
    for (unsigned i = 0; i < count && !found; i++) {
      char* name = nullptr;
      if (XFetchName(x_, children[i], &name) && name) {
        if (std::string(name) == title) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
    return found;
  }

  void key(KeySym sym, bool down) {
    XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, sym), down, CurrentTime);
    XFlush(x_);
  }
  void tap(KeySym sym) {
    key(sym, true);
    key(sym, false);
  }

  struct Got {
    int code, pressed;
  };
  // Everything that arrives until the input has been quiet for a while,
  // and at least the expected number of events: those are waited for as
  // long as events keep coming or until the stall limit, since a busy
  // machine may hold the window's pump back for seconds. With none
  // expected, the first event is waited for up to 600 ms. The events are
  // read once more after the time is up, so that a wait that lost the
  // processor for longer still takes what came meanwhile.
  std::vector<Got> collect(OrbaWindow* window, int quiet_ms = 150, size_t expected = 0) {
    XSync(x_, False);
    std::vector<Got> got;
    int64_t start = orba_time_ms(), last = start;
    auto wait_until = [&] {
      if (got.size() < expected) return last + STALL_MS;
      return got.empty() ? start + std::max<int64_t>(600, quiet_ms) : last + quiet_ms;
    };
    for (bool more = true; more;) {
      more = orba_time_ms() < wait_until();
      int code, pressed;
      while (orba_next_event(window, &code, &pressed)) {
        got.push_back({code, pressed});
        last = orba_time_ms();
        more = true;
      }
      if (more) orba_sleep(0, 2000);
    }
    return got;
  }

  // The pointer's shape as shown now: size, hot spot, then its pixels.
  std::vector<unsigned long> pointer_image() {
    XSync(x_, False);
    std::vector<unsigned long> out;
    XFixesCursorImage* image = XFixesGetCursorImage(x_);
    if (!image) return out;
    out = {image->width, image->height, image->xhot, image->yhot};
    out.insert(out.end(), image->pixels, image->pixels + image->width * image->height);
    XFree(image);
    return out;
  }

  void key_code(KeyCode code, bool down) {
    XTestFakeKeyEvent(x_, code, down, CurrentTime);
    XFlush(x_);
  }
  // Switches the server's keyboard layout; the window sees the change as
  // it pumps.
  void set_layout(OrbaWindow* window, const char* layout) {
    std::string command = "setxkbmap -display " + g_display + " " + layout;
    ASSERT_EQ(0, system(command.c_str())) << command;
    if (window) collect(window, 100);
  }
  // This program again as a child with the variable set and the log of
  // its own; its exit status and what it wrote.
  std::pair<int, std::string> run_child(const std::string& variable) {
    std::vector<std::string> env = {variable + "=1", "ORBA_LOGFILE=" + dir_ + "/child.txt"};
    for (char** e = environ; *e; e++)
      if (strncmp(*e, "ORBA_LOGFILE=", 13) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return {-1, ""};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char self[] = "/proc/self/exe";
    char filter[] = "--gtest_filter=XInputTest.*";
    char* argv[] = {self, filter, nullptr};
    pid_t child = -1;
    int spawned = posix_spawn(&child, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;)
      said.append(buffer, (size_t)n);
    close(out[0]);
    int status = -1;
    if (spawned == 0) waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
  }

  void run_checks();
  void check_altgr(OrbaWindow* window);
  void check_key_names_before_video();
  void check_destroy_ends_the_process();

  Display* x_ = nullptr;
};

std::string describe(const std::vector<std::pair<int, int>>& events) {
  std::string text;
  for (auto& e : events) text += std::to_string(e.first) + (e.second ? "+ " : "- ");
  return text;
}

void expect_events(const std::vector<std::pair<int, int>>& want,
                   const std::vector<std::pair<int, int>>& got, const char* what) {
  EXPECT_EQ(want, got) << what << ": got " << describe(got);
}

std::vector<std::pair<int, int>> pairs(const std::vector<int>& flat) {
  std::vector<std::pair<int, int>> out;
  for (size_t i = 0; i + 1 < flat.size(); i += 2) out.push_back({flat[i], flat[i + 1]});
  return out;
}

// One case for both ways of pumping, so that no two of these ever fight
// over the keyboard focus of a shared server.
TEST_F(XInputTest, KeysCharactersButtonsAndDevices) {
  for (const char* options : {"[dinputsticksonly:no]", "[dinputsticksonly:no][threaded:yes]"}) {
    SCOPED_TRACE(options);
    reset();
    set_options(options);
    run_checks();
    check_destroy_ends_the_process();
  }
  check_key_names_before_video();
}

// Names looked up before video starts are the built-in ones; the layout's
// own names come with video all the same, and every name leads back to its
// key at both times, on a German and on the US layout.
void XInputTest::check_key_names_before_video() {
  struct Case {
    const char* layout;
    std::string after;  // the names of the keys at 0x15 and 0x2C with video
  };
  const Case cases[] = {{"de", "Z Y"}, {"us", "Y Z"}};
  for (const Case& c : cases) {
    set_layout(nullptr, c.layout);
    auto [status, said] = run_child("RUTLINE_KEY_NAMES_CHILD");
    EXPECT_EQ(0, status) << c.layout << ": " << said;
    // The lines after the test program's own header.
    auto report = [&](const std::string& when) {
      size_t at = said.find("\n" + when + " ");
      if (at == std::string::npos) return std::string();
      return said.substr(at + 1, said.find('\n', at + 1) - at - 1);
    };
    EXPECT_EQ("before 415 Y Z", report("before")) << "only the built-in names before video";
    int after_numbers = 512;
    char y_key[64] = "", z_key[64] = "";
    sscanf(report("after").c_str(), "after %d %63s %63s", &after_numbers, y_key, z_key);
    EXPECT_LT(after_numbers, 415) << "the system names came with video: " << said;
    EXPECT_EQ(c.after, std::string(y_key) + " " + z_key) << c.layout;
  }
  set_layout(nullptr, "us");
}

// AltGr, Right Alt where the German layout makes it the third-level shift,
// gives its key, and the keys it holds give theirs and their characters;
// Left Alt, and Right Alt on the US layout, stay system keys.
void XInputTest::check_altgr(OrbaWindow* window) {
  set_layout(window, "us");
  KeyCode right_alt = XKeysymToKeycode(x_, XK_Alt_R), left_alt = XKeysymToKeycode(x_, XK_Alt_L);
  KeyCode q = XKeysymToKeycode(x_, XK_q), eight = XKeysymToKeycode(x_, XK_8);
  struct Case {
    const char* layout;
    KeyCode held, tapped;
    std::vector<int> want;
  };
  const Case cases[] = {
      {"de", right_alt, q, {0x1138, 1, 0x1010, 1, '@', 1, 0x1010, 0, 0x1138, 0}},
      {"de", right_alt, eight, {0x1138, 1, 0x1009, 1, '[', 1, 0x1009, 0, 0x1138, 0}},
      {"de", left_alt, q, {}},
      {"us", right_alt, q, {}},
      {"us", left_alt, q, {}},
  };
  std::string layout = "us";
  for (const Case& c : cases) {
    if (layout != c.layout) set_layout(window, c.layout);
    layout = c.layout;
    key_code(c.held, true);
    key_code(c.tapped, true);
    key_code(c.tapped, false);
    key_code(c.held, false);
    std::vector<std::pair<int, int>> got;
    for (const Got& g : collect(window, 150, c.want.size() / 2))
      got.push_back({g.code, g.pressed});
    expect_events(pairs(c.want), got, (std::string(c.layout) + " " + std::to_string(c.held) +
                                       "+" + std::to_string(c.tapped)).c_str());
  }
  set_layout(window, "us");
}

// Somebody else destroying the window ends the program with status 1.
void XInputTest::check_destroy_ends_the_process() {
  std::string title = "rutline-destroy-" + std::to_string(getpid());
  std::string child_log = dir_ + "/child.txt";
  std::vector<std::string> env = {"RUTLINE_DESTROY_CHILD=" + title,
                                  "ORBA_LOGFILE=" + child_log};
  for (char** e = environ; *e; e++)
    if (strncmp(*e, "ORBA_LOGFILE=", 13) != 0) env.push_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int out[2];
  ASSERT_EQ(0, pipe(out));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char self[] = "/proc/self/exe";
  char filter[] = "--gtest_filter=XInputTest.*";  // no tests, no environment
  char* argv[] = {self, filter, nullptr};
  pid_t child = -1;
  int spawned = posix_spawn(&child, self, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  ASSERT_EQ(0, spawned);
  // The child's test program talks first; wait for its word.
  std::string said;
  for (int64_t end = orba_time_ms() + STALL_MS;
       said.find("ready\n") == std::string::npos && orba_time_ms() < end;) {
    pollfd ready = {out[0], POLLIN, 0};
    char buffer[256];
    ssize_t n = poll(&ready, 1, 100) == 1 ? read(out[0], buffer, sizeof buffer) : 0;
    if (n < 0) break;
    said.append(buffer, (size_t)n);
  }
  close(out[0]);
  bool said_ready = said.find("ready\n") != std::string::npos;
  Window victim = said_ready ? find_window(title.c_str()) : 0;
  EXPECT_NE(0u, victim);
  if (victim) {
    XDestroyWindow(x_, victim);
    XFlush(x_);
  }
  int status = 0;
  pid_t done = 0;
  for (int64_t end = orba_time_ms() + STALL_MS; victim && done == 0 && orba_time_ms() < end;) {
    done = waitpid(child, &status, WNOHANG);
    if (done == 0) usleep(10000);
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(1, WEXITSTATUS(status));
  std::ifstream in(child_log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(std::string::npos, text.str().find("Unexpected destroy message!"));
}

void XInputTest::run_checks() {
  std::string title = "rutline-xinput-" + std::to_string(getpid());
  OrbaWindow* window = orba_gl_window_open(title.c_str(), 320, 240, 32, 0, 16, 0, 0);
  ASSERT_NE(nullptr, window);
  EXPECT_TRUE(logged("Setting pixel format "));
  EXPECT_FALSE(logged("Setting pixel format 0"));  // a real X visual
  collect(window, 100);
  Window ours = find_window(title.c_str());
  ASSERT_NE(0u, ours);
  XSetInputFocus(x_, ours, RevertToPointerRoot, CurrentTime);
  int wx = 0, wy = 0;
  Window child;
  XTranslateCoordinates(x_, ours, DefaultRootWindow(x_), 0, 0, &wx, &wy, &child);
  XTestFakeMotionEvent(x_, -1, wx + 10, wy + 10, CurrentTime);
  collect(window, 100);

  auto flatten = [](const std::vector<Got>& got) {
    std::vector<std::pair<int, int>> out;
    for (const Got& g : got) out.push_back({g.code, g.pressed});
    return out;
  };
  // The events sent, as many as are wanted, against those wanted.
  auto expect_next = [&](const std::vector<std::pair<int, int>>& want, const char* what) {
    expect_events(want, flatten(collect(window, 150, want.size())), what);
  };

  // A press and a release 30 ms apart, pumped together 60 ms later, still
  // land in different 1/128 s steps, each no later than the step in which
  // it was sent: they carry the server's stamps, which it gives each event
  // before the reply to the sync that follows. What the clock saw bounds
  // the steps, so that a busy machine, which may stretch the 30 ms to
  // seconds, makes them later, not wrong.
  auto now_us = [] {
    int32_t sec, usec;
    orba_time_now(&sec, &usec);
    return (int64_t)sec * 1000000 + usec;
  };
  std::vector<int> step_of;
  std::vector<std::pair<int, int>> stepped;
  int pressed_by = 0, released_by = 0;
  // The window's own thread queues the events when it gets the processor:
  // one that comes while the steps are walked is taken in the step being
  // walked, whatever its stamp. So the steps are walked once the events
  // are surely queued: a walk that finds fewer than all three, or that
  // lost the processor itself (and so may have let the thread queue them
  // midway), is tried again with new events, for as long as the stall
  // limit allows.
  for (int64_t give_up = orba_time_ms() + STALL_MS; orba_time_ms() < give_up;) {
    collect(window, 50);
    step_of.clear();
    stepped.clear();
    int64_t start_us = now_us();
    // The step that takes an event stamped by then (whole milliseconds,
    // so up to 1 ms after the microseconds).
    auto step_by = [&](int64_t us) {
      return (int)(((us + 1000 - start_us) * 128 + 999999) / 1000000);
    };
    key(XK_a, true);
    XSync(x_, False);
    pressed_by = step_by(now_us());
    orba_sleep(0, 30000);
    key(XK_a, false);
    XSync(x_, False);
    released_by = step_by(now_us());
    orba_sleep(0, 60000);
    // Steps past the pump as well, so that events stamped late are taken
    // and fail the bounds, rather than missing.
    const int steps = step_by(now_us()) + 16;
    int64_t walk_start = orba_time_ms();
    for (int step = 0; step < steps; step++) {
      int64_t limit = start_us + step * 1000000LL / 128;
      int code, pressed;
      while (orba_next_event_until(window, &code, &pressed, (int32_t)(limit / 1000000),
                                   (int32_t)(limit % 1000000))) {
        stepped.push_back({code, pressed});
        step_of.push_back(step);
      }
    }
    if (stepped.size() == 3 && orba_time_ms() - walk_start < 20) break;
  }
  expect_events(pairs({0x101E, 1, 'a', 1, 0x101E, 0}), stepped, "a pressed for 30 ms");
  if (step_of.size() == 3) {
    EXPECT_EQ(step_of[0], step_of[1]);  // the character comes with its key
    EXPECT_GE(step_of[2] - step_of[0], 2);
    EXPECT_LE(step_of[0], pressed_by);
    EXPECT_LE(step_of[2], released_by);
  }

  tap(XK_Tab);
  expect_next(pairs({0x100F, 1, 9, 1, 0x100F, 0}), "Tab");
  tap(XK_BackSpace);
  tap(XK_Return);
  tap(XK_Escape);
  expect_next(pairs({0x100E, 1, 8, 1, 0x100E, 0, 0x101C, 1, 13, 1, 0x101C, 0, 0x1001, 1, 27, 1,
                     0x1001, 0}),
              "Backspace, Enter, Esc");
  key(XK_Control_L, true);
  tap(XK_a);
  key(XK_Control_L, false);
  expect_next(pairs({0x101D, 1, 0x101E, 1, 1, 1, 0x101E, 0, 0x101D, 0}), "Ctrl+A");
  key(XK_Control_L, true);
  tap(XK_BackSpace);
  key(XK_Control_L, false);
  expect_next(pairs({0x101D, 1, 0x100E, 1, 127, 1, 0x100E, 0, 0x101D, 0}), "Ctrl+Backspace");

  // System keys give nothing; a release under Alt of a delivered press
  // still goes out.
  key(XK_Alt_L, true);
  tap(XK_a);
  key(XK_Alt_L, false);
  tap(XK_F10);
  expect_next({}, "Alt+A and F10");
  key(XK_a, true);
  key(XK_Alt_L, true);
  key(XK_a, false);
  key(XK_Alt_L, false);
  expect_next(pairs({0x101E, 1, 'a', 1, 0x101E, 0}), "A released under Alt");
  check_altgr(window);

  // The window's mouse buttons, the relative mouse device and the cursor.
  OrbaAxis* mouse_x = orba_axis_open(window, "mouse-x");
  OrbaAxis* mouse_y = orba_axis_open(window, "mouse-y");
  OrbaAxis* cursor_x = orba_axis_open(window, "cursor-x");
  ASSERT_NE(nullptr, mouse_x);
  ASSERT_NE(nullptr, mouse_y);
  ASSERT_NE(nullptr, cursor_x);
  XTestFakeButtonEvent(x_, 1, True, CurrentTime);
  XTestFakeButtonEvent(x_, 1, False, CurrentTime);
  XTestFakeButtonEvent(x_, 3, True, CurrentTime);
  XTestFakeButtonEvent(x_, 3, False, CurrentTime);
  expect_next(pairs({ORBA_EVENT_MOUSE_LEFT, 1, ORBA_EVENT_MOUSE_LEFT, 0,
                       ORBA_EVENT_MOUSE_RIGHT, 1, ORBA_EVENT_MOUSE_RIGHT, 0}), "mouse buttons");
  XTestFakeRelativeMotionEvent(x_, 7, 3, CurrentTime);
  collect(window, 100);
  EXPECT_EQ(7, orba_axis_read(mouse_x));
  EXPECT_EQ(3, orba_axis_read(mouse_y));
  EXPECT_EQ(0, orba_axis_read(mouse_x));  // motion since the last read
  EXPECT_EQ(17, orba_axis_read(cursor_x));
  orba_axis_close(mouse_x);
  orba_axis_close(mouse_y);
  orba_axis_close(cursor_x);

  // Over the window the pointer is a cross-hair, not the root's own.
  std::vector<unsigned long> over = pointer_image();
  EXPECT_FALSE(over.empty());
  XTestFakeMotionEvent(x_, -1, wx > 400 ? 5 : 1019, wy > 300 ? 5 : 763, CurrentTime);
  collect(window, 50);
  EXPECT_NE(over, pointer_image()) << "the window keeps the root's pointer";
  XTestFakeMotionEvent(x_, -1, wx + 10, wy + 10, CurrentTime);
  collect(window, 50);

  // The keyboard device's buffer overflows while Pause is held; reading the
  // whole state then must find Pause still down, and Num Lock still up.
  int pause = 0;
  ASSERT_EQ(1, orba_key_code(window, &pause, "Keyboard.key[197]"));
  int keyboard_base = pause & ~0xFFFF;
  auto of_keyboard = [&](const std::vector<Got>& got) {
    std::vector<std::pair<int, int>> out;
    for (const Got& g : got)
      if ((g.code & ~0xFFFF) == keyboard_base) out.push_back({g.code & 0xFF, g.pressed});
    return out;
  };
  key(XK_Pause, true);
  for (int i = 0; i < 15; i++) {
    tap(XK_b);
    orba_sleep(0, 3000);  // a release and a press in one millisecond read as a repeat
  }
  XSync(x_, False);
  orba_sleep(0, 50000);
  std::vector<std::pair<int, int>> held = of_keyboard(collect(window));
  int pause_presses = 0;
  for (auto& e : held) {
    EXPECT_NE(0x45, e.first) << "Num Lock: " << describe(held);
    EXPECT_FALSE(e.first == 0xC5 && !e.second) << "Pause released: " << describe(held);
    pause_presses += e.first == 0xC5 && e.second;
  }
  EXPECT_EQ(1, pause_presses) << describe(held);
  key(XK_Pause, false);
  expect_events(pairs({0xC5, 0}), of_keyboard(collect(window, 150, 1)), "Pause released");

  // The names of the X keyboard layout also lead back to their keys.
  orba_key_names_reset_for_test();
  for (int scan = 0; scan < 512; scan++) {
    const char* name = orba_key_name(window, ORBA_EVENT_KEY + scan);
    int code = 0;
    ASSERT_EQ(1, orba_key_code(window, &code, name)) << name;
    EXPECT_EQ(ORBA_EVENT_KEY + scan, code) << name;
  }
  orba_gl_window_close(window);
}

}  // namespace
