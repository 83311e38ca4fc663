// The bike step's figures on the first track: a race tick against the bare
// world step for 1, 40 and 160 bikes riding off the start grid at half
// throttle, the cost of one bike step, the share of wheel-triangle tests the
// cheap torus cases leave to the nearest-feature search, and the default
// bike's 0-60 mph time and top speed on a flat firm field.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "bike/bike.h"
#include "bike/body_vec.h"
#include "bike/ground_cells.h"
#include "bike/physics.h"
#include "bike/torus.h"
#include "race/race.h"
#include "support/course_gates.h"
#include "support/physics_ground.h"
#include "tools/ride/ride.h"
#include "tools/trackgen/trackgen.h"
#include "world/terrain.h"

namespace {

constexpr const char* DEFAULT_BIKE = "450sxf(2011)";

bool load_main_track() {
  static int loaded = -1;
  if (loaded >= 0) return loaded == 1;
  const char* data = getenv("RUTLINE_DATA_DIR");
  setenv("QZ_HOME", data ? data : RUTLINE_BENCH_DATA_DIR, 1);
  data_folders_reset_for_test();
  data_index_reset_for_test();
  ride_world_create();
  loaded = ride_track_load(TRACKGEN_FOLDER);
  static Course course;
  if (loaded && g_gates.start_gate_count == 0) test_course_start_gates(&course);
  return loaded == 1;
}

double thread_cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

const RideEvent HALF_THROTTLE[] = {
    {0, -1, RIDE_CLUTCH, 1}, {0, -1, RIDE_AUTO_SHIFT, 1}, {0, -1, RIDE_THROTTLE, 0.5f}};

// Wheel-triangle tests of this tick that the cheap cases leave undecided.
void count_torus_tests(const WheelContact& w, long* tests, long* undecided) {
  Vec3 c = body_position(w.body);
  Vec3 a = body_vector_to_world(w.body, vec3_load(w.axle));
  float reach = w.major_radius + w.tube_radius;
  CellRange cells;
  if (!ground_cell_range(g_terrain, c, reach, &cells)) return;
  for (int j = cells.z0; j < cells.z1; j++)
    for (int i = cells.x0; i < cells.x1; i++) {
      if (!ground_cell_within(g_terrain, i, j, c, reach)) continue;
      Vec3 tri[2][3];
      ground_cell_triangles(g_terrain, i, j, tri);
      for (int k = 0; k < 2; k++) {
        float depth;
        Vec3 p, n;
        (*tests)++;
        if (!torus_triangle_cases(&depth, &p, &n, c, a, w.major_radius, w.tube_radius, tri[k]))
          (*undecided)++;
      }
    }
}

// Ticks 128 to 640 of a ride off the grid, each part of the tick timed, on
// a number of threads (1: the world steps and the bikes meet the ground on
// the calling thread alone; the pool serves the step and the ground
// contacts at every count of bikes here, to show where it starts to pay).
void BM_TickParts(benchmark::State& state) {
  if (!load_main_track()) {
    state.SkipWithError("no main track in the data folder");
    return;
  }
  int count = (int)state.range(0);
  int threads = (int)state.range(1);
  if (!physics_set_threads(threads, 1)) {
    state.SkipWithError("the physics threads did not start");
    return;
  }
  RaceTickTimes sum = {};
  double main_cpu = 0, ride_wall = 0;
  for (auto _ : state) {
    ride_start(count, DEFAULT_BIKE);
    g_start_tick = 0;  // the gates down at once
    ride_set_script(HALF_THROTTLE, 3);
    for (int tick = 0; tick < 128; tick++) ride_tick();
    g_race_times = {};
    g_race_timing = 1;
    double cpu = thread_cpu_seconds();
    auto wall = std::chrono::steady_clock::now();
    for (int tick = 128; tick < 640; tick++) ride_tick();
    main_cpu += thread_cpu_seconds() - cpu;
    ride_wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    g_race_timing = 0;
    const RaceTickTimes& t = g_race_times;
    sum.world_step += t.world_step, sum.collisions += t.collisions;
    sum.pair_pass += t.pair_pass, sum.bike_step += t.bike_step, sum.whole += t.whole;
    sum.ticks += t.ticks;
    ride_stop();
  }
  physics_set_threads(physics_machine_threads());
  double per_tick = 1e6 / sum.ticks;
  state.counters["world_step_us"] = sum.world_step * per_tick;
  state.counters["collisions_us"] = (sum.collisions - sum.pair_pass) * per_tick;
  state.counters["pairs_us"] = sum.pair_pass * per_tick;
  state.counters["bike_step_us"] = sum.bike_step * per_tick;
  state.counters["bike_step_us_per_bike"] = sum.bike_step * per_tick / count;
  state.counters["whole_tick_us"] = sum.whole * per_tick;
  // The harness's whole tick (the race tick and the script, the trace and
  // the checks), and what the calling thread itself spent in it (its share
  // of the jobs and everything else): on a machine whose other cores are
  // busy the wall time waits for workers that have no core, this does not.
  state.counters["ride_tick_us"] = ride_wall * 1e6 / sum.ticks;
  state.counters["ride_tick_main_cpu_us"] = main_cpu * 1e6 / sum.ticks;
  state.counters["tick_over_world_step"] = sum.whole / sum.world_step;
}
BENCHMARK(BM_TickParts)
    ->ArgNames({"bikes", "threads"})
    ->ArgsProduct({{1, 4, 8, 16, 40, 160}, {1, 2, 4, 8}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Over a 10 s ride of one bike off the grid at half throttle: the share of
// wheel-triangle tests within reach that the cheap torus cases leave to the
// nearest-feature search (an upper bound: the search skips those that
// cannot beat the deepest contact found).
void BM_TorusUndecidedShare(benchmark::State& state) {
  if (!load_main_track()) {
    state.SkipWithError("no main track in the data folder");
    return;
  }
  long tests = 0, undecided = 0;
  for (auto _ : state) {
    ride_start(1, DEFAULT_BIKE);
    ride_set_script(HALF_THROTTLE, 3);
    for (int tick = 0; tick < 10 * TICK_RATE; tick++) {
      ride_tick();
      for (const WheelContact* w : {&g_bikes[0]->front_wheel, &g_bikes[0]->rear_wheel})
        count_torus_tests(*w, &tests, &undecided);
    }
    ride_stop();
  }
  state.counters["tests_per_tick"] = (double)tests / (10 * TICK_RATE * state.iterations());
  state.counters["undecided_share"] = tests ? (double)undecided / tests : 0;
}
BENCHMARK(BM_TorusUndecidedShare)->Iterations(1)->Unit(benchmark::kMillisecond);

// From rest at full throttle, shifting itself, on a flat field of one firm
// material: seconds to 60 mph (88 ft/s) and the top speed in 40 s.
void BM_DefaultBikeAcceleration(benchmark::State& state) {
  load_main_track();
  TestGround ground;
  test_ground_make(&ground, 10, 1.0f, test_flat);  // 4096 ft
  Terrain* saved_terrain = g_terrain;
  g_terrain = ground.terrain.get();
  TimingGates saved_gates = g_gates;
  g_gates.start_gate_count = 1;
  g_gates.start_gates[0] = {{200, 0, 4000}, 0.0001f, -1};
  double sixty = -1, top = 0;
  for (auto _ : state) {
    ride_start(1, DEFAULT_BIKE);
    std::vector<RideEvent> events = {{0, -1, RIDE_CLUTCH, 1},
                                     {0, -1, RIDE_AUTO_SHIFT, 1},
                                     {0, -1, RIDE_AUTO_DAB, 1},
                                     {0, -1, RIDE_STOP_WHEELIES, 3},
                                     {0, -1, RIDE_LEAN, -1}};
    for (int t = 0; t <= 64; t++) events.push_back({t, -1, RIDE_THROTTLE, t / 64.0f});
    ride_set_script(events.data(), (int)events.size());
    for (int tick = 0; tick < 40 * TICK_RATE && ride_tick(); tick++) {
      float v = -dot(body_velocity(g_bikes[0]->bodies[BODY_FRAME]),
                     body_axis(g_bikes[0]->bodies[BODY_FRAME], 2));
      if (sixty < 0 && v >= 88) sixty = g_tick * TICK_SECONDS;
      top = std::fmax(top, v);
    }
    state.counters["crashed"] = g_bikes[0]->crash_timer > 0;
    ride_stop();
  }
  state.counters["zero_to_sixty_s"] = sixty;
  state.counters["top_speed_mph"] = top * 15 / 22;
  g_gates = saved_gates;
  g_terrain = saved_terrain;
}
BENCHMARK(BM_DefaultBikeAcceleration)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
