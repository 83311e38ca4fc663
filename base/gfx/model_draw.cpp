/*
 * Draws mesh lists through OpenGL, with an optional skinning step on the processor. Both passes
 * first pick a variant by camera distance: model_draw handles meshes up to the first reflective
 * one, model_draw_reflections the reflective ones. They pose each mesh when bones are given, set
 * its material or colour and hand it to model_mesh_draw, which uses a display list, immediate
 * calls or vertex arrays. Skinning and the computed environment coordinates write into the mesh
 * itself, so a mesh must be posed right before it is drawn. Without a current GL context arrays
 * and statistics are still updated, but nothing is drawn.
 */
#include "base/gfx/model_draw.h"

#include <cmath>

#include "base/gfx/glcaps.h"
#include "platform/glproc.h"

Camera g_camera = {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
float g_model_alpha = 1.0f;
// Distances are multiplied by the scale and thresholds lowered by the bias, so raising either
// brings coarser variants nearer. With scale 2 a threshold of 8 is reached at distance 4.
float g_lod_scale = 1.0f;
float g_lod_bias = 0.0f;
int g_no_vertex_arrays = 0;
int g_reflections = 1;  // "Enable Reflections" defaults to Yes
float g_model_ambient[3] = {0.5f, 0.5f, 0.5f};
float g_model_global_ambient[3] = {0.2f, 0.2f, 0.2f};
int g_stat_model_verts = 0;
int g_stat_model_tris = 0;

namespace {

const float MIN_SHININESS = 0.125f;
// The largest specular exponent fixed-function lighting accepts.
const float MAX_SHININESS = 128.0f;
const float TWO_PI = 6.28318530717958647692f;

// Tangents travel as unit-1 texture coordinates only to the programs.
int tangents_wanted() { return g_gl.fragment_shader && g_gl_texture_units >= 2; }

void normalise3(float* v) {
  float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 0.0f) {
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
  }
}

// Row vector d times the row-major matrix m.
void row_times(const float* d, const float* m, float* out) {
  for (int j = 0; j < 3; j++) out[j] = d[0] * m[j] + d[1] * m[3 + j] + d[2] * m[6 + j];
}

// Global ambient, diffuse and specular go black, so the mesh's colour comes through light 0's
// ambient term whatever the light's direction. Light 0 and the light model are shared by the
// scene, hence restore_after_unlit.
void set_unlit_material(const Mesh* mesh) {
  const float black[4] = {0, 0, 0, 1};
  const float colour[4] = {mesh->r, mesh->g, mesh->b, mesh->alpha};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
  glLightfv(GL_LIGHT0, GL_AMBIENT, colour);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 1.0f);
}

void restore_after_unlit() {
  const float global[4] = {g_model_global_ambient[0], g_model_global_ambient[1],
                           g_model_global_ambient[2], 1};
  const float ambient[4] = {g_model_ambient[0], g_model_ambient[1], g_model_ambient[2], 1};
  const float white[4] = {1, 1, 1, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
}

void set_lit_material(const Mesh* mesh) {
  const float specular[4] = {mesh->r, mesh->g, mesh->b, mesh->alpha};
  float shininess = mesh->material;
  // Written as a negated test so that NaN also ends at the minimum. A material of 0 becomes 0.125
  // and 200 becomes 128.
  if (!(shininess >= MIN_SHININESS)) shininess = MIN_SHININESS;
  if (shininess > MAX_SHININESS) shininess = MAX_SHININESS;
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}

}  // namespace

Model* model_lod_choose(Model* model, const float* position) {
  float d[3] = {position[0] - g_camera.eye[0], position[1] - g_camera.eye[1],
                position[2] - g_camera.eye[2]};
  float d2 = (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) * (g_lod_scale * g_lod_scale);
  Model* chosen = model;
  for (Model* variant = model->next_lod; variant; variant = variant->next_lod) {
    float t = variant->lod_threshold - g_lod_bias;
    // A threshold the bias brings to zero or below is met at any distance; squaring it would lose
    // the sign. Stopping early relies on ascending thresholds: with 4 and 16 at distance 10, 16 <=
    // 100 picks the first and 256 > 100 ends the search.
    if (t > 0.0f && t * t > d2) break;
    chosen = variant;
  }
  return chosen;
}

