// Lens flares: each flare is tested against the finished frame (a bright
// pixel where it should be, and nothing nearer in the depth buffer) and
// then drawn as a string of elements through the screen centre.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/ui/settings.h"
#include "base/ui/ui.h"
#include "world/camera.h"
#include "world/lighting.h"
#include "world/scene.h"

namespace {

// A direction flare lies this deep into the view's depth range: behind
// anything on the ground, in front of the sky.
constexpr float DIRECTION_FLARE_DEPTH = 0.4f;
// The linear depth of a depth-buffer value, 0 at the near plane, 1 at the far one.
float linear_depth(float z) {
  float distance = VIEW_NEAR * VIEW_FAR / (VIEW_FAR - z * (VIEW_FAR - VIEW_NEAR));
  return (distance - VIEW_NEAR) * 0.00020001f;
}

// Fades a flare out over the last 1/32 of the view toward its border.
float border_fade(float v, float slope, float band) {
  if (v < band - slope) return std::clamp((v + slope) / band, 0.0f, 1.0f);
  if (v > slope - band) return std::clamp((slope - v) / band, 0.0f, 1.0f);
  return 1.0f;
}

void flare_test(LensFlare* f, const float* eye, const float* rotation) {
  f->visibility = 0.0f;
  float v[3];
  for (int k = 0; k < 3; k++) v[k] = f->direction ? f->position[k] : f->position[k] - eye[k];
  float c[3];
  for (int j = 0; j < 3; j++)
    c[j] = v[0] * rotation[j] + v[1] * rotation[3 + j] + v[2] * rotation[6 + j];
  float sx = g_view_slope_x, sy = g_view_slope_y;
  // A flare at the eye, or without direction, is nowhere on screen.
  if (!(c[2] < 0.0f)) return;
  if (!(c[0] - sx * c[2] >= 0 && -c[0] - sx * c[2] >= 0 && c[1] - sy * c[2] >= 0 &&
        -c[1] - sy * c[2] >= 0))
    return;
  float x = -c[0] / c[2], y = -c[1] / c[2];
  f->screen[0] = x;
  f->screen[1] = y;
  int w = g_window_width, h = g_window_height;
  int px = static_cast<int>(std::lround(w * std::clamp((x + sx) / (2 * sx), 0.0f, 1.0f)));
  int py = static_cast<int>(std::lround(h * std::clamp((y + sy) / (2 * sy), 0.0f, 1.0f)));
  if (px < 0 || px >= w || py < 0 || py >= h) return;
  uint8_t rgb[3];
  glReadPixels(px, py, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  if (rgb[0] <= 223 || rgb[1] <= 223 || rgb[2] <= 223) return;
  float z = 1.0f;
  glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &z);
  float own = f->direction ? DIRECTION_FLARE_DEPTH
                           : std::clamp((-c[2] - VIEW_NEAR) * 0.00020001f, 0.0f, 1.0f);
  if (own > linear_depth(z)) return;
  float band = std::min(sx, sy) / 32.0f;
  f->visibility = std::min(border_fade(x, sx, band), border_fade(y, sy, band));
}

void flare_elements(const LensFlare& f) {
  float x = f.screen[0], y = f.screen[1];
  for (int e = 0; e < f.element_count; e++) {
    glBindTexture(GL_TEXTURE_2D, f.textures[e]);
    glColor3f(f.visibility * f.colors[e][0], f.visibility * f.colors[e][1],
              f.visibility * f.colors[e][2]);
    // b runs along the line from the centre through the flare, a across it.
    float a = f.offsets[e][0], b = f.offsets[e][1], s = f.sizes[e];
    float cx = b * x + a * y, cy = b * y - a * x;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex3f(cx - s, cy + s, -1);
    glTexCoord2f(0, 0);
    glVertex3f(cx - s, cy - s, -1);
    glTexCoord2f(1, 0);
    glVertex3f(cx + s, cy - s, -1);
    glTexCoord2f(1, 1);
    glVertex3f(cx + s, cy + s, -1);
    glEnd();
  }
}

}  // namespace

void flare_draw(const float* eye, const float* rotation) {
  if (g_lens_flares.count == 0 || !g_setting_lens_flare.current) return;
  LensFlare* flares = static_cast<LensFlare*>(g_lens_flares.items);
  for (int i = 0; i < g_lens_flares.count; i++) flare_test(&flares[i], eye, rotation);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  for (int i = 0; i < g_lens_flares.count; i++)
    if (flares[i].visibility > 0.0f) flare_elements(flares[i]);
}
