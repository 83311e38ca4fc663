// The ground tiles (four materials, their variants and the transitions
// between them), the roost clod and the decal pictures. A tile picture is
// 256 x 256: its middle 224 x 224 is the tile, and the 16-texel margin is
// the tile's periodic continuation, so that a composed ground shows no
// seams. Transitions draw their boundary from one noise periodic over the
// tile, so neighbouring cells agree along every shared edge.
#include <cmath>
#include <vector>

#include "tools/mkdata/kit/kit.h"
#include "tools/trackgen/noise.h"
#include "tools/trackgen/props.h"
#include "tools/trackgen/trackgen.h"

namespace {

constexpr int SIDE = 256;
constexpr int TILE = 224;
constexpr int INSET = 16;
constexpr uint32_t TRANSITION_SEED = 7001;

const char* const MATERIAL_NAMES[MATERIALS] = {"loam", "hardpack", "sand", "grass"};
const int VARIANTS[MATERIALS] = {2, 1, 1, 2};
// Transition pairs (A, B): A's plain corners are clear bits, B's set.
const int PAIRS[][2] = {{MATERIAL_LOAM, MATERIAL_GRASS},
                        {MATERIAL_SAND, MATERIAL_LOAM},
                        {MATERIAL_HARDPACK, MATERIAL_LOAM}};
constexpr int PAIR_COUNT = 3;
constexpr int MASKS = 14;  // 1..14: both materials show

int variant_base() { return MATERIALS; }
int variant_total() {
  int total = 0;
  for (int v : VARIANTS) total += v;
  return total;
}
int transition_base() { return MATERIALS + variant_total(); }

struct Rgb {
  float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float f) {
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

Rgb scale(Rgb c, float f) { return {c.r * f, c.g * f, c.b * f}; }

// Colour of material m (variant v) at tile texel (tx, tz), 0..TILE-1.
Rgb material_colour(int m, int v, int tx, int tz) {
  uint32_t seed = 100 + (uint32_t)m * 37 + (uint32_t)v * 1009;
  float u = (float)tx / TILE, w = (float)tz / TILE;
  float broad = noise_fractal(u * 4, w * 4, seed, 4, 4);
  float fine = noise_fractal(u * 28, w * 28, seed + 5, 2, 28);
  float grain = noise_unit(tx, tz, seed + 9);
  switch (m) {
    case MATERIAL_LOAM: {
      Rgb c = mix({88, 60, 40}, {132, 96, 64}, broad);
      c = scale(c, 0.85f + 0.3f * fine + 0.08f * (grain - 0.5f));
      if (noise_unit(tx / 3, tz / 3, seed + 11) > 0.985f) c = mix(c, {150, 132, 110}, 0.7f);
      return c;
    }
    case MATERIAL_HARDPACK: {
      Rgb c = mix({150, 122, 88}, {184, 156, 118}, broad);
      float crack = fabsf(noise_fractal(u * 6, w * 6, seed + 13, 3, 6) - 0.5f);
      if (crack < 0.012f) c = scale(c, 0.78f);
      return scale(c, 0.93f + 0.1f * fine + 0.05f * (grain - 0.5f));
    }
    case MATERIAL_SAND: {
      Rgb c = mix({190, 166, 118}, {222, 200, 150}, broad);
      return scale(c, 0.9f + 0.08f * fine + 0.16f * (grain - 0.5f));
    }
    default: {
      Rgb c = mix({44, 82, 34}, {78, 122, 52}, broad);
      float wet = noise_fractal(u * 2, w * 2, seed + 17, 2, 2);
      c = scale(c, 0.82f + 0.35f * wet * fine);
      float blade = noise_unit(tx, tz / 4, seed + 19);
      return scale(c, 0.85f + 0.3f * blade);
    }
  }
}

// Share of material B at tile texel (tx, tz) of a transition with mask.
float transition_share(int mask, int tx, int tz) {
  float u = (float)tx / TILE, w = (float)tz / TILE;
  float c00 = mask & 8 ? 1.0f : 0.0f, c10 = mask & 4 ? 1.0f : 0.0f;
  float c01 = mask & 2 ? 1.0f : 0.0f, c11 = mask & 1 ? 1.0f : 0.0f;
  float m = c00 * (1 - u) * (1 - w) + c10 * u * (1 - w) + c01 * (1 - u) * w + c11 * u * w;
  float n = noise_fractal(u * 6, w * 6, TRANSITION_SEED, 3, 6) - 0.5f;
  float f = (m + 0.7f * n - 0.5f) / 0.08f + 0.5f;
  f = f < 0 ? 0 : f > 1 ? 1 : f;
  return f * f * (3 - 2 * f);
}

uint8_t byte(float v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v + 0.5f); }

// Texel (x, y) of the picture is tile texel ((x - INSET) mod TILE, ...).
int tile_texel(int p) { return ((p - INSET) % TILE + TILE) % TILE; }

std::string tile_png(int tile) {
  std::vector<uint8_t> rgb((size_t)SIDE * SIDE * 3);
  int pair = -1, mask = 0, material = 0, variant = 0;
  if (tile >= transition_base()) {
    pair = (tile - transition_base()) / MASKS;
    mask = (tile - transition_base()) % MASKS + 1;
  } else if (tile >= variant_base()) {
    int k = tile - variant_base();
    while (k >= VARIANTS[material]) k -= VARIANTS[material++];
    variant = k + 1;
  } else {
    material = tile;
  }
  for (int y = 0; y < SIDE; y++)
    for (int x = 0; x < SIDE; x++) {
      int tx = tile_texel(x), tz = tile_texel(y);
      Rgb c;
      if (pair >= 0) {
        Rgb a = material_colour(PAIRS[pair][0], 0, tx, tz);
        Rgb b = material_colour(PAIRS[pair][1], 0, tx, tz);
        c = mix(a, b, transition_share(mask, tx, tz));
      } else {
        c = material_colour(material, variant, tx, tz);
      }
      uint8_t* p = &rgb[((size_t)y * SIDE + x) * 3];
      p[0] = byte(c.r);
      p[1] = byte(c.g);
      p[2] = byte(c.b);
    }
  return mkdata_png(SIDE, SIDE, MKDATA_PNG_RGB, 8, rgb.data());
}

// An RGBA picture from a function of (x, y) giving colour and alpha.
template <typename Paint>
std::string rgba_png(int width, int height, Paint paint) {
  std::vector<uint8_t> px((size_t)width * height * 4);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      float rgba[4];
      paint(x, y, rgba);
      for (int k = 0; k < 4; k++) px[((size_t)y * width + x) * 4 + k] = byte(rgba[k]);
    }
  return mkdata_png(width, height, MKDATA_PNG_RGBA, 8, px.data());
}