void model_mesh_skin(Mesh* mesh, const float* rest_origins, const float* origins,
                     const float* rotations, int bone_count) {
  int bones = mesh->bone_count;
  // A bone count that differs from the mesh's leaves the previous pose in place, since the arrays
  // would not match the weights.
  if (bone_count != bones || bones == 0) return;
  // Scalars rather than small arrays: this runs for every rider every frame.
  const float* weights = mesh->weights;
  const float* rest_p = mesh->rest_positions;
  const float* rest_n = mesh->rest_normals;
  const float* rest_t = mesh->rest_tangents;
  float* out_p = mesh->positions;
  float* out_n = mesh->normals;
  float* out_t = mesh->tangents;
  for (int i = 0; i < mesh->vertex_count; i++) {
    const float* w = weights + (size_t)bones * i;
    float vx = rest_p[3 * i], vy = rest_p[3 * i + 1], vz = rest_p[3 * i + 2];
    float nx = rest_n[3 * i], ny = rest_n[3 * i + 1], nz = rest_n[3 * i + 2];
    float tx = rest_t[3 * i], ty = rest_t[3 * i + 1], tz = rest_t[3 * i + 2];
    float px = 0, py = 0, pz = 0, mx = 0, my = 0, mz = 0, sx = 0, sy = 0, sz = 0;
    for (int k = 0; k < bones; k++) {
      float wk = w[k];
      if (!(wk > 0.0f)) continue;
      const float* r = rotations + 9 * k;
      const float* rest_origin = rest_origins + 3 * k;
      const float* origin = origins + 3 * k;
      float dx = vx - rest_origin[0], dy = vy - rest_origin[1], dz = vz - rest_origin[2];
      // Takes the vertex relative to the bone's rest origin, rotates it and adds the bone's
      // present origin. Vertex (2,0,0) with rest origin (1,0,0), no rotation and origin (1,5,0)
      // goes to (2,5,0). As the weights sum to 1, the total is a blend of such points.
      px += wk * (dx * r[0] + dy * r[3] + dz * r[6] + origin[0]);
      py += wk * (dx * r[1] + dy * r[4] + dz * r[7] + origin[1]);
      pz += wk * (dx * r[2] + dy * r[5] + dz * r[8] + origin[2]);
      mx += wk * (nx * r[0] + ny * r[3] + nz * r[6]);
      my += wk * (nx * r[1] + ny * r[4] + nz * r[7]);
      mz += wk * (nx * r[2] + ny * r[5] + nz * r[8]);
      sx += wk * (tx * r[0] + ty * r[3] + tz * r[6]);
      sy += wk * (tx * r[1] + ty * r[4] + tz * r[7]);
      sz += wk * (tx * r[2] + ty * r[5] + tz * r[8]);
    }
    float n[3] = {mx, my, mz}, t[3] = {sx, sy, sz};
    // A blend of differently rotated unit vectors is shorter than 1, and lighting expects unit
    // length.
    normalise3(n);
    normalise3(t);
    out_p[3 * i] = px;
    out_p[3 * i + 1] = py;
    out_p[3 * i + 2] = pz;
    for (int j = 0; j < 3; j++) {
      out_n[3 * i + j] = n[j];
      out_t[3 * i + j] = t[j];
    }
  }
}

