// Engine-sound synthesis on plain numbers: sound sets (".braap" files),
// sample tables ("SOUNDTABLE" files) and the samples they share, and the
// voice that turns engine speed and load into a stream. Each firing starts
// one segment of each of the four table cells around the engine's speed
// and load, blended by their distances; the sum runs through a 16-tap
// exhaust pipe that reads the ring it is written back into, and the
// stream is kept a tenth of a second ahead of a looping platform voice
// whose rate, volume and pan carry the Doppler shift, distance and
// direction. Knows no bike and no camera: the step that reads those lies
// above it (race/sound/sound.h), so tests, the fuzz target and the data
// tool drive this layer directly.
#pragma once

#include <cstdint>

struct OrbaVoice;

constexpr int SOUND_RATE = 44100;        // synthesis rate, whatever the output's
constexpr int SOUND_RING = 32768;        // ring samples; a power of two
constexpr int SOUND_RING_MASK = SOUND_RING - 1;
constexpr int SOUND_AHEAD = 4410;        // samples written ahead of playback (0.1 s)
constexpr int SOUND_MAX_COUNT = 8820;    // samples one call writes at most (0.2 s)
constexpr int SOUND_TAPS = 16;
constexpr int SOUND_PLAYERS = 4;
constexpr int SOUND_LIST_MAX = 100;      // bias and scale numbers
constexpr float SOUND_SPEED = 1140.63f;  // speed of sound, ft/s
constexpr int SOUND_PHASE_ONE = 1 << 24; // firing phase of one firing
// Table bounds: a file beyond them fails to load.
constexpr int SOUND_TABLE_MAX_SIDE = 256;
constexpr int SOUND_REMAP_MAX = 1024;
constexpr int SOUND_PERIOD_MAX = 1 << 20;
constexpr int SOUND_SAMPLES_MAX = 1 << 24;

struct SoundCell {
  const float* samples;  // -1..1, shared with every table that names the file
  int sample_count;
  int period;            // equal segments the samples are cut into, 1 or more
  int* remap;            // segment order by firing, each 0..period-1; null for none
  int remap_count;
  float rpm;             // the cell's row
  float load;            // the cell's column
};

struct SoundTable {
  SoundTable* next;
  char* name;
  SoundCell* cells;  // rows x columns, rows outer
  int rows;
  int columns;
};

struct PipeTap {
  int offset;  // 0x8000 minus the delay in samples, added to the write position
  float gain;
};

struct EngineSoundSet {
  SoundTable* table;
  float firings;      // per crankshaft revolution: 0.5 four-stroke, 1 two-stroke
  float low_torque;   // engine torque that counts as load 0
  float high_torque;  // ... and as load 1
  float min_rpm;
  PipeTap taps[SOUND_TAPS];
  float bias[SOUND_LIST_MAX];
  int bias_count;
  float scale[SOUND_LIST_MAX];
  int scale_count;
};

struct SamplePlayer {
  const float* samples;
  int sample_count;  // reads at or past the end give 0
  float gain;
  int64_t position;  // in 1/1024 of a sample
  int64_t step;      // per output sample, same unit
};

// One rider slot's engine sound.
struct EngineVoice {
  OrbaVoice* voice;  // null when audio is closed
  EngineSoundSet set;
  float ring[SOUND_RING];
  float frequency;     // firings per second
  float presence_factor;  // 0 for a recorded rider without a frame, else 1
  float previous_rpm;  // the engine speed of the previous frame
  int write_position;  // in the ring
  int phase;           // SOUND_PHASE_ONE per firing
  uint32_t counter;    // firings so far; wraps
  SamplePlayer players[SOUND_PLAYERS];
};

// Where a voice's sound comes from and who hears it, in feet and ft/s.
struct SoundListen {
  float bike_position[3];
  float bike_velocity[3];
  float eye[3];
  float right[3];  // the camera's right vector
  float listener_velocity[3];
  float volume;    // 0..1 and beyond
};

// What a voice's platform settings become.
struct SoundVoiceParams {
  int rate;    // Hz
  int volume;  // 0..32767
  int pan;     // -32767..32767
};

// Every table loaded this run, the newest first; the built-in ones too.
extern SoundTable* g_sound_tables;

// The built-in waveforms, the two built-in tables and the three built-in
// sets ("four-stroke", "two-stroke", "small two-stroke"); made once.
void sound_builtin_init();
const EngineSoundSet* sound_builtin_set(const char* engine_class);

// The class's default set name ("@default450f.braap"...), null for a class
// that has none.
const char* sound_class_default_name(const char* engine_class);

// Pipe taps first..last (clamped) from a pipe of length ft, spread ft and
// total gain; non-finite numbers change nothing.
void sound_set_pipe(EngineSoundSet* set, float length, float spread, float gain, int first,
                    int last);

// Reads "%f %f %f %d %d" (length, spread, gain, first and last tap) from
// text over the values already in values and taps, as scanf would: the
// count read, or -1 when a number is not finite (the caller then changes
// nothing).
int sound_pipe_scan(const char* text, float values[3], int taps[2]);

// Reads a ".braap" set over set from the stream (pipe silenced first).
void sound_set_read(EngineSoundSet* set, struct DataStream* stream);
// The table of that name, loaded on first use; null after telling why.
SoundTable* sound_table_get(const char* name);

// Opens voice for an engine of that class (null: the four-stroke set)
// with the set name (null: the class default), the platform voice when
// audio is open, and the state at its opening values.
void sound_voice_open(EngineVoice* voice, const char* engine_class, const char* set_name);
// The state at its opening values with a copy of set and the players
// silent on its first cell; the platform voice is left as it is.
void sound_voice_init(EngineVoice* voice, const EngineSoundSet* set);
// Frees the platform voice; the handle becomes null.
void sound_voice_free(EngineVoice* voice);
// Frees every loaded table and sample file and the built-in data.
void sound_tables_free();

// Load 0..1 of an engine torque under the set; 0 when not finite.
float sound_engine_load(const EngineSoundSet* set, float torque);
// Synthesises count samples into the ring at the write position (count
// 0..SOUND_MAX_COUNT), the engine speed running from the previous frame's
// to rpm across them.
void sound_engine_fill(EngineVoice* voice, float rpm, float load, int count);
// The ring's samples first..first+count-1 (mod the ring) as voice bytes.
void sound_ring_bytes(const EngineVoice* voice, int first, int count, uint8_t* bytes);
// Samples the platform voice has played since the last call, as the
// write position needs them (0..SOUND_MAX_COUNT), from its play position.
int sound_engine_count(const EngineVoice* voice, int play_position);
// Rate, volume and pan of a voice heard as listen says.
SoundVoiceParams sound_voice_params(const SoundListen* listen, float presence);
// One frame: the samples needed, written into the platform voice, then
// its rate, volume and pan. Does nothing without a platform voice.
void sound_engine_frame(EngineVoice* voice, float rpm, float load, const SoundListen* listen);
