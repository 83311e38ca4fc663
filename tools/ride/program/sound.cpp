/*
 * Turns a running ride into a WAV file, one sound frame at a time. Opening writes a provisional
 * header and the first frame; each tick then adds its step to the ride's clock and renders the
 * frames that have fallen due. A frame places the listener, feeds the engine voices and appends
 * the mix. Closing rewrites the header with the final sizes, so ticks belong between a successful
 * open and the close.
 */
#include "tools/ride/program/sound.h"

#include <cstdio>
#include <cstring>

#include "base/gfx/model_draw.h"
#include "base/util/constants.h"
#include "base/util/core.h"
#include "bike/bike.h"
#include "platform/audio.h"
#include "race/race.h"
#include "race/sound/sound.h"
#include "world/camera.h"

namespace {

constexpr int FRAME_RATE = 60;
constexpr int FRAME_SAMPLES = SOUND_RATE / FRAME_RATE;

FILE* g_wav;
int g_bike_count;
bool g_fixed;
float g_listener[3];
double g_ride_time, g_frame_time;
long g_frames_written;
bool g_write_failed;

void put32(uint8_t* at, uint32_t v) {
  for (int k = 0; k < 4; k++) at[k] = (uint8_t)(v >> (8 * k));
}

// The RIFF header for the samples written so far.
bool write_header(long frames) {
  // Byte 22 holds 2 channels, 32 the 4 bytes of a stereo sample pair and 34 the 16 bits; the
  // zeroed sizes and rates are filled in below.
  uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                   16, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 16, 0,
                   'd', 'a', 't', 'a', 0, 0, 0, 0};
  uint32_t bytes = (uint32_t)(frames * FRAME_SAMPLES * 4);
  put32(h + 4, 36 + bytes);
  put32(h + 24, SOUND_RATE);
  put32(h + 28, SOUND_RATE * 4);
  put32(h + 40, bytes);
  // Ends back at the end of the file, so the samples that follow append instead of overwriting.
  return fseek(g_wav, 0, SEEK_SET) == 0 && fwrite(h, 1, sizeof h, g_wav) == sizeof h &&
         fseek(g_wav, 0, SEEK_END) == 0;
}

void place_listener() {
  float before[3];
  memcpy(before, g_camera.eye, sizeof before);
  if (g_fixed) {
    memcpy(g_camera.eye, g_listener, sizeof g_listener);
    memset(g_listener_vel, 0, sizeof g_listener_vel);
    return;
  }
  camera_chase(bike_get_frame_body(g_bikes[0]), RIDER_LOCAL, 0, 20, 5, &g_camera);
  // Eye movement per frame times 60 gives units per second; the first frame has no earlier eye to
  // compare with, so it gets 0.
  for (int k = 0; k < 3; k++)
    g_listener_vel[k] = g_frames_written ? (g_camera.eye[k] - before[k]) * FRAME_RATE : 0;
}

void sound_frame() {
  place_listener();
  for (int slot = 0; slot < g_bike_count; slot++)
    if (g_bikes[slot] && g_engine_voices[slot].voice)
      sound_engine_synthesize(g_bikes[slot], &g_engine_voices[slot], slot, 1);
  const uint8_t* mix = orba_audio_read_mix(g_audio);
  int16_t out[2 * FRAME_SAMPLES];
  // Unsigned bytes centred on 128 become signed 16-bit: 0 gives -32768, 128 gives 0, 255 gives
  // 32512.
  for (int i = 0; i < 2 * FRAME_SAMPLES; i++) out[i] = (int16_t)(((int)mix[i] - 128) * 256);
  if (fwrite(out, sizeof out, 1, g_wav) != 1) g_write_failed = true;
  g_frames_written++;
}

}  // namespace

int ride_sound_open(const char* path, const float* listener, int bikes) {
  g_wav = fopen(path, "wb");
  if (!g_wav) {
    fprintf(stderr, "ride: can't write %s\n", path);
    return 0;
  }
  g_audio = orba_audio_open_readback(nullptr, SOUND_RATE, FRAME_SAMPLES);
  if (!g_audio || !write_header(0)) {
    fprintf(stderr, "ride: no sound for %s\n", path);
    return 0;
  }
  g_bike_count = bikes < RIDER_SLOTS ? bikes : RIDER_SLOTS;
  g_fixed = listener != nullptr;
  if (listener) memcpy(g_listener, listener, sizeof g_listener);
  camera_chase_reset();
  for (int slot = 0; slot < g_bike_count; slot++)
    if (g_bikes[slot]) sound_engine_open(&g_engine_voices[slot], g_bikes[slot], nullptr);
  g_ride_time = g_frame_time = 0;
  g_frames_written = 0;
  g_write_failed = false;
  sound_frame();
  return 1;
}

void ride_sound_tick() {
  if (!g_wav) return;
  g_ride_time += TICK_SECONDS;
  // A tick may yield no frame or several; the remainder carries over to the next tick.
  while (g_frame_time + 1.0 / FRAME_RATE <= g_ride_time) {
    g_frame_time += 1.0 / FRAME_RATE;
    sound_frame();
  }
}

int ride_sound_close() {
  if (!g_wav) return 1;
  bool ok = !g_write_failed && write_header(g_frames_written);
  // fclose comes first in the test so the file is closed even after an earlier failure.
  ok = fclose(g_wav) == 0 && ok;
  g_wav = nullptr;
  for (EngineVoice& v : g_engine_voices) sound_engine_free(&v);
  orba_audio_close(g_audio);
  g_audio = nullptr;
  sound_engine_free_tables();
  if (!ok) fprintf(stderr, "ride: writing the sound failed\n");
  return ok;
}