// Overwrites the texture coordinates, so a display list compiled earlier would not show the
// result; model_mesh_read compiles none for such meshes when there are no programs.
void model_mesh_env_coords(Mesh* mesh, const float* eye, const float* position,
                           const float* orientation) {
  const float* o = orientation;
  float from_eye[3] = {position[0] - eye[0], position[1] - eye[1], position[2] - eye[2]};
  // The model's origin seen from the eye, in model coordinates.
  float e[3];
  // Row-vector order applies the transpose of the orientation, which for a rotation is its
  // inverse, from world to model. The loop below uses the other order to bring the reflected ray
  // back to the world.
  row_times(from_eye, o, e);
  for (int i = 0; i < mesh->vertex_count; i++) {
    const float* p = mesh->positions + 3 * i;
    const float* n = mesh->normals + 3 * i;
    float v[3] = {e[0] + p[0], e[1] + p[1], e[2] + p[2]};
    float vn = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
    float r[3] = {v[0] - 2 * vn * n[0], v[1] - 2 * vn * n[1], v[2] - 2 * vn * n[2]};
    float w[3];
    for (int j = 0; j < 3; j++) w[j] = o[3 * j] * r[0] + o[3 * j + 1] * r[1] + o[3 * j + 2] * r[2];
    normalise3(w);
    float* coord = mesh->texcoords + 2 * i;
    // Straight up (the map's centre) or down (its rim) has no horizontal
    // direction; any will do, as in the "env" program.
    float horizontal = sqrtf(w[0] * w[0] + w[2] * w[2]);
    float dx = horizontal > 0.0f ? w[0] / horizontal : 1.0f;
    float dz = horizontal > 0.0f ? w[2] / horizontal : 0.0f;
    // Rounding can carry a component slightly past 1, where acosf gives NaN.
    float y = w[1] < -1.0f ? -1.0f : (w[1] > 1.0f ? 1.0f : w[1]);
    // acosf spans 0 to pi, so the radius spans 0 to 0.5 and the coordinates stay within 0 to 1. A
    // level ray along +x has radius 0.25 and lands at (0.75, 0.5).
    float radius = acosf(y) / TWO_PI;
    coord[0] = 0.5f + dx * radius;
    coord[1] = 0.5f + dz * radius;
  }
}

