// Billboards and statues: adding, placing, binning and their track files.
#include "world/objects.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/data/stream.h"
#include "base/gfx/glcaps.h"
#include "base/gfx/texture.h"
#include "base/util/msg.h"
#include "bike/shape.h"
#include "world/terrain.h"

GrowArray g_billboards;
GrowArray g_billboard_order;
GrowArray g_statues;
StatueGrid g_statue_grid;
int g_first_file_billboard;
int g_first_file_statue;

namespace {

constexpr float TWO_PI = 6.28318530717959f;
constexpr int NAME_BYTES = 1024;

// The two lists statue_grid_query merges through, kept between calls; each
// thread its own, since bikes look for their statues side by side.
struct GridMerge {
  // An element size of 0 marks a list not yet set up; statue_grid_query initialises it on the
  // thread's first merge.
  GrowArray lists[2] = {};
  // Runs at thread exit and frees that thread's lists, which objects_free, called on another
  // thread, can't reach.
  ~GridMerge() {
    for (GrowArray& list : lists) grow_array_free(&list);
  }
};
thread_local GridMerge t_grid_merge;

// Gives 0 without a loaded height field, so objects can be added before the terrain exists;
// statue_reseat can seat a statue again later.
float ground_height(float x, float z) {
  return g_terrain && g_terrain->heights ? terrain_height(g_terrain, x, z) : 0.0f;
}

const char* intern_or_null(const char* name) {
  return name ? strutil_intern(name) : nullptr;
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "#rrggbb#name": the tint goes to the billboard, the name is returned.
const char* split_tint(const char* text, Billboard* board) {
  // "#ff8000#tree.png" has its second # at index 7, sets r 255, g 128 and b 0, and returns
  // "tree.png" from index 8. Text that doesn't fit the pattern is returned whole as the name, with
  // the tint untouched.
  if (strlen(text) <= 7 || text[0] != '#' || text[7] != '#') return text;
  // Checked digit by digit because %x would also take a sign or a "0x" prefix.
  for (int i = 1; i < 7; i++)
    if (!is_hex(text[i])) return text;
  unsigned rgb = 0;
  sscanf(text, "#%x#", &rgb);
  board->r = (uint8_t)(rgb >> 16);
  board->g = (uint8_t)(rgb >> 8);
  board->b = (uint8_t)rgb;
  return text + 8;
}

// On failure v is left as it was, and the caller has to supply a direction of its own.
bool normalise(float* v) {
  float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(length > 0) || !std::isfinite(length)) return false;
  for (int i = 0; i < 3; i++) v[i] /= length;
  return true;
}

void cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Indices 0, 4 and 8 are the diagonal of the 3 x 3 matrix.
void identity(float out[9]) {
  for (int i = 0; i < 9; i++) out[i] = i % 4 == 0 ? 1.0f : 0.0f;
}

// The ground's up vector from two one-foot steps, upright where the steps
// vanish in float (far outside the field) or give no direction.
void ground_up(float x, float z, float* up) {
  float h0 = ground_height(x, z), hx = ground_height(x + 1, z), hz = ground_height(x, z + 1);
  // The steps as float really took them: at x = 16777216, x + 1 rounds back to x and dx is 0.
  float dx = (x + 1) - x, dz = (z + 1) - z;
  // The cross product of the z step (0, hz - h0, dz) with the x step (dx, hx - h0, 0). Ground that
  // rises one foot per foot along x gives (-1, 1, 0), normalised to about (-0.707, 0.707, 0).
  up[0] = -(hx - h0) * dz;
  up[1] = dx * dz;
  up[2] = -(hz - h0) * dx;
  if (!normalise(up) || up[1] <= 0) {
    up[0] = up[2] = 0;
    up[1] = 1;
  }
}

// The first of the three variant pictures name + suffix that loads.
int load_first_variant(const char* name, const char* suffix, const char* const replacements[3]) {
  for (int i = 0; i < 3; i++)
    if (int id = texture_load_variant(name, suffix, replacements[i])) return id;
  return 0;
}

// A normal or specular map beside the texture, else beside the model.
int find_map(const char* texture, const char* model, const char* kind) {
  // A repeating texture keeps its "-repeat" mark behind the kind: for "norm", "dirt-repeat.png"
  // leads to "dirt_norm-repeat.seq", then .png, then .ppm, while "dirt.png" leads to
  // "dirt_norm.seq" and so on.
  static const char* const repeat_ends[] = {"-repeat.png", "-repeat.ppm", "-repeat.seq"};
  char repeat[3][32], plain[3][32];
  const char* exts[] = {".seq", ".png", ".ppm"};
  for (int i = 0; i < 3; i++) {
    snprintf(repeat[i], sizeof repeat[i], "_%s-repeat%s", kind, exts[i]);
    snprintf(plain[i], sizeof plain[i], "_%s%s", kind, exts[i]);
  }
  const char* const repeat_list[3] = {repeat[0], repeat[1], repeat[2]};
  const char* const plain_list[3] = {plain[0], plain[1], plain[2]};
  size_t length = strlen(texture);
  bool repeats = false;
  for (const char* end : repeat_ends) {
    size_t n = strlen(end);
    if (length >= n && strcmp(texture + length - n, end) == 0) repeats = true;
  }
  int id = 0;
  if (repeats) {
    // Each of the endings holds a single dash, so the last dash in the name is where the matched
    // ending begins.
    id = load_first_variant(texture, strrchr(texture, '-'), repeat_list);
  } else if (const char* dot = strrchr(texture, '.')) {
    id = load_first_variant(texture, dot, plain_list);
  }
  if (!id && model) {
    // The model's map is looked up by the plain names even when the texture repeats.
    if (const char* dot = strrchr(model, '.')) id = load_first_variant(model, dot, plain_list);
  }
  return id;
}

void load_statue_textures(Statue* statue, const char* model, const char* texture) {
  statue->texture = tex_load(texture);
  int shaders = g_gl.fragment_shader;
  if (!(shaders && g_gl_texture_units < 2)) statue->normal_map = find_map(texture, model, "norm");
  if (!(shaders && g_gl_texture_units < 3)) statue->specular_map = find_map(texture, model, "spec");
}

void grid_clear() {
  // Only the counts go to 0; the cells keep their memory for the inserts that follow.
  for (auto& row : g_statue_grid.cells)
    for (GrowArray& cell : row) cell.count = 0;
}

// out = a merged with b, ascending, each index once.
void merge(const GrowArray* a, const GrowArray* b, GrowArray* out) {
  // Both inputs must be ascending, and out must be neither of them, since it is emptied before
  // they are read. {1, 4} and {1, 2} give 1 (both advance), 2, then 4.
  const int* x = (const int*)a->items;
  const int* y = (const int*)b->items;
  int i = 0, j = 0;
  out->count = 0;
  while (i < a->count || j < b->count) {
    // The count tests come first so that neither list is read past its end once it has run out.
    int v = j >= b->count || (i < a->count && x[i] <= y[j]) ? x[i] : y[j];
    if (i < a->count && x[i] == v) i++;
    if (j < b->count && y[j] == v) j++;
    if (out->count == 0 || ((int*)out->items)[out->count - 1] != v) grow_array_push(out, &v);
  }
}

bool all_finite(const float* values, int count) {
  for (int i = 0; i < count; i++)
    if (!std::isfinite(values[i])) return false;
  return true;
}

const char* none_if_null(const char* name) {
  // The word statues_write puts for a missing name, turned back into null.
  return strcmp(name, "null") == 0 ? nullptr : name;
}

// "@" + g_track_dir + "/" + file, through the safe replacement.
DataStream* open_track_file(const char* file, char* name, size_t size) {
  // The path is filled in even when the opening fails, because the caller then passes it to
  // data_replace_tell.
  snprintf(name, size, "@%s/%s", g_track_dir ? g_track_dir : "", file);
  return data_replace_open(name);
}

int finish_track_file(DataStream* out, const char* name) {
  if (data_replace_end(out, name)) return 1;
  data_replace_tell(name);
  return 0;
}

}  // namespace

