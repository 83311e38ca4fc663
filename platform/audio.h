// Sound output: one audio handle and its voices, whatever driver is behind
// them (the DirectSound-style voice mixer, the waveOut-style software mixer
// fed by an audio thread, or the readback mixer that records into memory).
// Voices are 8-bit unsigned mono samples (128 = silence); volume 0..0x7FFF;
// pan -0x8000 (left) .. 0x7FFF (right).
#pragma once

#include <cstdint>

struct OrbaWindow;
struct OrbaAudio;
struct OrbaVoice;

// The window may be null: the sound device does not need one.
OrbaAudio* orba_audio_open(OrbaWindow* window);
OrbaAudio* orba_audio_open_readback(OrbaWindow* window, int rate, int samples_per_block);
// 0 when no audio is open.
int orba_audio_close(OrbaAudio* audio);
int orba_audio_update(OrbaAudio* audio);
// Readback only: one mixed block of 8-bit unsigned stereo, left first.
const uint8_t* orba_audio_read_mix(OrbaAudio* audio);

// Rate 0: the samples are meant for the output rate (the rate can change
// later); otherwise the rate of the samples.
OrbaVoice* orba_voice_create(OrbaAudio* audio, int bytes, const uint8_t* samples, int rate);
OrbaVoice* orba_voice_clone(OrbaVoice* voice);
void orba_voice_free(OrbaVoice* voice);
int orba_voice_play(OrbaVoice* voice);
int orba_voice_stop(OrbaVoice* voice);
int orba_voice_set_rate(OrbaVoice* voice, int rate);
int orba_voice_set_volume(OrbaVoice* voice, int volume);
int orba_voice_set_pan(OrbaVoice* voice, int pan);
int orba_voice_set_loop(OrbaVoice* voice, int flag);
int orba_voice_position(OrbaVoice* voice);
// Writes into the voice's data as a ring, from offset (any sign) onward.
int orba_voice_write(OrbaVoice* voice, int bytes, const uint8_t* data, int offset);
