// Readback: the software mixer writing into memory, so that the game's sound
// can be recorded ("--record-audio"). No device, no thread, no lock: the
// main thread mixes one block whenever it asks for one.
#include <cstdlib>

#include "platform/audio_driver.h"
#include "platform/log.h"
#include "platform/mixer.h"

namespace {

// Far beyond any sensible block, small enough that the sizes stay in int.
constexpr int MAX_BLOCK = 1 << 24;

struct Readback {
  OrbaMixer mixer;
  uint8_t* block;  // two int accumulators and a 2-byte frame per sample
};

Readback* readback(OrbaAudio* audio) { return reinterpret_cast<Readback*>(audio); }

OrbaAudio* readback_open(OrbaWindow*, int rate, int samples) {
  orba_log("Opening readback audio...\n");
  if (samples < 1 || samples > MAX_BLOCK) {
    orba_log("Bad readback block of %d samples\n", samples);
    return nullptr;
  }
  if (rate < 1) rate = 1;
  Readback* r = (Readback*)calloc(1, sizeof(Readback));
  uint8_t* block = (uint8_t*)malloc((size_t)samples * 10);
  if (!r || !block) {
    orba_log("Malloc failed\n");
    free(r);
    free(block);
    return nullptr;
  }
  r->block = block;
  r->mixer.left = (int*)block;
  r->mixer.right = r->mixer.left + samples;
  r->mixer.output = block + (size_t)samples * 8;
  r->mixer.channel_limit = orba_option_int("sound-channels", 16);
  r->mixer.stereo = 1;
  r->mixer.rate = rate;
  r->mixer.samples_per_mix = samples;
  r->mixer.bits16 = 0;
  orba_log("Audio opened!\n");
  return reinterpret_cast<OrbaAudio*>(r);
}

int readback_close(OrbaAudio* audio) {
  Readback* r = readback(audio);
  if (!r) return 0;
  free(r->block);
  free(r);
  return 1;
}

const uint8_t* readback_read_mix(OrbaAudio* audio) {
  Readback* r = readback(audio);
  if (!r) return nullptr;
  orba_mix(&r->mixer);
  return (const uint8_t*)r->mixer.output;
}

OrbaVoice* readback_voice_create(OrbaAudio* audio, int bytes, const uint8_t* samples,
                                 int rate) {
  Readback* r = readback(audio);
  return r ? orba_mixer_voice_create(&r->mixer, bytes, samples, rate) : nullptr;
}

}  // namespace

const OrbaAudioDriver g_orba_readback_driver = {
    orba_audio_refuse_open,
    readback_open,
    readback_close,
    orba_audio_update_nothing,
    readback_read_mix,
    readback_voice_create,
    orba_mixer_voice_clone,
    orba_mixer_voice_free,
    orba_mixer_voice_play,
    orba_mixer_voice_stop,
    orba_mixer_voice_set_rate,
    orba_mixer_voice_set_volume,
    orba_mixer_voice_set_pan,
    orba_mixer_voice_set_loop,
    orba_mixer_voice_position,
    orba_mixer_voice_write,
};
