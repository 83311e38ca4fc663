// The HUD's own processor time per frame, and what it asks of GL: the
// rider panel with the overlay over 40 riders mid-race (lapping bar, lean
// indicator, the FPS, Time and statistics lines, five messages) and over
// 160 riders with the final results.
//
// A program of its own, linked with the counting GL stand-ins
// (bench/gl_counts), so the time measured is ours alone.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/gfx/text.h"
#include "base/ui/settings.h"
#include "base/ui/ui.h"
#include "base/util/msg.h"
#include "bike/bike.h"
#include "bike/physics.h"
#include "frontend/cmdline.h"
#include "frontend/frame.h"
#include "frontend/hud.h"
#include "gl_counts/gl_counts.h"
#include "race/race.h"
#include "race/timing.h"
#include "support/flat_ground.h"
#include "world/gates.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

constexpr int S = TICK_RATE;
constexpr int FIRST = 4, LAP = 12;  // crossings of the first lap and of a lap

struct HudRace {
  FlatGround ground;
  std::vector<Checkpoint> checkpoints = std::vector<Checkpoint>(LAP + FIRST);
  std::vector<int> sequence;
  TimingGates saved_gates = g_gates;

  explicit HudRace(int riders, bool final) {
    setenv("QZ_HOME", RUTLINE_BENCH_DATA_DIR, 1);
    data_folders_reset_for_test();
    data_index_reset_for_test();
    fonts_load();
    // Textures as ids only: nothing is uploaded without a context.
    g_font_main.texture = 1;
    g_hud_tach_texture = 2, g_hud_shifter_texture = 3, g_hud_pitboard_texture = 4, g_map_texture = 5;
    physics_create();
    ground.lay(0);
    for (int i = 0; i < FIRST + LAP; i++) sequence.push_back(i % (LAP + FIRST) + GATE_NO_SWITCH_POINT);
    g_gates.checkpoints = checkpoints.data();
    g_gates.checkpoint_count = (int)checkpoints.size();
    g_gates.sequence = sequence.data();
    g_gates.first_lap_len = FIRST;
    g_gates.lap_len = LAP;
    g_race_laps = final ? 3 : UNLIMITED_LAPS;
    g_start_tick = 0;
    g_view_slope_x = 1, g_view_slope_y = 0.75f;
    g_window_width = 640, g_window_height = 480;
    // Every rider two laps and some gates in, a gate every 5 s and 0.4 s
    // apart; the viewed rider last, and the leader a lap ahead crossing
    // the viewed rider's last gate 1.5 s after him: the lapping bar.
    const int viewed_crossings = FIRST + 2 * LAP + 5;
    const int viewed = riders - 1;
    int latest = 0;
    for (int slot = 0; slot < riders; slot++) {
      Bike* bike = new Bike{};
      grow_array_init(&bike->gate_ticks, sizeof(int));
      bike->bodies[BODY_FRAME] = dBodyCreate(g_world);
      dBodySetPosition(bike->bodies[BODY_FRAME], 50 + 11.0 * slot, 0.5, 1900 - 9.0 * slot);
      snprintf(bike->number, sizeof bike->number, "%d", slot + 2);
      bike->gear = 2;
      bike->engine_speed = 900;
      bool leader = !final && slot == 0;
      int crossings = final ? FIRST + 3 * LAP
                      : leader ? viewed_crossings + LAP
                      : slot == viewed ? viewed_crossings : viewed_crossings - slot % 3;
      for (int c = 0; c < crossings; c++) {
        int tick = leader ? (c + 1) * 4 * S : (c + 1) * 5 * S + slot * S * 2 / 5;
        lap_set_gate_tick(bike, c, tick);
        if (tick > latest) latest = tick;
      }
      bike->gates_passed = crossings;
      bike->finished = final;
      g_bikes[slot] = bike;
      g_rider_kind[slot] = RIDER_ROBOT;
    }
    if (!final) {
      int t = bike_get_gate_tick(g_bikes[viewed], viewed_crossings - 1);
      lap_set_gate_tick(g_bikes[0], viewed_crossings + LAP - 1, t + 3 * S / 2);
      if (t + 3 * S / 2 > latest) latest = t + 3 * S / 2;
    }
    g_tick = latest + S;
    race_update_standings();
    if (final) {
      g_results_final = 1;
      memcpy(g_results, g_standings, sizeof g_results);
      g_results[3].last_tick += 5 * S / 2;  // one penalty line
    }
    g_view_slot = final ? 0 : viewed;
    g_draw_fps = g_draw_time = g_draw_render_stats = 1;
    g_setting_lean_indicator.current = 1;
    dMatrix3 roll;
    dRFromAxisAndAngle(roll, 0, 0, 1, 0.4);
    dBodySetRotation(g_bikes[g_view_slot]->bodies[BODY_FRAME], roll);
    msg_reset_for_test();
    for (int i = 0; i < 5; i++) msg_printf("message line %d of the race", i);
    char bar[HUD_LONG_TEXT_BYTES];
    hud_lapping_text(g_view_slot, bar, sizeof bar);
    shown_bar = bar[0] != 0;
  }
  bool shown_bar = false;
  ~HudRace() {
    for (Bike*& bike : g_bikes)
      if (bike) {
        dBodyDestroy(bike->bodies[BODY_FRAME]);
        grow_array_free(&bike->gate_ticks);
        delete bike;
        bike = nullptr;
      }
    g_standings_count = 0;
    g_results_final = 0;
    g_gates = saved_gates;
    ground.lift();
    physics_destroy();
    font_reset(&g_font_main);
    msg_reset_for_test();
  }
};

void hud_frame(benchmark::State& state, int riders, bool final) {
  HudRace race(riders, final);
  if (!final && !race.shown_bar) state.SkipWithError("no lapping bar");
  GlCounts before = g_gl_counts;
  for (auto _ : state) {
    g_frame_time_max = 1.0 / 60;
    hud_draw_rider_panel(g_view_slot);
    hud_draw_overlay(g_view_slot);
  }
  gl_counts_report(state, before);
}

void BM_HudFrame40RidersMidRace(benchmark::State& state) { hud_frame(state, 40, false); }
BENCHMARK(BM_HudFrame40RidersMidRace)->Unit(benchmark::kMicrosecond);

void BM_HudFrame160RidersFinalResults(benchmark::State& state) { hud_frame(state, 160, true); }
BENCHMARK(BM_HudFrame160RidersFinalResults)->Unit(benchmark::kMicrosecond);

}  // namespace
