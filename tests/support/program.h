// The whole-program harness: the real rutline binary with a temporary
// home folder and the generated data, under an X server of its own, given
// input only as X events and read only through its own outputs (standard
// error, the log, the exit status and the recorded video frames).
#pragma once

// Xlib's macros (None, Bool) would break GoogleTest's headers: include this
// after them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/gfx/image.h"
#include "support/files.h"

namespace program_harness {

namespace fs = std::filesystem;

inline double now_seconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec * 1e-9;
}

// The waits on a game give up only when it has shown no progress (a line
// in its log or on standard error, bytes of video) for this long: a busy
// machine may hold a game back for many seconds, but it never ends its
// output for minutes, and a run takes as long as it keeps going.
constexpr double STALL_LIMIT = 120;

inline long file_size_or_zero(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? (long)info.st_size : 0;
}

// One run of build/bin/rutline with its own home folder and environment
// changes (an empty value removes the variable).
class Program {
 public:
  static constexpr int PIPE_PAGE = 4096;
  // changes: environment changes; args: after the program name; video:
  // standard output into a pipe for read_frame; home_files: files written
  // into the home folder first, by name ("config" is "@config"); home: an
  // earlier run's folder to run in again (that run's Program removes it),
  // empty for a new one.
  Program(const std::map<std::string, std::string>& changes,
          const std::vector<std::string>& args = {}, bool video = false,
          const std::map<std::string, std::string>& home_files = {},
          const std::string& home = "") {
    own_root_ = home.empty();
    root_ = own_root_ ? test_temp_folder("run") : home;
    for (const auto& [name, bytes] : home_files) test_write_file(root_ + "/Rutline/" + name, bytes);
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
    int fds[2] = {-1, -1};
    if (video && pipe(fds) == 0) {
      posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    // Nothing else of ours: a game left running after its test died must
    // hold no pipe or lock of the test's runner open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::vector<std::string> words = args;
    std::vector<char*> argv = {program.data()};
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (fds[1] >= 0) close(fds[1]);
    video_ = fds[0];
    // One page: the game blocks writing a frame until this side reads.
    if (video_ >= 0) fcntl(video_, F_SETPIPE_SZ, PIPE_PAGE);
  }
  ~Program() {
    if (video_ >= 0) close(video_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (own_root_) fs::remove_all(root_, ignored);
  }

  bool started() const { return pid_ > 0; }
  // A signal to the game, as a terminal or a desktop's log-out sends it.
  void send_signal(int number) {
    if (pid_ > 0) kill(pid_, number);
  }
  pid_t pid() const { return pid_; }
  const std::string& home() const { return root_; }
  // What the game has put out so far: its log and standard error, and the
  // video read or waiting in the pipe. A change is progress.
  long progress() const {
    int queued = 0;
    if (video_ >= 0 && ioctl(video_, FIONREAD, &queued) != 0) queued = 0;
    return file_size_or_zero(root_ + "/Rutline/lastlog.txt") +
           file_size_or_zero(root_ + "/stderr.txt") + video_read_ + queued;
  }
  // Reads the next P6 frame (top row first); false at the stream's end or
  // when the game sends nothing for the stall limit, so that a stuck game
  // fails the case with its log instead of outliving it.
  bool read_frame(int* width, int* height, std::vector<unsigned char>* rgb) {
    std::string header;
    int newlines = 0;
    char c;
    while (newlines < 3) {
      if (!frame_ready(STALL_LIMIT) || read(video_, &c, 1) != 1) return false;
      video_read_++;
      header += c;
      if (c == '\n') newlines++;
    }
    if (sscanf(header.c_str(), "P6\n%d %d\n255\n", width, height) != 2) return false;
    rgb->resize((size_t)*width * *height * 3);
    size_t got = 0;
    while (got < rgb->size()) {
      if (!frame_ready(STALL_LIMIT)) return false;
      ssize_t n = read(video_, rgb->data() + got, rgb->size() - got);
      if (n <= 0) return false;
      got += (size_t)n;
      video_read_ += n;
    }
    return true;
  }
  // After a frame is read: waits until the pipe is full again, so the game
  // is blocked writing the next frame with this frame's steps done. Keys
  // sent now reach the first step of the next frame's steps, provided the
  // caller waits longer than a frame's advance before reading on. False
  // once the game has shown no progress for stall seconds.
  bool wait_blocked(double stall = STALL_LIMIT);
  // True when the next frame's bytes arrive within the time.
  bool frame_ready(double seconds) {
    pollfd wait = {video_, POLLIN, 0};
    return poll(&wait, 1, (int)(seconds * 1000)) == 1 && (wait.revents & POLLIN);
  }
  // Stops reading the video, as a reader that goes away.
  void close_video() {
    if (video_ >= 0) close(video_);
    video_ = -1;
  }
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
  // The exit status, or -1 once the game has shown no progress for stall
  // seconds before it ended.
  int finish(double stall = STALL_LIMIT);
  std::string log() const { return test_read_file(root_ + "/Rutline/lastlog.txt"); }
  std::string errors() const { return test_read_file(root_ + "/stderr.txt"); }
  // Waits until the log holds text; false once the game has shown no
  // progress for stall seconds.
  bool log_shows(const std::string& text, double stall = STALL_LIMIT);

 private:
  std::string root_;
  bool own_root_ = true;
  pid_t pid_ = -1;
  int video_ = -1;
  long video_read_ = 0;
};

// The clock of a wait on a game: the seconds since the wait began or the
// game last showed progress, whichever came later.
class Stall {
 public:
  explicit Stall(const Program* run) : run_(run), mark_(run->progress()), since_(now_seconds()) {}
  double seconds() {
    long now = run_->progress();
    if (now != mark_) {
      mark_ = now;
      since_ = now_seconds();
    }
    return now_seconds() - since_;
  }

 private:
  const Program* run_;
  long mark_;
  double since_;
};

inline bool Program::wait_blocked(double stall) {
  for (Stall clock(this); clock.seconds() < stall; usleep(2000)) {
    int queued = 0;
    if (ioctl(video_, FIONREAD, &queued) == 0 && queued >= PIPE_PAGE) return true;
  }
  return false;
}

inline int Program::finish(double stall) {
  for (Stall clock(this); pid_ > 0;) {
    int status = wait(0.1);
    if (status >= 0 || pid_ <= 0) return status;
    if (clock.seconds() >= stall) return -1;
  }
  return -1;
}

inline bool Program::log_shows(const std::string& text, double stall) {
  for (Stall clock(this); log().find(text) == std::string::npos; usleep(20000))
    if (clock.seconds() >= stall) return false;
  return true;
}

// Mean absolute difference of two frames per colour sample; 255 when they
// cannot be compared.
inline double frame_difference(const std::vector<unsigned char>& a,
                               const std::vector<unsigned char>& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  double sum = 0;
  for (size_t i = 0; i < a.size(); i++) sum += std::abs((int)a[i] - (int)b[i]);
  return sum / a.size();
}

// A video frame (top row first) as a PNG for a person to look at:
// "<build>/test-output/<folder>/<name>".
inline void frame_write_png(const std::string& folder, const std::string& name,
                            const std::vector<unsigned char>& rgb, int width, int height) {
  std::vector<unsigned char> bottom_up(rgb.size());
  size_t row = (size_t)width * 3;
  for (int y = 0; y < height; y++)
    memcpy(bottom_up.data() + (size_t)(height - 1 - y) * row, rgb.data() + (size_t)y * row, row);
  std::string out = std::string(getenv("RUTLINE_BIN_DIR")) + "/../test-output/" + folder + "/";
  test_make_folders(out);
  image_write_png_rgb((out + name).c_str(), bottom_up.data(), width, height);
}

// "--record-audio": 8-bit unsigned stereo, one block of this many bytes
// for every step in which a tick ran.
constexpr int AUDIO_BLOCK_BYTES = 1380;

// The RMS about the silent 128 of blocks first..first+count-1 of a raw
// audio recording (0 for none there).
inline double audio_loudness(const std::string& bytes, size_t first, size_t count) {
  size_t begin = first * AUDIO_BLOCK_BYTES;
  size_t end = std::min(bytes.size(), (first + count) * AUDIO_BLOCK_BYTES);
  if (begin >= end) return 0;
  double sum = 0;
  for (size_t i = begin; i < end; i++) {
    double v = (unsigned char)bytes[i] - 128.0;
    sum += v * v;
  }
  return std::sqrt(sum / (double)(end - begin));
}

// The top-level window titled title, or 0. The title's bytes are read
// whatever their type: SDL's message box names itself in UTF-8, which
// XFetchName does not return.
inline Window find_window(Display* display, Window parent, const char* title) {
  Window root, up, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; i++) {
    XTextProperty name = {};
    if (XGetWMName(display, children[i], &name) && name.value) {
      if (name.format == 8 && name.nitems == strlen(title) &&
          !memcmp(name.value, title, name.nitems))
        found = children[i];
      XFree(name.value);
    }
    if (!found) found = find_window(display, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

// What a window manager sends when the player clicks the close box.
inline void send_delete_window(Display* display, Window window) {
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

inline std::string data_dir() { return getenv("RUTLINE_DATA_DIR"); }

// An X server of this test's own, so that the game's window takes no
// input focus from other tests on a shared display.
class OwnXvfb {
 public:
  explicit OwnXvfb(const std::string& size = "800x600x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    // The display number comes on descriptor 3; nothing else of ours goes
    // with it (see Program).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    char* argv[] = {(char*)"Xvfb", (char*)"-displayfd", (char*)"3", (char*)"-screen", (char*)"0",
                    (char*)size.c_str(), (char*)"-nolisten", (char*)"tcp", nullptr};
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    // Xvfb writes its display number once it takes connections; a busy
    // machine may hold its start back for as long as it holds a game's.
    std::string number;
    pollfd wait = {fds[0], POLLIN, 0};
    char c;
    while (pid_ > 0 && poll(&wait, 1, (int)(STALL_LIMIT * 1000)) == 1 && read(fds[0], &c, 1) == 1 &&
           c != '\n')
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

}  // namespace program_harness

namespace program_harness {

// Whether the server fakes input (XTest).
inline bool has_xtest(Display* display) {
  int event, error, major, minor;
  return display && XTestQueryExtension(display, &event, &error, &major, &minor);
}

// Input as a player gives it: XTest key events by key symbol, with the
// game's window focused and the server's auto-repeat off, so that a held
// key is one press.
class Keyboard {
 public:
  Keyboard(Display* display, Window window) : display_(display) {
    XAutoRepeatOff(display_);
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  bool available() const { return has_xtest(display_); }
  void key(const char* keysym_name, bool pressed) {
    KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym_name));
    XTestFakeKeyEvent(display_, code, pressed, CurrentTime);
    XSync(display_, False);
  }
  void tap(const char* keysym_name) {
    key(keysym_name, true);
    key(keysym_name, false);
  }

 private:
  Display* display_;
};

// The pointer as a player moves it: XTest motion to a point of the game's
// window (window pixels, top-left origin) and clicks of the left button.
class Pointer {
 public:
  Pointer(Display* display, Window window) : display_(display), window_(window) {}
  void move(int x, int y) {
    Window child;
    int root_x = 0, root_y = 0;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &root_x, &root_y,
                          &child);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), root_x, root_y, CurrentTime);
    XSync(display_, False);
  }
  void button(bool pressed) {
    XTestFakeButtonEvent(display_, 1, pressed, CurrentTime);
    XSync(display_, False);
  }
  void click() {
    button(true);
    button(false);
  }

 private:
  Display* display_;
  Window window_;
};

// The window is gone once the game has ended; a late request to it is no
// fault of the test's.
inline int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// Close requests, as a player clicks the close box: the first opens the
// exit screen, the next one ends the game. They go out every half second
// (so that no two reach one step) until the game ends; its exit status,
// or -1 once it has shown no progress for stall seconds.
inline int close_until_exit(Display* display, Window window, Program* run,
                            double stall = STALL_LIMIT) {
  XErrorHandler previous = XSetErrorHandler(ignore_x_errors);
  int status = -1;
  for (Stall clock(run); status < 0 && clock.seconds() < stall;) {
    send_delete_window(display, window);
    status = run->wait(0.5);
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  return status;
}

// Waits for the game's window on the display; 0 when none came before the
// game showed no progress for stall seconds.
// Windows come and go while the tree is walked (SDL makes and drops one at
// start-up): a request about a vanished one is no fault, and Xlib's own
// handler would end the test without its teardown.
inline Window wait_for_window(Display* display, const Program* run, double stall = STALL_LIMIT) {
  XErrorHandler previous = XSetErrorHandler(ignore_x_errors);
  Window window = 0;
  for (Stall clock(run); !window && clock.seconds() < stall; usleep(50000))
    window = find_window(display, DefaultRootWindow(display), "Rutline");
  XSync(display, False);
  XSetErrorHandler(previous);
  return window;
}

// Waits until the game has drawn into its window (a pixel that is not
// black): its frame loop runs, so keys sent now reach its menus, however
// long a busy machine held its start-up back. False once the game has
// shown no progress for stall seconds with nothing drawn. (A game that
// records video blocks on its first recorded frame until it is read: wait
// for that frame instead.)
inline bool wait_for_drawing(Display* display, Window window, const Program* run,
                             double stall = STALL_LIMIT) {
  XErrorHandler previous = XSetErrorHandler(ignore_x_errors);
  bool drawn = false;
  for (Stall clock(run); !drawn && clock.seconds() < stall; usleep(100000)) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) continue;
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height,
                              AllPlanes, ZPixmap);
    if (!image) continue;
    for (int y = 0; y < attributes.height && !drawn; y += 4)
      for (int x = 0; x < attributes.width && !drawn; x += 4)
        drawn = (XGetPixel(image, x, y) & 0xffffff) != 0;
    XDestroyImage(image);
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  return drawn;
}

// The window's picture above its bottom tenth (where the main menu's
// disclaimer fades out by itself), or empty when it cannot be read.
inline std::vector<unsigned long> window_picture(Display* display, Window window) {
  std::vector<unsigned long> pixels;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return pixels;
  int height = attributes.height * 9 / 10;
  if (attributes.width <= 0 || height <= 0) return pixels;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, height, AllPlanes, ZPixmap);
  if (!image) return pixels;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < attributes.width; x++) pixels.push_back(XGetPixel(image, x, y) & 0xffffff);
  XDestroyImage(image);
  return pixels;
}