int billboard_add(float x, float y_offset, float z, float height, float width_factor,
                  const char* texture) {
  Billboard board;
  memset(&board, 0, sizeof board);
  // Opaque white stands for no tint; billboards_write leaves out the prefix for it.
  board.r = board.g = board.b = board.a = 255;
  const char* name = texture ? split_tint(texture, &board) : nullptr;
  board.texture = tex_load(name);
  // The name must outlast the call: billboards_read passes a stack buffer that it overwrites with
  // the next record.
  board.texture_name = intern_or_null(name);
  board.x = x;
  board.y = ground_height(x, z) + y_offset;
  board.z = z;
  board.height = height;
  board.y_offset = y_offset;
  board.width_factor = width_factor;
  const int zero[2] = {0, 0};
  // The sort scratch grows first, by two entries, so a failed push can't leave a billboard without
  // its pair.
  if (!grow_array_push(&g_billboard_order, &zero[0]) ||
      !grow_array_push(&g_billboard_order, &zero[1]) || !grow_array_push(&g_billboards, &board))
    return g_billboards.count - 1;
  return g_billboards.count - 1;
}

int statue_add(float x, float y_offset, float z, float angle, const char* model,
               const char* texture, const char* shape) {
  Statue statue;
  memset(&statue, 0, sizeof statue);
  // An angle of 5, past the threshold, gives a distance of 2^5 = 32; smaller angles are plain
  // rotations and get 0.
  statue.facing_distance = angle >= STATUE_FACING_ANGLE ? exp2f(angle) : 0.0f;
  if (model) statue.model = model_load(model);
  if (statue.model && texture) load_statue_textures(&statue, model, texture);
  if (shape) {
    statue.shape = shape_instance(shape);
    // A missing shape costs only the collision: the statue is still added, but statue_grid_insert
    // passes over it.
    if (!statue.shape) {
      char message[1024];
      snprintf(message, sizeof message, "Warning: missing shape file %.900s", shape);
      msg_print(message);
    }
  }
  statue.model_name = intern_or_null(model);
  statue.texture_name = intern_or_null(texture);
  statue.shape_name = intern_or_null(shape);
  statue.x = x;
  statue.z = z;
  statue.y_offset = y_offset;
  statue.angle = angle;
  statue_reseat(&statue);
  // objects_free frees the shapes of listed statues only, so one that didn't get into the list is
  // freed here.
  if (!grow_array_push(&g_statues, &statue)) free(statue.shape);
  return g_statues.count - 1;
}

