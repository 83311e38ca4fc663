// The DirectSound-style driver: every voice is an 8-bit mono buffer with its
// own play cursor, frequency, volume and pan in hundredths of a decibel,
// mixed without a channel limit inside one SDL callback device. Volume and
// pan changes take effect at once, as a sound card's buffer would take them.
#include <SDL.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/audio_driver.h"
#include "platform/log.h"
#include "platform/mixer.h"

namespace {

constexpr int OUTPUT_RATE = 44100;
constexpr int DEFAULT_FREQUENCY = 22050;
// The frequency range a voice accepts: the engine sound plays its samples
// up to 1 MHz, far above a sound card's own buffers.
constexpr int FREQUENCY_MIN = 100;
constexpr int FREQUENCY_MAX = 1000000;
constexpr int SILENCE_DB = -10000;
constexpr int UNITY_GAIN = 16384;  // fits int16, for 16-bit multiplies
constexpr int CHUNK = 1024;

struct DsVoice;

struct DsAudio {
  SDL_AudioDeviceID device;  // 0 for a stand-in mixed by hand
  int rate;
  DsVoice* voices;  // every voice, playing or not
  // 64-bit totals of the groups, when there are more voices than one holds.
  int64_t wide_left[CHUNK];
  int64_t wide_right[CHUNK];
};

struct DsVoice {
  DsAudio* audio;
  // The buffer: its play state, cursor (32 fraction bits) and controls.
  bool playing;
  bool looping;
  uint64_t cursor;
  uint64_t step;  // cursor advance per output frame
  int frequency;
  int original_frequency;
  bool frequency_control;
  int16_t gain_left;  // UNITY_GAIN = 0 dB
  int16_t gain_right;
  // The samples, shared with clones as a duplicated buffer shares its memory.
  OrbaSampleData* data;
  int volume;
  int pan;
  bool loop;
  DsVoice* next;
  DsVoice* prev;
};

int16_t g_level_table[1025];
bool g_level_table_made = false;

void level_table_make() {
  if (g_level_table_made) return;
  g_level_table[0] = SILENCE_DB;
  for (int k = 1; k < 1024; k++) g_level_table[k] = (int16_t)(2000.0 * log10(k / 1024.0));
  g_level_table[1024] = 0;
  g_level_table_made = true;
}

DsAudio* ds_audio(OrbaAudio* audio) { return reinterpret_cast<DsAudio*>(audio); }
DsVoice* ds_voice(OrbaVoice* voice) { return reinterpret_cast<DsVoice*>(voice); }
OrbaVoice* as_voice(DsVoice* voice) { return reinterpret_cast<OrbaVoice*>(voice); }

// The device lock keeps the callback out while a voice changes.
struct Hold {
  explicit Hold(DsAudio* a) : device(a ? a->device : 0) {
    if (device) SDL_LockAudioDevice(device);
  }
  ~Hold() {
    if (device) SDL_UnlockAudioDevice(device);
  }
  SDL_AudioDeviceID device;
};

int16_t gain_of(int db) {
  if (db <= SILENCE_DB) return 0;
  return (int16_t)lround(UNITY_GAIN * pow(10.0, db / 2000.0));
}

// Pan attenuates the far side only, as a sound card's pan control does.
void voice_apply(DsVoice* v) {
  int volume_db = 0, pan_db = 0;
  orba_ds_apply_values(v->volume, v->pan, &volume_db, &pan_db);
  v->gain_left = gain_of(volume_db - (pan_db > 0 ? pan_db : 0));
  v->gain_right = gain_of(volume_db + (pan_db < 0 ? pan_db : 0));
}

void voice_attach(DsAudio* a, DsVoice* v) {
  v->audio = a;
  v->prev = nullptr;
  v->next = a->voices;
  if (a->voices) a->voices->prev = v;
  a->voices = v;
}

void voice_detach(DsVoice* v) {
  if (v->prev)
    v->prev->next = v->next;
  else
    v->audio->voices = v->next;
  if (v->next) v->next->prev = v->prev;
}

int clamp(int x, int lo, int hi) { return x < lo ? lo : x > hi ? hi : x; }

void voice_frequency(DsVoice* v, int frequency, int rate) {
  v->frequency = frequency;
  v->step = ((uint64_t)frequency << 32) / (uint64_t)rate;
}

// Sums of one group of voices, left and right apart: int32 cannot overflow
// within a group (GROUP x 128 x UNITY_GAIN < 2^31), and groups add up in
// 64 bits.
constexpr int GROUP = 256;

struct Sums {
  alignas(16) int32_t left[CHUNK];
  alignas(16) int32_t right[CHUNK];
};

// Two voices' samples, row by row, weighed together by one multiply-add.
struct Pair {
  alignas(16) uint8_t samples[2][CHUNK];
  int16_t left[2];
  int16_t right[2];
};

// Gathers count bytes from the cursor at into dst and returns the cursor
// after them. The cursor steps as a byte index and a 32-bit fraction whose
// carry moves the index on, so no shift stands between add and load.
uint64_t gather_run(uint8_t* dst, int count, const uint8_t* bytes, uint64_t at,
                    uint64_t step) {
  uint64_t index = at >> 32;
  uint32_t fraction = (uint32_t)at;
  const uint64_t whole = step >> 32;
  const uint32_t part = (uint32_t)step;
  auto take = [&](int k) {
    dst[k] = bytes[index];
    uint32_t next = fraction + part;
    index += whole + (next < fraction);
    fraction = next;
  };
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    take(k);
    take(k + 1);
    take(k + 2);
    take(k + 3);
  }
  for (; k < count; k++) take(k);
  return index << 32 | fraction;
}

