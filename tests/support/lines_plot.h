// A picture of learned lines from above, for people: the course's bed in
// sand over grass, the switch-point checkpoints as yellow rings (other
// checkpoints grey), and every line of the store drawn point to point,
// coloured by speed (blue slow, red fast) and white where it is airborne,
// with a cyan tick where each line begins.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/gfx/image.h"
#include "support/files.h"
#include "tools/trackgen/course.h"
#include "world/gates.h"

class LinesPlot {
 public:
  // The square of side feet from (x0, z0), pixels wide.
  LinesPlot(float x0, float z0, float side, int pixels)
      : x0_(x0), z0_(z0), scale_(pixels / side), n_(pixels), rgb_((size_t)pixels * pixels * 3) {
    for (size_t i = 0; i < rgb_.size(); i += 3) set(i, 52, 84, 40);
  }

  // The square around the course, with a margin.
  static LinesPlot around(const Course& course, int pixels) {
    float x0 = 1e9f, z0 = 1e9f, x1 = -1e9f, z1 = -1e9f;
    for (const CoursePath* path : {&course.loop, &course.spur})
      for (const CourseStation& s : path->stations) {
        x0 = std::min(x0, s.x - s.width);
        z0 = std::min(z0, s.z - s.width);
        x1 = std::max(x1, s.x + s.width);
        z1 = std::max(z1, s.z + s.width);
      }
    float side = std::max(x1 - x0, z1 - z0);
    return LinesPlot(x0, z0, side, pixels);
  }

  void bed(const CoursePath& path) {
    const float step = 0.5f / scale_;
    for (const CourseStation& s : path.stations)
      for (float a = -0.5f; a < 0.5f; a += step)  // a station's foot of the bed
        for (float o = -s.width / 2; o <= s.width / 2; o += step)
          dot(s.x + a * s.dx + o * s.dz, s.z + a * s.dz - o * s.dx, 150, 128, 96);
  }

  void checkpoints(const TimingGates& gates) {
    for (int e = 0; e < gates.first_lap_len + gates.lap_len; e++) {
      int entry = gates.sequence[e];
      const Checkpoint& c = gates.checkpoints[entry % GATE_NO_SWITCH_POINT];
      bool sw = entry < GATE_NO_SWITCH_POINT;
      for (int k = 0; k < 720; k++) {
        float a = k * 3.14159265f / 360;
        dot(c.position[0] + c.radius * std::cos(a), c.position[2] + c.radius * std::sin(a),
            sw ? 255 : 110, sw ? 220 : 110, sw ? 0 : 110);
      }
    }
  }

  // Every line of the store; speeds scale from 0 to top ft/s.
  void lines(const LineSlot* store, int segments, float top) {
    for (int i = 0; i < segments * LINE_SLOTS; i++) {
      const LineSlot& l = store[i];
      for (int k = 0; k + 1 < l.count; k++) segment(l.points[k], l.points[k + 1], top);
      if (l.count) {
        const LinePoint& p = l.points[0];
        for (int d = -1; d <= 1; d++) dot(p.x + d / scale_, p.z, 0, 230, 230);
      }
    }
  }

  // A ridden path, point to point, coloured by speed as the lines are.
  void path(const std::vector<LinePoint>& points, float top) {
    for (size_t k = 0; k + 1 < points.size(); k++) segment(points[k], points[k + 1], top);
  }

  // A disc of radius feet at (x, z).
  void mark(float x, float z, float radius, int r, int g, int b) {
    const float step = 0.5f / scale_;
    for (float dx = -radius; dx <= radius; dx += step)
      for (float dz = -radius; dz <= radius; dz += step)
        if (dx * dx + dz * dz <= radius * radius) dot(x + dx, z + dz, r, g, b);
  }

