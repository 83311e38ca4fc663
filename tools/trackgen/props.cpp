/*
 * Builds textured meshes, ball shapes and small pictures in memory and turns them into the text or
 * bytes of their files. Boxes and cylinders are made of quads, and wm_quad appends to the mesh it
 * is given, so several parts can share one mesh before wm_text writes it. Canvas shapes are
 * blended onto the pixels already there, so the order of the drawing calls decides what covers
 * what. Grain changes only what has been drawn by then, and the canvas writers read the pixels
 * without altering them.
 */
#include "tools/trackgen/props.h"

#include <cmath>

#include "tools/mkdata/kit/kit.h"
#include "tools/trackgen/noise.h"

namespace {

constexpr float PI = 3.14159265358979f;

void add_vertex(WmMesh* mesh, const float p[3], const float n[3], float u, float v) {
  mesh->vertices.insert(mesh->vertices.end(), {p[0], p[1], p[2], n[0], n[1], n[2], u, v});
}

int vertex_count(const WmMesh& mesh) { return (int)(mesh.vertices.size() / 8); }

// Colours are 0xRRGGBBAA. The pixel's own alpha moves towards 255 by the same share as its colour
// moves towards the new one: a channel of 100 under 200 at alpha 128 becomes 150. The 0.5 rounds
// to nearest.
void blend(uint8_t* pixel, uint32_t colour) {
  float a = (colour & 255) / 255.0f;
  const uint8_t c[3] = {(uint8_t)(colour >> 24), (uint8_t)(colour >> 16), (uint8_t)(colour >> 8)};
  for (int i = 0; i < 3; i++) pixel[i] = (uint8_t)(pixel[i] + (c[i] - pixel[i]) * a + 0.5f);
  pixel[3] = (uint8_t)(pixel[3] + (255 - pixel[3]) * a + 0.5f);
}

}  // namespace

// Corners run counter-clockwise as seen from the front; the normal is the cross product of the
// edges from corner 0 to corners 1 and 3, so the four should lie in one plane. Each quad adds its
// own four vertices, which keeps the edges between faces sharp. A quad with no area gets a zero
// normal instead of a division by zero.
void wm_quad(WmMesh* mesh, const float p[4][3], const float uv[4][2]) {
  float e1[3], e2[3], n[3];
  for (int i = 0; i < 3; i++) {
    e1[i] = p[1][i] - p[0][i];
    e2[i] = p[3][i] - p[0][i];
  }
  n[0] = e1[1] * e2[2] - e1[2] * e2[1];
  n[1] = e1[2] * e2[0] - e1[0] * e2[2];
  n[2] = e1[0] * e2[1] - e1[1] * e2[0];
  float length = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (float& c : n) c = length > 0 ? c / length : 0;
  int first = vertex_count(*mesh);
  for (int k = 0; k < 4; k++) add_vertex(mesh, p[k], n, uv[k][0], uv[k][1]);
  mesh->triangles.insert(mesh->triangles.end(),
                         {first, first + 1, first + 2, first, first + 2, first + 3});
}

// Each lo must be below its hi: swapping one axis reverses the winding and turns the normals
// inward. All six faces show the same texture rectangle.
void wm_box(WmMesh* mesh, const float lo[3], const float hi[3], float u0, float v0, float u1,
            float v1) {
  const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  const float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
  const float faces[6][4][3] = {
      {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},  // +z
      {{x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}},  // -z
      {{x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}},  // +x
      {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}},  // -x
      {{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}},  // +y
      {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},  // -y
  };
  for (const auto& face : faces) wm_quad(mesh, face, uv);
}

// An open tube without end caps: c is the centre of one end, and the length runs from there
// towards +y or +x. Segments are flat, each with a single normal.
void wm_cylinder(WmMesh* mesh, const float c[3], float radius, float length, int segments,
                 bool along_x, float u0, float u1) {
  // Built along y, then turned onto x when asked.
  auto place = [&](float a, float b, float h, float* out) {
    if (along_x) {
      out[0] = c[0] + h;
      out[1] = c[1] + a;
      out[2] = c[2] + b;
    } else {
      out[0] = c[0] + a;
      out[1] = c[1] + h;
      out[2] = c[2] + b;
    }
  };
  for (int i = 0; i < segments; i++) {
    float a0 = 2 * PI * i / segments, a1 = 2 * PI * (i + 1) / segments;
    float p[4][3];
    place(radius * sinf(a0), radius * cosf(a0), 0, p[0]);
    place(radius * sinf(a1), radius * cosf(a1), 0, p[1]);
    place(radius * sinf(a1), radius * cosf(a1), length, p[2]);
    place(radius * sinf(a0), radius * cosf(a0), length, p[3]);
    float s0 = u0 + (u1 - u0) * i / segments, s1 = u0 + (u1 - u0) * (i + 1) / segments;
    const float uv[4][2] = {{s0, 0}, {s1, 0}, {s1, 1}, {s0, 1}};
    // Laying the ring in the y-z plane reverses its winding, so the corners are swapped in pairs
    // to keep the normals pointing outward.
    if (along_x) {
      const float q[4][3] = {{p[1][0], p[1][1], p[1][2]}, {p[0][0], p[0][1], p[0][2]},
                             {p[3][0], p[3][1], p[3][2]}, {p[2][0], p[2][1], p[2][2]}};
      wm_quad(mesh, q, uv);
    } else {
      wm_quad(mesh, p, uv);
    }
  }
}

