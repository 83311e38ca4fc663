/*
 * Two PNGs are drawn from the ride trace in g_ride_trace, pixel by pixel in memory. For ride_plot,
 * draw_map fills the upper 600 rows and draw_strips the strips below, on one Canvas, with the same
 * Labels and the same top speed. For ride_race_plot the drawing goes to a square buffer of its
 * own, through a View fitted round the riders, checkpoints and start gates. Both join each row to
 * the one before it of the same slot, so the rows have to be in time order, and both give 0 on an
 * empty trace before any row is read.
 */
#include "tools/ride/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "base/gfx/image.h"
#include "base/gfx/text.h"
#include "base/util/constants.h"
#include "bike/bike.h"
#include "tools/ride/ride.h"
#include "world/gates.h"
#include "world/terrain.h"

namespace {

constexpr int WIDTH = 900, MAP_HEIGHT = 600, STRIP_HEIGHT = 100, STRIPS = 5, MARGIN = 10;
// 600 + 5 * 100 = 1100 rows. One more strip needs a higher STRIPS and an entry of its own in
// strip_value and in low, high and names of draw_strips.
constexpr int HEIGHT = MAP_HEIGHT + STRIPS * STRIP_HEIGHT;

// y counts down from the picture's top.
struct Canvas {
  // Every byte starts at 24, so whatever nothing is drawn on, such as the map beyond the terrain,
  // stays dark grey.
  std::vector<uint8_t> rgb = std::vector<uint8_t>((size_t)WIDTH * HEIGHT * 3, 24);
  int clip = HEIGHT;  // rows from this one down are not drawn
  // Lines, dots and letters all end here, and pixels off the picture are dropped, so callers may
  // pass coordinates that lie outside it.
  void set(int x, int y, const uint8_t c[3]) {
    if (x < 0 || y < 0 || x >= WIDTH || y >= clip) return;
    // With 1100 rows, y 0 goes to stored row 1099 and y 1099 to stored row 0.
    uint8_t* p = &rgb[((size_t)(HEIGHT - 1 - y) * WIDTH + x) * 3];  // rows bottom first
    p[0] = c[0], p[1] = c[1], p[2] = c[2];
  }
  void dot(int x, int y, const uint8_t c[3]) {
    for (int dy = -1; dy <= 1; dy++)
      for (int dx = -1; dx <= 1; dx++) set(x + dx, y + dy, c);
  }
  void line(int x0, int y0, int x1, int y1, const uint8_t c[3]) {
    // One step per pixel of the longer side leaves no gaps: (0,0) to (4,2) takes 4 steps, with y
    // at 0, 1, 1, 2, 2.
    int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; i++) {
      // Both ends on one pixel give steps 0; t is then 0 instead of 0 / 0, and the pixel is still
      // drawn once.
      float t = steps ? (float)i / steps : 0;
      set(x0 + (int)std::lround(t * (x1 - x0)), y0 + (int)std::lround(t * (y1 - y0)), c);
    }
  }
  void hline(int y, int x0, int x1, const uint8_t c[3]) {
    for (int x = x0; x <= x1; x++) set(x, y, c);
  }
  void vline(int x, int y0, int y1, const uint8_t c[3]) {
    for (int y = y0; y <= y1; y++) set(x, y, c);
  }
};

const uint8_t GRID[3] = {60, 60, 60}, AXIS[3] = {110, 110, 110}, LABEL[3] = {230, 230, 230};
const uint8_t CHECKPOINT[3] = {255, 255, 255};

