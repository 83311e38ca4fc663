/*
 * Colours the sky for any direction and fills square pictures with it. sky_picture turns each
 * pixel centre into a direction, through a box face's corners or the environment disc, passes it
 * to sky_colour and rounds the result to bytes; sky_ppm puts a header before such bytes. The
 * direction functions need not return unit vectors, since sky_colour normalises what it gets.
 */
#include "tools/trackgen/sky.h"

#include <cmath>
#include <cstdio>

#include "tools/trackgen/noise.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float DEGREE = PI / 180;

// The scene's sky box: corners of each face in texture order (0,0), (0,1),
// (1,1), (1,0), its texture coordinates inset by 1/128.
constexpr float CORNERS[SKY_FACES][4][3] = {
    {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}},
    {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},
    {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}},
    {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}},
    {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}},
};
constexpr float INSET = 1.0f / 128;
constexpr uint32_t CLOUD_SEED = 2207;

const float ZENITH[3] = {0.28f, 0.46f, 0.78f};
const float HORIZON[3] = {0.74f, 0.8f, 0.87f};
const float DISTANT_GROUND[3] = {0.6f, 0.64f, 0.64f};

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Eases from 0 at a to 1 at b, flat at both ends; a and b must differ, or the division fails.
float smooth(float a, float b, float v) {
  float t = clamp01((v - a) / (b - a));
  return t * t * (3 - 2 * t);
}

float clouds(float x, float y) { return noise_fractal(x, y, CLOUD_SEED, 5); }

// The clamp comes before the cast because converting an out-of-range float to a byte is undefined;
// 0.5 becomes 128.
uint8_t to_byte(float v) { return (uint8_t)(clamp01(v) * 255 + 0.5f); }

}  // namespace

void sky_colour(const float dir[3], const float sun[3], float rgb[3]) {
  float length = sqrtf(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  float d[3] = {dir[0] / length, dir[1] / length, dir[2] / length};
  float sun_length = sqrtf(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
  float toward = (d[0] * sun[0] + d[1] * sun[1] + d[2] * sun[2]) / sun_length;
  // Rounding can push the cosine just past 1, where acosf returns NaN.
  float angle = acosf(toward < -1 ? -1 : toward > 1 ? 1 : toward);

  float up = clamp01(d[1]);
  // Most of the change sits near the horizon: up = 0.5 already gives 1 - 0.125 = 0.875 of the
  // zenith colour.
  float blend = 1 - powf(1 - up, 3.0f);
  float below = smooth(0, 0.08f, -d[1]);
  for (int i = 0; i < 3; i++) {
    float sky = HORIZON[i] + (ZENITH[i] - HORIZON[i]) * blend;
    rgb[i] = sky + (DISTANT_GROUND[i] - sky) * below;
  }
  // Clouds on a plane high above, thinning toward the horizon and kept
  // off the sun so that its disc stays clear.
  if (d[1] > 0.02f) {
    // The 0.12 bounds the stretch: the scale is about 1.4 overhead and 11.4 at the 0.02 cutoff.
    float scale = 1.6f / (d[1] + 0.12f);
    float cover = smooth(0.5f, 0.7f, clouds(d[0] * scale + 3.7f, d[2] * scale - 1.9f));
    cover *= smooth(0.02f, 0.2f, d[1]) * smooth(10 * DEGREE, 20 * DEGREE, angle);
    float lit = 0.86f + 0.14f * clamp01(toward);
    const float cloud[3] = {lit, lit * 0.98f, lit * 0.97f};
    for (int i = 0; i < 3; i++) rgb[i] += (cloud[i] - rgb[i]) * cover * 0.85f;
  }
  // The sun: a white disc of 2 degrees radius in a warm glow.
  const float glow[3] = {1.0f, 0.9f, 0.72f};
  // The glow is added rather than blended, so channels may pass 1 until to_byte clamps them.
  float halo = 0.45f * expf(-angle / (5 * DEGREE)) + 0.15f * expf(-angle / (25 * DEGREE));
  for (int i = 0; i < 3; i++) rgb[i] += glow[i] * halo;
  float disc = 1 - smooth(2.0f * DEGREE, 2.6f * DEGREE, angle);
  const float white[3] = {1.0f, 0.99f, 0.96f};
  for (int i = 0; i < 3; i++) rgb[i] += (white[i] - rgb[i]) * disc;
}

void sky_face_direction(int face, float s, float t, float dir[3]) {
  // In a 64-pixel picture the first centre is 0.5 / 64 = 1/128, so u = 0, exactly the face's edge.
  float u = (s - INSET) / (1 - 2 * INSET), v = (t - INSET) / (1 - 2 * INSET);
  const float(*c)[3] = CORNERS[face];
  for (int i = 0; i < 3; i++) dir[i] = c[0][i] + u * (c[3][i] - c[0][i]) + v * (c[1][i] - c[0][i]);
}

void sky_env_direction(float s, float t, float dir[3]) {
  float x = s - 0.5f, z = t - 0.5f;
  float radius = sqrtf(x * x + z * z);
  float polar = radius < 0.5f ? 2 * PI * radius : PI;
  // Dividing by radius makes the horizontal length sin(polar); the centre, where radius is 0,
  // points straight up.
  float across = radius > 0 ? sinf(polar) / radius : 0;
  dir[0] = x * across;
  dir[1] = cosf(polar);
  dir[2] = z * across;
}

std::vector<uint8_t> sky_picture(int face, int size, const float sun[3]) {
  std::vector<uint8_t> rgb((size_t)size * size * 3);
  for (int row = 0; row < size; row++) {
    for (int column = 0; column < size; column++) {
      float s = (column + 0.5f) / size, t = (row + 0.5f) / size, dir[3], colour[3];
      if (face == SKY_FACES)
        sky_env_direction(s, t, dir);
      else
        sky_face_direction(face, s, t, dir);
      sky_colour(dir, sun, colour);
      uint8_t* out = &rgb[((size_t)row * size + column) * 3];
      for (int i = 0; i < 3; i++) out[i] = to_byte(colour[i]);
    }
  }
  return rgb;
}

std::string sky_ppm(const std::vector<uint8_t>& rgb, int width, int height) {
  char header[64];
  snprintf(header, sizeof header, "P6\n%d %d\n255\n", width, height);
  // The iterator range keeps zero bytes, which a C string would end at.
  return header + std::string(rgb.begin(), rgb.end());
}