// Moves one voice's cursor over n frames, gathering its bytes into its row
// of the pair when it is heard; frames after a one-shot ends are silence.
void voice_take(DsVoice* v, uint8_t* row, int n) {
  uint64_t step = v->step;
  uint64_t end = (uint64_t)v->data->length << 32;
  int i = 0;
  while (i < n && v->playing) {
    uint64_t at = v->cursor;
    uint64_t room = end - at;
    // Most spans reach the chunk's end: no division for those.
    int count = n - i;
    if (step * (uint64_t)count >= room) {
      uint64_t until_end = (room + step - 1) / step;
      if (until_end < (uint64_t)count) count = (int)until_end;
    }
    if (row)
      at = gather_run(row + i, count, v->data->bytes, at, step);
    else
      at += step * (uint64_t)count;
    i += count;
    if (at >= end) {
      if (v->looping) {
        at %= end;
      } else {
        at = 0;
        v->playing = false;
      }
    }
    v->cursor = at;
  }
  if (row && i < n) memset(row + i, 128, (size_t)(n - i));
}

// Adds a pair's weighed samples to the sums.
void pair_mix(Sums* sums, const Pair* p, int n) {
  int k = 0;
#if defined(__SSE2__)
  const __m128i gl = _mm_set_epi16(p->left[1], p->left[0], p->left[1], p->left[0], p->left[1],
                                   p->left[0], p->left[1], p->left[0]);
  const __m128i gr = _mm_set_epi16(p->right[1], p->right[0], p->right[1], p->right[0],
                                   p->right[1], p->right[0], p->right[1], p->right[0]);
  const __m128i bias = _mm_set1_epi16(128);
  const __m128i zero = _mm_setzero_si128();
  for (; k + 8 <= n; k += 8) {
    // Bytes of the two rows interleaved, widened to 16 bits, less 128.
    __m128i ab = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(p->samples[0] + k)),
                                   _mm_loadl_epi64((const __m128i*)(p->samples[1] + k)));
    __m128i s[2] = {_mm_sub_epi16(_mm_unpacklo_epi8(ab, zero), bias),
                    _mm_sub_epi16(_mm_unpackhi_epi8(ab, zero), bias)};
    for (int h = 0; h < 2; h++) {
      __m128i* l = (__m128i*)(sums->left + k + 4 * h);
      __m128i* r = (__m128i*)(sums->right + k + 4 * h);
      _mm_store_si128(l, _mm_add_epi32(_mm_load_si128(l), _mm_madd_epi16(s[h], gl)));
      _mm_store_si128(r, _mm_add_epi32(_mm_load_si128(r), _mm_madd_epi16(s[h], gr)));
    }
  }
#endif
  for (; k < n; k++) {
    int32_t a = (int32_t)p->samples[0][k] - 128;
    int32_t b = (int32_t)p->samples[1][k] - 128;
    sums->left[k] += a * p->left[0] + b * p->left[1];
    sums->right[k] += a * p->right[0] + b * p->right[1];
  }
}

// Asks for the bytes a voice will read in the next n frames, so that they
// arrive while the voice before it is mixed.
void voice_prefetch(const DsVoice* v, int n) {
  int64_t first = (int64_t)(v->cursor >> 32);
  int64_t last = (int64_t)((v->cursor + v->step * (uint64_t)n) >> 32);
  if (last >= v->data->length) last = v->data->length - 1;
  if (last > first + 4096) last = first + 4096;
  for (int64_t at = first & ~(int64_t)63; at <= last; at += 64)
    __builtin_prefetch(v->data->bytes + at);
}

