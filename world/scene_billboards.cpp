// Drawing the depth-sorted billboards: one texture bind and one draw per
// run of equal textures.
#include <GL/gl.h>

#include <cmath>
#include <cstdint>

#include "base/ui/settings.h"
#include "world/billboard_sort.h"
#include "world/objects.h"
#include "world/scene.h"

namespace {

// One billboard corner as the vertex arrays take it.
struct Corner {
  float x, y, z;
  float s, t;
  uint8_t r, g, b, a;
};

constexpr int BATCH_QUADS = 256;
Corner g_batch[BATCH_QUADS * 4];
int g_batch_quads;

// Draws with whatever texture is bound, so it must run before a new one is bound. An empty batch
// costs no GL call.
void batch_flush() {
  if (g_batch_quads == 0) return;
  glDrawArrays(GL_QUADS, 0, g_batch_quads * 4);
  g_batch_quads = 0;
}

void batch_add(const Billboard& b, const float* right) {
  if (g_batch_quads == BATCH_QUADS) batch_flush();
  // Half the width: a factor of 0.5 and a height of 8 give 2, so a quad 4 wide. b.x and b.z are
  // its middle and b.y its bottom edge.
  float h = 0.5f * b.width_factor * b.height;
  float wx = right[0] * h, wz = right[2] * h;
  Corner* c = &g_batch[g_batch_quads++ * 4];
  const float xs[4] = {b.x - wx, b.x + wx, b.x + wx, b.x - wx};
  const float zs[4] = {b.z - wz, b.z + wz, b.z + wz, b.z - wz};
  const float ys[4] = {b.y, b.y, b.y + b.height, b.y + b.height};
  const float ss[4] = {0, 1, 1, 0}, ts[4] = {1, 1, 0, 0};
  for (int k = 0; k < 4; k++) c[k] = {xs[k], ys[k], zs[k], ss[k], ts[k], b.r, b.g, b.b, b.a};
}

// The list ends at -1. The array pointers can be set once because g_batch never moves, and
// glDrawArrays has read the corners by the time it returns, so the batch can be refilled.
void draw_list(const Billboard* boards, const int* list, const float* right) {
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // Billboards still test against the scene's depth but do not write it, so their transparent
  // parts cannot hide what is drawn later.
  glDepthMask(GL_FALSE);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(Corner), &g_batch[0].x);
  glTexCoordPointer(2, GL_FLOAT, sizeof(Corner), &g_batch[0].s);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Corner), &g_batch[0].r);
  // No texture is -1, so the first billboard binds its own.
  int bound = -1, drawn = 0;
  for (const int* e = list; *e != -1; e++, drawn++) {
    const Billboard& b = boards[*e];
    if (b.texture != bound) {
      batch_flush();
      glBindTexture(GL_TEXTURE_2D, b.texture);
      bound = b.texture;
      g_stat_texture_changes++;
    }
    batch_add(b, right);
  }
  batch_flush();
  glPopClientAttrib();
  g_stat_billboards = drawn;
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
}

}  // namespace

void billboards_draw(const float* eye, const float* rotation) {
  if (g_billboards.count == 0) return;
  double start = scene_clock();
  Billboard* boards = static_cast<Billboard*>(g_billboards.items);
  int* order = static_cast<int*>(g_billboard_order.items);
  const float back[3] = {rotation[2], rotation[5], rotation[8]};
  int n = billboard_list(boards, g_billboards.count, eye, back, order);
  billboard_radix_sort(boards, order, n);
  // The end mark for draw_list; the order array needs room for one index more than the n listed.
  order[n] = -1;
  // Looking straight up or down the billboards have no side to face.
  float side = std::sqrt(back[0] * back[0] + back[2] * back[2]);
  if (side != 0.0f) {
    // The horizontal unit vector to the camera's right, whatever the pitch: a back of (0, 0.6,
    // 0.8) has side 0.8 and gives (1, 0, 0).
    const float right[3] = {back[2] / side, 0.0f, -back[0] / side};
    billboard_batch(boards, order, g_setting_billboard_optimize_lookahead, eye, right);
    // The clock stops before draw_list, which keeps GL time out of the figure.
    g_stat_scene_cpu_seconds += scene_clock() - start;
    draw_list(boards, order, right);
  } else {
    g_stat_scene_cpu_seconds += scene_clock() - start;
  }
}
