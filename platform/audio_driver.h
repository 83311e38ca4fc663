// Inside the audio layer: the table every driver fills, the drivers, and
// the hooks tests use to look at them.
#pragma once

#include <cstdint>

#include "platform/audio.h"

struct OrbaAudioDriver {
  OrbaAudio* (*open)(OrbaWindow* window);
  OrbaAudio* (*open_readback)(OrbaWindow* window, int rate, int samples_per_block);
  int (*close)(OrbaAudio* audio);
  int (*update)(OrbaAudio* audio);
  const uint8_t* (*read_mix)(OrbaAudio* audio);
  OrbaVoice* (*voice_create)(OrbaAudio* audio, int bytes, const uint8_t* samples, int rate);
  OrbaVoice* (*voice_clone)(OrbaVoice* voice);
  void (*voice_free)(OrbaVoice* voice);
  int (*voice_play)(OrbaVoice* voice);
  int (*voice_stop)(OrbaVoice* voice);
  int (*voice_set_rate)(OrbaVoice* voice, int rate);
  int (*voice_set_volume)(OrbaVoice* voice, int volume);
  int (*voice_set_pan)(OrbaVoice* voice, int pan);
  int (*voice_set_loop)(OrbaVoice* voice, int flag);
  int (*voice_position)(OrbaVoice* voice);
  int (*voice_write)(OrbaVoice* voice, int bytes, const uint8_t* data, int offset);
};

extern const OrbaAudioDriver g_orba_dsound_driver;
extern const OrbaAudioDriver g_orba_waveout_driver;
extern const OrbaAudioDriver g_orba_readback_driver;

// Shared refusals for the slots a driver does not have.
OrbaAudio* orba_audio_refuse_open(OrbaWindow* window);
OrbaAudio* orba_audio_refuse_open_readback(OrbaWindow* window, int rate, int samples);
int orba_audio_update_nothing(OrbaAudio* audio);
const uint8_t* orba_audio_no_mix(OrbaAudio* audio);

// The current driver, none while audio is closed.
const OrbaAudioDriver* orba_audio_current_driver();

// DirectSound-style driver: hundredths of a decibel for an amplitude
// 0..0x7FFF, and the volume and pan a voice applies.
int orba_ds_level(int amplitude);
void orba_ds_apply_values(int volume, int pan, int* ds_volume, int* ds_pan);
// A voice mixer with no device behind it, mixed by hand (tests, benchmarks).
OrbaAudio* orba_ds_open_stand_in(int rate);
void orba_ds_mix(OrbaAudio* audio, int16_t* out, int frames);

// waveOut-style driver: fragments now queued at the device; pausing the
// device stalls it as a dead sound card would.
int orba_waveout_queued_fragments_for_test();
void orba_waveout_pause_for_test(int paused);
// Makes every write of the audio thread fail, as a broken device would.
void orba_waveout_fail_writes_for_test(int fail);
