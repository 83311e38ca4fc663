// The vehicle's step on the ground: its wheels' contacts, and the blade's
// cut, push, fill or smoothing of the height samples it passes over, with
// the dirt spilled downhill and the worked cells repainted.
#include <cmath>

#include "bike/sphere_contact.h"
#include "editor/dozer/dozer.h"
#include "editor/editor.h"
#include "world/ground_textures.h"
#include "world/terrain.h"

namespace {

constexpr int SMOOTH_REACH = 10;  // the smoothing mean covers 21 x 21 samples
constexpr float CONTACT_RADIUS = 1;
constexpr float BLADE_HALF = DOZER_BLADE_WIDTH / 2;

float& height(Terrain* t, int x, int z) { return t->heights[(size_t)z * t->samples + x]; }

int inside(const Terrain* t, int x, int z) { return x >= 0 && z >= 0 && x < t->samples && z < t->samples; }

float height_clamped(Terrain* t, int x, int z) {
  int last = t->samples - 1;
  return height(t, x < 0 ? 0 : x > last ? last : x, z < 0 ? 0 : z > last ? last : z);
}

void grow(int rect[4], int x, int z) {
  if (x < rect[0]) rect[0] = x;
  if (z < rect[1]) rect[1] = z;
  if (x > rect[2]) rect[2] = x;
  if (z > rect[3]) rect[3] = z;
}

void write(Terrain* t, int x, int z, float value, int rect[4]) {
  if (!inside(t, x, z) || t->edit_lock) return;
  height(t, x, z) = value;
  t->modified = 1;
  if (value > t->max_height) t->max_height = value;
  if (value < t->min_height) t->min_height = value;
  grow(rect, x, z);
}

// The cell of sample (x, z) takes the plain tile m, its neighbours fitted.
void tile_paint(Terrain* t, int x, int z, int m) {
  int cx = x / 2, cz = z / 2, side = 1 << t->size_log2;
  if (!t->tile_map) return;
  if (cx < side && cz < side && t->tile_map[cz * side + cx] == m) return;
  editor_tile_paint(t, cx, cz, m, 0);
}

float mean_around(Terrain* t, int x, int z) {
  double sum = 0;
  for (int j = z - SMOOTH_REACH; j <= z + SMOOTH_REACH; j++)
    for (int i = x - SMOOTH_REACH; i <= x + SMOOTH_REACH; i++) sum += height_clamped(t, i, j);
  int side = 2 * SMOOTH_REACH + 1;
  return (float)(sum / (side * side));
}

struct Blade {
  float a[3], b[3];  // the ends
};

// The blade's ends; 0 when the chassis or the blade is not finite, or the
// chassis points straight up (no forward direction on the ground).
int blade_of(const Dozer* d, Blade* out) {
  dBodyID chassis = d->bodies[DOZER_CHASSIS];
  dVector3 forward, foot;
  dBodyVectorToWorld(chassis, 0, 0, -1, forward);
  dBodyGetRelPointPos(chassis, 0, -DOZER_HEIGHT, 0, foot);
  float fx = (float)forward[0], fz = (float)forward[2], length = sqrtf(fx * fx + fz * fz);
  float blade = d->blade;
  if (!(length > 1e-6f) || !std::isfinite(length) || !std::isfinite(blade)) return 0;
  fx /= length, fz /= length;
  float o = 1 / sqrtf(blade * blade + 1);
  float c[3] = {(float)foot[0] + fx * o * DOZER_BLADE_REACH, (float)foot[1] + blade * o * DOZER_BLADE_REACH,
                (float)foot[2] + fz * o * DOZER_BLADE_REACH};
  float across[3] = {fz * o * BLADE_HALF, 0, -fx * o * BLADE_HALF};
  for (int k = 0; k < 3; k++) {
    out->a[k] = c[k] + across[k];
    out->b[k] = c[k] - across[k];
  }
  for (int k = 0; k < 3; k++)
    if (!std::isfinite(out->a[k]) || !std::isfinite(out->b[k])) return 0;
  return 1;
}

// The blade point nearest to p.
void nearest(const Blade& blade, const float* p, float* out) {
  float ab[3], ap[3], dot = 0, len2 = 0;
  for (int k = 0; k < 3; k++) {
    ab[k] = blade.b[k] - blade.a[k];
    ap[k] = p[k] - blade.a[k];
    dot += ab[k] * ap[k];
    len2 += ab[k] * ab[k];
  }
  float u = len2 > 0 ? dot / len2 : 0;
  u = u < 0 ? 0 : u > 1 ? 1 : u;
  for (int k = 0; k < 3; k++) out[k] = blade.a[k] + u * ab[k];
}

// The visited sample range of one axis, clamped in float before it
// becomes an int.
void span(float low, float high, float spacing, int last, int* i0, int* i1) {
  float a = floorf(low / spacing), b = ceilf(high / spacing);
  *i0 = (int)(a > 0 ? (a < (float)last ? a : (float)last) : 0);
  *i1 = (int)(b > 0 ? (b < (float)last ? b : (float)last) : 0);
}

void work_sample(Dozer* d, Terrain* t, const Blade& blade, int x, int z, int rect[4]) {
  float s = t->spacing, v = t->cell_size;
  float h = height(t, x, z);
  float p[3] = {(float)x * s, h - v, (float)z * s}, q[3];
  nearest(blade, p, q);
  float dx = q[0] - p[0], dz = q[2] - p[2], d2 = dx * dx + dz * dz, b = q[1];
  switch (d->tool) {
    case DOZER_FILL:
      if (d2 <= 0.25f && b - h >= 0) {
        dozer_spill(t, b - h, x, z, dx, dz, 0, rect);
        tile_paint(t, x, z, 0);
      }
      break;
    case DOZER_SMOOTH:
      if (d2 <= 0.25f) write(t, x, z, mean_around(t, x, z), rect);
      break;
    default: {
      if (v * v - d2 <= 0) break;
      float w = sqrtf(v * v - d2) - (b - h + v);
      if (!(w > 0)) break;
      write(t, x, z, h - w, rect);
      tile_paint(t, x, z, 0);
      if (d->tool == DOZER_CUT_PUSH) dozer_spill(t, w, x, z, -dx, -dz, 1, rect);
      break;
    }
  }
}

}  // namespace