// Labels in the game's own font, read from its picture (no GL needed);
// without the picture the plot has no labels.
struct Labels {
  Font font{};
  bool loaded = false;
  Labels() {
    // 94 characters from '!' to '~' and the zero that ends the string make 95.
    char glyphs['~' - '!' + 2] = {};
    for (int c = '!'; c <= '~'; c++) glyphs[c - '!'] = (char)c;
    loaded = font_load(&font, "@font.png", glyphs) == 1;
  }
  // A copy of Labels would call font_reset for its copy of the Font as well, so Labels is handed
  // on by reference.
  ~Labels() { font_reset(&font); }
  // The text with its top-left corner at (x, top), glyphs size pixels tall.
  void draw(Canvas* canvas, int x, int top, int size, const uint8_t colour[3], const char* text) const {
    if (!loaded) return;
    // The pen keeps its fraction, so that rounding doesn't add up along a long text.
    float pen = (float)x;
    for (const char* c = text; *c; c++) {
      // Unsigned, since a plain char over 127 can be negative and would index before the tables.
      unsigned char g = (unsigned char)*c;
      // The space isn't among the glyphs loaded, so it moves the pen as far as a '-' does.
      float advance = font.advances[g == ' ' ? '-' : g] * size;
      if (g != ' ') {
        const float* r = font.glyphs[g];
        // The glyph's corners are fractions of the font picture; here they become texels.
        float u0 = r[0] * font.width, v0 = r[1] * font.height;
        float u1 = r[2] * font.width, v1 = r[3] * font.height;
        // A glyph that rounds to no width skips the inner loop, so px is never divided by 0.
        int w = (int)std::lround(advance);
        for (int py = 0; py < size; py++)
          for (int px = 0; px < w; px++) {
            // The texel under the pixel's centre is taken: with w 10, px 0 reads a twentieth of
            // the way across the glyph.
            int fx = (int)(u0 + (px + 0.5f) / w * (u1 - u0));
            int fy = (int)(v0 + (py + 0.5f) / size * (v1 - v0));
            if (fx < 0 || fy < 0 || fx >= font.width || fy >= font.height) continue;
            // Only the alpha byte counts. From half up the pixel gets the full colour, with no
            // blending at the edges.
            if (font.pixels[((size_t)fy * font.width + fx) * 4 + 3] >= 128)
              canvas->set((int)pen + px, top + py, colour);
          }
      }
      pen += advance;
    }
  }
};

// Blue through green to red over 0..1.
void speed_colour(float t, uint8_t c[3]) {
  // Clamped so that the casts below stay within a byte; a NaN becomes 0, as fmax returns its other
  // operand.
  t = std::fmin(std::fmax(t, 0.0f), 1.0f);
  // At 0 only blue is lit, at 0.5 only green, at 1 only red; 0.75 gives red 127, green 127, blue
  // 0.
  c[0] = (uint8_t)(255 * std::fmin(1.0f, std::fmax(0.0f, 2 * t - 1)));
  c[1] = (uint8_t)(255 * (1 - std::fabs(2 * t - 1)));
  c[2] = (uint8_t)(255 * std::fmin(1.0f, std::fmax(0.0f, 1 - 2 * t)));
}

void slot_colour(int slot, uint8_t c[3]) {
  // The four colours are used in turn, so slots 1 and 5 look alike in the strips.
  static const uint8_t COLOURS[4][3] = {{240, 200, 60}, {90, 200, 250}, {240, 110, 200}, {140, 240, 120}};
  for (int k = 0; k < 3; k++) c[k] = COLOURS[slot % 4][k];
}

// Each ground tile's colour, its picture's mean dimmed, so that the bed
// (loam, hardpack, sand) stands apart from the grass beside it.
std::vector<uint8_t> tile_colours(const Terrain* t) {
  // Tiles without a usable picture keep this grey of 60.
  std::vector<uint8_t> colours((size_t)t->tile_count * 3, 60);
  for (int i = 0; i < t->tile_count; i++) {
    const TileImage& image = t->tiles[i].tile_image;
    if (!image.pixels || image.width <= 0 || image.height <= 0) continue;
    double sum[3] = {0, 0, 0};
    int n = 0;
    // Every fourth texel both ways is enough for a mean: 128 x 128 gives 32 * 32 = 1024 samples.
    // Width and height are above 0 here, so n is at least 1 in the division below.
    for (int y = 0; y < image.height; y += 4)
      for (int x = 0; x < image.width; x += 4, n++)
        for (int c = 0; c < 3; c++) sum[c] += image.pixels[((size_t)y * image.width + x) * 4 + c];
    for (int c = 0; c < 3; c++) colours[(size_t)i * 3 + c] = (uint8_t)(sum[c] / n * 0.6);
  }
  return colours;
}

// The map: seen from above, x to the right and -z up the picture (riders
// at heading 0 ride up it).
struct Map {
  // cx, cz is the world point in the middle of the map, scale the pixels per foot. At 60 ft across
  // the scale is 580 / 60 = 9.67, so a point 10 ft right of cx lands at 450 + 97 = 547.
  float cx, cz, scale;
  int px(float x) const { return WIDTH / 2 + (int)std::lround((x - cx) * scale); }
  int py(float z) const { return MAP_HEIGHT / 2 + (int)std::lround((z - cz) * scale); }
};

