// The engine sounds: for each engine class a sample table of firing
// segments by engine speed and load, its sample files, the class's
// default sound set, and one short set per bike prefix of a single class.
//
// A segment is one firing long at its row's engine speed: a firing pulse
// rung through a few damped resonances (the exhaust note), stronger and
// brighter with load, over mechanical and intake noise. Four-strokes fire
// every second turn and ring low; two-strokes fire every turn and ring
// higher; the 50 is thinner still. Each cell holds several segments that
// differ from firing to firing. Levels are set by running the game's own
// synthesis through the class's pipe over a full-load sweep.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/util/random.h"
#include "bike/bike_model.h"
#include "race/sound/engine_synth.h"
#include "tools/mkdata/mkdata.h"

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr int COLUMNS = 3;
constexpr float COLUMN_LOADS[COLUMNS] = {0.0f, 0.5f, 1.0f};

struct Resonance {
  float frequency;  // Hz at the row's own engine speed
  float decay;      // seconds to fall by e
  float idle;       // weight on overrun
  float full;       // weight at full load
};

struct SoundClass {
  const char* name;
  float firings;  // per revolution
  float pipe_length, pipe_spread, pipe_gain;
  int seed;
  Resonance resonances[4];
  float noise;
  const char* pipe_comment;
};

struct SoundCellData {
  int period = 1;
  std::vector<float> samples;  // as made
  std::vector<float> scaled;   // at the class's level, as the game reads them
  std::vector<int16_t> pcm;
  std::vector<int> remap;
};

struct SoundClassData {
  std::vector<float> rows;
  std::vector<SoundCellData> cells;  // rows outer
  float gain = 1;
};

const SoundClass CLASSES[] = {
    {"450f", 0.5f, 5.2f, 0.95f, -0.55f, 11,
     {{95, 0.030f, 1.0f, 1.0f}, {210, 0.018f, 0.5f, 0.9f}, {480, 0.010f, 0.15f, 0.55f},
      {1150, 0.005f, 0.04f, 0.30f}},
     0.030f, "a long four-stroke header and silencer: deep, the first echo at 9 ms"},
    {"250f", 0.5f, 4.6f, 0.85f, -0.55f, 12,
     {{120, 0.026f, 1.0f, 1.0f}, {270, 0.015f, 0.5f, 0.9f}, {620, 0.008f, 0.15f, 0.6f},
      {1450, 0.004f, 0.05f, 0.35f}},
     0.030f, "a shorter four-stroke pipe, a little higher than the 450"},
    {"250", 1.0f, 2.1f, 0.40f, -0.62f, 13,
     {{240, 0.016f, 1.0f, 1.0f}, {560, 0.010f, 0.4f, 0.9f}, {1300, 0.006f, 0.12f, 0.65f},
      {2900, 0.003f, 0.04f, 0.40f}},
     0.025f, "a two-stroke expansion chamber: ringing, the echo close behind the firing"},
    {"125", 1.0f, 1.75f, 0.30f, -0.6f, 14,
     {{320, 0.013f, 1.0f, 1.0f}, {760, 0.008f, 0.4f, 0.9f}, {1750, 0.005f, 0.12f, 0.7f},
      {3800, 0.0025f, 0.04f, 0.45f}},
     0.025f, "the built-in two-stroke pipe, higher and harder than the 250"},
    {"50", 1.0f, 1.3f, 0.22f, -0.5f, 15,
     {{480, 0.009f, 1.0f, 1.0f}, {1150, 0.006f, 0.5f, 0.9f}, {2600, 0.004f, 0.2f, 0.7f},
      {5200, 0.002f, 0.08f, 0.5f}},
     0.035f, "a short thin pipe: a buzz more than a note"},
};

// A deterministic generator for one cell: our own MT19937, reseeded per
// cell so that cells do not depend on each other's draws.
float uniform() { return (float)(mt_next() >> 8) / 16777216.0f; }
float gauss() {
  float s = 0;
  for (int k = 0; k < 4; k++) s += uniform();
  return (s - 2.0f) * 1.7320508f;
}

