// The height brushes and Snap: every one measures against the reference
// heights (the ground at the last snapshot), so a held brush never goes
// past its target.
#include <algorithm>
#include <cmath>

#include "editor/editor_internal.h"
#include "world/ground_textures.h"
#include "world/terrain.h"

namespace {

// Reshapes the ground under the pointer, taking targets from the reference heights and writing
// only the live ones, so a sample written early in a pass doesn't feed a later one's target.
// editor_brush_apply walks the samples of a circle, picks a target by mode, fades it towards the
// rim and stores it through write_height. editor_snap_apply lays one square block onto a coarser
// triangle grid instead. Both then reshade, raise height_version and call editor_objects_follow.
// Smooth slides one disc sum along each row, so its samples must be visited in order.
int clampi(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

float ref_at(const Terrain* t, int i, int j) {
  int last = t->samples - 1;
  return g_editor.reference[(size_t)clampi(j, 0, last) * t->samples + clampi(i, 0, last)];
}

// Plane of the cell triangle over corner samples c apart, the ground's
// alternating diagonal.
float coarse_cell(const Terrain* t, float sx, float sz, int c) {
  float fx = sx / (float)c, fz = sz / (float)c;
  float limit = (float)t->samples;
  // Written as a negated test so that NaN also becomes -1; the limits keep the conversion to int
  // in range.
  if (!(fx >= -1)) fx = -1;
  if (fx > limit) fx = limit;
  if (!(fz >= -1)) fz = -1;
  if (fz > limit) fz = limit;
  int i = (int)floorf(fx), j = (int)floorf(fz);
  float u = fx - (float)i, v = fz - (float)j;
  float h00 = ref_at(t, i * c, j * c), h10 = ref_at(t, (i + 1) * c, j * c);
  float h01 = ref_at(t, i * c, (j + 1) * c), h11 = ref_at(t, (i + 1) * c, (j + 1) * c);
  // Even cells are split from h00 to h11, odd ones from h10 to h01. With c = 4, the point (6, 1)
  // gives fx = 1.5 and fz = 0.25: cell (1, 0) is odd, and u + v = 0.75 picks the triangle of
  // samples (4, 0), (8, 0) and (4, 4).
  if (((i + j) & 1) == 0) {
    if (v <= u) return h10 + (1 - u) * (h00 - h10) + v * (h11 - h10);
    return h01 + u * (h11 - h01) + (1 - v) * (h00 - h01);
  }
  if (u + v <= 1) return h00 + u * (h10 - h00) + v * (h01 - h00);
  return h11 + (1 - u) * (h01 - h11) + (1 - v) * (h10 - h11);
}

struct Visit {
  int x0, z0, x1, z1;
};

Visit visited(float cx, float cz, float r) {
  const Terrain* t = g_editor.terrain;
  int last = t->samples - 1;
  auto index = [&](float v, int up) {
    // Rounds outwards, then clamps before the conversion to int. For a brush wholly off the ground
    // an edge sample remains, which the caller's distance test rejects.
    float f = up ? ceilf(v / t->spacing) : floorf(v / t->spacing);
    if (!(f >= 0)) return 0;
    return f > (float)last ? last : (int)f;
  };
  return {index(cx - r, 0), index(cz - r, 0), index(cx + r, 1), index(cz + r, 1)};
}

// The running disc sum of Smooth: J samples radius, clamped indices.
struct Disc {
  int J;
  // One half-width per row, 2 * J - 1 rows, so J may be at most 1024.
  int widths[2048];
  int count;
  double sum;
};

void disc_init(Disc* d, int J) {
  d->J = J;
  d->count = 0;
  for (int k = -(J - 1); k <= J - 1; k++) {
    // For J = 2 the three rows get half-widths 1, 2 and 1, so count is 3 + 5 + 3 = 11.
    int w = (int)floor(sqrt((double)J * J - (double)k * k));
    d->widths[k + J - 1] = w;
    d->count += 2 * w + 1;
  }
}

// Whether the disc around (i, j), and the column left of it, lies inside
// the ground: then every index is its own and needs no clamp. The sums are
// the same, term by term and in the same order, either way.
bool disc_inside(const Disc* d, const Terrain* t, int i, int j) {
  int last = t->samples - 1;
  return j - (d->J - 1) >= 0 && j + (d->J - 1) <= last && i - 1 - d->J >= 0 && i + d->J <= last;
}

void disc_full(Disc* d, const Terrain* t, int i, int j) {
  d->sum = 0;
  if (disc_inside(d, t, i, j)) {
    const float* row = g_editor.reference + (size_t)(j - (d->J - 1)) * t->samples;
    for (int k = 0; k < 2 * d->J - 1; k++, row += t->samples)
      for (int c = i - d->widths[k]; c <= i + d->widths[k]; c++) d->sum += row[c];
    return;
  }
  for (int k = -(d->J - 1); k <= d->J - 1; k++) {
    int w = d->widths[k + d->J - 1];
    for (int c = i - w; c <= i + w; c++) d->sum += ref_at(t, c, j + k);
  }
}

// Needs sum to hold the disc at (i - 1, j): each row gains its new right sample and drops its old
// left one, instead of being summed again.
void disc_step(Disc* d, const Terrain* t, int i, int j) {  // from i - 1 to i
  if (disc_inside(d, t, i, j)) {
    const float* row = g_editor.reference + (size_t)(j - (d->J - 1)) * t->samples;
    for (int k = 0; k < 2 * d->J - 1; k++, row += t->samples)
      d->sum += row[i + d->widths[k]] - row[i - 1 - d->widths[k]];
    return;
  }
  for (int k = -(d->J - 1); k <= d->J - 1; k++) {
    int w = d->widths[k + d->J - 1];
    d->sum += ref_at(t, i + w, j + k) - ref_at(t, i - 1 - w, j + k);
  }
}

void write_height(Terrain* t, size_t index, float v) {
  // NaN must go here, as std::clamp would pass it through.
  if (t->edit_lock || std::isnan(v)) return;
  // Within what a terrain file can hold, so that the save can write it.
  v = std::clamp(v, -TERRAIN_HEIGHT_LIMIT, TERRAIN_HEIGHT_LIMIT);
  t->modified = 1;
  // The extremes only widen here: lowering the highest sample leaves max_height as it was.
  if (v > t->max_height) t->max_height = v;
  if (v < t->min_height) t->min_height = v;
  t->heights[index] = v;
}

void after_change(int x0, int z0, int x1, int z1) {
  Terrain* t = g_editor.terrain;
  g_editor.changed = 1;
  editor_status("Update needed!");
  ground_shade_region(t, x0, z0, x1, z1);
  t->height_version++;
  editor_objects_follow(x0, z0, x1, z1);
}

}  // namespace

float editor_coarse_height(float sx, float sz, int level) {
  const Terrain* t = g_editor.terrain;
  int n = t->size_log2;
  if (level >= n)
    return terrain_height_over(t, g_editor.reference, sx * t->spacing, sz * t->spacing);
  // Level 0 is the coarsest, with corners 2^n samples apart; for n = 5, level 3 puts them 4 apart.
  if (level < 0) level = 0;
  return coarse_cell(t, sx, sz, 1 << (n - level));
}

// At full detail the world form is the ground's own height query over the
// reference, bit for bit.
static float coarse_full_world(float x, float z) {
  return terrain_height_over(g_editor.terrain, g_editor.reference, x, z);
}

float editor_coarse_height_world(float x, float z, int level) {
  const Terrain* t = g_editor.terrain;
  if (level >= t->size_log2) return coarse_full_world(x, z);
  return editor_coarse_height(x / t->spacing, z / t->spacing, level);
}

void editor_brush_apply() {
  EditorState& e = g_editor;
  Terrain* t = e.terrain;
  int mode = e.mode;
  float cx, cz;
  editor_pointer_world(&cx, &cz);
  if (!std::isfinite(cx) || !std::isfinite(cz)) return;
  if (mode >= EDIT_LINEAR_PAINT && mode <= EDIT_RADIAL_ADD) {
    const Gradient* gradient = editor_gradient_selected();
    if (!gradient || gradient->points.count == 0) {
      // Nothing to follow: a Paint brush would dig the ground down to 0.
      editor_status("No gradient selected");
      return;
    }
  }
  float ux = 0, uz = 0;
  if (mode == EDIT_SMUDGE) {
    float dx = e.smudge_point[0] - cx, dz = e.smudge_point[1] - cz;
    // The smudge point trails the pointer: nothing happens until they are 1 unit apart, then it is
    // pulled up to 1 unit behind. From (0, 0) with the pointer at (5, 0), the direction is (-1, 0)
    // and the point moves to (4, 0).
    float d = sqrtf(dx * dx + dz * dz);
    if (!(d >= 1)) return;
    ux = dx / d, uz = dz / d;
    e.smudge_point[0] = cx + ux, e.smudge_point[1] = cz + uz;
  }
  float r = editor_brush_radius(), focus = (float)g_editor_panel.focus.value;
  // Strength s is a height for Raise and Lower, a radius in samples for Smooth, a length in
  // samples for Smudge, and a fraction per pass, clamped into g, for the gradients.
  float inner = r * focus, s = editor_strength();
  int submode = g_editor_panel.submode.current;
  float g = s < 0 ? 0 : s > 1 ? 1 : s;
  Visit v = visited(cx, cz, r);
  static Disc disc;
  int smooth_skip = 1;
  if (mode == EDIT_SMOOTH) disc_init(&disc, clampi((int)s, 1, 1024));
  for (int j = v.z0; j <= v.z1; j++) {
    smooth_skip = 1;
    for (int i = v.x0; i <= v.x1; i++) {
      float dx = (float)i * t->spacing - cx, dz = (float)j * t->spacing - cz;
      float d = sqrtf(dx * dx + dz * dz);
      if (!(d < r)) {
        smooth_skip = 1;
        continue;
      }
      float weight = 1;
      if (d >= inner) {
        // Falls smoothly from 1 at inner to 0 at r, with 0.5 halfway. At a focus of 1 inner equals
        // r, so no sample gets here to divide by zero.
        float u = (d - inner) / (r - inner);
        weight = 1 - 3 * u * u + 2 * u * u * u;
      }
      size_t index = (size_t)j * t->samples + i;
      float R = e.reference[index], T = R;
      float x = (float)i * t->spacing, z = (float)j * t->spacing;
      switch (mode) {
        case EDIT_RAISE: T = R + s; break;
        case EDIT_LOWER: T = R - s; break;
        case EDIT_SMOOTH:
          // Sums afresh at the first sample inside the circle on each row, then slides. This must
          // run before the later continue, or a sample left unwritten would put the sum one step
          // behind.
          if (smooth_skip) disc_full(&disc, t, i, j);
          else disc_step(&disc, t, i, j);
          smooth_skip = 0;
          T = (float)(disc.sum / disc.count);
          break;
        case EDIT_SMUDGE: {
          double sum = 0;
          int m = 0;
          // Averages the reference back along the pointer's path in half-sample steps; s = 3 takes
          // six heights, 0 to 2.5 samples away.
          for (; (float)m * t->spacing * 0.5f < t->spacing * s; m++) {
            float step = (float)m * t->spacing * 0.5f;
            sum += coarse_full_world(x + step * ux, z + step * uz);
          }
          T = m ? (float)(sum / m) : R;
          break;
        }
        case EDIT_LINEAR_PAINT: T = editor_gradient_linear(x, z); break;
        case EDIT_LINEAR_ADD: T = R + editor_gradient_linear(x, z); break;
        case EDIT_RADIAL_PAINT: T = editor_gradient_radial(x, z); break;
        case EDIT_RADIAL_ADD: T = R + editor_gradient_radial(x, z); break;
        default: break;
      }
      float V = R + (T - R) * weight;
      float C = t->heights[index];
      // Writes only what lies further from the reference than the present height, so repeated
      // passes don't add up. With R = 10 and V = 11, a sample at 10.4 is written but one at 11.5
      // is kept.
      if (!std::isfinite(V) || !(fabsf(V - R) > fabsf(C - R))) continue;
      if (mode >= EDIT_LINEAR_PAINT) {
        // Gradients approach V by a fraction of the whole change per pass: with R = 0, V = 10 and
        // g = 0.25, the height goes 2.5, 5, 7.5, 10, and then the test above stops it.
        float M = (V - R) * g;
        if (M >= 0) V = fminf(V, C + M);
        else V = fmaxf(V, C + M);
      }
      if (submode == EDIT_RAISE_ONLY && V < R) V = R;
      if (submode == EDIT_LOWER_ONLY && V > R) V = R;
      write_height(t, index, V);
    }
  }
  after_change(v.x0, v.z0, v.x1, v.z1);
}

int editor_snap_level() {
  const Terrain* t = g_editor.terrain;
  float s = editor_strength();
  // Finds the smallest q whose block of 2^q samples is at least s wide: spacing 1 and s = 3 give q
  // = 2.
  int q = 0;
  while (q < 30 && t->spacing * exp2f((float)q) < s) q++;
  return q;
}

void editor_snap_apply() {
  EditorState& e = g_editor;
  Terrain* t = e.terrain;
  float px, pz;
  editor_pointer_world(&px, &pz);
  if (!std::isfinite(px) || !std::isfinite(pz)) return;
  int q = editor_snap_level();
  int a = 1 << (q > 24 ? 24 : q);
  int last = t->samples - 1;
  auto corner = [&](float p) {
    float f = floorf(p / t->spacing);
    int k = !(f >= 0) ? 0 : f > (float)last ? last : (int)f;
    // Rounds down to a multiple of a, so blocks stay on a fixed grid: with a = 4, sample 10 starts
    // its block at 8.
    return k - k % a;
  };
  int x0 = corner(px), z0 = corner(pz);
  int x1 = clampi(x0 + a, 0, last), z1 = clampi(z0 + a, 0, last);
  // Up to q = size_log2 the coarse cell is as wide as the block. Beyond that the level is negative
  // and editor_coarse_height takes it as 0.
  int level = t->size_log2 - q;
  for (int j = z0; j <= z1; j++)
    for (int i = x0; i <= x1; i++) {
      float V = editor_coarse_height((float)i, (float)j, level);
      if (std::isfinite(V)) write_height(t, (size_t)j * t->samples + i, V);
    }
  g_editor.changed = 1;
  editor_status("Update needed!");
  // One sample wider than the block, because the slopes towards the unwritten neighbours change
  // too.
  ground_shade_region(t, x0 - 1, z0 - 1, x1 + 1, z1 + 1);
  t->height_version++;
  editor_objects_follow(x0, z0, x1, z1);
}