// Goes backwards, from each map pixel to its world point and that point's tile, so that the ground
// has no holes at any scale. Map's px and py are undone here, and a change to them has to be made
// here too.
void draw_ground(Canvas* canvas, const Map& m) {
  const Terrain* t = g_terrain;
  if (!t || !t->tile_map || t->tile_count <= 0 || t->cell_size <= 0) return;
  std::vector<uint8_t> colours = tile_colours(t);
  int cells = 1 << t->size_log2;
  for (int y = 0; y < MAP_HEIGHT; y++)
    for (int x = 0; x < WIDTH; x++) {
      float wx = m.cx + (x - WIDTH / 2) / m.scale, wz = m.cz + (y - MAP_HEIGHT / 2) / m.scale;
      float fx = wx / t->cell_size, fz = wz / t->cell_size;
      // Tested before the casts to int, which would turn -0.5 into cell 0; written as a negation
      // so that a NaN is skipped as well.
      if (!(fx >= 0 && fz >= 0 && fx < cells && fz < cells)) continue;
      // The tile map is stored row by row along z, each row 2^size_log2 cells long.
      int tile = t->tile_map[(int)fx + ((size_t)(int)fz << t->size_log2)];
      if (tile < t->tile_count) canvas->set(x, y, &colours[(size_t)tile * 3]);
    }
}

void draw_checkpoints(Canvas* canvas, const Map& m, const Labels& labels) {
  for (int i = 0; i < g_gates.checkpoint_count; i++) {
    const Checkpoint& c = g_gates.checkpoints[i];
    float x = c.position[0], z = c.position[2], r = c.radius;
    // The circle's radius in pixels and 40 more for the label, so that a checkpoint whose centre
    // is off the map is still drawn when its edge shows.
    int x0 = m.px(x), y0 = m.py(z), reach = (int)(r * m.scale) + 40;
    if (x0 < -reach || y0 < -reach || x0 > WIDTH + reach || y0 > MAP_HEIGHT + reach) continue;
    // The circle is 128 short lines; the last one ends at the full turn, where the first began.
    for (int k = 0; k < 128; k++) {
      float a = k * (float)(2 * M_PI / 128), b = (k + 1) * (float)(2 * M_PI / 128);
      canvas->line(m.px(x + r * std::cos(a)), m.py(z + r * std::sin(a)), m.px(x + r * std::cos(b)),
                   m.py(z + r * std::sin(b)), CHECKPOINT);
    }
    // The way riders pass it.
    canvas->line(x0, y0, m.px(x + c.direction[0] * r), m.py(z + c.direction[2] * r), CHECKPOINT);
    char name[16];
    snprintf(name, sizeof name, "%d", i);
    labels.draw(canvas, x0 + 3, y0 + 3, 14, CHECKPOINT, name);
  }
}

void draw_map(Canvas* canvas, const RideTraceRow* rows, int count, float top_speed, const Labels& labels) {
  // Needs at least one row, which ride_plot has checked.
  float x0 = rows[0].position[0], x1 = x0, z0 = rows[0].position[2], z1 = z0;
  for (int i = 0; i < count; i++) {
    x0 = std::fmin(x0, rows[i].position[0]), x1 = std::fmax(x1, rows[i].position[0]);
    z0 = std::fmin(z0, rows[i].position[2]), z1 = std::fmax(z1, rows[i].position[2]);
  }
  // At least 60 ft across, so that the bed shows round a short ride.
  float span = std::fmax(std::fmax(x1 - x0, z1 - z0) * 1.1f, 60.0f);
  // Fitted to the map's height, its shorter side, with one scale both ways: a path 500 ft across
  // gives span 550 and 580 / 550 = 1.05 pixels a foot.
  Map m = {(x0 + x1) / 2, (z0 + z1) / 2, (MAP_HEIGHT - 2 * MARGIN) / span};
  // Keeps ground, circles and grid lines that run off the map's lower edge out of the strips.
  canvas->clip = MAP_HEIGHT;
  draw_ground(canvas, m);
  // A grid of 10, 50 or 250 ft.
  float step = span < 200 ? 10 : span < 1000 ? 50 : 250;
  // A whole picture width to each side, more than the map shows; Canvas::set drops the rest.
  float half = WIDTH / m.scale;
  // Starting on a multiple of step ties the lines to world coordinates: from -37 with step 10 the
  // first one is at -40.
  for (float g = std::floor((m.cx - half) / step) * step; g < m.cx + half; g += step)
    canvas->vline(m.px(g), 0, MAP_HEIGHT - 1, GRID);
  for (float g = std::floor((m.cz - half) / step) * step; g < m.cz + half; g += step)
    canvas->hline(m.py(g), 0, WIDTH - 1, GRID);
  draw_checkpoints(canvas, m, labels);
  // INT32_MIN marks a slot that has no point yet.
  std::vector<int> last_x(RIDER_SLOTS, INT32_MIN), last_y(RIDER_SLOTS, 0);
  for (int i = 0; i < count; i++) {
    uint8_t c[3];
    speed_colour(std::fabs(rows[i].speed_mph) / top_speed, c);
    int px = m.px(rows[i].position[0]), py = m.py(rows[i].position[2]);
    int slot = rows[i].slot;
    if (slot < 0 || slot >= RIDER_SLOTS) continue;
    // Three lines side by side thicken a steep stretch; a level one gets its thickness from the
    // dots.
    if (last_x[slot] != INT32_MIN)
      for (int d = -1; d <= 1; d++) canvas->line(last_x[slot] + d, last_y[slot], px + d, py, c);
    canvas->dot(px, py, c);
    last_x[slot] = px, last_y[slot] = py;
  }
  canvas->hline(MAP_HEIGHT - 1, 0, WIDTH - 1, AXIS);
  // The strips begin at row 600, so with the map's clip still set none of them would show.
  canvas->clip = HEIGHT;
  char legend[160];
  snprintf(legend, sizeof legend,
           "path from above, -z up: blue 0 to red %.0f mph; grid %.0f ft; bed from the tile map; "
           "checkpoints numbered", top_speed, step);
  labels.draw(canvas, MARGIN, MAP_HEIGHT - 20, 14, LABEL, legend);
}

