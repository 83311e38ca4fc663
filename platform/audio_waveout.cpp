// The waveOut-style driver: our own audio thread mixes fragments of 1/64 s
// with the software mixer and queues them to an SDL device in queue mode,
// keeping the mix-ahead in flight so that a late game frame never starves
// the output while the latency stays low.
#include <SDL.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/audio_driver.h"
#include "platform/log.h"
#include "platform/mixer.h"

namespace {

constexpr int FRAGMENTS = 64;
constexpr int DEFAULT_RATE = 22050;
constexpr int WAIT_MS = 15;
constexpr int TIMEOUT_MS = 1000;

struct Waveout {
  bool open;
  bool audio_started;  // the SDL audio subsystem is ours to quit
  SDL_AudioDeviceID device;
  int64_t written;  // fragments handed to the device
  int mixahead;     // fragments
  OrbaMixer mixer;
  uint8_t* block;  // FRAGMENTS fragments of fragment_bytes
  int fragment_bytes;
  int* accumulators;
  OrbaLock* lock;
  pthread_t thread;
  bool thread_running;
  std::atomic<bool> stop;
  std::atomic<bool> error;
  std::atomic<int64_t> write_errors;
};

Waveout g_waveout;
std::atomic<bool> g_fail_writes{false};  // test hook: writes go to no device

// A fragment partly taken by the device still counts as queued.
int queued_fragments() {
  int64_t bytes = SDL_GetQueuedAudioSize(g_waveout.device);
  return (int)((bytes + g_waveout.fragment_bytes - 1) / g_waveout.fragment_bytes);
}

void write_fragment(const uint8_t* fragment) {
  SDL_AudioDeviceID device = g_fail_writes ? 0 : g_waveout.device;
  if (SDL_QueueAudio(device, fragment, (Uint32)g_waveout.fragment_bytes) == 0) return;
  // Told once; a broken device would otherwise fill the log 64 times a second.
  if (g_waveout.write_errors.fetch_add(1) == 0) orba_log("Audio thread: Write error\n");
  g_waveout.error = true;
  // The fragment never reached the queue, so nothing would make the thread
  // wait: take a fragment's time before the next one.
  orba_sleep(0, WAIT_MS * 1000);
}

// Waits until at most mixahead - 1 fragments are queued, so the next write
// leaves mixahead in flight. A device that takes nothing for a second is
// cleared. The stop request ends the wait at once.
void wait_for_room() {
  int waited = 0;
  while (!g_waveout.stop && queued_fragments() > g_waveout.mixahead - 1) {
    orba_sleep(0, WAIT_MS * 1000);
    waited += WAIT_MS;
    if (waited >= TIMEOUT_MS) {
      SDL_ClearQueuedAudio(g_waveout.device);
      orba_log("Audio thread: Timeout on fragment %d\n", (int)g_waveout.written);
      waited = 0;
    }
  }
}

void* audio_thread(void*) {
  orba_log("Audio thread begin\n");
  int b = 0;
  while (!g_waveout.stop) {
    g_waveout.written++;
    uint8_t* fragment = g_waveout.block + (size_t)b * g_waveout.fragment_bytes;
    orba_lock_take(g_waveout.lock);
    g_waveout.mixer.output = fragment;
    orba_mix(&g_waveout.mixer);
    orba_lock_release(g_waveout.lock);
    write_fragment(fragment);
    b = (b + 1) % FRAGMENTS;
    if (g_waveout.written >= g_waveout.mixahead) wait_for_room();
  }
  int64_t errors = g_waveout.write_errors;
  if (errors > 1) orba_log("Audio thread: %lld write errors\n", (long long)errors);
  orba_log("Audio thread end\n");
  g_waveout.stop = false;  // tells close that the thread is done
  return nullptr;
}

void waveout_release() {
  if (g_waveout.thread_running) {
    g_waveout.stop = true;
    while (g_waveout.stop) sched_yield();
    pthread_join(g_waveout.thread, nullptr);
    g_waveout.thread_running = false;
  }
  orba_lock_destroy(g_waveout.lock);
  g_waveout.lock = nullptr;
  if (g_waveout.device) {
    SDL_ClearQueuedAudio(g_waveout.device);
    SDL_CloseAudioDevice(g_waveout.device);
    g_waveout.device = 0;
  }
  free(g_waveout.block);
  g_waveout.block = nullptr;
  free(g_waveout.accumulators);
  g_waveout.accumulators = nullptr;
  if (g_waveout.audio_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_waveout.audio_started = false;
  g_waveout.open = false;
}

// The device's name and channel count, or 0 when there is no audio at all.
int find_device(int* channels) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  g_waveout.audio_started = true;
  *channels = 2;
  char* name = nullptr;
  SDL_AudioSpec spec;
  if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0) {
    *channels = spec.channels;
    orba_log("Found a %s\n", name ? name : "default device");
    SDL_free(name);
    return 1;
  }
  const char* listed = SDL_GetNumAudioDevices(0) > 0 ? SDL_GetAudioDeviceName(0, 0) : nullptr;
  if (listed) {
    orba_log("Found a %s\n", listed);
  } else {
    orba_log("Found a %s\n", SDL_GetCurrentAudioDriver());
  }
  return 1;
}

