// Gate crossing's cost per rider and tick: a rider between gates (the
// path sample's tick included once in 32), and a rider at a switch point
// learning against a full segment of 45 lines.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "bench/bench_data.h"
#include "bike/bike.h"
#include "bike/physics.h"
#include "race/autopilot/lines.h"
#include "race/gate_step.h"
#include "race/race.h"
#include "race/timing.h"
#include "world/gates.h"
#include "world/objects.h"
#include "world/terrain.h"

namespace {

// The main track's gates, one bike, every first-lap segment full.
Bike* set_up() {
  static Bike* bike = nullptr;
  if (bike) return bike;
  bench_use_data_package();
  objects_create();
  physics_create();
  gate_file_read("@ridge/timing_gates");
  bike = bike_create(g_bike_models[0]->name, 1, "1", nullptr, nullptr, nullptr, nullptr);
  bike->robot.personality = 0;
  return bike;
}

void fill_segment(int segment) {
  for (int k = 0; k < LINE_SLOTS; k++) {
    LineSlot* slot = &lines_segment(segment)[k];
    line_slot_empty(slot);
    slot->points = (LinePoint*)malloc(50 * sizeof(LinePoint));
    slot->count = 50;
    for (int i = 0; i < 50; i++) slot->points[i] = {i * 14.0f, 0, k * 3.0f, 40, 0};
    slot->first_time = 1500;
    slot->total_time = 3000 + k;
    slot->id = ++g_line_id_counter;
  }
}

void BM_LapGateStepBetweenGates(benchmark::State& state) {
  Bike* bike = set_up();
  if (!bike) return state.SkipWithError("no bike");
  bike_reset_pose(bike);
  bike_translate(bike, 5, 0, 5);  // the field's corner: no checkpoint near
  for (auto _ : state) {
    g_tick++;
    lap_gate_step(bike);
    if (bike->line_points[0].count > 1000) bike->line_points[0].count = bike->line_points[1].count = 0;
  }
}
BENCHMARK(BM_LapGateStepBetweenGates);

void BM_LapGateStepLearningAtASwitchPoint(benchmark::State& state) {
  Bike* bike = set_up();
  if (!bike) return state.SkipWithError("no bike");
  // The first lap's second switch point: segment 0 is learned there.
  int switches = 0, n = -1;
  for (int j = 0; j < g_gates.first_lap_len && n < 0; j++)
    if (lap_sequence_entry(j) < GATE_NO_SWITCH_POINT && ++switches == 2) n = j;
  fill_segment(0);
  LinePoint p = {1000, 0, 1000, 30, 0};
  for (auto _ : state) {
    state.PauseTiming();
    bike->gate_ticks.count = 0;
    for (int j = 0; j < n; j++) {
      int t = 100 + j * 200;
      grow_array_push(&bike->gate_ticks, &t);
    }
    bike->line_points[0].count = 0;
    for (int i = 0; i < 50; i++) grow_array_push(&bike->line_points[0], &p), p.z += 0.001f;
    state.ResumeTiming();
    lines_switch_point(bike, n, 0);
  }
}
BENCHMARK(BM_LapGateStepLearningAtASwitchPoint);

}  // namespace
