// The whole game's frame rate on llvmpipe at 640 x 480: the real program
// under an X server of its own, the race that "--track" starts on the
// first track (a robot on the first gate), measured for 30 s from 15 s
// after the main menu closes (the gates drop at about 14 s). Once with "--record-video", counting the frames as
// they arrive (their read-back included), once without, from the frame
// histogram that the console's "fpshist" shows, read in the game's own
// process (the same program run in-process on the same kind of X server:
// the console page cannot be opened from the keyboard yet). Also the
// seconds from the start to the first frame and from the quit to the exit.
// Xlib's macros break Google Benchmark's headers when included before it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "game_in_process.h"
#include "support/program.h"

namespace {

using namespace program_harness;

constexpr double SETTLE = 15, MEASURE = 30;

std::string seeded_config() {
  std::string config = "video_mode=Windowed\nxres=640\nyres=480\nslot00=Human\n";
  for (int i = 1; i <= 8; i++) config += "slot0" + std::to_string(i) + "=Robot\n";
  return config;
}

// The in-process run: the frames of the histogram over MEASURE seconds,
// from SETTLE seconds after the first tick.
std::atomic<bool> g_racing{false};
double g_first_tick = 0, g_measure_start = 0;
long g_histogram_frames = -1;

void fps_tick() {
  double now = game_clock_now();
  if (!g_racing.exchange(true)) g_first_tick = now;
  if (g_measure_start == 0 && now - g_first_tick >= SETTLE) {
    memset(g_frame_histogram, 0, sizeof g_frame_histogram);
    g_measure_start = now;
  }
  if (g_measure_start > 0 && now - g_measure_start >= MEASURE) {
    g_histogram_frames = 0;
    for (int bin : g_frame_histogram) g_histogram_frames += bin;
    g_quit = 1;
  }
}

void close_menu(std::atomic<bool>* stop) {
  game_close_main_menu(game_wait_for_window(stop), stop, &g_racing);
}

// Ends the game as a player would: the first close request opens the exit
// screen, the second ends it. Seconds from the second to the exit.
double quit_seconds(Display* display, Window window, Program* run) {
  XErrorHandler previous = XSetErrorHandler(ignore_x_errors);
  send_delete_window(display, window);
  usleep(500000);
  double start = now_seconds();
  send_delete_window(display, window);
  int status = run->finish();
  XSync(display, False);
  XSetErrorHandler(previous);
  return status == 0 ? now_seconds() - start : -1;
}

// The harness finds the program and the data beside this one.
void locate_program() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return;
  exe[n] = 0;
  std::string dir(exe);
  dir = dir.substr(0, dir.rfind('/'));
  setenv("RUTLINE_BIN_DIR", dir.c_str(), 0);
  setenv("RUTLINE_DATA_DIR", (dir + "/../data").c_str(), 0);
}

void BM_GameFrameRate640x480(benchmark::State& state) {
  locate_program();
  for (auto _ : state) {
    OwnXvfb server("640x480x24");
    if (server.name().empty()) {
      state.SkipWithError("needs Xvfb");
      return;
    }
    Display* display = XOpenDisplay(server.name().c_str());
    std::map<std::string, std::string> env = {{"QZ_HOME", data_dir()},
                                              {"DISPLAY", server.name()},
                                              {"SDL_VIDEODRIVER", "x11"},
                                              {"SDL_AUDIODRIVER", "dummy"}};
    // With the video: frames counted as they arrive.
    double video_fps = 0, first_frame = 0, quit = 0;
    {
      double spawned = now_seconds();
      // The race of "--track" under the main menu, as in-process below.
      Program run(env, {"--nosound", "--record-video", "--track", "ridge"}, true,
                  {{"config", seeded_config()}});
      Window window = wait_for_window(display, &run);
      int width = 0, height = 0;
      std::vector<unsigned char> rgb;
      if (!window || !run.read_frame(&width, &height, &rgb)) {
        state.SkipWithError("no first frame");
        return;
      }
      first_frame = now_seconds() - spawned;
      Keyboard keyboard(display, window);
      keyboard.tap("Escape");
      double measure_from = now_seconds() + SETTLE;
      while (now_seconds() < measure_from && run.read_frame(&width, &height, &rgb)) {
      }
      long frames = 0;
      double end = now_seconds() + MEASURE;
      while (now_seconds() < end && run.read_frame(&width, &height, &rgb)) frames++;
      video_fps = frames / MEASURE;
      run.close_video();
      quit = quit_seconds(display, window, &run);
    }
    // Without it: the frame histogram that "fpshist" shows.
    double histogram_fps = 0;
    {
      setenv("DISPLAY", server.name().c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      g_racing = false;
      g_measure_start = 0;
      g_histogram_frames = -1;
      std::atomic<bool> stop{false};
      std::thread closer(close_menu, &stop);
      int status = game_run(seeded_config(), fps_tick);
      stop = true;
      closer.join();
      if (status == 0 && g_histogram_frames > 0) histogram_fps = g_histogram_frames / MEASURE;
    }
    XCloseDisplay(display);
    state.counters["fps_with_video"] = video_fps;
    state.counters["fps_from_fpshist"] = histogram_fps;
    state.counters["s_to_first_frame"] = first_frame;
    state.counters["s_quit_to_exit"] = quit;
  }
}
BENCHMARK(BM_GameFrameRate640x480)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