int sound_rate() {
  int rate = orba_option_int("sound-rate", DEFAULT_RATE);
  if (rate >= 8000 && rate <= 192000) return rate;
  orba_log("unrecognized setting for sound-rate\n");
  return DEFAULT_RATE;
}

int mixahead_fragments() {
  int64_t ms = orba_option_int("sound-mixahead", 125);
  int64_t fragments = ms * 64 / 1000;
  return fragments < 1 ? 1 : fragments > 32 ? 32 : (int)fragments;
}

// SDL's own buffer: the largest power of two within a fragment, so the
// queue, not the device buffer, sets the latency.
Uint16 device_samples(int fragment) {
  int samples = 64;
  while (samples * 2 <= fragment && samples < 8192) samples *= 2;
  return (Uint16)samples;
}

bool waveout_start(int channels) {
  int limit = orba_option_int("sound-channels", 16);
  int rate = sound_rate();
  int fragment = rate / 64;
  g_waveout.mixahead = mixahead_fragments();
  bool stereo = channels != 1;
  orba_log("Waveout rate: %d\n", rate);
  orba_log("Waveout channels: %d\n", limit);
  orba_log("Waveout mixahead: %d\n", g_waveout.mixahead * 1000 / 64);

  SDL_AudioSpec want;
  memset(&want, 0, sizeof want);
  want.freq = rate;
  want.format = AUDIO_U8;
  want.channels = (Uint8)(stereo ? 2 : 1);
  want.samples = device_samples(fragment);
  SDL_AudioSpec have;
  g_waveout.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!g_waveout.device) {
    orba_log("Can't open waveOut\n");
    return false;
  }
  g_waveout.fragment_bytes = fragment * (stereo ? 2 : 1);
  g_waveout.block = (uint8_t*)calloc(FRAGMENTS, (size_t)g_waveout.fragment_bytes);
  if (!g_waveout.block) {
    orba_log("GlobalAlloc() failed\n");
    return false;
  }
  g_waveout.accumulators = (int*)calloc((size_t)fragment * 2, sizeof(int));
  if (!g_waveout.accumulators) {
    orba_log("malloc() failed\n");
    return false;
  }
  g_waveout.lock = orba_lock_create();
  if (!g_waveout.lock) {
    orba_log("Can't create mutex\n");
    return false;
  }
  OrbaMixer& m = g_waveout.mixer;
  m.output = g_waveout.block;
  m.left = g_waveout.accumulators;
  m.right = stereo ? g_waveout.accumulators + fragment : nullptr;
  m.channel_limit = limit;
  m.stereo = stereo;
  m.rate = rate;
  m.samples_per_mix = fragment;
  m.bits16 = 0;
  g_waveout.written = 0;
  g_waveout.stop = false;
  g_waveout.error = false;
  g_waveout.write_errors = 0;
  if (pthread_create(&g_waveout.thread, nullptr, audio_thread, nullptr) != 0) {
    orba_log("Can't create thread\n");
    return false;
  }
  g_waveout.thread_running = true;
  SDL_PauseAudioDevice(g_waveout.device, 0);
  return true;
}