float strip_value(const RideTraceRow& r, int strip) {
  // The numbers here are the places in low, high and names of draw_strips, and have to stay in
  // step with them.
  switch (strip) {
    case 0: return std::fabs(r.speed_mph);
    case 1: return r.lean;
    // Gears count from 0 in the trace, so this strip's scale runs 0 to 5 while its label says 1 to
    // 6.
    case 2: return (float)r.gear;
    case 3: return r.rpm;
    default: return (float)r.crash_timer;
  }
}

void draw_strips(Canvas* canvas, const RideTraceRow* rows, int count, int bikes, float top_speed,
                 const Labels& labels) {
  int last_tick = rows[count - 1].tick, first_tick = rows[0].tick;
  // At least 1, so that a trace of a single tick doesn't divide by 0.
  float ticks = (float)std::max(1, last_tick - first_tick);
  const float low[STRIPS] = {0, -(float)M_PI / 2, 0, 0, 0};
  const float high[STRIPS] = {top_speed, (float)M_PI / 2, 5, 15000, 512};
  char names[STRIPS][96];
  snprintf(names[0], sizeof names[0], "speed, mph: 0 to %.0f", top_speed);
  snprintf(names[1], sizeof names[1], "lean, degrees: -90 (right) to 90 (left), 0 in the middle");
  snprintf(names[2], sizeof names[2], "gear: 1 to 6");
  snprintf(names[3], sizeof names[3], "engine, rpm: 0 to 15000");
  snprintf(names[4], sizeof names[4], "crash timer, ticks: 0 to 512 (0 riding)");
  for (int s = 0; s < STRIPS; s++) {
    // Four pixels stay free above and below: strip 0 runs from 604 to 696.
    int y0 = MAP_HEIGHT + s * STRIP_HEIGHT + 4, y1 = y0 + STRIP_HEIGHT - 8;
    for (int t = first_tick; t <= last_tick; t += TICK_RATE) {
      int x = MARGIN + (int)((t - first_tick) / ticks * (WIDTH - 2 * MARGIN));
      canvas->vline(x, y0, y1, GRID);
    }
    canvas->hline(y1, MARGIN, WIDTH - MARGIN, AXIS);
    // Only lean goes below 0, and as its range is symmetric, 0 falls on the middle row.
    if (low[s] < 0) canvas->hline((y0 + y1) / 2, MARGIN, WIDTH - MARGIN, AXIS);
    // -1 can mean "no point yet", as x starts at MARGIN.
    std::vector<int> last_x(RIDER_SLOTS, -1), last_y(RIDER_SLOTS, 0);
    for (int i = 0; i < count; i++) {
      uint8_t c[3];
      int slot = rows[i].slot;
      slot_colour(slot, c);
      // A single bike's speed line takes the map's colours; with more bikes the slot's colour has
      // to tell them apart.
      if (bikes == 1 && s == 0) speed_colour(strip_value(rows[i], 0) / top_speed, c);
      // Upright, lean 0, gives 0.5; strip 1 runs from 704 to 796, so y is 796 - 46 = 750.
      float v = (strip_value(rows[i], s) - low[s]) / (high[s] - low[s]);
      // Values off the scale stay on the strip's edge: 16000 rpm is drawn at 15000.
      v = std::fmin(std::fmax(v, 0.0f), 1.0f);
      int x = MARGIN + (int)((rows[i].tick - first_tick) / ticks * (WIDTH - 2 * MARGIN));
      int y = y1 - (int)(v * (y1 - y0));
      if (slot < 0 || slot >= RIDER_SLOTS) continue;
      if (last_x[slot] < 0) canvas->set(x, y, c);
      else canvas->line(last_x[slot], last_y[slot], x, y, c);
      last_x[slot] = x, last_y[slot] = y;
    }
    labels.draw(canvas, MARGIN + 4, y0 + 1, 14, LABEL, names[s]);
  }
  char time[64];
  snprintf(time, sizeof time, "time: a line every second, %.2f s in all", ticks * TICK_SECONDS);
  labels.draw(canvas, WIDTH - MARGIN - 300, MAP_HEIGHT + 5, 14, LABEL, time);
}

}  // namespace

