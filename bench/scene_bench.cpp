// The scene's and the particles' processor work: the billboard pass
// without GL, a tick of 2000 particles, roost from a spinning wheel and
// erosion with four applications; and, on llvmpipe, the lens flare's two
// read-backs.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "base/util/random.h"
#include "bike/bike.h"
#include "platform/window.h"
#include "world/billboard_sort.h"
#include "world/objects.h"
#include "world/particles.h"
#include "world/riders/erosion.h"
#include "world/riders/roost.h"
#include "world/terrain.h"

namespace {

// A flat field of 257 x 257 samples of 1 ft, one tile with the built-in
// roost emitter.
struct Field {
  std::vector<float> heights;
  std::vector<uint8_t> tiles;
  Field() {
    const int n = 7, samples = 2 * (1 << n) + 1;
    heights.assign(static_cast<size_t>(samples) * samples, 0.0f);
    tiles.assign(static_cast<size_t>(1) << (2 * n), 0);
    Terrain* t = g_terrain;
    t->heights = heights.data();
    t->tile_map = tiles.data();
    t->samples = samples;
    t->spacing = 1;
    t->cell_size = 2;
    t->size_log2 = n;
    t->world_size = static_cast<float>(samples - 1);
    t->max_height = 1000;  // every falling particle asks for the ground
    RoostType& r = t->tiles[0].roost[0];
    r = RoostType{1, 1, 10, 1, 4, 1.5707964f, 0.19634955f, 0, 64, 0.25f, 4, 0.5f, 1, 15,
                  255, 255, 255, 255, 0, 0, 0, -2};
  }
  ~Field() {
    g_terrain->heights = nullptr;
    g_terrain->tile_map = nullptr;
    g_terrain->samples = 0;
  }
};

// Texture binds of a batched list: one per run of equal textures.
int binds(const std::vector<Billboard>& boards, const int* list) {
  int count = 0, last = -1;
  for (const int* e = list; *e != -1; e++)
    if (boards[*e].texture != last) last = boards[*e].texture, count++;
  return count;
}

// 2000 particles of one texture in a spray 30 ft ahead, then the track's
// billboards of twelve textures spread over the field.
void BM_BillboardPass(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<Billboard> boards(n);
  mt_seed(3);
  for (int i = 0; i < n; i++) {
    Billboard& b = boards[i];
    bool particle = i < PARTICLE_POOL;
    float spread = particle ? 8.0f : 2000.0f, centre = particle ? 30.0f : 0.0f;
    b.x = centre + static_cast<float>(mt_next() % 1000) / 1000 * spread - spread / 2;
    b.z = centre + static_cast<float>(mt_next() % 1000) / 1000 * spread - spread / 2;
    b.y = particle ? static_cast<float>(mt_next() % 40) / 10 : 0;
    b.height = particle ? 0.5f : 2 + static_cast<float>(mt_next() % 6);
    b.width_factor = 1;
    b.texture = particle ? 99 : 1 + static_cast<int>(mt_next() % 12);
    b.a = 255;
  }
  std::vector<int> order(2 * n + 1);
  // Looking from the origin toward the spray.
  const float eye[3] = {0, 6, 0}, back[3] = {-0.70710678f, 0, -0.70710678f},
              right[3] = {-0.70710678f, 0, 0.70710678f};
  int lookahead = static_cast<int>(state.range(1));
  for (auto _ : state) {
    int count = billboard_list(boards.data(), n, eye, back, order.data());
    billboard_radix_sort(boards.data(), order.data(), count);
    order[count] = -1;
    billboard_batch(boards.data(), order.data(), lookahead, eye, right);
    benchmark::DoNotOptimize(order.data());
  }
  state.counters["binds"] = binds(boards, order.data());
  mt_reset_for_test();
}
BENCHMARK(BM_BillboardPass)->Args({4000, 8})->Args({4000, 1})->Unit(benchmark::kMicrosecond);

void BM_ParticleUpdate(benchmark::State& state) {
  Field field;
  objects_create();
  particles_bind();
  const int TICKS = 256;
  RoostType type = field.heights.empty() ? RoostType{} : g_terrain->tiles[0].roost[0];
  for (auto _ : state) {
    state.PauseTiming();
    particles_reset();
    for (int i = 0; i < PARTICLE_POOL; i++) {
      const float p[3] = {static_cast<float>(i % 200), 200, static_cast<float>(i / 10)};
      const float v[3] = {3, -1, 2};
      particle_spawn(p, v, &type);
    }
    state.ResumeTiming();
    for (int t = 0; t < TICKS; t++) particle_update();  // every one falling, none lands
  }
  state.SetItemsProcessed(state.iterations() * TICKS);
  objects_free();
}
BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMicrosecond);

