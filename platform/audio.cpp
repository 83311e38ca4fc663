/*
 * Passes each audio and voice call on to a single driver, chosen when audio is opened. Opening has
 * to come first: until it succeeds, and again after closing, the calls do nothing and return 0 or
 * null. One driver at most is current for the whole process, and handles go to it unchecked, so a
 * voice must come from the audio that is open now.
 */
#include "platform/audio.h"

#include "platform/audio_driver.h"
#include "platform/log.h"

namespace {

// Set only after a driver's open has succeeded. Non-null also makes both open functions refuse a
// second audio.
const OrbaAudioDriver* g_current = nullptr;

}  // namespace

// These four ignore their arguments and give fixed answers; the update returns 1, unlike the 0 of
// orba_audio_update when nothing is open.
OrbaAudio* orba_audio_refuse_open(OrbaWindow*) { return nullptr; }
OrbaAudio* orba_audio_refuse_open_readback(OrbaWindow*, int, int) { return nullptr; }
int orba_audio_update_nothing(OrbaAudio*) { return 1; }
const uint8_t* orba_audio_no_mix(OrbaAudio*) { return nullptr; }

const OrbaAudioDriver* orba_audio_current_driver() { return g_current; }

OrbaAudio* orba_audio_open(OrbaWindow* window) {
  if (g_current) return nullptr;
  if (orba_option_bool("dsnd", 1)) {
    OrbaAudio* audio = g_orba_dsound_driver.open(window);
    if (audio) {
      g_current = &g_orba_dsound_driver;
      return audio;
    }
  }
  // Reached when the first driver is switched off by its option or its open returned null.
  if (orba_option_bool("waveout", 1)) {
    OrbaAudio* audio = g_orba_waveout_driver.open(window);
    if (audio) {
      g_current = &g_orba_waveout_driver;
      return audio;
    }
  }
  return nullptr;
}

OrbaAudio* orba_audio_open_readback(OrbaWindow* window, int rate, int samples_per_block) {
  if (g_current) return nullptr;
  OrbaAudio* audio = g_orba_readback_driver.open_readback(window, rate, samples_per_block);
  if (audio) g_current = &g_orba_readback_driver;
  return audio;
}

int orba_audio_close(OrbaAudio* audio) {
  if (!g_current) return 0;
  const OrbaAudioDriver* driver = g_current;
  // Cleared before the driver closes, so the state counts as closed whatever close returns, and a
  // new open may follow.
  g_current = nullptr;
  return driver->close(audio);
}

int orba_audio_update(OrbaAudio* audio) { return g_current ? g_current->update(audio) : 0; }

const uint8_t* orba_audio_read_mix(OrbaAudio* audio) {
  return g_current ? g_current->read_mix(audio) : nullptr;
}

OrbaVoice* orba_voice_create(OrbaAudio* audio, int bytes, const uint8_t* samples, int rate) {
  return g_current ? g_current->voice_create(audio, bytes, samples, rate) : nullptr;
}

OrbaVoice* orba_voice_clone(OrbaVoice* voice) {
  return g_current ? g_current->voice_clone(voice) : nullptr;
}

void orba_voice_free(OrbaVoice* voice) {
  // Does nothing once audio is closed, so free voices before orba_audio_close.
  if (g_current) g_current->voice_free(voice);
}

int orba_voice_play(OrbaVoice* voice) { return g_current ? g_current->voice_play(voice) : 0; }
int orba_voice_stop(OrbaVoice* voice) { return g_current ? g_current->voice_stop(voice) : 0; }

int orba_voice_set_rate(OrbaVoice* voice, int rate) {
  return g_current ? g_current->voice_set_rate(voice, rate) : 0;
}

int orba_voice_set_volume(OrbaVoice* voice, int volume) {
  return g_current ? g_current->voice_set_volume(voice, volume) : 0;
}

int orba_voice_set_pan(OrbaVoice* voice, int pan) {
  return g_current ? g_current->voice_set_pan(voice, pan) : 0;
}

int orba_voice_set_loop(OrbaVoice* voice, int flag) {
  return g_current ? g_current->voice_set_loop(voice, flag) : 0;
}

int orba_voice_position(OrbaVoice* voice) {
  return g_current ? g_current->voice_position(voice) : 0;
}

int orba_voice_write(OrbaVoice* voice, int bytes, const uint8_t* data, int offset) {
  return g_current ? g_current->voice_write(voice, bytes, data, offset) : 0;
}
