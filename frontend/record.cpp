// Recordings. A reader that goes away or a full disk stops that recording
// with one log line; the game itself goes on.
#include "frontend/record.h"

#include <GL/gl.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/data/index.h"
#include "base/data/stream.h"
#include "base/gfx/image.h"
#include "base/ui/ui.h"
#include "base/util/constants.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "platform/orba.h"

namespace {

// 690 sample frames of 8-bit stereo at 88320 Hz per step.
constexpr int AUDIO_RATE = 88320;
constexpr int AUDIO_SAMPLES_PER_STEP = 690;
constexpr int AUDIO_BYTES_PER_STEP = 2 * AUDIO_SAMPLES_PER_STEP;

DataStream* g_audio_file = nullptr;
int g_video_stopped = 0;
int g_screenshot_next = 0;
int g_screenshot_wanted = 0;

// The frame buffer as RGB rows, bottom row first; null when out of memory.
uint8_t* frame_read(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  uint8_t* rgb = (uint8_t*)malloc((size_t)width * height * 3);
  if (!rgb) return nullptr;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  return rgb;
}

}  // namespace

int record_audio_open(const char* name) {
  g_audio_file = data_open(name, "wb");
  if (!g_audio_file) {
    orba_log("Can't open \"%.900s\" for the sound recording\n", name);
    return 0;
  }
  g_audio = orba_audio_open_readback(g_window, AUDIO_RATE, AUDIO_SAMPLES_PER_STEP);
  return g_audio != nullptr;
}

void record_audio_close() {
  if (g_audio_file && !data_close_written(g_audio_file))
    orba_log("The sound recording could not be written whole: %s\n", data_replace_error());
  g_audio_file = nullptr;
}

void record_audio_step() {
  if (!g_audio || !g_audio_file) return;
  const uint8_t* mix = orba_audio_read_mix(g_audio);
  if (!mix) return;
  if (stream_write(g_audio_file, mix, AUDIO_BYTES_PER_STEP) != (size_t)AUDIO_BYTES_PER_STEP) {
    orba_log("Sound recording stopped: the file could not be written\n");
    record_audio_close();
  }
}

void record_video_frame(int width, int height) {
  if (g_video_stopped) return;
  uint8_t* rgb = frame_read(width, height);
  if (!rgb) return;
  // A P6 picture is top row first; the frame buffer reads bottom up.
  int ok = printf("P6\n%d %d\n255\n", width, height) > 0;
  size_t row = (size_t)width * 3;
  for (int y = height - 1; ok && y >= 0; y--)
    ok = fwrite(rgb + (size_t)y * row, 1, row, stdout) == row;
  ok = ok && fflush(stdout) == 0;
  free(rgb);
  if (!ok) {
    g_video_stopped = 1;
    orba_log("Video recording stopped: standard output could not be written\n");
  }
}

int screenshot_first_number(const char* const* names) {
  int largest = 0;
  for (; names && *names; names++) {
    const char* at = *names;
    while ((at = strstr(at, "screenshot"))) {
      at += strlen("screenshot");
      if (*at < '0' || *at > '9') continue;
      long long number = strtoll(at, nullptr, 10);
      // Numbers too large for an int are no screenshot of ours.
      if (number < INT_MAX && number > largest) largest = (int)number;
    }
  }
  return largest + 1;
}

void screenshot_save() { g_screenshot_wanted = 1; }

void record_screenshot_frame() {
  if (!g_screenshot_wanted) return;
  g_screenshot_wanted = 0;
  if (!g_screenshot_next) g_screenshot_next = screenshot_first_number(data_names());
  uint8_t* rgb = frame_read(g_window_width, g_window_height);
  if (!rgb) return;
  char name[64];
  snprintf(name, sizeof name, "@screenshot%03d.png", g_screenshot_next);
  int ok = image_write_png_rgb(name, rgb, g_window_width, g_window_height);
  free(rgb);
  // A picture that could not be written keeps its number for the next try.
  if (!ok) {
    msg_printf("Can't save \"screenshot%03d.png\"", g_screenshot_next);
    return;
  }
  msg_printf("Saved \"screenshot%03d.png\"", g_screenshot_next);
  g_screenshot_next++;
}

void record_reset_for_test() {
  record_audio_close();
  g_video_stopped = 0;
  g_screenshot_next = 0;
  g_screenshot_wanted = 0;
}