const BikeModel* class_model(const char* engine_class) {
  for (int i = 0; i < BIKE_MODEL_COUNT; i++)
    if (!strcmp(g_bike_models[i]->engine_class, engine_class)) return g_bike_models[i];
  return nullptr;
}

// One firing of n samples at load, segment k of the cell.
void make_segment(const SoundClass& c, float load, int n, std::vector<float>* out) {
  float strength = (1 + 0.07f * gauss()) * (0.35f + 0.65f * load);
  // Every firing rings in the same phase, so that two blended cells never
  // cancel each other by chance; firings differ in strength and a little
  // in tune.
  float detune = 1 + 0.004f * gauss();
  // Overrun pops now and then: a short burst somewhere in the firing.
  bool crackle = load < 0.25f && uniform() < 0.15f;
  int crackle_at = (int)(uniform() * (float)n * 0.8f);
  float low = 0, lowb = 0, hiss = 0;
  int fade = std::min(n / 4, SOUND_RATE / 500);  // 2 ms to silence at the joint
  for (int i = 0; i < n; i++) {
    double t = (double)i / SOUND_RATE;
    double attack = 1 - std::exp(-t / 0.0006);
    double pulse = 0;
    for (int r = 0; r < 4; r++) {
      const Resonance& res = c.resonances[r];
      double weight = res.idle + (res.full - res.idle) * load;
      pulse += weight * std::exp(-t / res.decay) *
               std::sin(TWO_PI * res.frequency * detune * t);
    }
    // Mechanical rattle (low-passed noise) and intake hiss (high-passed).
    float noise = gauss();
    low += 0.08f * (noise - low);
    lowb += 0.08f * (low - lowb);
    hiss = 0.6f * hiss + 0.4f * gauss();
    double mech = c.noise * (3.0 * lowb) * (0.6 + 0.4 * load);
    double intake = c.noise * 0.5 * (gauss() - hiss) * (0.2 + 0.8 * load);
    double v = strength * attack * pulse + mech + intake;
    if (crackle && i >= crackle_at && i < crackle_at + 120) {
      double u = (double)(i - crackle_at) / 120;
      v += 0.1 * std::exp(-5 * u) * gauss();
    }
    if (i >= n - fade) v *= (double)(n - i) / fade;
    out->push_back((float)v);
  }
}

// The rows of a class: every 2000 rpm from 1000 below its top, then 1000
// beyond the top.
std::vector<float> class_rows(float max_rpm) {
  std::vector<float> rows;
  for (float r = 1000; r < max_rpm; r += 2000) rows.push_back(r);
  rows.push_back(std::ceil((max_rpm + 1000) / 250) * 250);
  return rows;
}

void build_cells(const SoundClass& c, const std::vector<float>& rows, SoundClassData* data) {
  data->rows = rows;
  data->cells.clear();
  for (size_t r = 0; r < rows.size(); r++)
    for (int col = 0; col < COLUMNS; col++) {
      SoundCellData cell;
      mt_seed(0x50u + 7919u * (uint32_t)(c.seed * 64 + r * COLUMNS + col));
      cell.period = 4 + (int)(mt_next() % 5);
      int n = (int)std::lround(SOUND_RATE / (rows[r] * c.firings / 60));
      for (int k = 0; k < cell.period; k++) make_segment(c, COLUMN_LOADS[col], n, &cell.samples);
      // Every third cell plays its segments in a rambling order.
      if ((r + col) % 3 == 0)
        for (int k = 0; k < 2 * cell.period; k++) cell.remap.push_back((int)(mt_next() % cell.period));
      data->cells.push_back(cell);
    }
}

const SoundClass* sound_classes(int* count) {
  *count = (int)(sizeof CLASSES / sizeof CLASSES[0]);
  return CLASSES;
}

void sound_class_torques(const SoundClass& c, float* low, float* high) {
  const BikeModel* m = class_model(c.name);
  int mid = std::min(TORQUE_POINTS - 1, (int)(m->max_rpm / 2 / 500));
  *low = m->torque_closed[mid];
  *high = *std::max_element(m->torque_open, m->torque_open + TORQUE_POINTS);
}

float sound_class_max_rpm(const SoundClass& c) { return class_model(c.name)->max_rpm; }

