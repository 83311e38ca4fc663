// Drawing models at the current model-view matrix: level-of-detail choice,
// materials, processor skinning, the reflection pass and wireframes.
#pragma once

#include "base/gfx/model.h"

// The camera of the frame being drawn: eye position and a row-major
// rotation whose columns are the camera's right, up and back vectors.
struct Camera {
  float eye[3];
  float rotation[9];
};

// Written by the scene renderer before anything is drawn.
extern Camera g_camera;
// The alpha that models are drawn with: 1 opaque, below 1 for a fading
// rider, set back to 1 after it.
extern float g_model_alpha;
// Level-of-detail distance scale and threshold bias, from the "Model
// Geometric Detail" setting or the command line.
extern float g_lod_scale;
extern float g_lod_bias;
extern int g_no_vertex_arrays;
extern int g_reflections;
// The track lighting's ambient and global ambient, restored after an
// unlit mesh; the lighting reader keeps them current.
extern float g_model_ambient[3];
extern float g_model_global_ambient[3];
// Frame statistics, zeroed by the scene renderer each frame.
extern int g_stat_model_verts;
extern int g_stat_model_tris;

// Bones: rest origins (K x 3), current origins (K x 3) and rotations
// (K x 9, row by row); a bone count of 0 draws the meshes rigid.
void model_draw(Model* model, const float* eye, const float* position,
                const float* orientation, const float* rest_origins,
                const float* origins, const float* rotations, int bone_count);
void model_draw_rigid(Model* model, const float* eye, const float* position,
                      const float* orientation);
// Orientation is row by row: world = orientation * model + position.
void model_draw_reflections(Model* model, const float* eye, const float* position,
                            const float* orientation, const float* rest_origins,
                            const float* origins, const float* rotations,
                            int bone_count);
void model_draw_reflections_rigid(Model* model, const float* eye,
                                  const float* position, const float* orientation);
int model_has_reflections(const Model* model);

// The variant drawn for a model standing at position, seen from g_camera.
Model* model_lod_choose(Model* model, const float* position);
void model_mesh_skin(Mesh* mesh, const float* rest_origins, const float* origins,
                     const float* rotations, int bone_count);
// Processor environment coordinates (used when there are no programs).
void model_mesh_env_coords(Mesh* mesh, const float* eye, const float* position,
                           const float* orientation);

void model_mesh_draw(Mesh* mesh);
void model_mesh_draw_arrays(const Mesh* mesh);
void model_mesh_draw_immediate(const Mesh* mesh);
void model_draw_wireframe(const Mesh* mesh);

// A display list holding the mesh drawn with arrays; 0 without GL.
unsigned int model_mesh_compile(const Mesh* mesh);
void model_mesh_release(Mesh* mesh);
