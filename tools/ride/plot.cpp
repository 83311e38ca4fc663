#include "tools/ride/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "base/gfx/image.h"
#include "base/util/constants.h"
#include "bike/bike.h"
#include "tools/ride/ride.h"
#include "world/gates.h"

namespace {

constexpr int WIDTH = 900, MAP_HEIGHT = 600, STRIP_HEIGHT = 100, STRIPS = 5, MARGIN = 10;
constexpr int HEIGHT = MAP_HEIGHT + STRIPS * STRIP_HEIGHT;

struct Canvas {
  std::vector<uint8_t> rgb = std::vector<uint8_t>((size_t)WIDTH * HEIGHT * 3, 24);
  void set(int x, int y, const uint8_t c[3]) {
    if (x < 0 || y < 0 || x >= WIDTH || y >= HEIGHT) return;
    uint8_t* p = &rgb[((size_t)(HEIGHT - 1 - y) * WIDTH + x) * 3];  // rows bottom first
    p[0] = c[0], p[1] = c[1], p[2] = c[2];
  }
  void dot(int x, int y, const uint8_t c[3]) {
    for (int dy = -1; dy <= 1; dy++)
      for (int dx = -1; dx <= 1; dx++) set(x + dx, y + dy, c);
  }
  void line(int x0, int y0, int x1, int y1, const uint8_t c[3]) {
    int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; i++) {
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

const uint8_t GRID[3] = {60, 60, 60}, AXIS[3] = {110, 110, 110};

// Blue through green to red over 0..1.
void speed_colour(float t, uint8_t c[3]) {
  t = std::fmin(std::fmax(t, 0.0f), 1.0f);
  c[0] = (uint8_t)(255 * std::fmin(1.0f, std::fmax(0.0f, 2 * t - 1)));
  c[1] = (uint8_t)(255 * (1 - std::fabs(2 * t - 1)));
  c[2] = (uint8_t)(255 * std::fmin(1.0f, std::fmax(0.0f, 1 - 2 * t)));
}

void slot_colour(int slot, uint8_t c[3]) {
  static const uint8_t COLOURS[4][3] = {{240, 200, 60}, {90, 200, 250}, {240, 110, 200}, {140, 240, 120}};
  for (int k = 0; k < 3; k++) c[k] = COLOURS[slot % 4][k];
}

void draw_map(Canvas* canvas, const RideTraceRow* rows, int count, float top_speed) {
  float x0 = rows[0].position[0], x1 = x0, z0 = rows[0].position[2], z1 = z0;
  for (int i = 0; i < count; i++) {
    x0 = std::fmin(x0, rows[i].position[0]), x1 = std::fmax(x1, rows[i].position[0]);
    z0 = std::fmin(z0, rows[i].position[2]), z1 = std::fmax(z1, rows[i].position[2]);
  }
  float span = std::fmax(std::fmax(x1 - x0, z1 - z0), 10.0f);
  float scale = (MAP_HEIGHT - 2 * MARGIN) / span;
  float cx = (x0 + x1) / 2, cz = (z0 + z1) / 2;
  // A grid of 10, 50 or 250 ft; x to the right, -z up the picture.
  float step = span < 200 ? 10 : span < 1000 ? 50 : 250;
  for (float g = std::floor((cx - span) / step) * step; g < cx + span; g += step)
    canvas->vline(WIDTH / 2 + (int)((g - cx) * scale), 0, MAP_HEIGHT - 1, GRID);
  for (float g = std::floor((cz - span) / step) * step; g < cz + span; g += step)
    canvas->hline(MAP_HEIGHT / 2 + (int)((g - cz) * scale), 0, WIDTH - 1, GRID);
  std::vector<int> last_x(RIDER_SLOTS, INT32_MIN), last_y(RIDER_SLOTS, 0);
  for (int i = 0; i < count; i++) {
    uint8_t c[3];
    speed_colour(std::fabs(rows[i].speed_mph) / top_speed, c);
    int px = WIDTH / 2 + (int)((rows[i].position[0] - cx) * scale);
    int py = MAP_HEIGHT / 2 + (int)((rows[i].position[2] - cz) * scale);
    int slot = rows[i].slot;
    if (slot < 0 || slot >= RIDER_SLOTS) continue;
    if (last_x[slot] != INT32_MIN)
      for (int d = -1; d <= 1; d++) canvas->line(last_x[slot] + d, last_y[slot], px + d, py, c);
    canvas->dot(px, py, c);
    last_x[slot] = px, last_y[slot] = py;
  }
  canvas->hline(MAP_HEIGHT - 1, 0, WIDTH - 1, AXIS);
}

float strip_value(const RideTraceRow& r, int strip) {
  switch (strip) {
    case 0: return std::fabs(r.speed_mph);
    case 1: return r.lean;
    case 2: return (float)r.gear;
    case 3: return r.rpm;
    default: return (float)r.crash_timer;
  }
}

void draw_strips(Canvas* canvas, const RideTraceRow* rows, int count, int bikes, float top_speed) {
  int last_tick = rows[count - 1].tick, first_tick = rows[0].tick;
  float ticks = (float)std::max(1, last_tick - first_tick);
  const float low[STRIPS] = {0, -(float)M_PI / 2, 0, 0, 0};
  const float high[STRIPS] = {top_speed, (float)M_PI / 2, 5, 15000, 512};
  for (int s = 0; s < STRIPS; s++) {
    int y0 = MAP_HEIGHT + s * STRIP_HEIGHT + 4, y1 = y0 + STRIP_HEIGHT - 8;
    for (int t = first_tick; t <= last_tick; t += TICK_RATE) {
      int x = MARGIN + (int)((t - first_tick) / ticks * (WIDTH - 2 * MARGIN));
      canvas->vline(x, y0, y1, GRID);
    }
    canvas->hline(y1, MARGIN, WIDTH - MARGIN, AXIS);
    if (low[s] < 0) canvas->hline((y0 + y1) / 2, MARGIN, WIDTH - MARGIN, AXIS);
    std::vector<int> last_x(RIDER_SLOTS, -1), last_y(RIDER_SLOTS, 0);
    for (int i = 0; i < count; i++) {
      uint8_t c[3];
      int slot = rows[i].slot;
      slot_colour(slot, c);
      if (bikes == 1 && s == 0) speed_colour(strip_value(rows[i], 0) / top_speed, c);
      float v = (strip_value(rows[i], s) - low[s]) / (high[s] - low[s]);
      v = std::fmin(std::fmax(v, 0.0f), 1.0f);
      int x = MARGIN + (int)((rows[i].tick - first_tick) / ticks * (WIDTH - 2 * MARGIN));
      int y = y1 - (int)(v * (y1 - y0));
      if (slot < 0 || slot >= RIDER_SLOTS) continue;
      if (last_x[slot] < 0) canvas->set(x, y, c);
      else canvas->line(last_x[slot], last_y[slot], x, y, c);
      last_x[slot] = x, last_y[slot] = y;
    }
  }
}

}  // namespace

int ride_plot(const char* path, int bikes) {
  const RideTraceRow* rows = (const RideTraceRow*)g_ride_trace.items;
  int count = g_ride_trace.count;
  if (count <= 0) return 0;
  float top_speed = 10;
  for (int i = 0; i < count; i++) top_speed = std::fmax(top_speed, std::fabs(rows[i].speed_mph));
  Canvas canvas;
  draw_map(&canvas, rows, count, top_speed);
  draw_strips(&canvas, rows, count, bikes, top_speed);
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
  for (int k = 0; k < 3; k++) c[k] = (uint8_t)(60 + 195 * rgb[k]);
}

struct View {
  float x0, z0, scale;
  int px(float x) const { return MARGIN + (int)std::lround((x - x0) * scale); }
  // Seen from above with -z up the picture: z grows down the page.
  int py(float z) const { return RACE_SIDE - MARGIN - (int)std::lround((z - z0) * scale); }
};

View race_view(const RideTraceRow* rows, int count) {
  float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
  auto take = [&](float x, float z, float r) {
    lo[0] = std::fmin(lo[0], x - r), hi[0] = std::fmax(hi[0], x + r);
    lo[1] = std::fmin(lo[1], z - r), hi[1] = std::fmax(hi[1], z + r);
  };
  for (int i = 0; i < count; i++) take(rows[i].position[0], rows[i].position[2], 0);
  for (int i = 0; i < g_gates.checkpoint_count; i++)
    take(g_gates.checkpoints[i].position[0], g_gates.checkpoints[i].position[2],
         g_gates.checkpoints[i].radius);
  for (int i = 0; i < g_gates.start_gate_count; i++)
    take(g_gates.start_gates[i].position[0], g_gates.start_gates[i].position[2], 3);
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
  if (x < 0 || y < 0 || x >= RACE_SIDE || y >= RACE_SIDE) return;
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
  std::vector<int> last(RIDER_SLOTS, -1);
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