float falloff(float d) { return d >= 1 ? 0 : (1 - d * d) * (1 - d * d); }

}  // namespace

int trackgen_variants(int material) { return VARIANTS[material]; }

int trackgen_plain_tile(int material, int variant) {
  if (variant == 0) return material;
  int index = variant_base();
  for (int m = 0; m < material; m++) index += VARIANTS[m];
  return index + variant - 1;
}

int trackgen_transition_tile(int a, int b, int mask) {
  if (mask < 1 || mask > MASKS) return -1;
  for (int p = 0; p < PAIR_COUNT; p++) {
    if (PAIRS[p][0] == a && PAIRS[p][1] == b) return transition_base() + p * MASKS + mask - 1;
    if (PAIRS[p][0] == b && PAIRS[p][1] == a) return transition_base() + p * MASKS + (15 - mask) - 1;
  }
  return -1;
}

int trackgen_tile_count() { return transition_base() + PAIR_COUNT * MASKS; }

std::string trackgen_tile_name(int tile) {
  if (tile < MATERIALS) return mkdata_format("ground/%s.png", MATERIAL_NAMES[tile]);
  if (tile < transition_base()) {
    int k = tile - variant_base(), m = 0;
    while (k >= VARIANTS[m]) k -= VARIANTS[m++];
    return mkdata_format("ground/%s-alt%d.png", MATERIAL_NAMES[m], k + 1);
  }
  int pair = (tile - transition_base()) / MASKS, mask = (tile - transition_base()) % MASKS + 1;
  return mkdata_format("ground/%s-%s-%d%d%d%d.png", MATERIAL_NAMES[PAIRS[pair][0]],
                       MATERIAL_NAMES[PAIRS[pair][1]], mask >> 3 & 1, mask >> 2 & 1, mask >> 1 & 1,
                       mask & 1);
}

void trackgen_shared_files(TrackFiles* out) {
  props_files(out, TRACKGEN_SUN);
  std::vector<std::string> pictures(trackgen_tile_count());
  auto paint = [&](int tile) { pictures[tile] = tile_png(tile); };
  trackgen_rows((int)pictures.size(), [](void* context, int tile) { (*(decltype(paint)*)context)(tile); }, &paint);
  for (int tile = 0; tile < trackgen_tile_count(); tile++)
    out->emplace_back(trackgen_tile_name(tile), pictures[tile]);
  // A dirt clod, lit from above, with a ragged soft edge. It is grey: the
  // emitter's colour tints it, and a brown clod tinted brown again came
  // out nearly black.
  out->emplace_back("roost.png", rgba_png(32, 32, [](int x, int y, float* c) {
    float dx = (x - 15.5f) / 14, dy = (y - 15.5f) / 14;
    float d = sqrtf(dx * dx + dy * dy) * (0.8f + 0.4f * noise_value(x / 4.0f, y / 4.0f, 31));
    float light = 0.75f + 0.35f * (-dy) - 0.1f * noise_unit(x, y, 33);
    c[0] = c[1] = c[2] = std::fmin(255.0f, 235 * light);
    c[3] = 255 * falloff(d);
  }));
  // Start-line paint: white, worn at the edges.
  out->emplace_back("decals/start-line.png", rgba_png(128, 16, [](int x, int y, float* c) {
    float wear = noise_fractal(x / 8.0f, y / 8.0f, 41, 3);
    float edge = fabsf(y - 7.5f) / 8;
    c[0] = c[1] = 244, c[2] = 236;
    c[3] = edge < 0.7f + 0.25f * wear ? 235 * (0.7f + 0.3f * wear) : 0;
  }));
  // A rut: two dark grooves along the picture's length.
  out->emplace_back("decals/rut.png", rgba_png(32, 128, [](int x, int y, float* c) {
    float groove = fabsf(fabsf(x - 15.5f) - 7) / 5;
    float along = falloff(fabsf(y - 63.5f) / 64);
    c[0] = 52, c[1] = 36, c[2] = 24;
    c[3] = 190 * falloff(groove) * (0.6f + 0.4f * noise_value(x / 3.0f, y / 6.0f, 43)) * (0.3f + 0.7f * along);
  }));
  // A damp patch: darker ground, soft and blotchy.
  out->emplace_back("decals/damp.png", rgba_png(64, 64, [](int x, int y, float* c) {
    float dx = (x - 31.5f) / 32, dy = (y - 31.5f) / 32;
    float d = sqrtf(dx * dx + dy * dy) * (0.75f + 0.5f * noise_fractal(x / 10.0f, y / 10.0f, 47, 3));
    c[0] = 46, c[1] = 36, c[2] = 26;
    c[3] = 130 * falloff(d);
  }));
}