void dozer_spill(Terrain* t, float a, int x, int z, float sx, float sz, int skip_first, int rect[4]) {
  if (!std::isfinite(a) || !inside(t, x, z)) return;
  int ix = sx < 0 ? -1 : 1, iz = sz < 0 ? -1 : 1;
  float s = t->spacing;
  for (int first = 1;; first = 0) {
    float ex = height_clamped(t, x + ix, z), ez = height_clamped(t, x, z + iz);
    int nx = x, nz = z;
    float e;
    if (ex <= ez) nx += ix, e = ex;
    else nz += iz, e = ez;
    if (!(first && skip_first)) {
      float g = height(t, x, z);
      if ((g + a - e) / s <= 0.5f) {
        write(t, x, z, g + a, rect);
        return;
      }
      // Over ground already at the slope the dirt only runs on.
      float rest = fmaxf(g, e + s / 2);
      if (rest != g) write(t, x, z, rest, rect);
      a -= rest - g;
    }
    // Beyond the field the rest of the dirt is gone.
    if (!inside(t, nx, nz)) return;
    x = nx, z = nz;
  }
}

void dozer_step(Dozer* d) {
  Terrain* t = g_terrain;
  if (!t || !t->heights) return;
  for (int k = 0; k < DOZER_WHEELS; k++) {
    dBodyID wheel = d->bodies[k];
    const dReal* c = dBodyGetPosition(wheel);
    dVector3 axle;
    dBodyVectorToWorld(wheel, -1, 0, 0, axle);
    collide_sphere_terrain_dir(t, {(float)c[0], (float)c[1], (float)c[2]}, CONTACT_RADIUS, 1, 0.25f,
                               {(float)axle[0], (float)axle[1], (float)axle[2]}, wheel);
  }
  Blade blade;
  if (t->edit_lock || !blade_of(d, &blade)) return;
  float v = t->cell_size;
  int last = t->samples - 1, x0, x1, z0, z1;
  span(fminf(blade.a[0], blade.b[0]) - v, fmaxf(blade.a[0], blade.b[0]) + v, t->spacing, last, &x0, &x1);
  span(fminf(blade.a[2], blade.b[2]) - v, fmaxf(blade.a[2], blade.b[2]) + v, t->spacing, last, &z0, &z1);
  int rect[4] = {t->samples, t->samples, -1, -1};
  for (int z = z0; z <= z1; z++)
    for (int x = x0; x <= x1; x++) work_sample(d, t, blade, x, z, rect);
  if (rect[2] < 0) return;
  // Over the visited rectangle only: dirt that ran on beyond it keeps its
  // old shading, so that pushing a pile costs what the blade visits.
  ground_shade_region(t, x0, z0, x1, z1);
  t->height_version++;
}
