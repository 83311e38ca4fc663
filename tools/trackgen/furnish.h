// What furnishes the generated track besides its ground, made from its
// course: the timing gates, the flaggers, the billboards, the statues, the
// lighting and the map picture.
#pragma once

#include <string>
#include <vector>

#include "tools/trackgen/trackgen.h"

// The lighting file's values beside the sun the ground is shaded with.
constexpr float FURNISH_GLOBAL_AMBIENT[3] = {0.2f, 0.2f, 0.22f};
constexpr float FURNISH_FOG_COLOR[3] = {0.74f, 0.8f, 0.87f};  // the sky's horizon
constexpr float FURNISH_FOG_DENSITY = 0.0004f;
constexpr int FURNISH_MAP_SIZE = 256;

struct FurnishCheckpoint {
  float x, y, z;
  float dx, dz;  // along travel
  float radius;
};

struct FurnishObject {
  float x, y_offset, z;
  float angle;       // statues
  float height, width_factor;  // billboards
  std::string model, texture, shape;  // billboards use texture only
  float radius;      // statues: reach of the shape
};

struct FurnishFlagger {
  float x, z;
  std::vector<int> checkpoints;  // gate flaggers: the checkpoints past the jump
};

struct Furnishing {
  std::vector<float> start_x, start_z, start_angle;
  std::vector<FurnishCheckpoint> checkpoints;
  std::vector<int> first_lap, normal_lap;  // entries, non-switch gates marked
  FurnishFlagger start_flagger, start_flagger_end, lap_flagger;
  std::vector<FurnishFlagger> gate_flaggers;
  std::vector<FurnishObject> billboards, statues;
};

// Where everything goes.
void furnish_layout(const Course& course, Furnishing* out);
// The track folder's files (folder + "/timing_gates", ...).
void furnish_files(const Course& course, const Furnishing& furnishing, const std::string& folder,
                   const float sun[3], const float sun_color[3], const float ambient[3],
                   TrackFiles* out);