void sound_class_set(const SoundClass& c, const SoundClassData& data, SoundTable* table,
                     std::vector<SoundCell>* cells, EngineSoundSet* set) {
  cells->clear();
  for (size_t r = 0; r < data.rows.size(); r++)
    for (int col = 0; col < COLUMNS; col++) {
      const SoundCellData& d = data.cells[r * COLUMNS + col];
      cells->push_back({d.scaled.data(), (int)d.scaled.size(), d.period,
                        const_cast<int*>(d.remap.data()), (int)d.remap.size(), data.rows[r],
                        COLUMN_LOADS[col]});
    }
  *table = {nullptr, const_cast<char*>("generated"), cells->data(), (int)data.rows.size(), COLUMNS};
  *set = *sound_builtin_set(c.name);
  set->table = table;
  sound_class_torques(c, &set->low_torque, &set->high_torque);
  sound_set_pipe(set, c.pipe_length, c.pipe_spread, c.pipe_gain, 0, 15);
}

// Runs a 4 s full-load sweep from 1000 rpm to the top through the class's
// own pipe and returns the level below which all but 1 in 2000 samples lie.
float sweep_peak(const SoundClass& c, const SoundClassData& data) {
  SoundTable table;
  std::vector<SoundCell> cells;
  EngineSoundSet set;
  sound_class_set(c, data, &table, &cells, &set);
  static EngineVoice voice;
  sound_voice_init(&voice, &set);
  float top = sound_class_max_rpm(c);
  std::vector<float> levels;
  for (int frame = 0; frame < 240; frame++) {
    float rpm = 1000 + (top - 1000) * (float)(frame + 1) / 240;
    int first = voice.write_position;
    sound_engine_fill(&voice, rpm, 1.0f, 735);
    for (int i = 0; i < 735; i++) levels.push_back(std::fabs(voice.ring[(first + i) & SOUND_RING_MASK]));
  }
  std::sort(levels.begin(), levels.end());
  return levels[levels.size() - levels.size() / 2000 - 1];
}

int sound_class_make(const SoundClass& c, SoundClassData* data) {
  build_cells(c, class_rows(sound_class_max_rpm(c)), data);
  for (SoundCellData& cell : data->cells) cell.scaled = cell.samples;
  float peak = sweep_peak(c, *data);
  if (!(peak > 0)) return 0;
  // The sweep peaks just under full scale; sample data stays within 16 bits.
  float gain = 0.95f / peak;
  for (SoundCellData& cell : data->cells) {
    cell.pcm.clear();
    cell.scaled.clear();
    for (float v : cell.samples) {
      long q = std::lround(std::clamp(v * gain, -1.0f, 32767.0f / 32768) * 32768);
      cell.pcm.push_back((int16_t)q);
      cell.scaled.push_back((float)(int16_t)q / 32768.0f);
    }
  }
  data->gain = gain;
  return 1;
}

std::string folder_of(const SoundClass& c) { return std::string("sounds/") + c.name + "/"; }

std::string table_text(const SoundClass& c, const SoundClassData& data) {
  std::string folder = folder_of(c);
  std::string text = mkdata_format("SOUNDTABLE %d %d\n", (int)data.rows.size(), COLUMNS);
  for (float r : data.rows) text += mkdata_format("%.0f ", r);
  text += "\n";
  for (float l : COLUMN_LOADS) text += mkdata_format("%.2f ", l);
  text += "\n";
  for (size_t r = 0; r < data.rows.size(); r++)
    for (int col = 0; col < COLUMNS; col++) {
      const SoundCellData& cell = data.cells[r * COLUMNS + col];
      for (int k : cell.remap) text += mkdata_format("%d ", k);
      text += mkdata_format("-1 %d @%sr%dc%d.raw\n", cell.period, folder.c_str(), (int)r, col);
    }
  return text;
}