// Call it after the statue's position or angle or the ground below has changed. The grid isn't
// touched, so a moved statue also needs statue_grid_rebuild.
void statue_reseat(Statue* statue) {
  statue->y = ground_height(statue->x, statue->z) + statue->y_offset;
  statue_placement_matrix(statue->orientation, statue->x, statue->z, statue->angle);
}

void statue_placement_matrix(float out[9], float x, float z, float angle) {
  if (angle >= STATUE_FACING_ANGLE) {
    identity(out);
    return;
  }
  // The angle also selects the mode: from STATUE_FACING_ANGLE up the matrix is the identity, above
  // -TWO_PI the statue leans with the ground, and at -TWO_PI or below it stands upright on any
  // slope.
  float f[3] = {cosf(angle), 0.0f, -sinf(angle)};
  float up[3] = {0.0f, 1.0f, 0.0f};
  if (angle > -TWO_PI) ground_up(x, z, up);
  float s[3], forward[3];
  cross(f, up, s);
  if (!normalise(s)) {
    identity(out);
    return;
  }
  // f is horizontal and on a slope not at right angles to up, so forward is taken again from up
  // and s, which makes the three axes orthonormal. Angle 0 on flat ground gives the identity.
  cross(up, s, forward);
  for (int i = 0; i < 3; i++) {
    out[3 * i] = forward[i];
    out[3 * i + 1] = up[i];
    out[3 * i + 2] = s[i];
  }
}

