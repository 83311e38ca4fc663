// The loaded track's objects: billboards (upright textured quads: trees,
// spectators, banners, the roost particles' sprites) and statues (placed
// models with a collision shape), their track files, and the 8 x 8 grid
// that finds the statues near a point.
#pragma once

#include <cstdint>

#include "base/gfx/model.h"
#include "base/util/core.h"

struct Shape;

constexpr int PARTICLE_POOL = 2000;  // billboards 0..1999 belong to roost
constexpr int STATUE_GRID_CELLS = 8;
constexpr float STATUE_FACING_ANGLE = 3.25f;  // from this angle on a statue faces the camera

struct Billboard {
  float x, y, z;  // foot of the quad; y = ground height + y_offset
  float height;
  float y_offset;
  float width_factor;  // width = width_factor * height
  int sort_key;        // depth key, written by the renderer
  int texture;         // 0: not drawn
  uint8_t r, g, b, a;
  const char* texture_name;  // as read, without a colour prefix (interned); null none
};

struct Statue {
  Model* model;
  Shape* shape;  // own instance: collision writes its world centres
  int texture;
  int normal_map;
  int specular_map;
  float x, y, z;  // y = ground height + y_offset
  float y_offset;
  float angle;
  float orientation[9];    // row-major; columns are the statue's axes
  float facing_distance;   // 2^angle for camera-facing statues, else 0
  int last_contact_tick;
  const char* model_name;  // as read (interned), null none
  const char* texture_name;
  const char* shape_name;
};

// Ascending statue indices of the statues whose shape reaches into a cell,
// cells[row z][column x] over the middle three quarters of the field.
struct StatueGrid {
  GrowArray cells[STATUE_GRID_CELLS][STATUE_GRID_CELLS];
};

extern GrowArray g_billboards;       // Billboard
extern GrowArray g_billboard_order;  // int, two per billboard: the renderer's sort scratch
extern GrowArray g_statues;          // Statue; start-gate statues first
extern StatueGrid g_statue_grid;
// The first billboard and statue that the track files hold; the writers
// skip what lies before them (particles, flaggers, start gates).
extern int g_first_file_billboard;
extern int g_first_file_statue;

// texture: a data name, optionally behind "#rrggbb#" for a tint; null none.
// Returns the new index (the last one's when the list cannot grow).
int billboard_add(float x, float y_offset, float z, float height, float width_factor,
                  const char* texture);
int statue_add(float x, float y_offset, float z, float angle, const char* model,
               const char* texture, const char* shape);
void statue_reseat(Statue* statue);
void statue_placement_matrix(float out[9], float x, float z, float angle);
// tex_load of name with its suffix replaced, when it ends with suffix; else 0.
int texture_load_variant(const char* name, const char* suffix, const char* replacement);

// Grid cell (0..7) of a coordinate.
int statue_grid_cell(float v);
void statue_grid_insert(int index);
void statue_grid_rebuild();
// The statues binned within reach of (x, z), ascending without repeats;
// *indices stays valid until the thread's next query. Allocates nothing
// once the thread's two scratch lists have grown; threads may query side
// by side while nobody changes the grid.
int statue_grid_query(float x, float z, float reach, const int** indices);

// Readers of the "billboards" and "statues" files (track path + name).
void billboards_read(const char* path);
void statues_read(const char* path);
int billboards_write();
int statues_write();

// Empty lists (room for 16) and grid, for a new load.
void objects_create();
// Frees the lists, the grid, the query scratch and every statue's shape.
void objects_free();
