// The title picture "title.ppm": the game's name in the font the game's
// text is made from, over a landscape of rolling hills cut by a dirt track
// under an evening sky. Everything comes from fixed formulas and a
// coordinate hash, so the bytes are the same on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/mkdata/glyphs.h"
#include "tools/mkdata/mkdata.h"

namespace {

constexpr int SIDE = 512;
constexpr char NAME[] = "Rutline";
// The name stands to the right: the main menu's buttons cover the left
// tenth of the picture and a little more, and the name must stay clear
// of them.
constexpr int NAME_PIXELS = 92;
constexpr int NAME_MARGIN = 28;

struct Rgb {
  float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A value in [0, 1) from two integers.
float hash(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFFFF) / 16777216.0f;
}

// Smooth value noise with a period of cell pixels.
float noise(float x, float y, int cell, int seed) {
  float fx = x / cell, fy = y / cell;
  int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
  float tx = fx - ix, ty = fy - iy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  float a = hash(ix + seed, iy), b = hash(ix + 1 + seed, iy);
  float c = hash(ix + seed, iy + 1), d = hash(ix + 1 + seed, iy + 1);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// The skyline of ridge k (0 far .. 2 near) at column x, in rows from the top.
float ridge(int k, float x) {
  float base = 250.0f + 45.0f * k;
  float wave = std::sin(x * (0.011f + 0.004f * k) + 1.7f * k) * (18.0f + 10.0f * k) +
               std::sin(x * (0.027f + 0.006f * k) + 0.4f * k) * 9.0f;
  return base + wave + (noise(x, 0, 24, 77 * k) - 0.5f) * 10.0f;
}

Rgb landscape(int x, int y) {
  const Rgb zenith = {0.16f, 0.24f, 0.52f}, horizon = {0.98f, 0.72f, 0.42f};
  float fx = static_cast<float>(x), fy = static_cast<float>(y);
  Rgb c = mix(zenith, horizon, std::pow(std::min(fy / 300.0f, 1.0f), 1.6f));
  float sun = std::hypot(fx - 370.0f, fy - 235.0f);
  if (sun < 80.0f) c = mix(c, {1.0f, 0.93f, 0.7f}, std::pow(1 - sun / 80.0f, 2.0f));
  if (sun < 26.0f) c = {1.0f, 0.97f, 0.86f};
  const Rgb hills[3] = {{0.42f, 0.40f, 0.50f}, {0.30f, 0.42f, 0.26f}, {0.22f, 0.36f, 0.16f}};
  for (int k = 0; k < 3; k++) {
    float top = ridge(k, fx);
    if (fy < top) continue;
    float shade = 0.85f + 0.3f * noise(fx, fy, 9 + 4 * k, 13 * k) - 0.12f * (fy - top) / 200;
    c = {hills[k].r * shade, hills[k].g * shade, hills[k].b * shade};
  }
  // The track: a band that winds toward the viewer and widens.
  float depth = (fy - 330.0f) / (SIDE - 330.0f);
  if (depth > 0) {
    float centre = 256.0f + std::sin(depth * 4.2f + 0.6f) * 120.0f * depth;
    float half = 6.0f + 90.0f * depth * depth;
    float off = std::fabs(fx - centre);
    if (off < half) {
      float rut = 0.75f + 0.25f * std::sin(off / half * 9.0f) * depth;
      float grit = 0.85f + 0.3f * hash(x, y);
      float s = rut * grit;
      c = {0.55f * s, 0.38f * s, 0.22f * s};
    }
  }
  return c;
}

// The name's coverage, width x height, centred at the given row and
// ending NAME_MARGIN from the right.
bool name_coverage(std::vector<uint8_t>* out, int centre_row) {
  GlyphMask mask;
  if (!mkdata_text_mask(MKDATA_BOLD_FONT, NAME_PIXELS, NAME, &mask)) return false;
  int pen = SIDE - NAME_MARGIN - mask.advance, baseline = centre_row + 36;
  out->assign(SIDE * SIDE, 0);
  for (int r = 0; r < mask.height; r++)
    for (int c = 0; c < mask.width; c++) {
      int x = pen + mask.left + c, y = baseline - mask.top + r;
      if (x < 0 || y < 0 || x >= SIDE || y >= SIDE) continue;
      uint8_t& cell = (*out)[y * SIDE + x];
      cell = std::max(cell, mask.coverage[static_cast<size_t>(r) * mask.width + c]);
    }
  return true;
}

int make_title(DataPackage* package) {
  std::vector<uint8_t> name;
  if (!name_coverage(&name, 120)) return 0;
  std::string ppm = mkdata_format("P6\n%d %d\n255\n", SIDE, SIDE);
  const int SHADOW = 5;
  for (int y = 0; y < SIDE; y++)
    for (int x = 0; x < SIDE; x++) {
      Rgb c = landscape(x, y);
      if (x >= SHADOW && y >= SHADOW) {
        float s = name[(y - SHADOW) * SIDE + x - SHADOW] / 255.0f;
        c = mix(c, {0.08f, 0.05f, 0.03f}, 0.8f * s);
      }
      float ink = name[y * SIDE + x] / 255.0f;
      c = mix(c, mix({1.0f, 0.96f, 0.86f}, {0.96f, 0.62f, 0.24f}, (y - 70) / 100.0f), ink);
      for (float v : {c.r, c.g, c.b})
        ppm += static_cast<char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    }
  return mkdata_write(package, "title.ppm", ppm);
}

}  // namespace

MKDATA_GENERATOR("title", make_title);
