// Engine sound: one bike's frame of synthesis (735 samples, 16 taps, 4
// players), 160 bikes in steady state, the worst case of 8820 samples a
// bike, 160 openings with warm tables as a race start makes them, and the
// five class defaults loaded cold. The mixer advances outside the timed
// part of each frame.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_data.h"
#include "base/gfx/model_draw.h"
#include "base/util/core.h"
#include "bike/bike.h"
#include "bike/physics.h"
#include "platform/audio.h"
#include "platform/mixer.h"
#include "race/sound/sound.h"

namespace {

struct SoundRig {
  Bike* bikes[5] = {};
  SoundRig() {
    bench_use_data_package();
    physics_create();
    g_audio = orba_audio_open_readback(nullptr, SOUND_RATE, 735);
    const char* models[5] = {"crf450(2011)", "crf250(2009)", "cr250(2007)", "125sx", "rs50cr"};
    for (int k = 0; k < 5; k++) {
      bikes[k] = bike_create(models[k], k + 1, "1", nullptr, nullptr, nullptr, nullptr);
      bikes[k]->engine_speed = 700 + 60.0f * (float)k;  // 6700..9000 rpm
      bike_set_throttle(bikes[k], 0.7f);
    }
    const dReal* p = dBodyGetPosition(bike_get_frame_body(bikes[0]));
    for (int k = 0; k < 3; k++) g_camera.eye[k] = (float)p[k] + 20;
    g_camera.rotation[0] = g_camera.rotation[4] = g_camera.rotation[8] = 1;
  }
  ~SoundRig() {
    for (EngineVoice& v : g_engine_voices) sound_engine_free(&v);
    for (Bike* b : bikes) bike_destroy(b);
    orba_audio_close(g_audio);
    g_audio = nullptr;
    orba_mixer_reset_for_test();
    sound_engine_free_tables();
    physics_destroy();
  }
  void open(int voices) {
    for (int k = 0; k < voices; k++) sound_engine_open(&g_engine_voices[k], bikes[k % 5], nullptr);
    // Into steady state: the first frames fill the ring ahead.
    for (int f = 0; f < 8; f++) frame(voices);
  }
  void frame(int voices) {
    for (int k = 0; k < voices; k++)
      sound_engine_synthesize(bikes[k % 5], &g_engine_voices[k], k, 1);
    orba_audio_read_mix(g_audio);
  }
};

void BM_SynthesizeFrame(benchmark::State& state) {
  int voices = (int)state.range(0);
  SoundRig rig;
  rig.open(voices);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < voices; k++)
      sound_engine_synthesize(rig.bikes[k % 5], &g_engine_voices[k], k, 1);
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    orba_audio_read_mix(g_audio);
  }
  state.counters["us_per_bike"] =
      benchmark::Counter((double)voices * (double)state.iterations() / 1e6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SynthesizeFrame)->Arg(1)->Arg(160)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Every call finds the voice 0.2 s behind: 8820 samples written.
void BM_SynthesizeWorstCase(benchmark::State& state) {
  SoundRig rig;
  rig.open(1);
  EngineVoice* v = &g_engine_voices[0];
  for (auto _ : state) {
    int played = orba_voice_position(v->voice);
    v->write_position = (played + SOUND_AHEAD - SOUND_MAX_COUNT) & SOUND_RING_MASK;
    sound_engine_synthesize(rig.bikes[0], v, 0, 1);
  }
}
BENCHMARK(BM_SynthesizeWorstCase)->Unit(benchmark::kMicrosecond);

void BM_Open160Warm(benchmark::State& state) {
  SoundRig rig;
  rig.open(5);  // the class defaults and their tables are loaded
  for (auto _ : state) {
    for (int k = 0; k < RIDER_SLOTS; k++) {
      sound_engine_free(&g_engine_voices[k]);
      sound_engine_open(&g_engine_voices[k], rig.bikes[k % 5], nullptr);
    }
  }
}
BENCHMARK(BM_Open160Warm)->Unit(benchmark::kMillisecond);

void BM_LoadClassDefaultsCold(benchmark::State& state) {
  SoundRig rig;
  for (auto _ : state) {
    for (int k = 0; k < 5; k++) sound_engine_free(&g_engine_voices[k]);
    sound_engine_free_tables();
    for (int k = 0; k < 5; k++) sound_engine_open(&g_engine_voices[k], rig.bikes[k], "@none.png");
  }
}
BENCHMARK(BM_LoadClassDefaultsCold)->Unit(benchmark::kMillisecond);

}  // namespace
