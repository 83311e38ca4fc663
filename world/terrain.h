// The ground of the loaded track: the height field with its shading and
// shadow images, the tile map with the tiles' materials, the ground decals,
// the queries the scene, the bike and the editor ask of it, and the state
// the ground mesh and the ground textures run on. One record, g_terrain,
// from terrain_load to terrain_free; main thread only.
#pragma once

#include <cstdint>

#include "base/util/core.h"

struct DataStream;

constexpr int TILE_MAX = 256;
constexpr int TILE_POINTS = 8;   // friction and roll-resistance points
constexpr int ROOST_TYPES = 4;
constexpr int CLIP_LEVELS = 6;   // ground texture windows, level 0 finest
constexpr int CLIP_WINDOW = 4;   // textures per side of a window
constexpr int DECAL_BINS = 8;    // bins per side of the field
constexpr int TERRAIN_LOG2_MIN = 7;   // smallest field the clip windows fit
constexpr int TERRAIN_LOG2_MAX = 12;  // larger fields need gigabytes
constexpr int TERRAIN_CELL_UNKNOWN = -1000000;
constexpr int TERRAIN_SCRATCH_BYTES = 4 << 20;
constexpr int TERRAIN_BUDGET_ALL = 2147483647;

// What a wheel throws up from a tile: kind 0 none, 1 roost, 2 splash.
struct RoostType {
  int kind;
  int texture;  // GL id, "@roost.png" unless the tile names another
  float count;
  float dig;
  float slip_threshold;
  float slow_angle;  // radians
  float fast_angle;
  float slow_speed;
  float fast_speed;
  float size;
  float grow;
  float drag;
  float vscale;
  float randomize;
  uint8_t r, g, b, a;
  int8_t fade_r, fade_g, fade_b, fade_a;  // change per tick
};

// Grip at a slip speed (ft/s); the list is ascending in speed and ends at
// the first speed 0.
struct FrictionPoint {
  float coefficient;
  float speed;
};

// Rolling drag at no compression (a) and full compression (b) at a speed.
struct RollPoint {
  float a;
  float b;
  float speed;
};

// The processor-side picture of a tile or decal (render mode 1).
struct TileImage {
  uint8_t* pixels;  // RGBA with its chain, owned by the image cache
  int width;
  int height;
};

// One ground tile's material, index = the tile number of tile_map.
struct TileInfo {
  int tile_texture;       // GL id (render modes 2 and 3)
  TileImage tile_image;   // render mode 1
  FrictionPoint friction[TILE_POINTS];
  RollPoint roll_resist[TILE_POINTS];
  RoostType roost[ROOST_TYPES];
  // A << 16 | B << 8 | corner mask: a corner whose bit is set shows
  // material B, else A (8 lower x and lower z, 4 higher x and lower z,
  // 2 lower x and higher z, 1 higher x and higher z). A plain tile i and
  // its variants: i << 16 | i << 8.
  int transition_code;
};

// A picture laid on the ground, a rectangle centred at (x, z). A decal
// whose picture did not load has neither image nor texture: it is not
// drawn, but it is kept (and saved under its name).
struct Decal {
  uint8_t* image;  // mode 1, else null
  int width;
  int height;
  int texture;     // modes 2 and 3, else 0
  float x, z;
  float angle;     // radians
  float size;
  float aspect;
  float sin_angle, cos_angle;
  const char* name;  // the texture's data name as read (interned)
};

// Where an unfinished refine-radius pass goes on.
struct LodResume {
  int level;
  int x, z;        // node
  int row;         // sample row within the triangle
  float partial;   // largest deviation so far in this node
  int first_done;  // the node's first triangle is done
  int budget;      // left of the current call
};