int ride_plot(const char* path, int bikes) {
  const RideTraceRow* rows = (const RideTraceRow*)g_ride_trace.items;
  int count = g_ride_trace.count;
  if (count <= 0) return 0;
  // The floor of 10 gives a standing bike a scale to divide by and keeps a crawl from showing red:
  // 2 mph is 0.2, a greenish blue.
  float top_speed = 10;
  for (int i = 0; i < count; i++) top_speed = std::fmax(top_speed, std::fabs(rows[i].speed_mph));
  Canvas canvas;
  Labels labels;
  draw_map(&canvas, rows, count, top_speed, labels);
  draw_strips(&canvas, rows, count, bikes, top_speed, labels);
  return image_write_png_rgb(path, canvas.rgb.data(), WIDTH, HEIGHT);
}

namespace {

constexpr int RACE_SIDE = 900;

// A colour per rider: hues round the wheel, in steps that keep
// neighbouring slots apart.
void rider_colour(int slot, uint8_t c[3]) {
  float h = std::fmod(slot * 0.381966f, 1.0f) * 6;
  float x = 1 - std::fabs(std::fmod(h, 2.0f) - 1);
  float rgb[3] = {0, 0, 0};
  int sector = (int)h;
  const int order[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}};
  rgb[order[sector][0]] = 1, rgb[order[sector][1]] = x;
  // Channels run from 60 to 255, so every rider stands out from the background of 24.
  for (int k = 0; k < 3; k++) c[k] = (uint8_t)(60 + 195 * rgb[k]);
}

struct View {
  float x0, z0, scale;
  int px(float x) const { return MARGIN + (int)std::lround((x - x0) * scale); }
  // Seen from above with -z up the picture: z grows down the page.
  int py(float z) const { return RACE_SIDE - MARGIN - (int)std::lround((z - z0) * scale); }
};

View race_view(const RideTraceRow* rows, int count) {
  // The bounds start inside out, so the first point taken sets all four.
  float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
  auto take = [&](float x, float z, float r) {
    lo[0] = std::fmin(lo[0], x - r), hi[0] = std::fmax(hi[0], x + r);
    lo[1] = std::fmin(lo[1], z - r), hi[1] = std::fmax(hi[1], z + r);
  };
  for (int i = 0; i < count; i++) take(rows[i].position[0], rows[i].position[2], 0);
  for (int i = 0; i < g_gates.checkpoint_count; i++)
    take(g_gates.checkpoints[i].position[0], g_gates.checkpoints[i].position[2],
         g_gates.checkpoints[i].radius);
  // 3 ft round each gate leaves room for its line, which reaches 1.5 ft to either side.
  for (int i = 0; i < g_gates.start_gate_count; i++)
    take(g_gates.start_gates[i].position[0], g_gates.start_gates[i].position[2], 3);
  // One scale for both axes keeps circles round. The floor of 1 ft covers a trace whose points all
  // coincide.
  float span = std::fmax(std::fmax(hi[0] - lo[0], hi[1] - lo[1]), 1.0f);
  View v;
  v.scale = (RACE_SIDE - 2 * MARGIN) / span;
  v.x0 = lo[0];
  // z flipped: the picture's top is the smallest z.
  v.z0 = lo[1];
  return v;
}