int texture_load_variant(const char* name, const char* suffix, const char* replacement) {
  if (!name || !suffix) return 0;
  // The new string belongs to this function and is freed once the load is done.
  char* variant = strutil_replace_suffix(name, suffix, replacement);
  if (!variant) return 0;
  int id = tex_load(variant);
  free(variant);
  return id;
}

int statue_grid_cell(float v) {
  float world = g_terrain ? g_terrain->world_size : 0.0f;
  // Maps the span from 1/8 to 7/8 of the field onto the 8 cells. With a world size of 800, v = 400
  // gives (0.5 - 0.125) * 4/3 * 8 = 4.
  float cell = floorf(((v / world) - 0.125f) * (4.0f / 3.0f) * STATUE_GRID_CELLS);
  // Clamped while still a float, because converting a NaN or an out-of-range value to int is
  // undefined. Coordinates outside the span share the edge cells.
  if (!(cell > 0)) return 0;  // also NaN
  if (cell > STATUE_GRID_CELLS - 1) return STATUE_GRID_CELLS - 1;
  return (int)cell;
}

void statue_grid_insert(int index) {
  if (index < 0 || index >= g_statues.count) return;
  const Statue* statue = (const Statue*)g_statues.items + index;
  if (!statue->shape) return;
  float r = shape_radius(statue->shape);
  // The statue goes into each cell that the square around its radius touches. With a world size of
  // 800 the cells are 75 wide from 100 on, so x = 170 with radius 10 lands in columns 0 and 1.
  for (int cz = statue_grid_cell(statue->z - r); cz <= statue_grid_cell(statue->z + r); cz++)
    for (int cx = statue_grid_cell(statue->x - r); cx <= statue_grid_cell(statue->x + r); cx++)
      grow_array_push(&g_statue_grid.cells[cz][cx], &index);
}

void statue_grid_rebuild() {
  grid_clear();
  // Rising index order keeps every cell ascending, which merge relies on.
  for (int i = 0; i < g_statues.count; i++) statue_grid_insert(i);
}

int statue_grid_query(float x, float z, float reach, const int** indices) {
  int x0 = statue_grid_cell(x - reach), x1 = statue_grid_cell(x + reach);
  int z0 = statue_grid_cell(z - reach), z1 = statue_grid_cell(z + reach);
  // The usual short reach ends here without a merge. The pointer leads straight into the grid, so
  // it is good only until the cell changes.
  if (x0 == x1 && z0 == z1) {
    const GrowArray& cell = g_statue_grid.cells[z0][x0];
    *indices = (const int*)cell.items;
    return cell.count;
  }
  GrowArray* lists = t_grid_merge.lists;
  for (int k = 0; k < 2; k++)
    if (!lists[k].element_size) grow_array_init(&lists[k], sizeof(int));
  int current = 0;
  // It may still hold the thread's previous answer, and the merging has to start from nothing.
  lists[0].count = 0;
  for (int cz = z0; cz <= z1; cz++) {
    for (int cx = x0; cx <= x1; cx++) {
      // The two lists trade places after each cell, because merge can't write to a list it reads;
      // current is the one with the result so far.
      merge(&lists[current], &g_statue_grid.cells[cz][cx], &lists[1 - current]);
      current = 1 - current;
    }
  }
  *indices = (const int*)lists[current].items;
  return lists[current].count;
}

