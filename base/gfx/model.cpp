/*
 * Reads text meshes into single heap blocks, keeps whole models in a cache and attaches coarser
 * variants to them. model_load searches the cache first; on a miss model_read parses the stream,
 * and each mesh passes from header to allocation, body, tangents and, for some, a display list. A
 * model is the head of a mesh list, and its variants form a second list sorted by threshold. The
 * cache owns what model_load returns, while a direct caller of model_read owns the result. A load
 * stamps the model with g_model_generation, and model_purge drops models with an outdated non-zero
 * stamp.
 */
#include "base/gfx/model.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "base/data/index.h"
#include "base/data/stream.h"
#include "base/gfx/glcaps.h"
#include "base/gfx/texture.h"
#include "base/gfx/model_draw.h"
#include "base/util/msg.h"

GrowArray g_model_cache = {nullptr, 0, 0, 0};
int g_model_generation = 0;

namespace {

// A tangent contribution where the mapping gives none: small enough that
// it only counts where nothing else contributes.
const float TANGENT_FALLBACK = 1.0f / 1048576.0f;  // 2^-20
const float TANGENT_MIN_DET = 1.0f / 1048576.0f;

// Bytes of one mesh block, or 0 when the counts are out of range.
size_t mesh_block_size(int vertices, int triangles, int bones, size_t name_length) {
  if (vertices < 0 || vertices > MODEL_MAX_VERTICES) return 0;
  if (triangles < 0 || triangles > MODEL_MAX_TRIANGLES) return 0;
  if (bones < 0 || bones > MODEL_MAX_BONES) return 0;
  uint64_t v = (uint64_t)vertices;
  uint64_t copies = bones > 0 ? 2 : 1;
  // Each vertex takes 9 floats of vectors, doubled when skinned, 2 of texture coordinates and one
  // weight per bone. A rigid mesh with 1 << 20 vertices needs 44 MiB for these and can pass; with
  // one bone it needs 84 MiB and is refused.
  uint64_t floats = 3 * 3 * copies * v + 2 * v + (uint64_t)bones * v;
  uint64_t bytes = sizeof(Mesh) + floats * sizeof(float) +
                   (uint64_t)triangles * 3 * sizeof(int) + name_length + 1;
  if (bytes > MODEL_MAX_MESH_BYTES) return 0;
  return (size_t)bytes;
}

// Lays the arrays out behind the header and sets every field but the data.
Mesh* mesh_alloc(const char* name, int vertices, int triangles, int bones) {
  size_t name_length = strlen(name);
  size_t size = mesh_block_size(vertices, triangles, bones, name_length);
  if (size == 0) return nullptr;
  Mesh* mesh = (Mesh*)mem_alloc_or_die(size);
  // Only the header is cleared, so the arrays hold garbage until mesh_read_body fills them. The
  // rest and weight pointers of a rigid mesh stay null.
  memset(mesh, 0, sizeof(Mesh));
  size_t v3 = (size_t)vertices * 3;
  size_t copy = bones > 0 ? 2 : 1;
  // Floats come first, then ints, then the name, so each array is aligned without padding. With 4
  // rigid vertices the normals start at float 12, the tangents at 24, the texture coordinates at
  // 36 and the triangles at 44.
  float* at = (float*)(mesh + 1);
  mesh->positions = at;
  at += v3 * copy;
  mesh->normals = at;
  at += v3 * copy;
  mesh->tangents = at;
  at += v3 * copy;
  if (bones > 0) {
    mesh->rest_positions = mesh->positions + v3;
    mesh->rest_normals = mesh->normals + v3;
    mesh->rest_tangents = mesh->tangents + v3;
  }
  mesh->texcoords = at;
  at += (size_t)vertices * 2;
  if (bones > 0) {
    mesh->weights = at;
    at += (size_t)vertices * bones;
  }
  mesh->triangles = (int*)at;
  mesh->name = (char*)(mesh->triangles + (size_t)triangles * 3);
  memcpy(mesh->name, name, name_length + 1);
  mesh->vertex_count = vertices;
  mesh->triangle_count = triangles;
  mesh->bone_count = bones;
  return mesh;
}

void mesh_free(Mesh* mesh) {
  model_mesh_release(mesh);
  free(mesh);
}

// Each vertex's weights scaled to sum 1; all-zero weights share evenly.
void normalise_weights(float* w, int bones) {
  float sum = 0.0f;
  for (int k = 0; k < bones; k++) sum += w[k];
  for (int k = 0; k < bones; k++) w[k] = sum == 0.0f ? 1.0f / (float)bones : w[k] / sum;
}

// Vertices, triangles, tangents and display list of a mesh whose header
// has been read; frees the mesh and gives null when the data is bad.
Mesh* mesh_read_body(DataStream* stream, Mesh* mesh, int compile) {
  int vertices = mesh->vertex_count, bones = mesh->bone_count;
  for (int i = 0; i < vertices; i++) {
    float* p = mesh->positions + 3 * i;
    float* n = mesh->normals + 3 * i;
    float* t = mesh->texcoords + 2 * i;
    if (stream_scanf(stream, "%f %f %f %f %f %f %f %f", &p[0], &p[1], &p[2], &n[0],
                     &n[1], &n[2], &t[0], &t[1]) != 8) {
      mesh_free(mesh);
      return nullptr;
    }
    t[1] = 1.0f - t[1];
    if (bones == 0) continue;
    float* w = mesh->weights + (size_t)bones * i;
    for (int k = 0; k < bones; k++) {
      if (stream_scanf(stream, "%f", &w[k]) != 1) {
        mesh_free(mesh);
        return nullptr;
      }
    }
    normalise_weights(w, bones);
    // Skinning overwrites the current arrays, so the pose from the file is kept here as its fixed
    // starting point.
    memcpy(mesh->rest_positions + 3 * i, p, 3 * sizeof(float));
    memcpy(mesh->rest_normals + 3 * i, n, 3 * sizeof(float));
  }
  int* corner = mesh->triangles;
  for (int i = 0; i < mesh->triangle_count * 3; i++) {
    // An index outside the vertices would send reads past the arrays.
    if (stream_scanf(stream, "%d", &corner[i]) != 1 || corner[i] < 0 ||
        corner[i] >= vertices) {
      mesh_free(mesh);
      return nullptr;
    }
  }
  // Needs positions, texture coordinates and checked indices, and must precede compiling, because
  // the list may record the tangents.
  model_mesh_tangents(mesh);
  if (compile) mesh->display_list = model_mesh_compile(mesh);
  return mesh;
}

// The legacy form: one white mesh without a header of its own.
Model* model_read_legacy(DataStream* stream, const char* name) {
  int vertices = 0, triangles = 0;
  if (stream_scanf(stream, "%d %d", &vertices, &triangles) != 2) return nullptr;
  Mesh* mesh = mesh_alloc(name, vertices, triangles, 0);
  if (!mesh) return nullptr;
  mesh->material = 32.0f;
  mesh->r = mesh->g = mesh->b = mesh->alpha = 1.0f;
  return mesh_read_body(stream, mesh, 1);
}

void vec_sub(const float* a, const float* b, float* out) {
  for (int j = 0; j < 3; j++) out[j] = a[j] - b[j];
}

void vec_cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float vec_dot(const float* a, const float* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The tangent one triangle adds to each of its corners.
void triangle_tangent(const Mesh* mesh, const int* corner, float* out) {
  const float* p0 = mesh->positions + 3 * corner[0];
  const float* p1 = mesh->positions + 3 * corner[1];
  const float* p2 = mesh->positions + 3 * corner[2];
  const float* t0 = mesh->texcoords + 2 * corner[0];
  const float* t1 = mesh->texcoords + 2 * corner[1];
  const float* t2 = mesh->texcoords + 2 * corner[2];
  float e1[3], e2[3];
  vec_sub(p1, p0, e1);
  vec_sub(p2, p0, e2);
  float au = t1[0] - t0[0], av = t1[1] - t0[1];
  float bu = t2[0] - t0[0], bv = t2[1] - t0[1];
  // Twice the signed area of the triangle in texture space: near zero when the mapping collapses
  // to a line, negative when it is mirrored.
  float det = au * bv - bu * av;
  if (fabsf(det) >= TANGENT_MIN_DET) {
    float bitangent[3], tb[3], face[3];
    for (int j = 0; j < 3; j++) {
      // Solves e1 = au * T + av * B and e2 = bu * T + bv * B for the tangent T and the bitangent
      // B. The length is kept, so triangles whose texture is stretched wider weigh more in the
      // vertex sum.
      out[j] = (e1[j] * bv - e2[j] * av) / det;
      bitangent[j] = (e2[j] * au - e1[j] * bu) / det;
    }
    vec_cross(out, bitangent, tb);
    vec_cross(e1, e2, face);
    // A mirrored mapping turns T x B against the face, and the tangent is negated. With e1 =
    // (1,0,0), e2 = (0,1,0), au = -1, bv = 1 and av = bu = 0, T is (-1,0,0), the dot product is -1
    // and the result is (1,0,0). The negated test also catches zero and NaN.
    if (!(vec_dot(tb, face) > 0.0f)) {
      for (int j = 0; j < 3; j++) out[j] = -out[j];
    }
    return;
  }
  float l1 = sqrtf(vec_dot(e1, e1)), l2 = sqrtf(vec_dot(e2, e2));
  if (l1 == 0.0f && l2 == 0.0f) {
    out[0] = TANGENT_FALLBACK;
    out[1] = out[2] = 0.0f;
    return;
  }
  const float* edge = l1 > l2 ? e1 : e2;
  float length = l1 > l2 ? l1 : l2;
  for (int j = 0; j < 3; j++) out[j] = edge[j] / length * TANGENT_FALLBACK;
}

// Lower-case comparison of the first n bytes.
int prefix_matches(const char* text, const char* prefix, size_t n) {
  return strncasecmp(text, prefix, n) == 0;
}

// Length of a decimal floating-point number at the start of text (sign,
// digits with at most one ".", exponent only when digits follow it); 0
// when there is none.
size_t decimal_length(const char* text) {
  size_t i = 0, digits = 0;
  if (text[i] == '+' || text[i] == '-') i++;
  while (text[i] >= '0' && text[i] <= '9') i++, digits++;
  if (text[i] == '.') {
    i++;
    while (text[i] >= '0' && text[i] <= '9') i++, digits++;
  }
  if (digits == 0) return 0;
  if (text[i] == 'e' || text[i] == 'E') {
    // Looks ahead without moving i, so "2.5e" has length 3 but "1e-2" has length 4.
    size_t j = i + 1;
    if (text[j] == '+' || text[j] == '-') j++;
    if (text[j] >= '0' && text[j] <= '9') {
      while (text[j] >= '0' && text[j] <= '9') j++;
      i = j;
    }
  }
  return i;
}

// The variant's threshold when data name is base + "_lod" + a number.
int lod_threshold_of(const char* data_name, const char* base, size_t base_length,
                     float* threshold) {
  // For base "tree" the name "tree_lod3.wm" leaves "3.wm", of which "3." is the number, and the
  // threshold becomes 2^3 = 8. A negative number is allowed: "-1" gives 0.5.
  if (!prefix_matches(data_name, base, base_length)) return 0;
  const char* rest = data_name + base_length;
  if (strncasecmp(rest, "_lod", 4) != 0) return 0;
  rest += 4;
  size_t length = decimal_length(rest);
  if (length == 0) return 0;
  char number[64];
  if (length >= sizeof number) return 0;
  // Copying just the accepted characters keeps strtof from reading further: of "0x4" it sees only
  // "0", which gives threshold 1.
  memcpy(number, rest, length);
  number[length] = 0;
  *threshold = exp2f(strtof(number, nullptr));
  return 1;
}

int chain_has_name(const Model* model, const char* name) {
  for (const Model* v = model->next_lod; v; v = v->next_lod) {
    if (strcasecmp(v->name, name) == 0) return 1;
  }
  return 0;
}

// Inserted before the first variant whose threshold is at least as large.
void chain_insert(Model* model, Model* variant) {
  // Walking the links rather than the nodes lets the front of the chain be changed like any other
  // place. Adding 2 to a chain of 1 and 4 gives 1, 2, 4.
  Model** link = &model->next_lod;
  while (*link && (*link)->lod_threshold < variant->lod_threshold) link = &(*link)->next_lod;
  variant->next_lod = *link;
  *link = variant;
}

// Finds and reads the variants lying beside an "@" model in the data.
void model_find_variants(Model* model, const char* name) {
  // For "@tree.wm" the base is "tree": the "@" is skipped and the extension cut at the last dot.
  const char* dot = strrchr(name, '.');
  if (!dot) return;
  const char* base = name + 1;
  size_t base_length = (size_t)(dot - base);
  const char* const* names = data_names();
  if (!names) return;
  for (const char* const* entry = names; *entry; entry++) {
    float threshold = 0.0f;
    if (!lod_threshold_of(*entry, base, base_length, &threshold)) continue;
    size_t length = strlen(*entry);
    if (length >= 3 && strcmp(*entry + length - 3, ".gz") == 0) length -= 3;
    char* variant_name = (char*)mem_alloc_or_die(length + 2);
    variant_name[0] = '@';
    memcpy(variant_name + 1, *entry, length);
    variant_name[length + 1] = 0;
    // The plain file and its ".gz" twin both appear in the index.
    if (!chain_has_name(model, variant_name)) {
      // Read directly rather than through model_load, so a variant is neither cached nor searched
      // for variants of its own. An unreadable one is left out.
      Model* variant = model_read(variant_name);
      if (variant) {
        variant->lod_threshold = threshold;
        chain_insert(model, variant);
      }
    }
    free(variant_name);
  }
}

}  // namespace

// Reads one mesh and gives null at the end of the data as well as on a bad header or body;
// model_read's loop stops on that null.
Mesh* model_mesh_read(DataStream* stream, const char* name, int bone_count) {
  float material = 0, alpha = 0, r = 0, g = 0, b = 0;
  int vertices = 0, triangles = 0;
  if (stream_scanf(stream, "%f %f %f %f %f %d %d", &material, &alpha, &r, &g, &b,
                   &vertices, &triangles) != 7) {
    return nullptr;
  }
  Mesh* mesh = mesh_alloc(name, vertices, triangles, bone_count);
  if (!mesh) return nullptr;
  mesh->material = material;
  mesh->reflective = material == MODEL_MATERIAL_REFLECTIVE;
  mesh->alpha = material >= 0.0f ? 1.0f : alpha;
  mesh->r = r;
  mesh->g = g;
  mesh->b = b;
  // Skinned meshes change every frame; reflective and unlit ones get
  // processor-made texture coordinates when there are no programs.
  int compile = bone_count == 0 && (g_gl.fragment_shader || material >= 0.0f);
  return mesh_read_body(stream, mesh, compile);
}

void model_mesh_tangents(Mesh* mesh) {
  int vertices = mesh->vertex_count;
  memset(mesh->tangents, 0, (size_t)vertices * 3 * sizeof(float));
  for (int i = 0; i < mesh->triangle_count; i++) {
    const int* corner = mesh->triangles + 3 * i;
    float t[3];
    triangle_tangent(mesh, corner, t);
    // Triangles sharing a vertex all add to it, and dividing by the length afterwards leaves an
    // averaged direction. A 2^-20 fallback hardly shifts a sum of ordinary size.
    for (int c = 0; c < 3; c++) {
      float* sum = mesh->tangents + 3 * corner[c];
      for (int j = 0; j < 3; j++) sum[j] += t[j];
    }
  }
  for (int i = 0; i < vertices; i++) {
    float* t = mesh->tangents + 3 * i;
    float length = sqrtf(vec_dot(t, t));
    if (length > 0.0f) {
      for (int j = 0; j < 3; j++) t[j] /= length;
    } else {
      // A vertex no triangle uses still gets a unit tangent.
      t[0] = 1.0f;
      t[1] = t[2] = 0.0f;
    }
  }
  if (mesh->bone_count > 0) {
    memcpy(mesh->rest_tangents, mesh->tangents, (size_t)vertices * 3 * sizeof(float));
  }
}

Model* model_read(const char* name) {
  DataStream* stream = data_open(name, "rb");
  if (!stream) return nullptr;
  Model* model = nullptr;
  // "WM" after any blank space makes a versioned file; the legacy form
  // begins with its counts. A "W" without "M" reads as neither.
  stream_scanf(stream, " ");
  bool versioned = stream_peekc(stream) == 'W';
  if (versioned) stream_getc(stream);
  if (!versioned || stream_peekc(stream) != 'M') {
    if (!versioned) model = model_read_legacy(stream, name);
    data_close(stream);
    return model;
  }
  int version = 0, bones = 0;
  char skeleton[1024];
  // Version 1 carries no bone count, so bones stays 0 and its meshes are rigid. Version 2 adds the
  // count and a skeleton name, which is read only to get past it.
  if (stream_scanf(stream, "M%d", &version) != 1 || (version != 1 && version != 2) ||
      (version == 2 && stream_scanf(stream, "%d %1023s", &bones, skeleton) != 2)) {
    data_close(stream);
    return nullptr;
  }
  // Appending at the tail keeps the file's order, which model_draw depends on when it stops at the
  // first reflective mesh.
  Mesh* last = nullptr;
  while (Mesh* mesh = model_mesh_read(stream, name, bones)) {
    if (last) {
      last->next = mesh;
      // The first mesh gathers the flag for the whole list, as model_has_reflections looks only
      // there.
      model->reflective |= mesh->reflective;
    } else {
      model = mesh;
    }
    last = mesh;
  }
  data_close(stream);
  return model;
}

void model_mesh_list_free(Mesh* mesh) {
  while (mesh) {
    // The next pointer lies inside the block being freed and so is read first.
    Mesh* next = mesh->next;
    mesh_free(mesh);
    mesh = next;
  }
}

void model_lod_chain_free(Model* model) {
  while (model) {
    Model* next = model->next_lod;
    model_mesh_list_free(model);
    model = next;
  }
}

const char* model_name(const Model* model) { return model->name; }

Model* model_load(const char* name) {
  Model** cached = (Model**)g_model_cache.items;
  for (int i = 0; i < g_model_cache.count; i++) {
    if (strcasecmp(cached[i]->name, name) != 0) continue;
    if (strcmp(cached[i]->name, name) != 0) {
      char text[1024];
      snprintf(text, sizeof text, "Warning: case mismatch on '%.900s'", name);
      msg_print(text);
    }
    // A repeated load renews the stamp, and this keeps a model in use from being purged.
    cached[i]->generation = g_model_generation;
    return cached[i];
  }
  Model* model = model_read(name);
  if (!model) return nullptr;
  model->lod_threshold = 0.0f;
  model->next_lod = nullptr;
  model->generation = g_model_generation;
  if (!g_model_cache.items) grow_array_init(&g_model_cache, sizeof(Model*));
  // Until the push succeeds nothing else holds the model, so a failure must free it here.
  if (!grow_array_push(&g_model_cache, &model)) {
    model_lod_chain_free(model);
    return nullptr;
  }
  if (name[0] == '@') model_find_variants(model, name);
  return model;
}

void model_purge() {
  Model** cached = (Model**)g_model_cache.items;
  // Going backwards, a removal only shifts entries already visited.
  for (int i = g_model_cache.count - 1; i >= 0; i--) {
    Model* model = cached[i];
    // Stamp 0 is exempt: at generation 3, models stamped 0 or 3 stay and one stamped 2 goes.
    // Pointers to a removed model are dead afterwards.
    if (model->generation == 0 || model->generation == g_model_generation) continue;
    if (g_debug_level) {
      char text[1024];
      snprintf(text, sizeof text, "deleting model %.900s", model->name);
      msg_print(text);
    }
    model_lod_chain_free(model);
    memmove(cached + i, cached + i + 1, (size_t)(g_model_cache.count - i - 1) * sizeof(Model*));
    g_model_cache.count--;
  }
}

// Writes a POV-Ray mesh2 object from this one mesh, without following next. A skinned mesh comes
// out in its latest pose, since the current arrays are used.
void model_write_pov(const Mesh* mesh, DataStream* stream) {
  int vertices = mesh->vertex_count, triangles = mesh->triangle_count;
  stream_printf(stream, "mesh2 {\n");
  const char* vector_blocks[2] = {"vertex_vectors", "normal_vectors"};
  const float* vector_data[2] = {mesh->positions, mesh->normals};
  for (int block = 0; block < 2; block++) {
    stream_printf(stream, "\t%s {\n\t\t%d\n", vector_blocks[block], vertices);
    for (int i = 0; i < vertices; i++) {
      const float* v = vector_data[block] + 3 * i;
      stream_printf(stream, "\t\t<%f,%f,%f>%s\n", v[0], v[1], v[2], i + 1 < vertices ? "," : "");
    }
    stream_printf(stream, "\t}\n");
  }
  stream_printf(stream, "\tuv_vectors {\n\t\t%d\n", vertices);
  for (int i = 0; i < vertices; i++) {
    const float* t = mesh->texcoords + 2 * i;
    stream_printf(stream, "\t\t<%f,%f>%s\n", t[0], t[1], i + 1 < vertices ? "," : "");
  }
  stream_printf(stream, "\t}\n\tface_indices {\n\t\t%d\n", triangles);
  for (int i = 0; i < triangles; i++) {
    const int* c = mesh->triangles + 3 * i;
    stream_printf(stream, "\t\t<%d,%d,%d>%s\n", c[0], c[1], c[2], i + 1 < triangles ? "," : "");
  }
  stream_printf(stream, "\t}\n}\n");
}

void model_reset_for_test() {
  Model** cached = (Model**)g_model_cache.items;
  // The models must be freed while the array still holds their pointers.
  for (int i = 0; i < g_model_cache.count; i++) model_lod_chain_free(cached[i]);
  grow_array_free(&g_model_cache);
  g_model_generation = 0;
}
