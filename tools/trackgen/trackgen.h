// The track generator: the ground files of the game's first track, made
// from its course, deterministically, for the data tool and (smaller, in
// any of the formats the loader reads) for the tests' fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/trackgen/course.h"

// Files by data-folder-relative path ("ridge/terrain.hf", "ground/loam.png").
using TrackFiles = std::vector<std::pair<std::string, std::string>>;

constexpr char TRACKGEN_FOLDER[] = "ridge";
constexpr char TRACKGEN_NAME[] = "Ridgeback Valley";

// The sun the track's "lighting" file gives and its shading is baked with.
constexpr float TRACKGEN_SUN[3] = {-0.64f, 0.6f, 0.48f};
constexpr float TRACKGEN_SUN_COLOR[3] = {0.72f, 0.68f, 0.6f};
constexpr float TRACKGEN_AMBIENT[3] = {0.5f, 0.52f, 0.58f};

struct TrackOptions {
  const char* folder = TRACKGEN_FOLDER;
  int size_log2 = 10;        // n: 2^n tile cells per side
  float spacing = 1.0f;      // feet between samples
  int inline_samples = 0;    // heights after ":" in "terrain.hf", else "terrain.png"
  int shading_x2 = 1;        // "shadingx2.ppm", else "shading.ppm" at full scale
  int tileinfo = 1;          // "tileinfo", else "texturelist"
  int gzip = 1;              // the large members as ".gz"
  int decals = 1;
  int shadows = 1;
};

// What a generated track is made of, for the tests and later generators.
struct TrackGround {
  Course course;
  int size_log2;
  int samples;
  float spacing;
  float min_height, max_height;  // as "terrain.hf" states them
  std::vector<uint16_t> samples16;  // the stored samples
  std::vector<float> heights;    // as the loader reads them back
  std::vector<uint8_t> shadows;  // 255 where the sun is blocked
  std::vector<uint8_t> shading;  // RGB, half scale
  std::vector<uint8_t> tile_map;
};

// Makes the ground of the track (course, heights, shadows, shading, tiles).
void trackgen_ground(const TrackOptions& options, TrackGround* ground);
// The files of the track folder.
void trackgen_track_files(const TrackOptions& options, const TrackGround& ground, TrackFiles* out);
// The files every track shares: tile pictures, decal pictures, "roost.png".
void trackgen_shared_files(TrackFiles* out);

// Runs work(row) for rows 0..count-1 on a few threads; each row's output
// is its own, so the result is the same however the rows are shared.
void trackgen_rows(int count, void (*work)(void* context, int row), void* context);

// Tile names in "tileinfo" order: the four materials first.
enum TrackMaterial { MATERIAL_LOAM, MATERIAL_HARDPACK, MATERIAL_SAND, MATERIAL_GRASS, MATERIALS };
// The tile index of material m's plain tile, its variant (0 plain), or the
// transition between a and b with corner mask (-1 when the pair has none).
int trackgen_plain_tile(int material, int variant);
int trackgen_variants(int material);
int trackgen_transition_tile(int a, int b, int mask);
int trackgen_tile_count();
// The first friction coefficient of tile i, as "tileinfo" gives it.
float trackgen_tile_grip(int tile);
// The data name of tile i ("ground/loam.png").
std::string trackgen_tile_name(int tile);
