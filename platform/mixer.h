// The layer's software mixer: voices of 8-bit unsigned samples quantised to
// 32 loudness levels per side, mixed loudest first up to a channel limit,
// with level changes and restarts held back to a zero crossing so that they
// never click. The waveOut-style and readback drivers run it.
#pragma once

#include <cstdint>

constexpr int ORBA_MIX_LEVELS = 32;

struct OrbaMixer {
  void* output;      // samples_per_mix frames, 8-bit unsigned or 16-bit signed
  int* left;         // one accumulator per frame
  int* right;        // null for mono
  int channel_limit;
  int stereo;
  int rate;
  int samples_per_mix;
  int bits16;
};

// Shared by a voice and its clones; freed with the last of them.
struct OrbaSampleData {
  int refs;
  int64_t length;
  uint8_t* bytes;  // 128 = silence
};

struct OrbaVoice;

// One side of a voice in the level lists.
struct OrbaMixEntry {
  OrbaVoice* voice;
  OrbaMixEntry* next;
  OrbaMixEntry* prev;
  int64_t position;   // byte position in the sample data
  uint32_t fraction;  // 31-bit fraction of a byte
  int target_level;
  int applied_level;
};

struct OrbaVoice {
  OrbaMixEntry left;
  OrbaMixEntry right;
  int output_rate;
  int rate;
  int volume;
  int pan;
  bool loop;
  bool linked;
  bool stereo;
  bool restart;
  bool stopped;
  OrbaSampleData* data;
};

void orba_mix(OrbaMixer* mixer);

OrbaVoice* orba_mixer_voice_create(OrbaMixer* mixer, int bytes, const uint8_t* samples,
                                   int rate);
OrbaVoice* orba_mixer_voice_clone(OrbaVoice* voice);
void orba_mixer_voice_free(OrbaVoice* voice);
int orba_mixer_voice_play(OrbaVoice* voice);
int orba_mixer_voice_stop(OrbaVoice* voice);
int orba_mixer_voice_set_rate(OrbaVoice* voice, int rate);
int orba_mixer_voice_set_volume(OrbaVoice* voice, int volume);
int orba_mixer_voice_set_pan(OrbaVoice* voice, int pan);
int orba_mixer_voice_set_loop(OrbaVoice* voice, int flag);
int orba_mixer_voice_position(OrbaVoice* voice);
int orba_mixer_voice_write(OrbaVoice* voice, int bytes, const uint8_t* data, int offset);

// What a sample byte adds at a level (0 at level 0).
int orba_mixer_table_value(int level, uint8_t sample);

// The ring write shared by every driver: n bytes into a ring of length c
// starting at offset o (any sign), keeping only the last c when n > c.
void orba_ring_write(uint8_t* ring, int64_t c, const uint8_t* bytes, int64_t n,
                     int64_t offset);

// Empties the level lists (voices left from an earlier case are forgotten).
void orba_mixer_reset_for_test();