void billboards_read(const char* path) {
  DataStream* stream = data_open(path, "rb");
  if (!stream) return;
  float v[5];
  char name[NAME_BYTES];
  // The first record that doesn't parse, or holds a number that isn't finite, ends the reading;
  // those before it stay. The space at the end of the format skips the line break before the next
  // bracket.
  while (stream_scanf(stream, "[ %f %f %f ] %f %f %1023s ", &v[0], &v[1], &v[2], &v[3], &v[4],
                      name) == 6 &&
         all_finite(v, 5))
    billboard_add(v[0], v[1], v[2], v[3], v[4], name);
  data_close(stream);
}

void statues_read(const char* path) {
  DataStream* stream = data_open(path, "rb");
  if (!stream) return;
  float v[4];
  char model[NAME_BYTES], texture[NAME_BYTES], shape[NAME_BYTES];
  while (stream_scanf(stream, "[ %f %f %f ] %f %1023s %1023s %1023s ", &v[0], &v[1], &v[2], &v[3],
                      model, texture, shape) == 7 &&
         all_finite(v, 4))
    statue_add(v[0], v[1], v[2], v[3], none_if_null(model), none_if_null(texture),
               none_if_null(shape));
  data_close(stream);
}

int billboards_write() {
  char name[NAME_BYTES];
  DataStream* out = open_track_file("billboards", name, sizeof name);
  if (!out) {
    data_replace_tell(name);
    return 0;
  }
  for (int i = g_first_file_billboard; i < g_billboards.count; i++) {
    const Billboard* b = (const Billboard*)g_billboards.items + i;
    // The reader needs a word in this place, so a billboard without a name can't be written as a
    // record.
    if (!b->texture_name) continue;
    // y_offset is written rather than y, because billboard_add adds the ground height again on
    // reading.
    stream_printf(out, "[%f %f %f] %f %f ", b->x, b->y_offset, b->z, b->height, b->width_factor);
    if (b->r == 255 && b->g == 255 && b->b == 255)
      stream_printf(out, "%s\n", b->texture_name);
    else
      stream_printf(out, "#%02x%02x%02x#%s\n", b->r, b->g, b->b, b->texture_name);
  }
  return finish_track_file(out, name);
}

int statues_write() {
  char name[NAME_BYTES];
  DataStream* out = open_track_file("statues", name, sizeof name);
  if (!out) {
    data_replace_tell(name);
    return 0;
  }
  // Keeps seven fields in each record; an empty one would shift the names after it.
  auto text = [](const char* s) { return s ? s : "null"; };
  for (int i = g_first_file_statue; i < g_statues.count; i++) {
    const Statue* s = (const Statue*)g_statues.items + i;
    stream_printf(out, "[%f %f %f] %f %s %s %s\n", s->x, s->y_offset, s->z, s->angle,
                  text(s->model_name), text(s->texture_name), text(s->shape_name));
  }
  return finish_track_file(out, name);
}

void objects_create() {
  // Frees the old lists before the initialisation below would lose track of them.
  objects_free();
  grow_array_init(&g_billboard_order, sizeof(int));
  grow_array_init(&g_billboards, sizeof(Billboard));
  grow_array_init(&g_statues, sizeof(Statue));
  for (auto& row : g_statue_grid.cells)
    for (GrowArray& cell : row) grow_array_init(&cell, sizeof(int));
  g_first_file_billboard = g_first_file_statue = 0;
}

void objects_free() {
  // The shapes are reachable only through the list, so they go before it.
  for (int i = 0; i < g_statues.count; i++) free(((Statue*)g_statues.items)[i].shape);
  grow_array_free(&g_statues);
  grow_array_free(&g_billboards);
  grow_array_free(&g_billboard_order);
  for (auto& row : g_statue_grid.cells)
    for (GrowArray& cell : row) grow_array_free(&cell);
  // Reaches the calling thread's scratch only; other threads' lists go with those threads.
  for (GrowArray& list : t_grid_merge.lists) grow_array_free(&list);
  g_first_file_billboard = g_first_file_statue = 0;
}
