// The collision pass on the first track, headless: a wheel's ground
// contact along the course, a whole bike against the ground, the bike
// pairs of a start grid with and without their bounding spheres, the world
// step and the whole race tick for the same bikes, and the allocations of
// a race tick.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/util/core.h"
#include "bike/bike.h"
#include "bike/collide_bike.h"
#include "bike/physics.h"
#include "bike/wheel_contact.h"
#include "race/race.h"
#include "support/course_gates.h"
#include "tools/ride/ride.h"
#include "tools/trackgen/trackgen.h"
#include "world/terrain.h"

// Counts every allocation of the program; collision should add none.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);
static long g_allocations = 0;
extern "C" void* malloc(size_t size) {
  g_allocations++;
  return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
  g_allocations++;
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, size_t size) {
  g_allocations++;
  return __libc_realloc(p, size);
}

namespace {

constexpr const char* MODEL = "crf450(2011)";

struct Track {
  bool loaded = false;
  Course course;
};

// The main track from the build's data folder, loaded once.
Track& main_track() {
  static Track track;
  if (track.loaded) return track;
  const char* data = getenv("RUTLINE_DATA_DIR");
  setenv("QZ_HOME", data ? data : RUTLINE_BENCH_DATA_DIR, 1);
  data_folders_reset_for_test();
  data_index_reset_for_test();
  ride_world_create();
  track.loaded = ride_track_load(TRACKGEN_FOLDER) == 1;
  if (track.loaded && g_gates.start_gate_count == 0) test_course_start_gates(&track.course);
  else course_build(&track.course, COURSE_FIELD);
  return track;
}

// A wheel body pressed 0.05 ft into the ground at each of count stations
// along the loop, upright and across the direction of travel.
std::vector<WheelContact> wheels_along_the_course(const Course& course, int count) {
  const BikeModel* m = g_bike_models[0];
  std::vector<WheelContact> wheels(count);
  const std::vector<CourseStation>& st = course.loop.stations;
  for (int k = 0; k < count; k++) {
    const CourseStation& s = st[(size_t)k * st.size() / count];
    WheelContact& w = wheels[k];
    w = {};
    w.body = dBodyCreate(g_world);
    w.axle[0] = 1;
    w.major_radius = m->front_wheel_spec.major_radius;
    w.tube_radius = m->front_wheel_spec.tube_radius;
    dMatrix3 r;
    dRFromAxisAndAngle(r, 0, 1, 0, std::atan2(-s.dx, -s.dz));
    dBodySetRotation(w.body, r);
    float y = terrain_height(g_terrain, s.x, s.z) + w.major_radius + w.tube_radius - 0.05f;
    dBodySetPosition(w.body, s.x, y, s.z);
    dBodySetLinearVel(w.body, s.dx * 30, 0, s.dz * 30);
  }
  return wheels;
}

void BM_WheelContactAlongTheCourse(benchmark::State& state) {
  Track& track = main_track();
  if (!track.loaded) {
    state.SkipWithError("no main track in the data folder");
    return;
  }
  std::vector<WheelContact> wheels = wheels_along_the_course(track.course, 1024);
  size_t k = 0;
  long touching = 0;
  for (auto _ : state) {
    touching += collide_wheel_contact(g_terrain, &wheels[k], 1.0f);
    if (++k == wheels.size()) {
      k = 0;
      dJointGroupEmpty(g_contact_group);
    }
  }
  dJointGroupEmpty(g_contact_group);
  state.counters["touching"] = benchmark::Counter((double)touching / state.iterations());
  for (WheelContact& w : wheels) dBodyDestroy(w.body);
}
BENCHMARK(BM_WheelContactAlongTheCourse);

void BM_BikeTerrain(benchmark::State& state) {
  if (!main_track().loaded) {
    state.SkipWithError("no main track in the data folder");
    return;
  }
  ride_start(40, MODEL);  // standing on the start grid, tyres on the ground
  for (int slot = 0; slot < 40; slot++) bike_translate(g_bikes[slot], 0, -0.25f, 0);
  int slot = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(collide_bike_terrain(g_bikes[slot]));
    if (++slot == 40) {
      slot = 0;
      dJointGroupEmpty(g_contact_group);
    }
  }
  dJointGroupEmpty(g_contact_group);
  ride_stop();
}
BENCHMARK(BM_BikeTerrain);

// The pair pass of one tick over bikes standing on the start grid.
void pair_pass(int count) {
  collide_pass_start();
  Bike* list[RIDER_SLOTS];
  for (int i = 0; i < count; i++) list[i] = g_bikes[i];
  collide_bike_pairs(list, count);
}

void BM_PairPass(benchmark::State& state) {
  if (!main_track().loaded) {
    state.SkipWithError("no main track in the data folder");
    return;
  }
  int count = (int)state.range(0);
  collide_set_early_outs((int)state.range(1));
  ride_start(count, MODEL);
  long touching = 0;
  for (auto _ : state) {
    g_tick++;
    pair_pass(count);
    dJointGroupEmpty(g_contact_group);
  }
  for (int i = 0; i < count; i++) touching += g_bikes[i]->last_bike_contact_tick == g_tick;
  state.counters["bikes_touching"] = (double)touching;
  collide_set_early_outs(1);
  ride_stop();
}
BENCHMARK(BM_PairPass)
    ->ArgNames({"bikes", "spheres"})
    ->Args({40, 1})
    ->Args({40, 0})
    ->Args({160, 1})
    ->Args({160, 0})
    ->Unit(benchmark::kMicrosecond);

// The bare world step (no contacts), and the whole tick with its share of
// collision, for bikes standing on the grid.
void BM_Tick(benchmark::State& state) {
  if (!main_track().loaded) {
    state.SkipWithError("no main track in the data folder");
    return;
  }
  int count = (int)state.range(0);
  bool whole = state.range(1);
  ride_start(count, MODEL);
  for (int tick = 0; tick < 64; tick++) ride_tick();  // settled on the ground
  g_race_times = {};
  g_race_timing = whole;
  for (auto _ : state) {
    if (whole) {
      race_tick();
    } else {
      dWorldStep(g_world, TICK_SECONDS);
      dJointGroupEmpty(g_contact_group);
    }
  }
  g_race_timing = 0;
  if (whole) {
    state.counters["collide_us"] = g_race_times.collisions * 1e6 / state.iterations();
    state.counters["step_us"] = g_race_times.world_step * 1e6 / state.iterations();
  }
  ride_stop();
}
BENCHMARK(BM_Tick)
    ->ArgNames({"bikes", "whole"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({40, 0})
    ->Args({40, 1})
    ->Args({160, 0})
    ->Args({160, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_CollisionAllocations(benchmark::State& state) {
  if (!main_track().loaded) {
    state.SkipWithError("no main track in the data folder");
    return;
  }
  ride_start(160, MODEL);
  for (int tick = 0; tick < 8; tick++) ride_tick();  // lists and groups grown
  long allocations = 0, ticks = 0;
  for (auto _ : state) {
    long before = g_allocations;
    race_tick();
    allocations += g_allocations - before;
    ticks++;
  }
  state.counters["allocations_per_tick"] = (double)allocations / ticks;
  ride_stop();
}
BENCHMARK(BM_CollisionAllocations)->Iterations(64)->Unit(benchmark::kMillisecond);

}  // namespace
