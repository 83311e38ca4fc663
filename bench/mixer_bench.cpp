// The software mixer on the recording path: 160 engine-like voices, 16
// channels heard, one second of 88320 Hz stereo in 1/128 s blocks.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/mixer.h"

namespace {

void BM_MixOneSecond160Voices(benchmark::State& state) {
  orba_mixer_reset_for_test();
  // 88320 / 128 = 690 frames exactly, so the 128 blocks mixed per iteration add up to one second
  // with no remainder.
  const int rate = 88320, block = 690;
  std::vector<int> left(block), right(block);
  std::vector<uint8_t> out(block * 2);
  OrbaMixer m{out.data(), left.data(), right.data(), 16, 1, rate, block, 0};
  std::vector<uint8_t> wave(32768);
  // The modulo gives 0 to 96, so the bytes stay within 80 to 176, around 128, and the cast never
  // wraps.
  for (size_t k = 0; k < wave.size(); k++) wave[k] = (uint8_t)(128 + ((k * 37) % 97) - 48);
  std::vector<OrbaVoice*> voices;
  for (int k = 0; k < 160; k++) {
    OrbaVoice* v = orba_mixer_voice_create(&m, (int)wave.size(), wave.data(), 0);
    orba_mixer_voice_set_loop(v, 1);
    // Rates run from 30000 to 93123, on both sides of the mixer's own 88320.
    orba_mixer_voice_set_rate(v, 30000 + k * 397);
    orba_mixer_voice_set_volume(v, 2000 + k * 190);
    orba_mixer_voice_set_pan(v, (k * 977) % 65536 - 32768);
    orba_mixer_voice_play(v);
    voices.push_back(v);
  }
  for (auto _ : state) {
    for (int b = 0; b < 128; b++) orba_mix(&m);
    benchmark::DoNotOptimize(out.data());
  }
  // Inverting the rate gives 100 times the seconds per iteration: 20 ms for one second of sound
  // reads as 2.
  state.counters["percent_of_core"] = benchmark::Counter(
      state.iterations() / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  for (OrbaVoice* v : voices) orba_mixer_voice_free(v);
}
BENCHMARK(BM_MixOneSecond160Voices)->Unit(benchmark::kMillisecond);

}  // namespace
