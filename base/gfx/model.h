// Polygon models in the ".wm" text format: reading, the model cache with
// its generations, and the level-of-detail variants found in the data.
#pragma once

#include "base/util/core.h"

struct DataStream;

// Material values below 0 are not shininess but a kind of surface.
constexpr float MODEL_MATERIAL_REFLECTIVE = -1.0f;
constexpr float MODEL_MATERIAL_UNLIT = -2.0f;

// Counts a file may give. Anything beyond is a damaged or hostile file and
// is refused like a number that does not parse.
constexpr int MODEL_MAX_VERTICES = 1 << 20;
constexpr int MODEL_MAX_TRIANGLES = 1 << 21;
constexpr int MODEL_MAX_BONES = 256;
constexpr unsigned long long MODEL_MAX_MESH_BYTES = 64ull << 20;

// One mesh: this header, then its arrays, then its name, in one heap block.
// A skinned mesh (bone_count > 0) keeps rest copies of positions, normals
// and tangents, from which skinning recomputes the current ones.
struct Mesh {
  char* name;          // data name the model was loaded from
  Mesh* next;          // next mesh of the same model
  int generation;      // cache generation (first mesh only)
  int reflective;      // material is -1; on the first mesh: any mesh is
  unsigned int display_list;  // 0 when none
  int vertex_count;
  int triangle_count;
  int bone_count;      // weights per vertex; 0 for rigid meshes
  float r, g, b, alpha;
  float material;      // shininess when >= 0; -1 reflective; -2 unlit
  float* positions;    // V x 3
  float* normals;      // V x 3
  float* tangents;     // V x 3
  float* rest_positions;  // V x 3 right behind positions; null when rigid
  float* rest_normals;
  float* rest_tangents;
  float* texcoords;    // V x 2, v already flipped to 1 - v
  float* weights;      // V x K, vertex-major, each vertex summing to 1
  int* triangles;      // T x 3 vertex indices, each in 0..V-1
  float lod_threshold; // 0 on a model, 2^x on a variant
  Mesh* next_lod;      // next variant, ascending threshold
};

// A model is its first mesh; its variants hang off next_lod.
using Model = Mesh;

extern GrowArray g_model_cache;  // of Model*
extern int g_model_generation;

Model* model_load(const char* name);
Model* model_read(const char* name);
Mesh* model_mesh_read(DataStream* stream, const char* name, int bone_count);
void model_mesh_tangents(Mesh* mesh);
const char* model_name(const Model* model);
void model_write_pov(const Mesh* mesh, DataStream* stream);
void model_purge();
void model_mesh_list_free(Mesh* mesh);
void model_lod_chain_free(Model* model);

// Frees every cached model and forgets the cache and generation.
void model_reset_for_test();
