// The HUD's pictures: "tach.png", the tachometer's dial; "shifter.png", a
// 3 x 3 grid of gear hubs; "pitboard.png", the pit board on its pole. Each
// is 512 x 512 RGBA, drawn from fixed shapes sampled 4 x 4 per pixel, with
// the numerals rasterised from DejaVu Bold, so the bytes are the same on
// every run. Their geometry is where the HUD draws over them: the needle,
// the gear's cell and the pit board's text lines.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkdata/glyphs.h"
#include "tools/mkdata/mkdata.h"

namespace {

constexpr int SIDE = 512;
constexpr int SUBSAMPLES = 4;
constexpr float PI = 3.14159265358979f;

// Straight (not premultiplied) colour.
struct Rgba {
  float r, g, b, a;
};
constexpr Rgba CLEAR = {0, 0, 0, 0};

Rgba grey(float v, float a = 1) { return {v, v, v, a}; }

Rgba mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

struct Canvas {
  std::vector<Rgba> pixels = std::vector<Rgba>((size_t)SIDE * SIDE, CLEAR);
  Rgba& at(int x, int y) { return pixels[(size_t)y * SIDE + x]; }
};

// Every pixel of the canvas from a shape function of the picture's own
// coordinates (pixels, y down), averaged over its subsamples with the
// colours weighted by their alpha.
template <typename Shape>
void paint(Canvas* canvas, Shape shape) {
  for (int y = 0; y < SIDE; y++)
    for (int x = 0; x < SIDE; x++) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int j = 0; j < SUBSAMPLES; j++)
        for (int i = 0; i < SUBSAMPLES; i++) {
          Rgba c = shape(x + (i + 0.5f) / SUBSAMPLES, y + (j + 0.5f) / SUBSAMPLES);
          r += c.r * c.a, g += c.g * c.a, b += c.b * c.a, a += c.a;
        }
      Rgba& out = canvas->at(x, y);
      out = a > 0 ? Rgba{r / a, g / a, b / a, a / (SUBSAMPLES * SUBSAMPLES)} : CLEAR;
    }
}

// Ink of the text laid over the canvas, centred on (cx, cy), its coverage
// mixing the colour in; the alpha stays the canvas's.
bool ink(Canvas* canvas, const char* text, int pixels, float cx, float cy, Rgba colour) {
  GlyphMask mask;
  if (!mkdata_text_mask(MKDATA_BOLD_FONT, pixels, text, &mask)) return false;
  int x0 = (int)std::lround(cx - mask.width / 2.0f), y0 = (int)std::lround(cy - mask.height / 2.0f);
  for (int r = 0; r < mask.height; r++)
    for (int c = 0; c < mask.width; c++) {
      int x = x0 + c, y = y0 + r;
      if (x < 0 || y < 0 || x >= SIDE || y >= SIDE) continue;
      float t = mask.coverage[(size_t)r * mask.width + c] / 255.0f * colour.a;
      Rgba& p = canvas->at(x, y);
      float alpha = p.a;
      p = mix(p, colour, t);
      p.a = alpha;
    }
  return true;
}

std::string png_of(const Canvas& canvas) {
  std::vector<uint8_t> rgba((size_t)SIDE * SIDE * 4);
  for (size_t i = 0; i < canvas.pixels.size(); i++) {
    const Rgba& p = canvas.pixels[i];
    const float v[4] = {p.r, p.g, p.b, p.a};
    for (int k = 0; k < 4; k++)
      rgba[i * 4 + k] = (uint8_t)std::lround(std::clamp(v[k], 0.0f, 1.0f) * 255.0f);
  }
  return mkdata_png(SIDE, SIDE, MKDATA_PNG_RGBA, 8, rgba.data());
}

// ---- the tachometer's dial: dial units -1..1 over the picture, y up ----

constexpr float FACE_RADIUS = 0.955f;
constexpr float TICK_OUTER = 0.95f;
constexpr float RED_FROM = 12000;
constexpr float NUMERAL_RADIUS = 0.59f;

// The needle's angle for an engine speed: clockwise from up, 0 rpm
// down-left, 8000 up, 16000 down-right.
float rpm_angle(float rpm) { return (rpm * 0.000046875f - 0.375f) * 2 * PI; }

