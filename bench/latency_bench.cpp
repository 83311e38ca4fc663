// Input to step: the whole game in-process on the offscreen driver at
// 640 x 480, drawing the first track every frame, while a second thread
// presses and releases "Lean Forward" at random moments. Each event's
// latency runs from its stamp to the start of the tick of the step that
// delivered it; the design bound is one frame plus one step.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/util/constants.h"
#include "game_in_process.h"

namespace {

constexpr int PRESSES = 1000;

// Shared between the pressing thread and the game's main thread.
std::atomic<bool> g_racing{false};
std::atomic<bool> g_pending{false};
std::atomic<double> g_pending_stamp{0};
std::vector<double> g_latencies;
float g_last_lean = 0;
double g_last_frame = -1;
int g_frames = 0;
double g_first_tick = 0;
// Set on the tick that ends the game, so that the presser stops queueing
// into a window that shutdown is about to destroy.
std::atomic<bool> g_stop_pressing{false};

// At every tick's start, on the main thread: a changed lean sum is the
// pending event, delivered by this step.
void tick_started() {
  double now = game_clock_now();
  if (!g_racing.exchange(true)) g_first_tick = now;
  if (g_loop.now != g_last_frame) {
    g_last_frame = g_loop.now;
    g_frames++;
  }
  float lean = g_loop.sums[CONTROL_LEAN];
  if (lean != g_last_lean && g_pending.load()) {
    g_latencies.push_back(now - g_pending_stamp.load());
    g_pending.store(false);
  }
  g_last_lean = lean;
  if ((int)g_latencies.size() >= PRESSES) {
    g_stop_pressing = true;
    g_quit = 1;
  }
}

void press_at_random(std::atomic<bool>* stop) {
  OrbaWindow* window = game_wait_for_window(stop);
  game_close_main_menu(window, stop, &g_racing);
  uint32_t seed = 12345;
  int pressed = 1;
  while (!stop->load()) {
    seed = seed * 1664525u + 1013904223u;
    usleep(1000 + (seed >> 8) % 40000);  // 1 to 41 ms, across the frame
    if (stop->load()) break;
    g_pending_stamp.store(game_clock_now());
    g_pending.store(true);
    orba_queue_event_now(window, g_bind_lean_forward.key_code, pressed);
    pressed = !pressed;
    while (!stop->load() && g_pending.load()) usleep(200);
  }
}

void BM_InputToStepLatency(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  for (auto _ : state) {
    g_latencies.clear();
    g_racing = false;
    g_pending = false;
    g_frames = 0;
    g_stop_pressing = false;
    std::thread presser(press_at_random, &g_stop_pressing);
    int status = game_run("video_mode=Windowed\nxres=640\nyres=480\n", tick_started);
    g_stop_pressing = true;
    presser.join();
    if (status != 0 || g_latencies.size() < PRESSES) {
      state.SkipWithError("the game did not run its race");
      break;
    }
    std::sort(g_latencies.begin(), g_latencies.end());
    double frame = g_frames > 0 ? (g_last_frame - g_first_tick) / g_frames : 0;
    state.counters["median_ms"] = g_latencies[g_latencies.size() / 2] * 1e3;
    state.counters["p99_ms"] = g_latencies[g_latencies.size() * 99 / 100] * 1e3;
    state.counters["max_ms"] = g_latencies.back() * 1e3;
    state.counters["frame_ms"] = frame * 1e3;
    state.counters["bound_ms"] = (frame + TICK_SECONDS) * 1e3;
  }
}
BENCHMARK(BM_InputToStepLatency)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