// Mixes the playing voices from v on, at most GROUP of them, into the sums;
// returns the voice after the group.
DsVoice* group_mix(DsVoice* v, Sums* sums, Pair* pair, int n) {
  int side = 0;
  for (int in_group = 0; v && in_group < GROUP; v = v->next) {
    if (!v->playing) continue;
    in_group++;
    if (v->next && v->next->playing) voice_prefetch(v->next, n);
    if (!v->gain_left && !v->gain_right) {
      voice_take(v, nullptr, n);
      continue;
    }
    voice_take(v, pair->samples[side], n);
    pair->left[side] = v->gain_left;
    pair->right[side] = v->gain_right;
    side ^= 1;
    if (side == 0) pair_mix(sums, pair, n);
  }
  if (side == 1) {
    // A voice left alone: its partner weighs nothing.
    pair->left[1] = pair->right[1] = 0;
    memset(pair->samples[1], 128, (size_t)n);
    pair_mix(sums, pair, n);
  }
  return v;
}

void ds_callback(void* userdata, Uint8* stream, int len) {
  orba_ds_mix(reinterpret_cast<OrbaAudio*>(userdata), (int16_t*)stream, len / 4);
}

OrbaAudio* ds_open(OrbaWindow*) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  DsAudio* a = (DsAudio*)calloc(1, sizeof(DsAudio));
  if (!a) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  a->rate = OUTPUT_RATE;
  SDL_AudioSpec want;
  memset(&want, 0, sizeof want);
  want.freq = OUTPUT_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = ds_callback;
  want.userdata = a;
  SDL_AudioSpec have;
  a->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!a->device) {
    free(a);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_PauseAudioDevice(a->device, 0);
  return reinterpret_cast<OrbaAudio*>(a);
}

