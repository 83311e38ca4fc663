// The synthesis proper: built-in data, the pipe, the firing loop with its
// four players, the ring's byte conversion and the voice's Doppler,
// distance and direction.
#include "race/sound/engine_synth.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/util/core.h"
#include "platform/audio.h"

namespace {

// Index 1023 is the last sample, so dividing by 1023 when the waves are made runs x from 0 to
// exactly 1.
constexpr int WAVE_SAMPLES = 1024;

float g_four_stroke_wave[2][WAVE_SAMPLES];  // load 0 (a quarter), load 1
float g_two_stroke_wave[2][WAVE_SAMPLES];
SoundCell g_four_stroke_cells[2];
SoundCell g_two_stroke_cells[2];
SoundTable g_four_stroke_table;
SoundTable g_two_stroke_table;
EngineSoundSet g_builtin_sets[3];  // four-stroke, two-stroke, small two-stroke
// Cleared by sound_builtin_forget, after which the next sound_builtin_init refills the same static
// storage.
bool g_builtin_made;

// NaN lands on lo, so that every conversion after it stays defined.
float clampf(float x, float lo, float hi) {
  if (!(x >= lo)) return lo;
  return x > hi ? hi : x;
}

// The double form, used ahead of the integer conversions of phase, position and step; NaN becomes
// lo here too.
double clampd(double x, double lo, double hi) {
  if (!(x >= lo)) return lo;
  return x > hi ? hi : x;
}

// The remainder in 0..m-1 even for a negative a, where % alone would keep the sign: -5 mod 32768
// gives 32763.
int true_mod(int64_t a, int64_t m) { return (int)(((a % m) + m) % m); }

// One row at rpm 0 with columns at load 0 and 1, so a built-in sound blends by load alone. A
// period of 1 makes every firing play the wave from its start.
void make_cells(SoundCell* cells, float (*wave)[WAVE_SAMPLES]) {
  for (int c = 0; c < 2; c++)
    cells[c] = {wave[c], WAVE_SAMPLES, 1, nullptr, 0, 0.0f, (float)c};
}

// Pushes a static table on the front of the global list. It must not be on the list already, or
// the next links would form a cycle.
void make_table(SoundTable* table, const char* name, SoundCell* cells) {
  table->name = const_cast<char*>(name);
  table->cells = cells;
  table->rows = 1;
  table->columns = 2;
  table->next = g_sound_tables;
  g_sound_tables = table;
}

// Bias 0 and scale 1 leave the engine speed as it is, but both counts must be at least 1 because
// fire takes the firing counter modulo them.
void make_set(EngineSoundSet* set, SoundTable* table, float firings, float low, float high,
              float length, float spread, float gain) {
  memset(set, 0, sizeof *set);
  set->table = table;
  set->firings = firings;
  set->low_torque = low;
  set->high_torque = high;
  set->min_rpm = 1000;
  sound_set_pipe(set, length, spread, gain, 0, 15);
  set->bias[0] = 0;
  set->bias_count = 1;
  set->scale[0] = 1;
  set->scale_count = 1;
}

bool finite3(const float* v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The phase step of a firing frequency (at most half the phase of a firing).
int phase_step(float frequency) {
  // At 10 firings per second this is 10 / 44100 * 2^24, rounded to 3804. The upper bound leaves at
  // least two samples between firings.
  return (int)std::lround(clampd((double)frequency / SOUND_RATE * SOUND_PHASE_ONE, 0,
                                 SOUND_PHASE_ONE / 2));
}

// Lower and upper neighbour of value among n ascending keys read by key(i),
// with the blend factor between them.
template <typename Key>
void neighbours(int n, float value, Key key, int* lower, int* upper, float* blend) {
  // i counts the keys not above value. With keys 1000 and 3000, value 1500 gives i = 1, neighbours
  // 0 and 1 and blend 0.25. Outside the keys both neighbours are the same end key, and blend 1
  // puts the whole weight on the upper one.
  int i = 0;
  while (i < n && !(key(i) > value)) i++;
  int f = i - 1 < 0 ? 0 : (i - 1 > n - 1 ? n - 1 : i - 1);
  int g = i < n - 1 ? i : n - 1;
  float d = key(g) - key(f);
  *lower = f;
  *upper = g;
  *blend = (f == g || d == 0) ? 1.0f : clampf((value - key(f)) / d, 0, 1);
}

// Points a player at the segment for firing k, through the remap when there is one, and sets its
// step so that one segment lasts about one firing interval. 1024 samples in one segment at 10
// firings per second give a step of 237, about 0.23 samples per output sample.
void start_player(SamplePlayer* p, const SoundCell* cell, float gain, uint32_t k,
                  float frequency) {
  if (cell->remap_count > 0) k = (uint32_t)cell->remap[k % (uint32_t)cell->remap_count];
  double s = (double)cell->sample_count / cell->period;
  p->samples = cell->samples;
  p->sample_count = cell->sample_count;
  p->gain = gain;
  p->position = (int64_t)clampd(std::trunc(s * (k % (uint32_t)cell->period)), 0,
                                cell->sample_count) * 1024;
  p->step = (int64_t)clampd(std::trunc(s * frequency / SOUND_RATE * 1024), 0,
                            (double)SOUND_SAMPLES_MAX * 1024);
}

// A firing at sample n of count: the next engine speed from bias and scale,
// the frequency, and the four cells around speed and load.
void fire(EngineVoice* v, float rpm, float load, int n, int count) {
  EngineSoundSet* set = &v->set;
  // Subtracting keeps the overshoot past the firing point, so the rounding to whole samples does
  // not add up over many firings.
  v->phase -= SOUND_PHASE_ONE;
  // Bias and scale use the count before this firing, the segment choice further down the count
  // after it.
  uint32_t c = v->counter++;
  float e = v->previous_rpm + ((float)n / (float)count) * (rpm - v->previous_rpm);
  float r = set->scale[c % (uint32_t)set->scale_count] * (set->bias[c % (uint32_t)set->bias_count] + e);
  // Also catches a NaN or infinite speed before it reaches the frequency and the table lookup.
  if (!std::isfinite(r) || r < set->min_rpm) r = set->min_rpm;
  // 6000 rpm at 0.5 firings per revolution gives 50 per second. The floor of 5 keeps the phase
  // step above zero, so another firing always follows.
  v->frequency = clampf(r * set->firings / 60, 5, SOUND_RATE / 2);
  const SoundTable* t = set->table;
  int f, g, i, j;
  float u, w;
  // Row speeds are read from the first column and column loads from the first row, so the cells
  // must form a regular grid with both ascending.
  neighbours(t->rows, r, [t](int k) { return t->cells[k * t->columns].rpm; }, &f, &g, &u);
  neighbours(t->columns, load, [t](int k) { return t->cells[k].load; }, &i, &j, &w);
  const SoundCell* cells = t->cells;
  int cols = t->columns;
  uint32_t k = v->counter;
  // The four weights sum to 1: u = 0.25 and w = 0.5 give 0.375, 0.125, 0.375 and 0.125.
  start_player(&v->players[0], &cells[f * cols + i], (1 - u) * (1 - w), k, v->frequency);
  start_player(&v->players[1], &cells[g * cols + i], u * (1 - w), k, v->frequency);
  start_player(&v->players[2], &cells[f * cols + j], w * (1 - u), k, v->frequency);
  start_player(&v->players[3], &cells[g * cols + j], u * w, k, v->frequency);
}

constexpr int BLOCK = 256;

// 0x8000 equals the ring length, so adding a tap's offset to a position is the same, modulo the
// ring, as going back by this delay.
int delay_of(const PipeTap& tap) { return 0x8000 - tap.offset; }

// Four floats at once (the compiler's vector type, on any target): each
// lane does the same multiply and add as a scalar loop would.
typedef float Float4 __attribute__((vector_size(16)));

// The two ranges must not overlap, as __restrict promises; here sum is a local block and from lies
// in the ring.
void add_scaled(float* __restrict sum, const float* __restrict from, int length, float gain) {
  int i = 0;
  Float4 g = {gain, gain, gain, gain};
  for (; i + 4 <= length; i += 4) {
    Float4 s, x;
    // Copied through memcpy because neither address need be aligned to 16 bytes.
    memcpy(&s, sum + i, sizeof s);
    memcpy(&x, from + i, sizeof x);
    s += g * x;
    memcpy(sum + i, &s, sizeof s);
  }
  for (; i < length; i++) sum[i] += gain * from[i];
}

// gain x ring[from..from+length) added to sum, from taken round the ring.
void add_tap(float* sum, int length, const float* ring, int from, float gain) {
  // The mask also wraps a negative start: -100 becomes 32668, so a length of 256 takes 100 samples
  // up to the ring's end and 156 from index 0.
  from &= SOUND_RING_MASK;
  int first = std::min(length, SOUND_RING - from);
  add_scaled(sum, ring + from, first, gain);
  add_scaled(sum + first, ring, length - first, gain);
}

// The four players' next run samples added to sum in player order; past
// its data a player adds nothing.
void add_players(float* sum, int run, SamplePlayer* players) {
  // The players are worked on in local copies; only the position is written back, since a run
  // changes nothing else in them.
  const float* samples[SOUND_PLAYERS];
  int64_t position[SOUND_PLAYERS], step[SOUND_PLAYERS], end[SOUND_PLAYERS];
  float gain[SOUND_PLAYERS];
  for (int k = 0; k < SOUND_PLAYERS; k++) {
    samples[k] = players[k].samples;
    position[k] = players[k].position;
    step[k] = players[k].step;
    // The sample count in the unit of position, 1/1024 of a sample.
    end[k] = (int64_t)players[k].sample_count << 10;
    gain[k] = players[k].gain;
  }
  for (int i = 0; i < run; i++) {
    float s = sum[i];
    for (int k = 0; k < SOUND_PLAYERS; k++) {
      if (position[k] < end[k]) s += gain[k] * samples[k][position[k] >> 10];
      // The position moves on even past the end, where the player stays silent until the next
      // firing restarts it.
      position[k] += step[k];
    }
    sum[i] = s;
  }
  for (int k = 0; k < SOUND_PLAYERS; k++) players[k].position = position[k];
}

}  // namespace

SoundTable* g_sound_tables;

void sound_builtin_init() {
  if (g_builtin_made) return;
  g_builtin_made = true;
  for (int i = 0; i < WAVE_SAMPLES; i++) {
    float x = (float)i / 1023.0f;
    // Two sine cycles within the first quarter of the wave, fading linearly to nothing at x =
    // 0.25.
    float ring = x < 0.25f ? std::sin(16 * (float)M_PI * x) * (1 - 4 * x) : 0.0f;
    float four = 0.5f * (std::fabs(std::sin(3 * (float)M_PI * x + 0.5246f)) - 0.5f) + ring;
    // A single fading cycle in the first quarter, then silence up to the next firing.
    float two = x < 0.25f ? std::sin(8 * (float)M_PI * x) * (1 - 4 * x) : 0.0f;
    g_four_stroke_wave[1][i] = four;
    g_four_stroke_wave[0][i] = four * 0.25f;
    g_two_stroke_wave[1][i] = two;
    g_two_stroke_wave[0][i] = two * 0.25f;
  }
  make_cells(g_four_stroke_cells, g_four_stroke_wave);
  make_cells(g_two_stroke_cells, g_two_stroke_wave);
  make_table(&g_four_stroke_table, "default_four_stroke", g_four_stroke_cells);
  make_table(&g_two_stroke_table, "default_two_stroke", g_two_stroke_cells);
  make_set(&g_builtin_sets[0], &g_four_stroke_table, 0.5f, -2.5f, 2.5f, 5.0f, 0.9182072f, -0.85f);
  make_set(&g_builtin_sets[1], &g_two_stroke_table, 1.0f, -3.5f, 3.5f, 1.75f, 0.3f, -0.75f);
  // Shares the table and pipe of the set before it, but reaches full load at a torque of 1.5
  // instead of 3.5.
  make_set(&g_builtin_sets[2], &g_two_stroke_table, 1.0f, -3.5f, 1.5f, 1.75f, 0.3f, -0.75f);
}

// Only the flag changes. The built-in tables must be off g_sound_tables before the next use links
// them in again.
void sound_builtin_forget() { g_builtin_made = false; }

// Null or a name ending in 'f' gives the four-stroke set, exactly "50" the small two-stroke one,
// and any other name, the empty one included, the two-stroke set. The result points to shared
// static data.
const EngineSoundSet* sound_builtin_set(const char* engine_class) {
  sound_builtin_init();
  if (!engine_class) return &g_builtin_sets[0];
  if (!strcmp(engine_class, "50")) return &g_builtin_sets[2];
  size_t n = strlen(engine_class);
  if (n && engine_class[n - 1] == 'f') return &g_builtin_sets[0];
  return &g_builtin_sets[1];
}

const char* sound_class_default_name(const char* engine_class) {
  static const char* const NAMES[][2] = {{"50", "@default50.braap"},
                                         {"125", "@default125.braap"},
                                         {"250f", "@default250f.braap"},
                                         {"250", "@default250.braap"},
                                         {"450f", "@default450f.braap"}};
  if (!engine_class) return nullptr;
  for (const auto& row : NAMES)
    if (!strcmp(engine_class, row[0])) return row[1];
  return nullptr;
}

void sound_set_pipe(EngineSoundSet* set, float length, float spread, float gain, int first,
                    int last) {
  if (!std::isfinite(length) || !std::isfinite(spread) || !std::isfinite(gain)) return;
  // first is bounded before last, so that last can be held at or above it and n is at least 1.
  first = first < 0 ? 0 : (first > SOUND_TAPS - 1 ? SOUND_TAPS - 1 : first);
  last = last < first ? first : (last > SOUND_TAPS - 1 ? SOUND_TAPS - 1 : last);
  int n = last - first + 1;
  // The spread is held to the length, so the nearest tap cannot end up at a negative distance.
  float m = std::fmin(length, spread);
  for (int j = 0; j < n; j++) {
    float distance = length;
    if (n > 1) {
      float q = (float)j / (float)(n - 1);
      // Tap 0 lies at the full length and the last at length - m, since (n - 1 + 1) / n is 1; the
      // square term makes the gaps between them grow.
      distance = length - m * ((float)j + q * q) / (float)n;
    }
    // A delay beyond the ring would read before it.
    int delay = (int)clampf(std::trunc(2.0f * SOUND_RATE * distance / SOUND_SPEED), 0,
                            SOUND_RING - 1);
    // The delay is the way along the pipe and back: 5 ft gives 2 * 44100 * 5 / 1140.63, cut to 386
    // samples.
    set->taps[first + j].offset = 0x8000 - delay;
    // The total gain is shared evenly among the taps written; taps outside first..last keep their
    // values.
    set->taps[first + j].gain = n > 1 ? gain / (float)n : gain;
  }
}

float sound_engine_load(const EngineSoundSet* set, float torque) {
  // Torque 0 between -2.5 and 2.5 is load 0.5. Equal limits divide by zero, and the check below
  // turns that into load 0.
  float load = (torque - set->low_torque) / (set->high_torque - set->low_torque);
  return std::isfinite(load) ? clampf(load, 0, 1) : 0.0f;
}

void sound_engine_fill(EngineVoice* v, float rpm, float load, int count) {
  if (count <= 0) return;
  if (count > SOUND_MAX_COUNT) count = SOUND_MAX_COUNT;
  if (!std::isfinite(load)) load = 0;
  load = clampf(load, 0, 1);
  int step = phase_step(v->frequency);
  float* ring = v->ring;
  int wp = v->write_position & SOUND_RING_MASK;
  // The taps of a block read only samples from before it while the block
  // is no longer than the shortest delay, so each tap runs over the block
  // at once; the sum per sample keeps its order (taps, then players).
  const PipeTap* taps = v->set.taps;
  int shortest = SOUND_RING;
  for (int t = 0; t < SOUND_TAPS; t++)
    if (taps[t].gain != 0) shortest = std::min(shortest, delay_of(taps[t]));
  // At least 1, or a tap with delay 0 would stop the loop from advancing.
  int block_limit = std::max(1, std::min(shortest, BLOCK));
  float sum[BLOCK];
  for (int n = 0; n < count;) {
    // Ending the block at the ring's end lets the finished samples be stored without wrapping.
    int length = std::min({count - n, block_limit, SOUND_RING - wp});
    std::fill(sum, sum + length, 0.0f);
    for (int t = 0; t < SOUND_TAPS; t++)
      if (taps[t].gain != 0) add_tap(sum, length, ring, wp - delay_of(taps[t]), taps[t].gain);
    for (int i = 0; i < length;) {
      // Samples up to and including the one after which the engine fires.
      int64_t left = SOUND_PHASE_ONE - (int64_t)v->phase;
      // Rounded up to the first sample at which the phase reaches a full firing: 10000 left at
      // step 3804 takes 3 samples.
      int64_t until = step > 0 ? (left + step - 1) / step : INT64_MAX;
      int run = (int)std::min<int64_t>(length - i, std::max<int64_t>(until, 1));
      add_players(sum + i, run, v->players);
      v->phase += step * run;
      i += run;
      if (v->phase >= SOUND_PHASE_ONE) {
        // The restarted players are first heard in the sample after n + i - 1, and the new
        // frequency needs a new step for the rest of the block.
        fire(v, rpm, load, n + i - 1, count);
        step = phase_step(v->frequency);
      }
    }
    // Clamped as clampf would, NaN to the low end, in a form that vectorises.
    for (int i = 0; i < length; i++) {
      // The pipe reads these samples again, so the bounds keep feedback from growing without limit
      // and NaN from spreading round the ring.
      float x = sum[i] > -16.0f ? sum[i] : -16.0f;
      ring[wp + i] = x < 16.0f ? x : 16.0f;
    }
    wp = (wp + length) & SOUND_RING_MASK;
    n += length;
  }
  v->write_position = wp;
  // The next call starts its speed ramp here, so a non-finite speed must not be kept.
  v->previous_rpm = std::isfinite(rpm) ? rpm : v->set.min_rpm;
}

// Sample -1 becomes byte 0, 0 becomes 127 and 1 becomes 254; louder samples are clipped to 0 or
// 255.
void sound_ring_bytes(const EngineVoice* v, int first, int count, uint8_t* bytes) {
  for (int n = 0; n < count; n++) {
    // Clamped first, then rounded half away from zero as std::round does
    // for the non-negative values left.
    float value = clampf(v->ring[(first + n) & SOUND_RING_MASK] * 127 + 127, 0, 255);
    bytes[n] = (uint8_t)(int)(value + 0.5f);
  }
}

int sound_engine_count(const EngineVoice* v, int play_position) {
  // The distance from the write position to the point SOUND_AHEAD past playback. Playing at 1000
  // with 4675 written next gives 735 samples.
  int count = true_mod((int64_t)play_position - v->write_position + SOUND_RING + SOUND_AHEAD,
                       SOUND_RING);
  return count > SOUND_MAX_COUNT ? SOUND_MAX_COUNT : count;
}

SoundVoiceParams sound_voice_params(const SoundListen* l, float presence) {
  // Returned as it stands when a vector is not finite: normal rate, silent and centred.
  SoundVoiceParams out = {SOUND_RATE, 0, 0};
  if (!finite3(l->bike_position) || !finite3(l->bike_velocity) || !finite3(l->eye) ||
      !finite3(l->right) || !finite3(l->listener_velocity))
    return out;
  float to[3] = {l->eye[0] - l->bike_position[0], l->eye[1] - l->bike_position[1],
                 l->eye[2] - l->bike_position[2]};
  float d2 = dot3(to, to);
  float d = std::sqrt(d2);
  float pitch = 1, pan = 0;
  // Within 1/32 ft the direction is not usable, so pitch and pan stay neutral and d is not divided
  // by.
  if (d2 >= 1.0f / 1024) {
    float u[3] = {to[0] / d, to[1] / d, to[2] / d};
    // u points from bike to listener, so a listener moving along it recedes and lowers the pitch,
    // while a bike moving along it approaches and raises it. A bike at a tenth of the speed of
    // sound towards a still listener gives 1 / 0.9, a rate of about 49000.
    float numerator = 1 - dot3(l->listener_velocity, u) / SOUND_SPEED;
    float denominator = 1 - dot3(l->bike_velocity, u) / SOUND_SPEED;
    pitch = denominator > 0 && 8 * denominator >= numerator ? numerator / denominator : 0.125f;
    // Negated to give the direction towards the bike, so a bike on the camera's right has a
    // positive pan.
    pan = -dot3(u, l->right) * 32767;
  }
  out.rate = (int)clampf(std::trunc(SOUND_RATE * pitch), 100, 1000000);
  // Full volume up to 1 ft, half at 49 ft, where the divisor is 1 + 48 / 48.
  float gain = l->volume * presence * 32767 / std::fmax(1.0f, 1 + (d - 1) / 48);
  out.volume = (int)clampf(std::trunc(gain), 0, 32767);
  out.pan = (int)clampf(std::trunc(pan), -32767, 32767);
  return out;
}

void sound_engine_frame(EngineVoice* v, float rpm, float load, const SoundListen* listen) {
  if (!v->voice) return;
  int count = sound_engine_count(v, orba_voice_position(v->voice));
  if (count > 0) {
    sound_engine_fill(v, rpm, load, count);
    uint8_t bytes[SOUND_MAX_COUNT];
    // The fill has already moved the write position past the new samples, so they begin count
    // before it. Ring and platform voice have the same length, so the index serves both.
    int first = (v->write_position - count) & SOUND_RING_MASK;
    sound_ring_bytes(v, first, count, bytes);
    orba_voice_write(v->voice, count, bytes, first);
  }
  SoundVoiceParams p = sound_voice_params(listen, v->presence_factor);
  orba_voice_set_rate(v->voice, p.rate);
  orba_voice_set_volume(v->voice, p.volume);
  orba_voice_set_pan(v->voice, p.pan);
}

void sound_voice_free(EngineVoice* v) {
  if (v->voice) orba_voice_free(v->voice);
  v->voice = nullptr;
}

// Leaves the players and the platform voice alone. The copied set still points to the same table,
// which must outlive the voice's use of it.
void sound_voice_reset(EngineVoice* v, const EngineSoundSet* set) {
  memset(v->ring, 0, sizeof v->ring);
  v->set = *set;
  v->frequency = 10;
  v->presence_factor = 1;
  v->previous_rpm = 1000;
  v->write_position = 11025;
  v->phase = 0;
  v->counter = 0;
}

void sound_voice_open_platform(EngineVoice* v) {
  sound_voice_free(v);
  if (!g_audio) return;
  static uint8_t silence[SOUND_RING];
  // 128 is the midpoint of unsigned 8-bit sound; a first byte of 0 shows that the buffer has not
  // been filled yet.
  if (silence[0] != 128) memset(silence, 128, sizeof silence);
  v->voice = orba_voice_create(g_audio, SOUND_RING, silence, 0);
  if (!v->voice) return;
  orba_voice_set_loop(v->voice, 1);
  // Silent until sound_engine_frame sets the first real volume.
  orba_voice_set_volume(v->voice, 0);
  orba_voice_play(v->voice);
}

// Needs the set copied in first and a table with at least one cell. With gain and step 0 the
// players add nothing until the first firing.
void sound_voice_point_players(EngineVoice* v) {
  const SoundCell* first = &v->set.table->cells[0];
  for (SamplePlayer& p : v->players) p = {first->samples, first->sample_count, 0, 0, 0};
}

void sound_voice_init(EngineVoice* v, const EngineSoundSet* set) {
  sound_voice_reset(v, set);
  sound_voice_point_players(v);
}
