/*
 * Opens an offscreen GL window, reads its back buffer into PNG files and tells callers when to
 * stop drawing frames. shots_window_open comes first: it makes the GL context the rest draws and
 * reads with, and sets the shared window size. A caller then draws frame after frame until
 * shots_ground_settled returns 1, and writes the picture before ending that frame.
 */
#include "tools/shots/offscreen.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/gfx/glcaps.h"
#include "base/gfx/image.h"
#include "base/gfx/shaders.h"
#include "base/gfx/text.h"
#include "base/gfx/texture.h"
#include "base/ui/ui.h"
#include "platform/log.h"
#include "world/camera.h"
#include "world/ground_textures.h"
#include "world/terrain.h"

namespace {

int far_dirty_count(const Terrain* t) {
  // One bit per far block, 2^(size_log2 - 6) blocks a side, so size_log2 must be at least 6: 8
  // gives 4 x 4 = 16 bits.
  int far = 1 << (t->size_log2 - 6), count = 0;
  for (int i = 0; i < far * far; i++) count += (t->far_dirty[i / 32] >> (i % 32)) & 1;
  return count;
}

}  // namespace

OrbaWindow* shots_window_open(const char* name, int width, int height, const char* log_path) {
  // Set before the window opens, as SDL reads it then; the final 0 keeps a value already in the
  // environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  if (log_path) orba_log("ORBA_LOGFILE=%s", log_path);
  OrbaWindow* window = orba_gl_window_open(name, width, height, 32, 8, 24, 8, 0);
  if (!window) {
    fprintf(stderr, "%s: no OpenGL window: %s\n", name, orba_last_error());
    return nullptr;
  }
  gl_probe();
  // As start-up does: GLSL stays in use only when every program builds.
  if (g_gl.fragment_shader && !shader_programs_build()) g_gl.fragment_shader = 0;
  fonts_load();
  g_title_texture = tex_load("!@title.ppm");
  g_window_width = width;
  g_window_height = height;
  return window;
}

int shots_frame_write(const char* path, int width, int height) {
  std::vector<uint8_t> rgb((size_t)width * height * 3);
  // Rows packed tight: the default alignment of 4 would pad a 641-pixel row from 1923 to 1924
  // bytes and overrun rgb.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  if (!image_write_png_rgb(path, rgb.data(), width, height)) {
    fprintf(stderr, "can't write %s\n", path);
    return 0;
  }
  return 1;
}

int shots_ground_settled(const Terrain* terrain) {
  int level, row, column;
  return far_dirty_count(terrain) == 0 && !ground_texture_pick(terrain, &level, &row, &column);
}

void shots_camera_rotation(const float* forward, float* rotation) {
  auto normalise = [](float* v) {
    float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0)
      for (int i = 0; i < 3; i++) v[i] /= length;
  };
  float back[3] = {-forward[0], -forward[1], -forward[2]};
  normalise(back);
  float right[3] = {back[2], 0, -back[0]};
  // The cross product back x right; forward (0, 0, -1) gives right (1, 0, 0) and up (0, 1, 0).
  float up[3] = {-back[0] * back[1], back[0] * back[0] + back[2] * back[2], -back[1] * back[2]};
  if (right[0] * right[0] + right[2] * right[2] == 0) {  // straight down: north up
    right[0] = 1, right[2] = 0;
    up[0] = 0, up[1] = 0, up[2] = -1;
  }
  normalise(right);
  normalise(up);
  for (int i = 0; i < 3; i++) {
    rotation[i * 3 + 0] = right[i];
    rotation[i * 3 + 1] = up[i];
    rotation[i * 3 + 2] = back[i];
  }
}