OrbaAudio* waveout_open(OrbaWindow*) {
  orba_log("Opening waveOut audio...\n");
  if (g_waveout.open) {
    orba_log("Audio already open\n");
    return nullptr;
  }
  int channels = 2;
  if (!find_device(&channels)) {
    orba_log("No audio device\n");
    return nullptr;
  }
  if (!waveout_start(channels)) {
    waveout_release();
    return nullptr;
  }
  g_waveout.open = true;
  orba_log("Audio opened!\n");
  return reinterpret_cast<OrbaAudio*>(&g_waveout);
}

int waveout_close(OrbaAudio*) {
  if (!g_waveout.open) {
    orba_log("Can't close audio, not open\n");
    return 0;
  }
  orba_log("Closing audio\n");
  waveout_release();
  return 1;
}

// Every voice operation holds the mixer lock, so a fragment is always mixed
// from a consistent set of voices.
struct Hold {
  Hold() { orba_lock_take(g_waveout.lock); }
  ~Hold() { orba_lock_release(g_waveout.lock); }
};

OrbaVoice* waveout_voice_create(OrbaAudio*, int bytes, const uint8_t* samples, int rate) {
  if (!g_waveout.open) return nullptr;
  Hold hold;
  return orba_mixer_voice_create(&g_waveout.mixer, bytes, samples, rate);
}

OrbaVoice* waveout_voice_clone(OrbaVoice* v) {
  Hold hold;
  return orba_mixer_voice_clone(v);
}

void waveout_voice_free(OrbaVoice* v) {
  Hold hold;
  orba_mixer_voice_free(v);
}

int waveout_voice_play(OrbaVoice* v) {
  Hold hold;
  return orba_mixer_voice_play(v);
}

int waveout_voice_stop(OrbaVoice* v) {
  Hold hold;
  return orba_mixer_voice_stop(v);
}

int waveout_voice_set_rate(OrbaVoice* v, int rate) {
  Hold hold;
  return orba_mixer_voice_set_rate(v, rate);
}

int waveout_voice_set_volume(OrbaVoice* v, int volume) {
  Hold hold;
  return orba_mixer_voice_set_volume(v, volume);
}

int waveout_voice_set_pan(OrbaVoice* v, int pan) {
  Hold hold;
  return orba_mixer_voice_set_pan(v, pan);
}

int waveout_voice_set_loop(OrbaVoice* v, int flag) {
  Hold hold;
  return orba_mixer_voice_set_loop(v, flag);
}

int waveout_voice_position(OrbaVoice* v) {
  Hold hold;
  return orba_mixer_voice_position(v);
}

int waveout_voice_write(OrbaVoice* v, int bytes, const uint8_t* data, int offset) {
  Hold hold;
  return orba_mixer_voice_write(v, bytes, data, offset);
}

}  // namespace

const OrbaAudioDriver g_orba_waveout_driver = {
    waveout_open,
    orba_audio_refuse_open_readback,
    waveout_close,
    orba_audio_update_nothing,
    orba_audio_no_mix,
    waveout_voice_create,
    waveout_voice_clone,
    waveout_voice_free,
    waveout_voice_play,
    waveout_voice_stop,
    waveout_voice_set_rate,
    waveout_voice_set_volume,
    waveout_voice_set_pan,
    waveout_voice_set_loop,
    waveout_voice_position,
    waveout_voice_write,
};

int orba_waveout_queued_fragments_for_test() { return g_waveout.open ? queued_fragments() : 0; }

void orba_waveout_fail_writes_for_test(int fail) { g_fail_writes = fail != 0; }

void orba_waveout_pause_for_test(int paused) {
  if (g_waveout.open) SDL_PauseAudioDevice(g_waveout.device, paused);
}