// Gives the game one input (a key, a click) and waits for its answer: a
// window picture other than the one before. A menu drops the input that
// comes between a page's change and its drawing, so inputs sent at a
// fixed pace are lost whenever a busy machine draws slower than the pace;
// the next input waits for this one's drawing instead. False when the
// input got no answer before the game showed no progress for stall seconds.
inline bool input_answered(Display* display, Window window, const Program* run,
                           const std::function<void()>& input, double stall = STALL_LIMIT) {
  XErrorHandler previous = XSetErrorHandler(ignore_x_errors);
  std::vector<unsigned long> before = window_picture(display, window);
  input();
  bool answered = false;
  for (Stall clock(run); !answered && clock.seconds() < stall; usleep(20000))
    answered = window_picture(display, window) != before;
  XSync(display, False);
  XSetErrorHandler(previous);
  return answered;
}

// Keys to the menus, each once the one before has been answered.
inline bool keys_answered(Display* display, Window window, const Program* run,
                          Keyboard* keyboard, const std::vector<const char*>& names,
                          double stall = STALL_LIMIT) {
  for (const char* name : names)
    if (!input_answered(display, window, run, [&] { keyboard->tap(name); }, stall)) return false;
  return true;
}

// Keys to a game that records video, each sent after a frame with the game
// blocked writing the next one, and two frames more read before the next
// key: each is taken in a step of its own, and a page it opens is drawn
// before the next key comes, however busy the machine. After the last
// (which may end the game) the video is left, so that the game never
// waits on it. False once the game has shown no progress for stall
// seconds.
inline bool keys_on_frames(Program* run, Keyboard* keyboard, const std::vector<const char*>& names,
                           double stall = STALL_LIMIT) {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  for (size_t i = 0; i < names.size(); i++) {
    for (int k = 0; k < (i ? 3 : 1); k++)
      if (!run->read_frame(&width, &height, &rgb)) return false;
    if (!run->wait_blocked(stall)) return false;
    keyboard->tap(names[i]);
  }
  run->close_video();
  return true;
}

