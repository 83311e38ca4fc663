// The game's own engine sounds as the package holds them: every set loads
// cleanly, every bike reaches its own class's set through the name chain,
// and each class's sweeps follow the engine, get louder with load, barely
// clip and change level smoothly. Writes WAV files and spectrograms to
// test-output/engine-sound/ for a person to hear and see.
#include <dirent.h>

#include <algorithm>
#include <complex>
#include <cstdio>

#include "base/gfx/image.h"
#include "bike/bike_model.h"
#include "tests/race/sound/sound_support.h"

namespace {

const char* const CLASSES[] = {"450f", "250f", "250", "125", "50"};

std::string output_folder() {
  std::string out = std::string(getenv("RUTLINE_BIN_DIR")) + "/../test-output/engine-sound/";
  test_make_folders(out);
  return out;
}

float class_max_rpm(const char* engine_class) {
  for (int i = 0; i < BIKE_MODEL_COUNT; i++)
    if (!strcmp(g_bike_models[i]->engine_class, engine_class)) return g_bike_models[i]->max_rpm;
  return 0;
}

float class_firings(const char* engine_class) { return sound_builtin_set(engine_class)->firings; }

// The samples a sweep writes into the ring, frame by frame, with the
// engine speed of each frame.
struct Sweep {
  std::vector<float> samples;
  std::vector<float> rpm;        // per frame
  std::vector<float> frequency;  // firings per second at each frame's end
};

Sweep sweep(EngineVoice* v, float from, float to, float load, int frames) {
  Sweep s;
  for (int f = 0; f < frames; f++) {
    float rpm = from + (to - from) * (float)(f + 1) / (float)frames;
    int first = v->write_position;
    sound_engine_fill(v, rpm, load, FRAME_SAMPLES);
    for (int i = 0; i < FRAME_SAMPLES; i++) s.samples.push_back(v->ring[(first + i) & SOUND_RING_MASK]);
    s.rpm.push_back(rpm);
    s.frequency.push_back(v->frequency);
  }
  return s;
}

// 16-bit stereo at 44100 Hz from the mixer's 8-bit stereo.
void write_wav(const std::string& path, const std::vector<uint8_t>& stereo) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  auto u32 = [&](uint32_t v) { fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { fwrite(&v, 2, 1, f); };
  uint32_t bytes = (uint32_t)stereo.size() * 2;
  fwrite("RIFF", 1, 4, f);
  u32(36 + bytes);
  fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(2);
  u32(SOUND_RATE);
  u32(SOUND_RATE * 4);
  u16(4);
  u16(16);
  fwrite("data", 1, 4, f);
  u32(bytes);
  for (uint8_t b : stereo) u16((uint16_t)(int16_t)(((int)b - 128) * 256));
  fclose(f);
}

void fft(std::vector<std::complex<double>>& a) {
  size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; i++) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    std::complex<double> w = std::polar(1.0, -2 * M_PI / (double)len);
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> x = 1;
      for (size_t k = 0; k < len / 2; k++, x *= w) {
        std::complex<double> u = a[i + k], v = a[i + k + len / 2] * x;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// Time left to right, 0..4 kHz bottom to top, 60 dB of range; the
// expected firing frequency is marked along the bottom edge's ticks.
void write_spectrogram(const std::string& path, const std::vector<float>& x) {
  const int N = 4096, HOP = 256, ROWS = 372;  // 10.8 Hz a row
  int columns = (int)((x.size() - N) / HOP);
  std::vector<double> db((size_t)columns * ROWS);
  double top = -1e9;
  for (int c = 0; c < columns; c++) {
    std::vector<std::complex<double>> a(N);
    for (int i = 0; i < N; i++)
      a[i] = x[(size_t)c * HOP + i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / (N - 1)));
    fft(a);
    for (int r = 0; r < ROWS; r++) {
      double v = 10 * std::log10(std::norm(a[r]) + 1e-12);
      db[(size_t)c * ROWS + r] = v;
      top = std::max(top, v);
    }
  }
  std::vector<uint8_t> rgb((size_t)columns * ROWS * 3);
  for (int r = 0; r < ROWS; r++)
    for (int c = 0; c < columns; c++) {
      double t = std::clamp((db[(size_t)c * ROWS + r] - top + 60) / 60, 0.0, 1.0);
      uint8_t* p = &rgb[((size_t)r * columns + c) * 3];  // bottom row first
      p[0] = (uint8_t)(255 * std::min(1.0, t * 2));
      p[1] = (uint8_t)(255 * std::clamp(t * 2 - 0.6, 0.0, 1.0));
      p[2] = (uint8_t)(255 * std::clamp(t * 3 - 2, 0.0, 1.0) + 60 * (1 - t));
    }
  ASSERT_TRUE(image_write_png_rgb(path.c_str(), rgb.data(), columns, ROWS));
}

std::vector<std::string> package_sets() {
  std::vector<std::string> names;
  DIR* dir = opendir(getenv("RUTLINE_DATA_DIR"));
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    std::string n = e->d_name;
    if (n.size() > 6 && n.compare(n.size() - 6, 6, ".braap") == 0) names.push_back("@" + n);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(SoundTest, EveryPackageSetLoadsCleanly) {
  std::vector<std::string> sets = package_sets();
  ASSERT_GE(sets.size(), 5u + 16u);
  for (const std::string& name : sets) {
    sound_voice_open(&g_engine_voices[1], "450f", name.c_str());
    const EngineSoundSet& s = g_engine_voices[1].set;
    EXPECT_EQ(strncmp(s.table->name, "@sounds/", 8), 0) << name;
    EXPECT_GE(s.table->rows, 5) << name;
    EXPECT_GE(s.table->columns, 2) << name;
    float gains = 0;
    for (const PipeTap& t : s.taps) gains += std::fabs(t.gain);
    EXPECT_GT(gains, 0.4f) << name;  // a pipe line, not silence
  }
  EXPECT_TRUE(messages().empty());
}

// The set a bike texture should reach: its prefix's own when the package
// has one, else the class default.
std::string intended_set(const std::string& texture, const char* engine_class) {
  std::string stem = texture.substr(1, texture.find_first_of(".-") - 1);
  std::string own = std::string(getenv("RUTLINE_DATA_DIR")) + "/" + stem + ".braap";
  if (FILE* f = fopen(own.c_str(), "rb")) {
    fclose(f);
    return "@" + stem + ".braap";
  }
  return std::string("@default") + engine_class + ".braap";
}

TEST_F(SoundTest, EveryBikeReachesASetOfItsOwnClass) {
  std::vector<std::pair<std::string, const char*>> textures;
  for (int i = 0; i < BIKE_MODEL_COUNT; i++) {
    const BikeModel& m = *g_bike_models[i];
    textures.push_back({m.bike_texture_name, m.engine_class});
    std::string alternate = std::string(m.bike_texture_name);
    alternate.insert(alternate.size() - 4, "-alt1");
    textures.push_back({alternate, m.engine_class});
  }
  for (const auto& [texture, engine_class] : textures) {
    EngineVoice* got = &g_engine_voices[1];
    EngineVoice* want = &g_engine_voices[2];
    sound_voice_open(got, engine_class, texture.c_str());
    std::string intended = intended_set(texture, engine_class);
    sound_voice_open(want, engine_class, intended.c_str());
    EXPECT_EQ(memcmp(&got->set, &want->set, sizeof got->set), 0) << texture << " " << intended;
    EXPECT_EQ(std::string(got->set.table->name), std::string("@sounds/") + engine_class + "/table")
        << texture;
  }
  // The 50s draw the 125 textures and still sound like 50s.
  EXPECT_EQ(intended_set("@cr125.png", "50"), "@default50.braap");
  EXPECT_EQ(intended_set("@kx250f-alt1.png", "250f"), "@kx250f.braap");
  EXPECT_EQ(intended_set("@yz250f_se.png", "250f"), "@default250f.braap");
  EXPECT_TRUE(messages().empty());
}

struct SweepFigures {
  double clipped;      // share of bytes at 0 or 255
  double worst_step;   // dB between neighbouring 10 ms windows
  double level;        // RMS
  float worst_at;      // rpm
};

SweepFigures figures(const Sweep& s) {
  const std::vector<float>& x = s.samples;
  SweepFigures out = {0, 0, rms(x), 0};
  int clipped = 0;
  for (float s : x) {
    float b = std::round(s * 127 + 127);
    clipped += b <= 0 || b >= 255;
  }
  out.clipped = (double)clipped / (double)x.size();
  // Levels of windows of 10 ms, or two firings where that is longer: a
  // window shorter than the firing beat measures the beat, not a step.
  std::vector<double> db;
  std::vector<float> at_rpm;
  for (size_t at = 0, frame = 0; frame < s.frequency.size();) {
    size_t w = (size_t)std::max(SOUND_RATE / 100.0f, 2 * SOUND_RATE / s.frequency[frame]);
    if (at + w > x.size()) break;
    db.push_back(20 * std::log10(rms(&x[at], w) + 1e-9));
    at += w;
    frame = at / FRAME_SAMPLES;
    at_rpm.push_back(s.rpm[std::min(frame, s.rpm.size() - 1)]);
  }
  // Below twice the starting speed the level rises by itself as fast as
  // a step: the firings come twice as often within a few windows.
  for (size_t k = 1; k < db.size(); k++) {
    if (at_rpm[k - 1] < 2 * s.rpm[0]) continue;
    double step = std::fabs(db[k] - db[k - 1]);
    if (step > out.worst_step) {
      out.worst_step = step;
      out.worst_at = at_rpm[k];
    }
  }
  return out;
}

TEST_F(SoundTest, ClassSweepsFollowTheEngine) {
  for (const char* c : CLASSES) {
    float top = class_max_rpm(c);
    std::string set = std::string("@default") + c + ".braap";
    Sweep sweeps[2];
    for (int load = 0; load < 2; load++) {
      EngineVoice* v = &g_engine_voices[20 + load];
      sound_voice_open(v, c, set.c_str());
      sweep(v, 1000, 1000, (float)load, 30);
      sweeps[load] = sweep(v, 1000, top, (float)load, 240);
    }
    SweepFigures full = figures(sweeps[1]);
    SweepFigures overrun = figures(sweeps[0]);
    EXPECT_GE(20 * std::log10(full.level / overrun.level), 6) << c;
    EXPECT_LT(full.clipped, 0.001) << c;
    EXPECT_LT(full.worst_step, 3) << c;
    EXPECT_LT(overrun.worst_step, 3) << c;
    printf("%s: full %.1f dB over overrun, %.4f %% clipped, worst steps %.2f dB at %.0f rpm / "
           "%.2f dB at %.0f rpm on overrun\n", c, 20 * std::log10(full.level / overrun.level),
           100 * full.clipped, full.worst_step, full.worst_at, overrun.worst_step, overrun.worst_at);
    // The pitch, found in the sound over three firings, against the firing
    // rate there (which trails the engine speed by up to a firing).
    for (int point = 1; point <= 5; point++) {
      int f = point * 240 / 6;
      float rpm = sweeps[1].rpm[f];
      float period = SOUND_RATE / sweeps[1].frequency[f - 1];
      EXPECT_NEAR(period, SOUND_RATE / (rpm * class_firings(c) / 60), period * 0.06f);
      int half = (int)(1.5f * period);
      std::vector<float> window(sweeps[1].samples.begin() + f * FRAME_SAMPLES - half,
                                sweeps[1].samples.begin() + f * FRAME_SAMPLES + half);
      int lag = autocorrelation_peak(window, (int)(period * 0.8f), (int)(period * 1.25f));
      EXPECT_NEAR(lag, period, period * 0.03f) << c << " at " << rpm;
    }
  }
}

// Each class idling, sweeping up at full throttle, falling on a closed
// throttle; the lope; a pass-by at 100 ft/s. Heard from a bike in the mix.
TEST_F(SoundTest, WritesWavesAndSpectrograms) {
  std::string out = output_folder();
  const char* models[] = {"crf450(2011)", "crf250(2009)", "cr250(2007)", "125sx", "rs50cr"};
  for (int k = 0; k < 5; k++) {
    Bike* b = bike(models[k]);
    EngineVoice* v = &g_engine_voices[k];
    sound_engine_open(v, b, nullptr);
    float top = bike_get_max_rpm(b);
    std::vector<uint8_t> idle, up, down;
    set_engine(b, 1300, 0);
    for (int f = 0; f < 30; f++) frame(b, v);
    for (int f = 0; f < 180; f++) frame(b, v, &idle);
    for (int f = 0; f < 240; f++) {
      set_engine(b, 1300 + (top - 1300) * (float)f / 239, 1);
      frame(b, v, &up);
    }
    for (int f = 0; f < 240; f++) {
      set_engine(b, top + (1300 - top) * (float)f / 239, 0);
      frame(b, v, &down);
    }
    // No click where one frame's samples meet the next.
    for (const std::vector<uint8_t>* heard : {&up, &down}) {
      std::vector<float> x = channel(*heard, 0);
      double joins = 0, all = 0;
      for (size_t i = 1; i < x.size(); i++) {
        double d = std::fabs(x[i] - x[i - 1]);
        all += d;
        if (i % FRAME_SAMPLES == 0) joins += d;
      }
      EXPECT_LT(joins / (double)(x.size() / FRAME_SAMPLES), 1.5 * all / (double)x.size()) << CLASSES[k];
    }
    std::string name = out + CLASSES[k];
    write_wav(name + "-idle.wav", idle);
    write_wav(name + "-sweep-up.wav", up);
    write_wav(name + "-fall.wav", down);
    write_spectrogram(name + "-sweep-up.png", mono(up));
    write_spectrogram(name + "-fall.png", mono(down));
    sound_engine_free(v);
  }
  // The lope: bias 100 -100 on the 450's table.
  write_home("lope.braap", "soundtable @sounds/450f/table\npipe 5.2 0.95 -0.86\nbias 100 -100\n"
                           "lowtorque -5\nhightorque 34.6\n");
  Bike* b = bike("crf450(2011)");
  EngineVoice* v = &g_engine_voices[6];
  sound_engine_open(v, b, "@lope.braap");
  std::vector<uint8_t> lope, pass;
  set_engine(b, 1500, 0.1f);
  for (int f = 0; f < 180; f++) frame(b, v, &lope);
  write_wav(out + "lope.wav", lope);
  // Pass-by: 100 ft/s along x, 10 ft in front of the camera, 4 s.
  sound_engine_open(v, b, nullptr);
  set_engine(b, 8000, 1);
  dBodyID body = bike_get_frame_body(b);
  float eye[3];
  memcpy(eye, g_camera.eye, sizeof eye);
  dBodySetLinearVel(body, 100, 0, 0);
  for (int f = 0; f < 240; f++) {
    dBodySetPosition(body, eye[0] - 200 + 100 * f / 60.0f, eye[1], eye[2] - 10);
    frame(b, v, &pass);
  }
  write_wav(out + "passby.wav", pass);
  write_spectrogram(out + "passby.png", mono(pass));
  // Coming from the left, leaving to the right.
  size_t quarter = pass.size() / 4 & ~(size_t)1;
  std::vector<uint8_t> early(pass.begin(), pass.begin() + (long)quarter);
  std::vector<uint8_t> late(pass.end() - (long)quarter, pass.end());
  EXPECT_GT(rms(channel(early, 0)), rms(channel(early, 1)));
  EXPECT_GT(rms(channel(late, 1)), rms(channel(late, 0)));
}

}  // namespace
