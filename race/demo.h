// Demos: a recorded race in a ".qzdemo" file. A text header names the
// track, the race length and the recorded riders; then, for every tick, one
// bike state frame per recorded rider in header order. Race start opens a
// demo for playback (its riders become remote slots fed by the frames) and
// starts a recording; the tick writes and reads the frames; the time trial
// keeps the last and the fastest lap in the track's folder.
#pragma once

#include <cstdint>

#include "base/util/constants.h"

struct DataStream;

// One recorded rider as the header names him. Names are interned, null
// for none (the model's own graphics serve).
struct DemoRider {
  const char* model;
  const char* rider_texture;  // riding gear
  const char* head_texture;   // helmet
  const char* bike_texture;
  const char* wheel_texture;
  char number[4];
};

// The open streams, null when none.
extern DataStream* g_demo_record;
extern DataStream* g_demo_play;
// The demo being played: its riders in file order, its track folder
// (interned), its format version and where its first frame starts.
extern DemoRider g_demo_riders[RIDER_SLOTS];
extern int g_demo_rider_count;
extern const char* g_demo_track;
extern int g_demo_version;
extern int64_t g_demo_data_offset;
// The demo to play (the playback menu, the command line); null for the
// default recording or, in a time trial, the fast lap.
extern const char* g_demo_path;
// The name the console gave the recording; it is renamed to it when the
// recording stops. Null for none.
extern const char* g_demo_name;
// "--accurate-skip": a skip forward replays the race instead of jumping.
extern int g_accurate_skip;

// Header lines longer than this (line break included) refuse the file.
constexpr int DEMO_LINE_BYTES = 1024;
// A header without a start tick drops the gates at 14 s.
constexpr int DEMO_DEFAULT_START_TICK = 14 * TICK_RATE;
// The latest start tick a header may give, so that sums with it stay in int.
constexpr int DEMO_MAX_START_TICK = 1 << 30;

// 39 for version 5, 26 for version 4, 0 for any other.
int demo_frame_size(int version);
// The slots whose bikes a recording holds, in slot order, into slots;
// returns how many.
int demo_recorded_slots(int slots[RIDER_SLOTS]);

// Opens the recording (the time trial's last lap, else the default demo)
// and writes its header; a recording that cannot be opened is not made
// (told).
void demo_record_start();
// One frame of every recorded rider, then a flush: race start's first
// frame and each tick's, offline.
void demo_record_frames();
// Online, each tick: every recorded rider's frame of 127 ticks ago from
// the frame history, so the received states are what is kept.
void demo_record_network_tick();
// Closes the recording and gives it the console's name, if any. 0 (told)
// when the recording asked for could not be opened or a write, its flush
// or its close failed; 1 when it is whole or none was made.
int demo_record_stop();

// Opens g_demo_path (else the fast lap in a time trial, else the default
// demo) and reads its header; 1 on success. On success the race's time
// limit, laps and start tick are the header's.
int demo_play_open();
// Closes the demo being played; no recorded riders remain.
void demo_play_close();
// One frame for every remote slot with a bike, in slot order, while
// recorded riders remain; the frames of riders left without a bike are
// skipped.
void demo_play_frames();

// Copies the time trial's last lap over its fast lap through a safe
// replace; 1 when the fast lap was replaced.
int demo_keep_fast_lap();
// "@" + the track folder + "/" + file, or null when no track is loaded.
// The caller frees it.
char* demo_track_file(const char* file);

// Skips forward (positive) or rewinds a playback by seconds; nothing while
// recording or while any rider is not a played one.
void demo_seek(float seconds);
// The time trial's step after a tick, given the player's and the ghost's
// lap numbers before it: a completed lap of the player becomes the ghost
// when it is the first or beat the ghost, the ghost starts over and the
// next lap records.
void demo_time_trial_lap(int player_lap, int ghost_lap);
