// The frame loop's own cost on the offscreen driver: one step's delivery,
// mapping, feeding and cameras with 0 or 8 events, and one frame's work
// around its steps (view choice, pacing, pointer; the ground's upkeep is
// the ground's cost, as drawing is). The pump alone gives its share.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "base/util/core.h"
#include "bike/bike.h"
#include "frontend/cmdline.h"
#include "frontend/frame.h"
#include "platform/orba.h"
#include "race/race.h"
#include "support/gl_context.h"
#include "world/terrain.h"

namespace {

struct LoopBench {
  GlContext gl;
  Bike* bike = nullptr;
  LoopBench() {
    g_window = gl.window();
    cmdline_reset_for_test();
    frame_loop_reset_for_test();
    for (const ControlBindingKey& key : g_control_binding_keys)
      orba_key_code(g_window, &key.binding->key_code, key.binding->key_name);
    g_track_dir = "bench";
    // A local rider's bike, fed every step.
    bike = (Bike*)calloc(1, sizeof(Bike));
    for (int g = 0; g < 6; g++) bike->model.gear_ratios[g] = 1;
    g_bikes[0] = bike;
    g_rider_kind[0] = RIDER_LOCAL;
    g_view_slot = 0;
    g_loop.view = VIEW_RIDER;
    g_loop_options.warp = 1;
    frame_loop_begin();
  }
  ~LoopBench() {
    g_bikes[0] = nullptr;
    g_rider_kind[0] = RIDER_REMOTE;
    g_view_slot = -1;
    g_track_dir = nullptr;
    free(bike);
    cmdline_reset_for_test();
    frame_loop_reset_for_test();
    g_window = nullptr;
  }
};

void BM_LoopStep(benchmark::State& state) {
  LoopBench bench;
  if (!bench.gl.ok()) {
    state.SkipWithError("no offscreen GL");
    return;
  }
  int events = (int)state.range(0);
  int code = g_bind_throttle.key_code;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < events; i++) orba_queue_event_now(g_window, code, i % 2 == 0);
    int32_t sec, usec;
    orba_time_now(&sec, &usec);
    g_loop.now = sec + usec * 1e-6;
    g_loop.target = g_loop.done + 1.0 / 128;
    state.ResumeTiming();
    frame_step();
  }
}
BENCHMARK(BM_LoopStep)->Arg(0)->Arg(8);

void BM_LoopFrameAroundSteps(benchmark::State& state) {
  LoopBench bench;
  if (!bench.gl.ok()) {
    state.SkipWithError("no offscreen GL");
    return;
  }
  for (auto _ : state) {
    frame_choose_view();
    frame_advance(frame_pace());
    frame_pointer_update();
    g_loop.done = g_loop.target;  // the steps are measured above
  }
}
BENCHMARK(BM_LoopFrameAroundSteps);

void BM_LoopPump(benchmark::State& state) {
  GlContext gl;
  if (!gl.ok()) {
    state.SkipWithError("no offscreen GL");
    return;
  }
  for (auto _ : state) orba_pump_messages(gl.window());
}
BENCHMARK(BM_LoopPump);


}  // namespace