std::string set_text(const SoundClass& c, const char* comment, float length, float spread,
                     const char* bias, const char* scale) {
  float low, high;
  sound_class_torques(c, &low, &high);
  std::string text = mkdata_format("# Engine sound set: %s\n", comment);
  text += mkdata_format("soundtable @%stable\n", folder_of(c).c_str());
  text += mkdata_format("# %s\npipe %.3f %.3f %.3f 0 15\n", c.pipe_comment, length, spread,
                        c.pipe_gain);
  text += "# The engine never fires slower than a slow idle.\nminrpm 1000\n";
  text += mkdata_format(
      "# Load 0 near the closed-throttle torque mid-range, 1 near the open curve's peak.\n"
      "lowtorque %.3f\nhightorque %.3f\n",
      low, high);
  if (bias) text += mkdata_format("# A slight unevenness from firing to firing.\nbias %s\n", bias);
  if (scale) text += mkdata_format("scale %s\n", scale);
  return text;
}

std::string pcm_bytes(const std::vector<int16_t>& pcm) {
  std::string bytes;
  bytes.reserve(pcm.size() * 2);
  for (int16_t s : pcm) {
    bytes += (char)(uint8_t)(s & 0xFF);
    bytes += (char)(uint8_t)((uint16_t)s >> 8);
  }
  return bytes;
}

// Bike prefixes whose texture belongs to one engine class only; the 125
// textures are drawn by the 50s too, so they reach the class defaults.
struct PrefixTune {
  const char* prefix;
  const char* engine_class;
  float length_scale;
  const char* bias;
  const char* scale;
};

const PrefixTune PREFIXES[] = {
    {"crf450", "450f", 1.00f, "0 35 -20 10", nullptr},
    {"kx450f", "450f", 1.04f, "0 -25 30", "1 1.01"},
    {"rmz450", "450f", 0.97f, "20 -20", nullptr},
    {"yz450f", "450f", 1.02f, "0 40 -40 0 15", nullptr},
    {"450sxf", "450f", 0.95f, "0 -30 30 -10", "1 0.99 1.01"},
    {"350sxf", "450f", 0.88f, "0 20 -20", nullptr},
    {"crf250", "250f", 1.00f, "0 25 -15", nullptr},
    {"kx250f", "250f", 1.05f, "0 -20 25 -5", nullptr},
    {"rmz250", "250f", 0.96f, "15 -15", "1 1.005"},
    {"yz250f", "250f", 1.02f, "0 30 -30", nullptr},
    {"250sx", "250", 1.00f, nullptr, nullptr},
    {"cr250", "250", 1.04f, nullptr, "1 1.004 0.996"},
    {"kx250", "250", 0.97f, nullptr, nullptr},
    {"rm250", "250", 1.06f, nullptr, "1 0.997"},
    {"yz250", "250", 0.95f, nullptr, nullptr},
    {"125sx", "125", 1.03f, nullptr, "1 1.003"},
};

int make_sounds(DataPackage* package) {
  int count;
  const SoundClass* classes = sound_classes(&count);
  for (int k = 0; k < count; k++) {
    const SoundClass& c = classes[k];
    SoundClassData data;
    if (!sound_class_make(c, &data)) return 0;
    std::string folder = folder_of(c);
    if (!mkdata_write(package, folder + "table", table_text(c, data))) return 0;
    for (size_t r = 0; r < data.rows.size(); r++)
      for (int col = 0; col < COLUMNS; col++)
        if (!mkdata_write(package, folder + mkdata_format("r%dc%d.raw", (int)r, col),
                          pcm_bytes(data.cells[r * COLUMNS + col].pcm)))
          return 0;
    std::string comment = mkdata_format("the %s class default", c.name);
    if (!mkdata_write(package, std::string("default") + c.name + ".braap",
                      set_text(c, comment.c_str(), c.pipe_length, c.pipe_spread, nullptr, nullptr)))
      return 0;
    for (const PrefixTune& p : PREFIXES) {
      if (strcmp(p.engine_class, c.name)) continue;
      std::string what = mkdata_format("the %s, on the %s table with its own pipe", p.prefix, c.name);
      if (!mkdata_write(package, std::string(p.prefix) + ".braap",
                        set_text(c, what.c_str(), c.pipe_length * p.length_scale, c.pipe_spread,
                                 p.bias, p.scale)))
        return 0;
    }
  }
  return 1;
}

}  // namespace

MKDATA_GENERATOR("sounds", make_sounds);