Rgba dial_at(float px, float py) {
  float u = px / (SIDE / 2.0f) - 1, v = 1 - py / (SIDE / 2.0f);
  float r = std::hypot(u, v);
  if (r > 1) return CLEAR;
  // Light from the upper left.
  float light = r > 0 ? (-0.6f * u + 0.8f * v) / r : 0;
  if (r > FACE_RADIUS + 0.014f) return {0.15f + 0.1f * light, 0.15f + 0.1f * light, 0.17f + 0.1f * light, 1};
  if (r > FACE_RADIUS) return grey(0.42f - 0.16f * light);  // the bezel's inner lip, lit from below
  Rgba c = {0.94f, 0.935f, 0.9f, 1};
  float shade = 1 - 0.07f * r * r + 0.025f * v;
  c = {c.r * shade, c.g * shade, c.b * shade, 1};
  float a = std::atan2(u, v);
  float rpm = (a / (2 * PI) + 0.375f) / 0.000046875f;
  if (rpm >= RED_FROM && rpm <= 16000 && r >= 0.8f && r <= TICK_OUTER) c = {0.84f, 0.08f, 0.06f, 1};
  // The nearest tick of every 500 rpm, longer and wider every 1000.
  int k = (int)std::lround(rpm / 500);
  if (k >= 0 && k <= 32) {
    float t = rpm_angle(k * 500.0f), dx = std::sin(t), dy = std::cos(t);
    float along = u * dx + v * dy, across = std::fabs(u * dy - v * dx);
    bool major = k % 2 == 0;
    float inner = major ? 0.78f : 0.865f, half = major ? 0.0145f : 0.0075f;
    if (along >= inner && along <= TICK_OUTER && across <= half) c = grey(0.07f);
  }
  return c;
}

int make_tach(Canvas* canvas) {
  paint(canvas, dial_at);
  for (int n = 0; n <= 16; n += 2) {
    float a = rpm_angle(n * 1000.0f);
    float cx = (1 + NUMERAL_RADIUS * std::sin(a)) * SIDE / 2, cy = (1 - NUMERAL_RADIUS * std::cos(a)) * SIDE / 2;
    Rgba colour = n * 1000 >= RED_FROM ? Rgba{0.75f, 0.04f, 0.03f, 1} : grey(0.08f);
    if (!ink(canvas, std::to_string(n).c_str(), 62, cx, cy, colour)) return 0;
  }
  // Below the hub, in the gap the needle never sweeps.
  return ink(canvas, "x1000 rpm", 25, SIDE / 2.0f, SIDE * 0.78f, grey(0.3f));
}

// ---- the shift indicator: a hub per cell, the gear's numeral on it ----

constexpr float CELL = SIDE / 3.0f;
// Of the half cell: over the needle's base (0.27 dial units of 1/3), and
// clear of the outer sixteenth that the mip levels blend across.
constexpr float HUB_RADIUS = 0.867f * CELL / 2;

Rgba hub_at(float px, float py) {
  float cx = (std::floor(px / CELL) + 0.5f) * CELL, cy = (std::floor(py / CELL) + 0.5f) * CELL;
  float dx = px - cx, dy = cy - py, r = std::hypot(dx, dy);
  if (r > HUB_RADIUS) return CLEAR;
  float light = r > 0 ? (-0.6f * dx + 0.8f * dy) / r : 0, rim = HUB_RADIUS - r;
  if (rim < 5) return grey(0.5f + 0.22f * light);          // a steel rim
  if (rim < 7) return {0.75f, 0, 0, 1};                      // a red line inside it
  float t = r / HUB_RADIUS;
  return {0.24f - 0.14f * t + 0.04f * light * t, 0.24f - 0.14f * t + 0.04f * light * t,
          0.26f - 0.14f * t + 0.04f * light * t, 1};
}

int make_shifter(Canvas* canvas) {
  paint(canvas, hub_at);
  // Gear index g in cell (g mod 3, g div 3); the bottom row, never drawn,
  // keeps the bare hub.
  for (int g = 0; g < 6; g++) {
    float cx = (g % 3 + 0.5f) * CELL, cy = (g / 3 + 0.5f) * CELL;
    std::string numeral = std::to_string(g + 1);
    if (!ink(canvas, numeral.c_str(), 100, cx + 3, cy + 3, {0, 0, 0, 0.6f})) return 0;
    if (!ink(canvas, numeral.c_str(), 100, cx, cy, {0.97f, 0.96f, 0.93f, 1})) return 0;
  }
  return 1;
}