void model_mesh_draw_arrays(const Mesh* mesh) {
  if (!orba_gl_context_current()) return;
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, mesh->positions);
  glEnableClientState(GL_NORMAL_ARRAY);
  glNormalPointer(GL_FLOAT, 0, mesh->normals);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 0, mesh->texcoords);
  int tangents = tangents_wanted();
  if (tangents) {
    rglActiveTextureARB(GL_TEXTURE1);
    rglClientActiveTextureARB(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(3, GL_FLOAT, 0, mesh->tangents);
  }
  glDrawElements(GL_TRIANGLES, mesh->triangle_count * 3, GL_UNSIGNED_INT, mesh->triangles);
  if (tangents) {
    // Disabled while unit 1 is still selected; going back to unit 0 first would leave the tangent
    // array on.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    rglClientActiveTextureARB(GL_TEXTURE0);
    rglActiveTextureARB(GL_TEXTURE0);
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

void model_mesh_draw_immediate(const Mesh* mesh) {
  if (!orba_gl_context_current()) return;
  int tangents = tangents_wanted();
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < mesh->triangle_count * 3; i++) {
    int v = mesh->triangles[i];
    if (tangents) rglMultiTexCoord3fvARB(GL_TEXTURE1, mesh->tangents + 3 * v);
    glNormal3fv(mesh->normals + 3 * v);
    glTexCoord2fv(mesh->texcoords + 2 * v);
    glVertex3fv(mesh->positions + 3 * v);
  }
  glEnd();
}

void model_mesh_draw(Mesh* mesh) {
  g_stat_model_verts += mesh->vertex_count;
  g_stat_model_tris += mesh->triangle_count;
  if (!orba_gl_context_current()) return;
  // Skinned meshes have no list, so they fall through to the branches that read the freshly posed
  // arrays.
  if (mesh->display_list) {
    glCallList(mesh->display_list);
  } else if (g_no_vertex_arrays) {
    model_mesh_draw_immediate(mesh);
  } else {
    model_mesh_draw_arrays(mesh);
  }
}

void model_draw(Model* model, const float* eye, const float* position,
                const float* orientation, const float* rest_origins, const float* origins,
                const float* rotations, int bone_count) {
  (void)eye;
  (void)orientation;
  if (!model) return;
  Model* chosen = model_lod_choose(model, position);
  int live = orba_gl_context_current();
  for (Mesh* mesh = chosen; mesh; mesh = mesh->next) {
    // Reflective meshes and everything after them belong to the second pass.
    if (mesh->material == MODEL_MATERIAL_REFLECTIVE) break;
    int unlit = mesh->material == MODEL_MATERIAL_UNLIT;
    if (live) unlit ? set_unlit_material(mesh) : set_lit_material(mesh);
    if (bone_count > 0) model_mesh_skin(mesh, rest_origins, origins, rotations, bone_count);
    model_mesh_draw(mesh);
    // Undone before the next mesh, which may be lit and needs the scene's ambient light.
    if (live && unlit) restore_after_unlit();
  }
}

void model_draw_rigid(Model* model, const float* eye, const float* position,
                      const float* orientation) {
  model_draw(model, eye, position, orientation, nullptr, nullptr, nullptr, 0);
}

void model_draw_reflections(Model* model, const float* eye, const float* position,
                            const float* orientation, const float* rest_origins,
                            const float* origins, const float* rotations,
                            int bone_count) {
  if (!model) return;
  Model* chosen = model_lod_choose(model, position);
  int live = orba_gl_context_current();
  for (Mesh* mesh = chosen; mesh; mesh = mesh->next) {
    if (mesh->material != MODEL_MATERIAL_REFLECTIVE) continue;
    // Skinned first, so the coordinates follow this frame's pose.
    if (bone_count > 0) model_mesh_skin(mesh, rest_origins, origins, rotations, bone_count);
    if (!g_gl.fragment_shader) model_mesh_env_coords(mesh, eye, position, orientation);
    // Colour is multiplied by alpha in advance: alpha 0.5 and red 0.8 send 0.4.
    if (live) glColor4f(mesh->alpha * mesh->r, mesh->alpha * mesh->g, mesh->alpha * mesh->b, 1);
    model_mesh_draw(mesh);
  }
}

void model_draw_reflections_rigid(Model* model, const float* eye, const float* position,
                                  const float* orientation) {
  model_draw_reflections(model, eye, position, orientation, nullptr, nullptr, nullptr, 0);
}

int model_has_reflections(const Model* model) {
  return g_reflections && model && model->reflective;
}

void model_draw_wireframe(const Mesh* mesh) {
  if (!orba_gl_context_current()) return;
  for (int i = 0; i < mesh->triangle_count; i++) {
    const int* c = mesh->triangles + 3 * i;
    glBegin(GL_LINE_LOOP);
    for (int k = 0; k < 3; k++) glVertex3fv(mesh->positions + 3 * c[k]);
    glEnd();
  }
}

// The list keeps a copy of the arrays as they are now, so later changes to them do not show.
// Result 0 means none, and model_mesh_draw then reads the arrays instead.
unsigned int model_mesh_compile(const Mesh* mesh) {
  if (!orba_gl_context_current()) return 0;
  unsigned int list = glGenLists(1);
  if (list == 0) return 0;
  glNewList(list, GL_COMPILE);
  model_mesh_draw_arrays(mesh);
  glEndList();
  return list;
}

void model_mesh_release(Mesh* mesh) {
  if (mesh->display_list && orba_gl_context_current()) glDeleteLists(mesh->display_list, 1);
  // Clearing the number keeps a second call from deleting the list again. Without a context the
  // number is just dropped.
  mesh->display_list = 0;
}
