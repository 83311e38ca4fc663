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
// The frequency range a DirectSound buffer accepts.
constexpr int FREQUENCY_MIN = 100;
constexpr int FREQUENCY_MAX = 100000;
constexpr int SILENCE_DB = -10000;
constexpr int UNITY_GAIN = 16384;  // fits int16, for 16-bit multiplies
constexpr int CHUNK = 512;

struct DsVoice;

struct DsAudio {
  SDL_AudioDeviceID device;  // 0 for a stand-in mixed by hand
  int rate;
  DsVoice* voices;  // every voice, playing or not
};

struct DsVoice {
  DsAudio* audio;
  // The buffer: its play state, cursor (32 fraction bits) and controls.
  bool playing;
  bool looping;
  uint64_t cursor;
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

// Sums of one group of voices, left and right interleaved: int32 cannot
// overflow within a group (GROUP x 128 x UNITY_GAIN < 2^31), and groups
// add up in 64 bits.
constexpr int GROUP = 256;

struct Sums {
  alignas(16) int32_t lr[2 * CHUNK];
};

// Mixes count frames from the cursor at into the sums from frame i and
// returns the cursor after them.
uint64_t mix_run(Sums* sums, int i, int count, const uint8_t* bytes, uint64_t at,
                 uint64_t step, int16_t gl, int16_t gr) {
  int32_t* lr = sums->lr + 2 * i;
  int k = 0;
#if defined(__SSE2__)
  // Eight frames at a time: samples doubled to (s, s) pairs times (gl, gr)
  // give the interleaved products in 32 bits from the low and high halves.
  const __m128i gains = _mm_set_epi16(gr, gl, gr, gl, gr, gl, gr, gl);
  const __m128i bias = _mm_set1_epi16(128);
  for (; k + 8 <= count; k += 8) {
    // Two insert chains, so that neither waits on the other.
    uint64_t at4 = at + 4 * step;
    __m128i a = _mm_cvtsi32_si128(bytes[at >> 32]);
    __m128i b = _mm_slli_si128(_mm_cvtsi32_si128(bytes[at4 >> 32]), 8);
    a = _mm_insert_epi16(a, bytes[(at + step) >> 32], 1);
    b = _mm_insert_epi16(b, bytes[(at4 + step) >> 32], 5);
    a = _mm_insert_epi16(a, bytes[(at + 2 * step) >> 32], 2);
    b = _mm_insert_epi16(b, bytes[(at4 + 2 * step) >> 32], 6);
    a = _mm_insert_epi16(a, bytes[(at + 3 * step) >> 32], 3);
    b = _mm_insert_epi16(b, bytes[(at4 + 3 * step) >> 32], 7);
    at += 8 * step;
    __m128i s = _mm_or_si128(a, b);
    s = _mm_sub_epi16(s, bias);
    __m128i halves[2] = {_mm_unpacklo_epi16(s, s), _mm_unpackhi_epi16(s, s)};
    for (int h = 0; h < 2; h++) {
      __m128i lo = _mm_mullo_epi16(halves[h], gains);
      __m128i hi = _mm_mulhi_epi16(halves[h], gains);
      __m128i* dst = (__m128i*)(lr + 2 * k + 8 * h);
      _mm_storeu_si128(dst, _mm_add_epi32(_mm_loadu_si128(dst), _mm_unpacklo_epi16(lo, hi)));
      _mm_storeu_si128(dst + 1,
                       _mm_add_epi32(_mm_loadu_si128(dst + 1), _mm_unpackhi_epi16(lo, hi)));
    }
  }
#endif
  for (; k < count; k++) {
    int32_t sample = (int32_t)bytes[at >> 32] - 128;
    lr[2 * k] += sample * gl;
    lr[2 * k + 1] += sample * gr;
    at += step;
  }
  return at;
}

// Mixes n frames of one voice into the group sums; a silent voice only
// moves its cursor.
void voice_mix(DsVoice* v, Sums* sums, int n, int rate) {
  uint64_t step = ((uint64_t)v->frequency << 32) / (uint64_t)rate;
  uint64_t end = (uint64_t)v->data->length << 32;
  int i = 0;
  while (i < n && v->playing) {
    uint64_t room = end - v->cursor;
    uint64_t until_end = (room + step - 1) / step;
    int count = (uint64_t)(n - i) < until_end ? n - i : (int)until_end;
    uint64_t at = v->cursor;
    if (v->gain_left || v->gain_right)
      at = mix_run(sums, i, count, v->data->bytes, at, step, v->gain_left, v->gain_right);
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
  v->frequency = v->original_frequency;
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
  v->frequency = rate == 0 ? v->original_frequency : clamp(rate, FREQUENCY_MIN, FREQUENCY_MAX);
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

// Runs under the device lock when a device calls it.
void orba_ds_mix(OrbaAudio* audio, int16_t* out, int frames) {
  DsAudio* a = ds_audio(audio);
  Sums sums;
  int64_t total[2 * CHUNK];
  while (frames > 0) {
    int n = frames < CHUNK ? frames : CHUNK;
    memset(total, 0, sizeof(int64_t) * 2 * (size_t)n);
    DsVoice* v = a->voices;
    while (v) {
      memset(&sums, 0, sizeof sums);
      for (int in_group = 0; v && in_group < GROUP; v = v->next) {
        if (!v->playing) continue;
        voice_mix(v, &sums, n, a->rate);
        in_group++;
      }
      for (int k = 0; k < 2 * n; k++) total[k] += sums.lr[k];
    }
    // Gains carry 14 fraction bits over 8-bit samples: >> 6 gives 16 bits.
    for (int k = 0; k < 2 * n; k++) {
      int64_t x = total[k] >> 6;
      out[k] = (int16_t)(x < -32768 ? -32768 : x > 32767 ? 32767 : x);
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