// ---- the pit board: board units 0..1 across, y up; row = (1 - y) x 512 ----

constexpr float FRAME_X0 = 0.005f, FRAME_X1 = 0.995f, FRAME_Y0 = 0.235f, FRAME_Y1 = 0.795f;
constexpr float FACE_X0 = 0.03f, FACE_X1 = 0.97f, FACE_Y0 = 0.26f, FACE_Y1 = 0.77f;
constexpr float CORNER = 0.03f;
constexpr float STRIPE_Y0 = 0.205f;
constexpr float POLE_HALF = 0.028f, POLE_BOTTOM = 0.125f;

// Inside a rectangle with rounded corners.
bool in_rounded(float x, float y, float x0, float y0, float x1, float y1, float radius) {
  if (x < x0 || x > x1 || y < y0 || y > y1) return false;
  float cx = std::clamp(x, x0 + radius, x1 - radius), cy = std::clamp(y, y0 + radius, y1 - radius);
  return std::hypot(x - cx, y - cy) <= radius;
}

Rgba board_at(float px, float py) {
  float x = px / SIDE, y = 1 - py / SIDE;
  if (x >= FACE_X0 && x <= FACE_X1 && y >= FACE_Y0 && y <= FACE_Y1) return {0.95f, 0.95f, 0.92f, 1};
  if (in_rounded(x, y, FRAME_X0, FRAME_Y0, FRAME_X1, FRAME_Y1, CORNER)) {
    // Bolts in the frame's corners.
    const float bx[2] = {(FRAME_X0 + FACE_X0) / 2, (FRAME_X1 + FACE_X1) / 2};
    const float by[2] = {(FRAME_Y0 + FACE_Y0) / 2, (FRAME_Y1 + FACE_Y1) / 2};
    for (float ux : bx)
      for (float uy : by)
        if (std::hypot(x - ux, y - uy) < 0.0085f) return grey(0.72f + 8 * (uy - y + ux - x));
    // A bevel: the outer edge lit on the top and left.
    float edge = std::min({x - FRAME_X0, FRAME_X1 - x, y - FRAME_Y0, FRAME_Y1 - y});
    float lit = edge < 0.006f ? ((FRAME_Y1 - y < 0.006f || x - FRAME_X0 < 0.006f) ? 0.12f : -0.05f) : 0;
    return {0.16f + lit, 0.17f + lit, 0.19f + lit, 1};
  }
  // A strip of warning stripes under the frame, so the board reads from
  // across the track.
  if (y < FRAME_Y0 && y >= STRIPE_Y0 && x >= FRAME_X0 + CORNER && x <= FRAME_X1 - CORNER) {
    bool dark = (int)std::floor((x + y) * 24) % 2;
    bool edge = y - STRIPE_Y0 < 0.004f;
    return edge ? grey(0.12f) : dark ? grey(0.14f) : Rgba{0.93f, 0.68f, 0.12f, 1};
  }
  // The pole's clamp under the strip, and the pole down to the drawn edge.
  if (y < STRIPE_Y0 && y >= STRIPE_Y0 - 0.03f && std::fabs(x - 0.5f) <= 0.06f) return {0.2f, 0.21f, 0.23f, 1};
  if (y < STRIPE_Y0 && y >= POLE_BOTTOM && std::fabs(x - 0.5f) <= POLE_HALF) {
    float s = (x - 0.5f) / POLE_HALF;  // a round pole, lit from the left
    return grey(0.62f - 0.3f * s - 0.18f * s * s);
  }
  return CLEAR;
}

int make_pitboard(Canvas* canvas) {
  paint(canvas, board_at);
  return 1;
}

int make_hud(DataPackage* package) {
  const struct {
    const char* file;
    int (*make)(Canvas*);
  } pictures[] = {{"tach.png", make_tach}, {"shifter.png", make_shifter}, {"pitboard.png", make_pitboard}};
  for (const auto& p : pictures) {
    Canvas canvas;
    if (!p.make(&canvas)) return 0;
    std::string png = png_of(canvas);
    if (png.empty() || !mkdata_write(package, p.file, png)) return 0;
  }
  return 1;
}

}  // namespace

MKDATA_GENERATOR("hud", make_hud);