// y counts from the bottom, as the rows are stored.
void race_set(std::vector<uint8_t>* rgb, int x, int y, const uint8_t c[3]) {
  // race_view doesn't measure the follow paths, so their points can fall outside the picture and
  // are dropped here.
  if (x < 0 || y < 0 || x >= RACE_SIDE || y >= RACE_SIDE) return;
  // No flip as in Canvas::set, because View::py has turned y round already.
  uint8_t* p = &(*rgb)[((size_t)y * RACE_SIDE + x) * 3];
  p[0] = c[0], p[1] = c[1], p[2] = c[2];
}

void race_line(std::vector<uint8_t>* rgb, int x0, int y0, int x1, int y1, const uint8_t c[3]) {
  int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int i = 0; i <= steps; i++) {
    float t = steps ? (float)i / steps : 0;
    race_set(rgb, x0 + (int)std::lround(t * (x1 - x0)), y0 + (int)std::lround(t * (y1 - y0)), c);
  }
}

}  // namespace

int ride_race_plot(const char* path) {
  const RideTraceRow* rows = (const RideTraceRow*)g_ride_trace.items;
  int count = g_ride_trace.count;
  if (count <= 0) return 0;
  std::vector<uint8_t> rgb((size_t)RACE_SIDE * RACE_SIDE * 3, 24);
  View v = race_view(rows, count);
  const uint8_t CHECKPOINT[3] = {200, 200, 200}, GATE[3] = {255, 255, 255};
  for (int i = 0; i < g_gates.checkpoint_count; i++) {
    const Checkpoint& c = g_gates.checkpoints[i];
    float x = c.position[0], z = c.position[2], r = c.radius;
    for (int k = 0; k < 256; k++) {
      float a = k * (float)(2 * M_PI / 256), b = (k + 1) * (float)(2 * M_PI / 256);
      race_line(&rgb, v.px(x + r * std::cos(a)), v.py(z + r * std::sin(a)),
                v.px(x + r * std::cos(b)), v.py(z + r * std::sin(b)), CHECKPOINT);
    }
    // The way riders pass it, from the centre.
    race_line(&rgb, v.px(x), v.py(z), v.px(x + c.direction[0] * r),
              v.py(z + c.direction[2] * r), CHECKPOINT);
  }
  for (int i = 0; i < g_gates.start_gate_count; i++) {
    const StartGate& g = g_gates.start_gates[i];
    // Across the way the riders face, -(sin a, cos a).
    float ax = std::cos(g.angle), az = -std::sin(g.angle);
    float x = g.position[0], z = g.position[2];
    race_line(&rgb, v.px(x - 1.5f * ax), v.py(z - 1.5f * az), v.px(x + 1.5f * ax),
              v.py(z + 1.5f * az), GATE);
  }
  // The robots' follow paths first, dim, broken where a robot's place on
  // its path jumps (a path begun again); the ridden paths over them.
  std::vector<int> last(RIDER_SLOTS, -1);
  // last holds row numbers here, not pixels, since the test for a jump needs the earlier point in
  // feet.
  for (int i = 0; i < count; i++) {
    const RideTraceRow& r = rows[i];
    if (!r.follows) continue;
    uint8_t c[3];
    rider_colour(r.slot, c);
    // Dims 255 to 125 and leaves 60 at 60, still above the background.
    for (uint8_t& k : c) k = (uint8_t)(k / 3 + 40);
    int x = v.px(r.follow[0]), y = v.py(r.follow[2]);
    if (last[r.slot] >= 0) {
      const RideTraceRow& p = rows[last[r.slot]];
      if (std::hypot(p.follow[0] - r.follow[0], p.follow[2] - r.follow[2]) < 10)
        race_line(&rgb, v.px(p.follow[0]), v.py(p.follow[2]), x, y, c);
    }
    last[r.slot] = i;
  }
  // Cleared, or each rider's first point would be joined to the last row of the pass before.
  last.assign(RIDER_SLOTS, -1);
  for (int i = 0; i < count; i++) {
    const RideTraceRow& r = rows[i];
    uint8_t c[3];
    rider_colour(r.slot, c);
    int x = v.px(r.position[0]), y = v.py(r.position[2]);
    if (last[r.slot] >= 0) {
      const RideTraceRow& p = rows[last[r.slot]];
      race_line(&rgb, v.px(p.position[0]), v.py(p.position[2]), x, y, c);
    }
    last[r.slot] = i;
  }
  return image_write_png_rgb(path, rgb.data(), RACE_SIDE, RACE_SIDE);
}