int ds_close(OrbaAudio* audio) {
  DsAudio* a = ds_audio(audio);
  if (!a) return 0;
  if (a->device) {
    SDL_CloseAudioDevice(a->device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  free(a);
  return 1;
}

OrbaVoice* ds_voice_create(OrbaAudio* audio, int bytes, const uint8_t* samples, int rate) {
  DsAudio* a = ds_audio(audio);
  if (!a) return nullptr;
  if (bytes <= 0 || !samples) {
    orba_log("Voice refused: no sample data\n");
    return nullptr;
  }
  OrbaSampleData* data = (OrbaSampleData*)malloc(sizeof(OrbaSampleData) + (size_t)bytes);
  DsVoice* v = (DsVoice*)calloc(1, sizeof(DsVoice));
  if (!data || !v) {
    free(data);
    free(v);
    return nullptr;
  }
  data->refs = 1;
  data->length = bytes;
  data->bytes = (uint8_t*)(data + 1);
  memcpy(data->bytes, samples, (size_t)bytes);
  v->data = data;
  v->volume = 0x7FFF;
  // Only voices made at rate 0 change their rate later.
  v->frequency_control = rate == 0;
  v->original_frequency = rate == 0 ? DEFAULT_FREQUENCY : clamp(rate, FREQUENCY_MIN, FREQUENCY_MAX);
  voice_frequency(v, v->original_frequency, a->rate);
  voice_apply(v);
  Hold hold(a);
  voice_attach(a, v);
  return as_voice(v);
}

OrbaVoice* ds_voice_clone(OrbaVoice* voice) {
  DsVoice* src = ds_voice(voice);
  if (!src) return nullptr;
  DsVoice* v = (DsVoice*)calloc(1, sizeof(DsVoice));
  if (!v) return nullptr;
  Hold hold(src->audio);
  v->data = src->data;
  src->data->refs++;
  v->frequency = src->frequency;
  v->step = src->step;
  v->original_frequency = src->original_frequency;
  v->frequency_control = src->frequency_control;
  v->volume = src->volume;
  v->pan = src->pan;
  v->loop = src->loop;
  v->gain_left = src->gain_left;
  v->gain_right = src->gain_right;
  voice_attach(src->audio, v);
  return as_voice(v);
}

void ds_voice_free(OrbaVoice* voice) {
  DsVoice* v = ds_voice(voice);
  if (!v) return;
  {
    Hold hold(v->audio);
    voice_detach(v);
    if (--v->data->refs == 0) free(v->data);
  }
  free(v);
}

int ds_voice_play(OrbaVoice* voice) {
  DsVoice* v = ds_voice(voice);
  if (!v) return 0;
  Hold hold(v->audio);
  v->cursor = 0;
  v->looping = v->loop;
  v->playing = true;
  return 1;
}

int ds_voice_stop(OrbaVoice* voice) {
  DsVoice* v = ds_voice(voice);
  if (!v) return 0;
  Hold hold(v->audio);
  v->playing = false;
  return 1;
}

// A buffer without frequency control refuses; 0 restores the made rate.
int ds_voice_set_rate(OrbaVoice* voice, int rate) {
  DsVoice* v = ds_voice(voice);
  if (!v || !v->frequency_control) return 0;
  Hold hold(v->audio);
  voice_frequency(v, rate == 0 ? v->original_frequency : clamp(rate, FREQUENCY_MIN, FREQUENCY_MAX),
                  v->audio->rate);
  return 1;
}

int ds_voice_set_volume(OrbaVoice* voice, int volume) {
  DsVoice* v = ds_voice(voice);
  if (!v) return 0;
  Hold hold(v->audio);
  v->volume = clamp(volume, 0, 0x7FFF);
  voice_apply(v);
  return 1;
}

int ds_voice_set_pan(OrbaVoice* voice, int pan) {
  DsVoice* v = ds_voice(voice);
  if (!v) return 0;
  Hold hold(v->audio);
  v->pan = clamp(pan, -0x7FFF, 0x7FFF);
  voice_apply(v);
  return 1;
}

int ds_voice_set_loop(OrbaVoice* voice, int flag) {
  DsVoice* v = ds_voice(voice);
  if (!v) return 0;
  Hold hold(v->audio);
  v->loop = flag != 0;
  return 1;
}

int ds_voice_position(OrbaVoice* voice) {
  DsVoice* v = ds_voice(voice);
  if (!v) return 0;
  Hold hold(v->audio);
  return (int)(v->cursor >> 32);
}

int ds_voice_write(OrbaVoice* voice, int bytes, const uint8_t* data, int offset) {
  DsVoice* v = ds_voice(voice);
  if (!v) return 0;
  Hold hold(v->audio);
  if (data && bytes > 0) orba_ring_write(v->data->bytes, v->data->length, data, bytes, offset);
  return 1;
}

}  // namespace

int orba_ds_level(int amplitude) {
  if (amplitude < 0) return SILENCE_DB;
  if (amplitude > 0x7FFF) return 0;
  level_table_make();
  int i = amplitude >> 5;
  return g_level_table[i] + (((g_level_table[i + 1] - g_level_table[i]) * (amplitude & 31)) >> 5);
}

// A centred voice plays 6 dB below one panned fully to a side; the pan
// attenuates the side away from it.
void orba_ds_apply_values(int volume, int pan, int* ds_volume, int* ds_pan) {
  int magnitude = pan < 0 ? -pan : pan;
  *ds_volume = orba_ds_level((int)(((int64_t)magnitude / 2 + 0x4000) * volume / 0x8000));
  *ds_pan = pan < 0 ? orba_ds_level(0x7FFF + pan) : -orba_ds_level(0x7FFF - pan);
}

OrbaAudio* orba_ds_open_stand_in(int rate) {
  DsAudio* a = (DsAudio*)calloc(1, sizeof(DsAudio));
  if (!a) return nullptr;
  a->rate = rate < 1 ? 1 : rate;
  return reinterpret_cast<OrbaAudio*>(a);
}

inline int16_t to_16_bits(int64_t x) {
  return (int16_t)(x < -32768 ? -32768 : x > 32767 ? 32767 : x);
}

// Runs under the device lock when a device calls it.
void orba_ds_mix(OrbaAudio* audio, int16_t* out, int frames) {
  DsAudio* a = ds_audio(audio);
  Sums sums;
  Pair pair;
  while (frames > 0) {
    int n = frames < CHUNK ? frames : CHUNK;
    memset(&sums, 0, sizeof sums);
    DsVoice* v = group_mix(a->voices, &sums, &pair, n);
    // Gains carry 14 fraction bits over 8-bit samples: >> 6 gives 16 bits.
    if (!v) {
      for (int k = 0; k < n; k++) {
        out[2 * k] = to_16_bits(sums.left[k] >> 6);
        out[2 * k + 1] = to_16_bits(sums.right[k] >> 6);
      }
    } else {
      // More voices than one group holds: the groups add up in 64 bits.
      int64_t* left = a->wide_left;
      int64_t* right = a->wide_right;
      for (int k = 0; k < n; k++) {
        left[k] = sums.left[k];
        right[k] = sums.right[k];
      }
      while (v) {
        memset(&sums, 0, sizeof sums);
        v = group_mix(v, &sums, &pair, n);
        for (int k = 0; k < n; k++) {
          left[k] += sums.left[k];
          right[k] += sums.right[k];
        }
      }
      for (int k = 0; k < n; k++) {
        out[2 * k] = to_16_bits(left[k] >> 6);
        out[2 * k + 1] = to_16_bits(right[k] >> 6);
      }
    }
    out += 2 * n;
    frames -= n;
  }
}

const OrbaAudioDriver g_orba_dsound_driver = {
    ds_open,
    orba_audio_refuse_open_readback,
    ds_close,
    orba_audio_update_nothing,
    orba_audio_no_mix,
    ds_voice_create,
    ds_voice_clone,
    ds_voice_free,
    ds_voice_play,
    ds_voice_stop,
    ds_voice_set_rate,
    ds_voice_set_volume,
    ds_voice_set_pan,
    ds_voice_set_loop,
    ds_voice_position,
    ds_voice_write,
};