// What the whole-program cases under X begin with: an X server of their
// own, a connection to it, one run of the game on it with the generated
// data and the dummy sound driver, and the game's window. The arguments
// after the screen are Program's.
class GameOnX {
 public:
  GameOnX(const std::string& screen, const std::vector<std::string>& args, bool video = false,
          const std::map<std::string, std::string>& home_files = {}, const std::string& home = "")
      : server_(screen) {
    if (server_.name().empty()) return;
    display_ = XOpenDisplay(server_.name().c_str());
    if (!display_) return;
    run_ = std::make_unique<Program>(
        std::map<std::string, std::string>{{"QZ_HOME", data_dir()},
                                           {"DISPLAY", server_.name()},
                                           {"SDL_VIDEODRIVER", "x11"},
                                           {"SDL_AUDIODRIVER", "dummy"}},
        args, video, home_files, home);
    if (run_->started()) window_ = wait_for_window(display_, run_.get());
  }
  ~GameOnX() {
    run_.reset();
    keyboard_.reset();
    if (display_) XCloseDisplay(display_);
  }
  bool has_server() const { return !server_.name().empty(); }
  bool has_xtest() const { return program_harness::has_xtest(display_); }
  // What did not come up, for a failure's message; "" when the window did.
  std::string missing() const {
    if (!display_) return "no connection to the X server";
    if (window_) return "";
    return "no window\n" + run_->log() + run_->errors();
  }
  Program& run() { return *run_; }
  // See wait_for_drawing.
  bool wait_drawn() { return window_ && wait_for_drawing(display_, window_, run_.get()); }
  Display* display() const { return display_; }
  Window window() const { return window_; }
  // The keyboard on the window, made at the first call: it takes the
  // input focus then.
  Keyboard& keyboard() {
    if (!keyboard_) keyboard_ = std::make_unique<Keyboard>(display_, window_);
    return *keyboard_;
  }

 private:
  OwnXvfb server_;
  Display* display_ = nullptr;
  std::unique_ptr<Program> run_;
  Window window_ = 0;
  std::unique_ptr<Keyboard> keyboard_;
};

}  // namespace program_harness
