/*
 * Works out the colour of one ground sample: ground_shade_sample builds a fan of eight triangles
 * to the neighbours, averages their unit normals, and turns the angle to the sun, the shadow and
 * the ambient light into three clamped bytes.
 */
#include "world/ground_shade.h"

#include <cmath>

#include "world/terrain.h"

namespace {

int clamp_index(int v, int samples) { return v < 0 ? 0 : v >= samples ? samples - 1 : v; }

void normalise(float* v) {
  float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 0) {
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
  }
}

}  // namespace

void ground_shade_sample(const Terrain* t, int x, int z, const float* sun, const float* sun_color,
                         const float* ambient, uint8_t* rgb) {
  // The ring order matters: crossing each neighbour with the one before it makes a level field's
  // normal point to +y. Reversed, the sunlit sides would go dark.
  static const int AROUND[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                   {1, 1},   {0, 1},  {-1, 1}, {-1, 0}};
  int U = t->samples;
  x = clamp_index(x, U);
  z = clamp_index(z, U);
  float s = t->spacing;
  float p[3] = {(float)x * s, t->heights[x + U * z], (float)z * s};
  float q[8][3];
  for (int k = 0; k < 8; k++) {
    int a = x + AROUND[k][0], b = z + AROUND[k][1];
    q[k][0] = (float)a * s - p[0];
    // Past the border the height of the edge sample is repeated while the position still moves on,
    // so no triangle collapses.
    q[k][1] = t->heights[clamp_index(a, U) + U * clamp_index(b, U)] - p[1];
    q[k][2] = (float)b * s - p[2];
  }
  float normal[3] = {0, 0, 0};
  for (int k = 0; k < 8; k++) {
    const float* a = q[(k + 1) % 8];
    const float* b = q[k];
    float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    normalise(c);
    normal[0] += c[0];
    normal[1] += c[1];
    normal[2] += c[2];
  }
  normalise(normal);
  float light = normal[0] * sun[0] + normal[1] * sun[1] + normal[2] * sun[2];
  light = light < 0 ? 0 : light > 1 ? 1 : light;
  if (t->shadows) light *= 1.0f - (float)t->shadows[x + U * z] / 255.0f;
  for (int c = 0; c < 3; c++) {
    float value = (sun_color[c] * light + ambient[c]) / 2 * 255;
    rgb[c] = (uint8_t)(value < 0 ? 0 : value > 255 ? 255 : value);
  }
}