// A bike of bare bodies with its rear wheel spinning on the ground.
struct SpinningBike {
  dWorldID world;
  Bike* bike = new Bike{};
  SpinningBike() {
    dInitODE2(0);
    world = dWorldCreate();
    for (dBodyID& b : bike->bodies) b = dBodyCreate(world);
    bike->front_wheel.body = bike->bodies[BODY_FRONT_WHEEL];
    bike->rear_wheel.body = bike->bodies[BODY_REAR_WHEEL];
    for (WheelContact* w : {&bike->front_wheel, &bike->rear_wheel}) {
      dBodySetPosition(w->body, 60, 1, 60);
      w->contact.point[0] = 60, w->contact.point[2] = 60;
      w->contact.normal[1] = 1;
      w->contact.depth = 0.05f;
    }
    dBodySetLinearVel(bike->rear_wheel.body, 0, 0, -20);
    dBodySetAngularVel(bike->rear_wheel.body, -80, 0, 0);
    bike->rear_wheel.contact.velocity[2] = 60;
    dBodySetPosition(bike->bodies[BODY_FRAME], 60, 1, 60);
  }
  ~SpinningBike() {
    delete bike;
    dWorldDestroy(world);
    dCloseODE();
  }
};

void BM_RoostEmit(benchmark::State& state) {
  Field field;
  objects_create();
  particles_bind();
  particles_reset();
  SpinningBike s;
  s.bike->front_wheel.contact.depth = 0;  // the rear wheel alone throws
  g_roost_frequency = 250;                // "Roost Density"'s built-in value
  mt_seed(1);
  int calls = 0;
  for (auto _ : state) {
    roost_emit(s.bike, 1);
    if (++calls == 500) {  // before the pool runs dry
      state.PauseTiming();
      particles_reset();
      calls = 0;
      state.ResumeTiming();
    }
  }
  g_roost_frequency = 1000;
  objects_free();
  mt_reset_for_test();
}
BENCHMARK(BM_RoostEmit);

void BM_ErosionStep(benchmark::State& state) {
  Field field;
  SpinningBike s;
  g_erode_amount = 1;
  erosion_reset_for_test();
  for (WheelContact* w : {&s.bike->front_wheel, &s.bike->rear_wheel}) {
    w->contact.point[0] = 30, w->contact.point[2] = 30;
    w->contact.feedback.f1[0] = 170;
    w->contact.feedback.f1[2] = 90;
  }
  // Far behind the bike, so that every queued entry is applied.
  dBodySetPosition(s.bike->bodies[BODY_FRAME], 120, 1, 120);
  for (int i = 0; i < 2; i++) erosion_step(s.bike);
  for (auto _ : state) {
    // Two queued and four applied a tick: the ring drains by two.
    if (s.bike->erosion_write == s.bike->erosion_read) {
      state.PauseTiming();
      for (int i = 0; i < 2; i++) {
        s.bike->erosion[s.bike->erosion_write] = {30, 30, 170, 90};
        s.bike->erosion_write = (s.bike->erosion_write + 1) % EROSION_RING;
      }
      state.ResumeTiming();
    }
    erosion_step(s.bike);
  }
  g_erode_amount = 0;
}
BENCHMARK(BM_ErosionStep);

// The flare test's two reads on llvmpipe: 0 with nothing left to draw,
// 1 right after a frame's worth of drawing, which the reads wait for.
void BM_FlareReadBack(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  OrbaWindow* window = orba_gl_window_open("bench", 640, 480, 32, 8, 24, 8, 0);
  if (!window) {
    state.SkipWithError("no GL context");
    return;
  }
  glViewport(0, 0, 640, 480);
  glEnable(GL_DEPTH_TEST);
  for (auto _ : state) {
    state.PauseTiming();
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_TRIANGLES);  // something for the reads to wait on
    for (int i = 0; i < 200; i++) {
      glVertex3f(-1, -1, 0.5f);
      glVertex3f(1, -1, 0.5f);
      glVertex3f(0, 1, 0.5f);
    }
    glEnd();
    if (state.range(0) == 0) glFinish();
    state.ResumeTiming();
    uint8_t rgb[3];
    float z;
    glReadPixels(320, 400, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glReadPixels(320, 400, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &z);
    benchmark::DoNotOptimize(z);
  }
  orba_gl_window_close(window);
}
BENCHMARK(BM_FlareReadBack)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);

}  // namespace
