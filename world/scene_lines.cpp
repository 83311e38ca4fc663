// The robots' learned lines, drawn over the ground for "--super-debug":
// one strip per line, fading out with distance from the eye.
#include <GL/gl.h>

#include <algorithm>

#include "base/gfx/texture.h"
#include "world/gates.h"
#include "world/scene.h"

void learned_lines_draw(const float* eye) {
  if (g_debug_level != 2 || !g_line_store) return;
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  for (int s = 0; s < g_gates.first_lap_switches; s++)
    for (int slot = 0; slot < LINE_SLOTS; slot++) {
      const LineSlot& line = g_line_store[s * LINE_SLOTS + slot];
      glBegin(GL_LINE_STRIP);
      for (int i = 0; i < line.count; i++) {
        const LinePoint& p = line.points[i];
        float dx = p.x - eye[0], dy = p.y - eye[1], dz = p.z - eye[2];
        float a = std::clamp(1.0f - 0.001f * (dx * dx + dy * dy + dz * dz), 0.0625f, 1.0f);
        glColor4f(1, 1, 1, a);
        glVertex3f(p.x, p.y, p.z);
      }
      glEnd();
    }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}
