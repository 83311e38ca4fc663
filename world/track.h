// The loaded track: track_load turns the folder g_track_dir into the ground,
// the timing gates, the particle pool's billboards, the flaggers, the
// billboards, the statues with their grid, the lighting and the map, and
// fingerprints the files that decide how a race runs; track_free gives it
// all back. Exactly one track is loaded at a time.
#pragma once

#include <cstdint>

#include "base/util/core.h"
#include "base/util/rmd160.h"

constexpr int START_FLAGGER_TEXTURES = 5;
constexpr int LAP_FLAGGER_TEXTURES = 4;
constexpr int FLAGGER_CHECKPOINTS = 4;

// Steps through its five textures as the race starts and walks from A to B
// (heights above the ground).
struct StartFlagger {
  int billboard;  // -1 none
  int textures[START_FLAGGER_TEXTURES];
  float walk_start[3];
  float walk_end[3];
  float walk_time;  // seconds
};

// Textures: normal lap, half-way lap, last lap, race finished.
struct LapFlagger {
  int billboard;  // -1 none
  int textures[LAP_FLAGGER_TEXTURES];
};

// Shows its active texture while some rider's next gate is one of its
// checkpoints (-1 none).
struct Flagger {
  int billboard;
  int idle_texture;
  int active_texture;
  int checkpoints[FLAGGER_CHECKPOINTS];
};

// The track's long name: its display name in the track list, else the
// folder name. Null while no track is loaded.
extern const char* g_track_name;
extern uint8_t g_track_digest[RMD160_DIGEST_BYTES];
extern StartFlagger g_start_flagger;
extern LapFlagger g_lap_flagger;
extern GrowArray g_flaggers;  // Flagger
extern int g_map_texture;     // the HUD map, 0 none

// track_load and track_free live in the world_loader library above the
// editor, which they start and end.
// Loads the folder named by g_track_dir (set by the caller); 1 on success.
// On failure g_track_dir and g_track_name are cleared and nothing stays
// allocated.
int track_load();
// Frees everything the load made; safe when nothing is loaded.
void track_free();
// Feeds a file's bytes to the digest, inflated when it is stored as ".gz";
// a file that cannot be opened adds nothing. 0, with its line, when the
// file is past the data layer's size limit (g_data_byte_limit).
int track_digest_file(Rmd160Context* context, const char* name);
// Empties the flaggers' list and resets the start and lap flaggers.
void flaggers_reset();
// Reads a "flaggers" file (track path + "/flaggers").
void flaggers_read(const char* path);