struct Terrain {
  float* heights;  // samples x samples, x + samples * z
  // Squared refine radius per quadtree node, level by level: drawing
  // reads lod_radius, a pass fills lod_radius_next, the two swap at its end.
  float* lod_radius;
  float* lod_radius_next;
  int* lowres_textures;  // lowres_count^2 GL ids (modes 2 and 3)
  uint8_t* shading;      // RGB per sample, half scale: 128 is 1.0
  uint8_t* shadows;      // per sample, 255 is full shadow
  uint8_t* tile_map;     // 2^n x 2^n, z rows; a cell is 2 x 2 spacings
  uint32_t* lod_split;   // one bit per node
  uint32_t* lowres_dirty;  // one bit per low-detail texture
  uint32_t* far_dirty;     // one bit per far block
  int has_decals;          // the decal lists below exist ("decals" was read)
  GrowArray decals;        // Decal, in file order
  GrowArray decal_bins[DECAL_BINS][DECAL_BINS];  // ascending int indices, [z][x]
  GrowArray decal_merge[2];                      // decal_query's scratch
  int clip_textures[CLIP_LEVELS][CLIP_WINDOW][CLIP_WINDOW];  // [level][row][column]
  int* far_textures;       // (2^(n-6))^2 GL ids, z rows
  int clip_valid[CLIP_LEVELS][CLIP_WINDOW][CLIP_WINDOW];
  int clip_stale[CLIP_LEVELS][CLIP_WINDOW][CLIP_WINDOW];  // frame it went stale, 0 none
  float camera_eye[3];
  float camera_forward[3];
  int fan_vertices;
  int view_octant;
  int height_version;  // 1 at load; the editor adds 1 per height change
  int radius_version;  // version lod_radius shows; minus it while a pass runs
  LodResume lod_resume;
  int frame_counter;
  int lowres_next;
  int textures_rendered;
  int texture_size;    // texels per side of a ground texture
  int render_mode;     // 1 TexSubImage, 2 CopyTexSubImage, 3 framebuffer; 0 unloaded
  unsigned framebuffer;
  float world_size;    // 2^(n+1) * spacing
  float spacing;
  float cell_size;     // 2 * spacing
  float ground_detail;
  float max_height;
  float min_height;
  float loaded_min_height;  // min_height as loaded; erosion widens min_height
  float loaded_max_height;  // max_height as loaded
  TileInfo tiles[TILE_MAX];
  float lowres_scale;  // 1/K of the last low-detail block
  int size_log2;       // n
  int samples;         // U = 2 * 2^n + 1
  int camera_cell_x;
  int camera_cell_z;
  int tile_count;
  int lowres_count;    // L, low-detail textures per side
  uint8_t* scratch;    // TERRAIN_SCRATCH_BYTES of RGB for building textures
  int modified;        // heights or objects changed since the load
  int edit_lock;       // a network race: heights stay as loaded
};

extern Terrain* g_terrain;

// The heights a terrain file can hold: any two of them make a range whose
// product with 65535 stays finite, as the loader requires.
constexpr float TERRAIN_HEIGHT_LIMIT = 1.0e30f;

// The loaded track's folder name (one level below a data folder, no "/"),
// set by the track loader before loading; terrain_save writes into it.
extern const char* g_track_dir;

// Run options the ground reads, set by start-up from the settings; until
// then what the built-in settings with the Compatibility preset give.
extern float g_ground_detail;        // 0.125 / "Ground Geometric Detail"
extern int g_ground_texture_size;    // texels of a ground texture
extern int g_ground_texture_detail;  // finest clip level in use, 0..6

// Ground height at a world point; outside the field the edge samples hold.
float terrain_height(const Terrain* terrain, float x, float z);
// The same triangle rule over another field of the ground's size (the
// editor's reference heights).
float terrain_height_over(const Terrain* terrain, const float* heights, float x, float z);
// Weighted mean height within radius of a point (cameras).
float terrain_height_smoothed(const Terrain* terrain, float x, float z, float radius);
// Upward normal of the triangle under the point, not normalised (y is
// spacing squared).
void terrain_normal(const Terrain* terrain, float x, float z, float* normal);
// Raises (a negative amount lowers) the ground smoothly within radius.
void terrain_deform(Terrain* terrain, float x, float z, float radius, float amount);

// Reads the ground files of track_path ("@" + folder) in render mode 1, 2
// or 3; 1 on success, else 0 with the record freed. Without a GL context
// every id stays 0 and mode 3 falls to mode 1.
int terrain_load(Terrain* terrain, const char* track_path, int render_mode);
// Writes the editable ground files into g_track_dir; 1 on success. While
// every height lies within the range the track loaded with, that range is
// kept, so that a save without a height change writes the same bytes.
int terrain_save(Terrain* terrain);
// Whether a "terrain.hf" header with these values can be loaded: a size
// in range, and a finite world size and finite heights for every sample.
bool terrain_header_ok(int size_log2, float spacing, float min_height, float max_height);
void terrain_free(Terrain* terrain);

// Opens track_path + "/" + name; a required file that is missing is told
// as "Can't open '...'".
DataStream* track_file_open(const char* track_path, const char* name, const char* mode,
                            int required);
// Reads a "tileinfo" file into the tile tables; always 1.
int tileinfo_read(Terrain* terrain, DataStream* stream);
// Reads a "texturelist" file into the tile tables.
void texturelist_read(Terrain* terrain, DataStream* stream);
// The transition code of the tile with base name name among the count base
// names of all tiles; -1 when its first material matches no tile.
int tile_transition_code(const char* name, char* const* names, int count);

// Node count of a quadtree over 2^n x 2^n cells: (4^(n+1) - 1) / 3.
inline int terrain_node_count(int size_log2) {
  return (int)((((int64_t)1 << (2 * (size_log2 + 1))) - 1) / 3);
}
// Index of node (x, z) of level i in the per-node tables.
inline int terrain_node_index(int level, int x, int z) {
  return (int)(((((int64_t)1 << (2 * level)) - 1) / 3) + ((int64_t)z << level) + x);
}
