// What the engine-sound tests share: the readback audio at 44100 Hz with
// one block per 1/60 s frame, a headless bike whose engine speed and
// throttle the test sets, the camera, the message ring, and measures on
// the ring and the mixed output.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/gfx/model_draw.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "bike/bike.h"
#include "bike/physics.h"
#include "bike/shape.h"
#include "platform/audio.h"
#include "platform/mixer.h"
#include "race/sound/sound.h"
#include "support/data_package.h"
#include "support/files.h"
#include "world/camera.h"

constexpr int FRAME_SAMPLES = 735;

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_use_data_package());
    ASSERT_TRUE(physics_create());
    g_audio = orba_audio_open_readback(nullptr, SOUND_RATE, FRAME_SAMPLES);
    ASSERT_NE(g_audio, nullptr);
    memset(&g_camera, 0, sizeof g_camera);
    for (int k = 0; k < 3; k++) g_camera.rotation[4 * k] = 1;
    memset(g_listener_vel, 0, sizeof g_listener_vel);
    msg_reset_for_test();
  }
  void TearDown() override {
    for (Bike* b : bikes_) bike_destroy(b);
    for (EngineVoice& v : g_engine_voices) sound_engine_free(&v);
    orba_audio_close(g_audio);
    g_audio = nullptr;
    orba_mixer_reset_for_test();
    sound_engine_free_tables();
    physics_destroy();
    shape_reset_for_test();
    memset(&g_camera, 0, sizeof g_camera);
    msg_reset_for_test();
  }

  // A bike of that model standing still, heard from its own frame.
  Bike* bike(const char* model = "crf450(2011)") {
    Bike* b = bike_create(model, (int)bikes_.size() + 1, "1", nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(b, nullptr);
    bikes_.push_back(b);
    put_camera_at(b);
    return b;
  }
  static void set_engine(Bike* b, float rpm, float throttle) {
    b->engine_speed = rpm / 9.549296585513721f;
    bike_set_throttle(b, throttle);
  }
  static void put_camera_at(Bike* b) {
    const dReal* p = dBodyGetPosition(bike_get_frame_body(b));
    for (int k = 0; k < 3; k++) g_camera.eye[k] = (float)p[k];
  }
  // One frame as the frame loop runs it: synthesis, then a mixed block;
  // the block's stereo bytes are appended.
  static void frame(Bike* b, EngineVoice* v, std::vector<uint8_t>* stereo = nullptr,
                    float volume = 1) {
    sound_engine_synthesize(b, v, 0, volume);
    const uint8_t* mix = orba_audio_read_mix(g_audio);
    if (stereo) stereo->insert(stereo->end(), mix, mix + 2 * FRAME_SAMPLES);
  }

  std::vector<Bike*> bikes_;
};

// Files in the test's home folder, as "@" names see them.
inline std::string home_file(const std::string& name) {
  return std::string(getenv("XDG_DATA_HOME")) + "/Rutline/" + name;
}

inline void write_home(const std::string& name, const std::string& bytes) {
  ASSERT_TRUE(test_write_file(home_file(name), bytes));
}

// Headerless signed 16-bit little-endian samples.
inline std::string pcm(const std::vector<float>& samples) {
  std::string bytes;
  for (float s : samples) {
    int v = (int)std::lround(std::fmax(-32768.0f, std::fmin(32767.0f, s * 32768)));
    bytes += (char)(v & 0xFF);
    bytes += (char)((v >> 8) & 0xFF);
  }
  return bytes;
}

// The message lines, oldest first.
inline std::vector<std::string> messages() {
  std::vector<std::string> lines;
  for (int i = 0; i < MSG_RING_LINES; i++) {
    const char* line = g_msg_ring[(g_msg_head + i) % MSG_RING_LINES];
    if (line[0]) lines.push_back(line);
  }
  return lines;
}

// One channel (0 left, 1 right) of interleaved stereo bytes, centred.
inline std::vector<float> channel(const std::vector<uint8_t>& stereo, int side) {
  std::vector<float> out;
  for (size_t i = side; i < stereo.size(); i += 2) out.push_back((float)stereo[i] - 128);
  return out;
}

// Both channels summed, centred.
inline std::vector<float> mono(const std::vector<uint8_t>& stereo) {
  std::vector<float> out;
  for (size_t i = 0; i + 1 < stereo.size(); i += 2) out.push_back((float)stereo[i] + stereo[i + 1] - 256);
  return out;
}

inline double rms(const float* x, size_t n) {
  double s = 0;
  for (size_t i = 0; i < n; i++) s += (double)x[i] * x[i];
  return n ? std::sqrt(s / (double)n) : 0;
}
inline double rms(const std::vector<float>& x) { return rms(x.data(), x.size()); }

// The lag in lo..hi at which x correlates best with itself (normalised).
inline int autocorrelation_peak(const std::vector<float>& x, int lo, int hi) {
  double mean = 0;
  for (float v : x) mean += v;
  mean /= (double)x.size();
  int best = lo;
  double best_score = -1e300;
  for (int lag = lo; lag <= hi; lag++) {
    double s = 0, e0 = 0, e1 = 0;
    for (size_t i = 0; i + lag < x.size(); i++) {
      double a = x[i] - mean, b = x[i + lag] - mean;
      s += a * b;
      e0 += a * a;
      e1 += b * b;
    }
    double score = s / std::sqrt(e0 * e1 + 1e-30);
    if (score > best_score) {
      best_score = score;
      best = lag;
    }
  }
  return best;
}