  // The picture held against the course it shows, read back from its
  // pixels: the bed where the course lies and nowhere else, each
  // checkpoint's ring, and the lines' pixels within margin feet of the bed.
  struct Faults {
    int bed_gaps = 0;       // points of the bed showing grass
    int stray_bed = 0;      // bed-coloured pixels off the bed
    int rings_missing = 0;  // checkpoints less than half of whose ring shows
    int line_pixels = 0;    // pixels of the lines and their start ticks
    int lines_off_bed = 0;  // of them, farther than margin off the bed
    float farthest = 0;     // the farthest of them, feet off the bed
    bool written = false;
  };
  Faults faults(const Course& course, const TimingGates& gates, float margin) const {
    Faults out;
    static CourseIndex index;
    course_index_build(&index, &course, 200);
    const float pixel = 1 / scale_;
    auto edge = [&](float x, float z) {
      CourseHit hit = course_locate(index, x, z);
      return hit.path ? hit.edge : 1e9f;
    };
    for (int py = 0; py < n_; py++)
      for (int px = 0; px < n_; px++) {
        Kind kind = kind_at(px, py);
        if (kind != BED && kind != LINE) continue;
        float e = edge(x0_ + (px + 0.5f) * pixel, z0_ + (py + 0.5f) * pixel);
        if (kind == BED) out.stray_bed += e > pixel;
        if (kind == LINE) {
          out.line_pixels++;
          out.lines_off_bed += e > margin + pixel;
          out.farthest = std::max(out.farthest, e);
        }
      }
    for (const CoursePath* path : {&course.loop, &course.spur})
      for (const CourseStation& s : path->stations)
        for (float o = -s.width / 2 + 2 * pixel; o <= s.width / 2 - 2 * pixel; o += 2 * pixel)
          out.bed_gaps += kind_at_world(s.x + o * s.dz, s.z - o * s.dx) == GRASS;
    for (int c = 0; c < gates.checkpoint_count; c++) {
      const Checkpoint& p = gates.checkpoints[c];
      int inside = 0, ring = 0;
      for (int k = 0; k < 72; k++) {
        float a = k * 3.14159265f / 36;
        Kind kind = kind_at_world(p.position[0] + p.radius * std::cos(a), p.position[2] + p.radius * std::sin(a));
        inside += kind != OUTSIDE;
        ring += kind == RING;
      }
      out.rings_missing += 2 * ring < inside || inside == 0;
    }
    return out;
  }

  bool write(const std::string& path) {
    test_make_folders(path);
    // Rows bottom first: z grows downward in the picture.
    std::vector<uint8_t> flipped(rgb_.size());
    for (int y = 0; y < n_; y++)
      std::copy_n(&rgb_[(size_t)y * n_ * 3], n_ * 3, &flipped[(size_t)(n_ - 1 - y) * n_ * 3]);
    return image_write_png_rgb(path.c_str(), flipped.data(), n_, n_) == 1;
  }

 private:
  enum Kind { OUTSIDE, GRASS, BED, RING, LINE };
  Kind kind_at(int px, int py) const {
    if (px < 0 || py < 0 || px >= n_ || py >= n_) return OUTSIDE;
    const uint8_t* p = &rgb_[((size_t)py * n_ + px) * 3];
    auto is = [p](int r, int g, int b) { return p[0] == r && p[1] == g && p[2] == b; };
    if (is(52, 84, 40)) return GRASS;
    if (is(150, 128, 96)) return BED;
    if (is(255, 220, 0) || is(110, 110, 110)) return RING;
    return LINE;  // a line's speed colour, white in the air or a start's cyan tick
  }
  Kind kind_at_world(float x, float z) const {
    return kind_at((int)std::floor((x - x0_) * scale_), (int)std::floor((z - z0_) * scale_));
  }
  void set(size_t i, int r, int g, int b) {
    rgb_[i] = (uint8_t)r;
    rgb_[i + 1] = (uint8_t)g;
    rgb_[i + 2] = (uint8_t)b;
  }
  void dot(float x, float z, int r, int g, int b) {
    int px = (int)((x - x0_) * scale_), py = (int)((z - z0_) * scale_);
    if (px < 0 || py < 0 || px >= n_ || py >= n_) return;
    set(((size_t)py * n_ + px) * 3, r, g, b);
  }
  void segment(const LinePoint& a, const LinePoint& b, float top) {
    float len = std::hypot(b.x - a.x, b.z - a.z) * scale_;
    int steps = std::max(1, (int)(len * 2));
    for (int k = 0; k <= steps; k++) {
      float u = (float)k / steps;
      const LinePoint& near = u < 0.5f ? a : b;
      float v = std::clamp(std::fabs(near.speed) / top, 0.0f, 1.0f);
      int r = near.speed < 0 ? 255 : (int)(255 * v), g = near.speed < 0 ? 255 : (int)(60 * (1 - std::fabs(2 * v - 1))),
          bl = near.speed < 0 ? 255 : (int)(255 * (1 - v));
      dot(a.x + (b.x - a.x) * u, a.z + (b.z - a.z) * u, r, g, bl);
    }
  }
  float x0_, z0_, scale_;
  int n_;
  std::vector<uint8_t> rgb_;
};

// The course's bed, its checkpoints and the store's lines of every
// segment, 1200 pixels wide, written to path; what the picture shows, held
// against the course with the lines allowed margin feet off the bed.
inline LinesPlot::Faults lines_plot_course(const Course& course, const LineSlot* store, int segments,
                                           const std::string& path, float margin) {
  LinesPlot plot = LinesPlot::around(course, 1200);
  plot.bed(course.loop);
  plot.bed(course.spur);
  plot.checkpoints(g_gates);
  plot.lines(store, segments, 75);
  LinesPlot::Faults faults = plot.faults(course, g_gates, margin);
  faults.written = plot.write(path);
  return faults;
}
