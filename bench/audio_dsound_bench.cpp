// The DirectSound-style voice mixer: 160 engine-like voices, all playing,
// one second of 44100 Hz stereo in device callbacks of 1024 frames.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/audio_driver.h"

namespace {

void BM_DsMixOneSecond160Voices(benchmark::State& state) {
  const OrbaAudioDriver& ds = g_orba_dsound_driver;
  OrbaAudio* audio = orba_ds_open_stand_in(44100);
  std::vector<uint8_t> wave(32768);
  // Values run from 80 to 176 around 128, the midpoint of unsigned 8-bit sound.
  for (size_t k = 0; k < wave.size(); k++) wave[k] = (uint8_t)(128 + ((k * 37) % 97) - 48);
  std::vector<OrbaVoice*> voices;
  for (int k = 0; k < 160; k++) {
    OrbaVoice* v = ds.voice_create(audio, (int)wave.size(), wave.data(), 0);
    ds.voice_set_loop(v, 1);
    // The rates spread from 30000 to 93123, so no two voices step through the wave alike.
    ds.voice_set_rate(v, 30000 + k * 397);
    ds.voice_set_volume(v, 2000 + k * 190);
    // The remainder is 0..65534, which puts the pan within -32767..32767.
    ds.voice_set_pan(v, (k * 977) % 65535 - 32767);
    ds.voice_play(v);
    voices.push_back(v);
  }
  std::vector<int16_t> out(2 * 1024);
  for (auto _ : state) {
    // 43 full callbacks make 44032 frames, and a last one of 68 completes the second.
    for (int left = 44100; left > 0; left -= 1024)
      orba_ds_mix(audio, out.data(), left < 1024 ? left : 1024);
    benchmark::DoNotOptimize(out.data());
  }
  // Inverted, the rate becomes 100 times the seconds per iteration: 10 ms of mixing for one second
  // of sound shows as 1 percent.
  state.counters["percent_of_core"] = benchmark::Counter(
      state.iterations() / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  for (OrbaVoice* v : voices) ds.voice_free(v);
  ds.close(audio);
}
BENCHMARK(BM_DsMixOneSecond160Voices)->Unit(benchmark::kMillisecond);

}  // namespace