// Each mesh's header carries its vertex and triangle counts, followed by that many lines of each.
// Triangle indices start from 0 again in each mesh.
std::string wm_text(const std::vector<WmMesh>& meshes) {
  std::string text = "WM1\n";
  for (const WmMesh& m : meshes) {
    text += mkdata_format("%g %g %g %g %g %d %d\n", m.material, m.alpha, m.r, m.g, m.b,
                          vertex_count(m), (int)(m.triangles.size() / 3));
    for (size_t i = 0; i < m.vertices.size(); i += 8) {
      const float* v = &m.vertices[i];
      text += mkdata_format("%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f\n", v[0], v[1], v[2], v[3],
                            v[4], v[5], v[6], v[7]);
    }
    for (size_t i = 0; i < m.triangles.size(); i += 3)
      text += mkdata_format("%d %d %d\n", m.triangles[i], m.triangles[i + 1], m.triangles[i + 2]);
  }
  return text;
}

// Friction, stiffness and damping are repeated on each ball's line, so one shape has the same
// surface throughout.
std::string shp_text(const std::vector<ShapeBall>& balls, float friction, float stiffness,
                     float damping) {
  std::string text = mkdata_format("%d\n", (int)balls.size());
  for (const ShapeBall& b : balls)
    text += mkdata_format("%g %g %g %g %g %g %g\n", b.x, b.y, b.z, b.radius, friction, stiffness,
                          damping);
  return text;
}

// The fill is stored as it is, not blended, so a fill with alpha 0 gives a clear canvas.
Canvas::Canvas(int w, int h, uint32_t fill) : width(w), height(h), rgba((size_t)w * h * 4) {
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = (uint8_t)(fill >> 24);
    rgba[i + 1] = (uint8_t)(fill >> 16);
    rgba[i + 2] = (uint8_t)(fill >> 8);
    rgba[i + 3] = (uint8_t)fill;
  }
}

// The left and top edges go by pixel centres, while the right and bottom ones take in a partly
// covered pixel: x from 1.6 to 3.2 paints columns 2 and 3. Parts off the canvas are clipped.
void Canvas::rect(float x0, float y0, float x1, float y1, uint32_t colour) {
  for (int y = (int)fmaxf(0, floorf(y0)); y < height && y < y1; y++)
    for (int x = (int)fmaxf(0, floorf(x0)); x < width && x < x1; x++)
      if (x + 0.5f >= x0 && y + 0.5f >= y0) blend(&rgba[((size_t)y * width + x) * 4], colour);
}

void Canvas::ellipse(float cx, float cy, float rx, float ry, uint32_t colour) {
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
      if (dx * dx + dy * dy <= 1) blend(&rgba[((size_t)y * width + x) * 4], colour);
    }
}

// Dividing by the signed area makes either winding work: (0,0), (4,0), (0,4) has 16, the reverse
// order -16, and the signs cancel for points inside. Corners in a line enclose nothing and are
// skipped.
void Canvas::triangle(const float a[2], const float b[2], const float c[2], uint32_t colour) {
  auto side = [](const float* p, const float* q, float x, float y) {
    return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0]);
  };
  float area = side(a, b, c[0], c[1]);
  if (area == 0) return;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      float px = x + 0.5f, py = y + 0.5f;
      float s0 = side(a, b, px, py) / area, s1 = side(b, c, px, py) / area,
            s2 = side(c, a, px, py) / area;
      if (s0 >= 0 && s1 >= 0 && s2 >= 0) blend(&rgba[((size_t)y * width + x) * 4], colour);
    }
}

// Two triangles form a rectangle w wide with square ends at the endpoints: (0,5) to (10,5) with w
// 2 covers y 4 to 6.
void Canvas::line(float x0, float y0, float x1, float y1, float w, uint32_t colour) {
  float dx = x1 - x0, dy = y1 - y0, length = sqrtf(dx * dx + dy * dy);
  if (length == 0) return;
  float nx = -dy / length * w / 2, ny = dx / length * w / 2;
  const float a[2] = {x0 + nx, y0 + ny}, b[2] = {x1 + nx, y1 + ny};
  const float c[2] = {x1 - nx, y1 - ny}, d[2] = {x0 - nx, y0 - ny};
  triangle(a, b, c, colour);
  triangle(a, c, d, colour);
}

// One factor for all three channels varies brightness and keeps the hue: amount 0.2 with noise
// 0.75 gives 1.1. Keep amount within 0 to 1, as a negative product doesn't fit a byte.
void Canvas::grain(float amount, uint32_t seed) {
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      uint8_t* p = &rgba[((size_t)y * width + x) * 4];
      if (!p[3]) continue;
      float f = 1 + amount * (2 * noise_unit(x, y, seed) - 1);
      for (int i = 0; i < 3; i++) p[i] = (uint8_t)fminf(255, p[i] * f + 0.5f);
    }
}

// Without alpha the fourth byte is dropped, not composited, so clear pixels come out in their
// stored colour.
std::string canvas_png(const Canvas& canvas, bool alpha) {
  if (alpha)
    return mkdata_png(canvas.width, canvas.height, MKDATA_PNG_RGBA, 8, canvas.rgba.data());
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < canvas.rgba.size(); i += 4)
    rgb.insert(rgb.end(), {canvas.rgba[i], canvas.rgba[i + 1], canvas.rgba[i + 2]});
  return mkdata_png(canvas.width, canvas.height, MKDATA_PNG_RGB, 8, rgb.data());
}

// The pixels follow the header as raw bytes, zeros included, so the result must be written by its
// size, not as a C string.
std::string canvas_ppm(const Canvas& canvas) {
  std::string text = mkdata_format("P6\n%d %d\n255\n", canvas.width, canvas.height);
  for (size_t i = 0; i < canvas.rgba.size(); i += 4)
    text.append((const char*)&canvas.rgba[i], 3);
  return text;
}
