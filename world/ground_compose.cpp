// Composing one ground texture. Mode 1 paints on the processor in
// integers and 16.16 fixed point and replaces every level of the texture;
// modes 2 and 3 draw the same layers with GL, into the back buffer (then
// copied) or straight into the texture through the framebuffer object.
#include "world/ground_compose.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/gfx/glcaps.h"
#include "base/gfx/image.h"
#include "base/ui/ui.h"
#include "base/util/msg.h"
#include "platform/glproc.h"
#include "world/decal_bins.h"
#include "world/terrain.h"

namespace {

// The margin lies on each side, so a tile's visible part is 7/8 of its width; the 0.875 in
// compose_tiles must change along with this value.
constexpr float TILE_INSET = 0.0625f;  // tile art keeps a 1/16 margin
// With a margin on both sides, 448 + 2 * 32 gives the 512 behind the 1/512 texture scale in
// draw_shading. 448 is also 7 * 64, so cuts at multiples of 64 fall on every block border.
constexpr int LOWRES_STRIDE = 448;
constexpr int LOWRES_MARGIN = 32;
constexpr float ATI_DECAL_MAX = 256.0f;

inline int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Converts to 16.16, so 1.5 becomes 98304. The limits come before the cast because converting an
// out-of-range float to int is undefined; a NaN fails both comparisons and gives the lower limit.
inline int fixed(float value) {
  float f = value * 65536.0f;
  return f > 2.0e9f ? 2000000000 : f > -2.0e9f ? (int)f : -2000000000;
}

// The pixel range whose centres lie in [low, high), within 0..size-1.
void pixel_range(float low, float high, int size, int* first, int* last) {
  *first = clampi((int)ceilf(low - 0.5f), 0, size);
  *last = clampi((int)floorf(high - 0.5f), -1, size - 1);
}

// Paints by nearest texel, cell by cell. The caller must keep cell_x + size and cell_z + size
// inside the map, since the map index is not checked here.
void compose_tiles(Terrain* t, int cell_x, int cell_z, int size) {
  int T = t->texture_size, row_cells = 1 << t->size_log2;
  float per_cell = (float)T / (float)size;
  for (int r = 0; r < size; r++)
    for (int c = 0; c < size; c++) {
      const TileImage& image = t->tiles[t->tile_map[(size_t)(cell_z + r) * row_cells + cell_x + c]].tile_image;
      if (!image.pixels) continue;  // left black
      const uint8_t* pixels = image.pixels;
      int w = image.width, h = image.height;
      // Source texels per destination pixel: a 256-texel tile over 64 pixels gives 256 * 0.875 /
      // 64 = 3.5.
      float du = (float)w * 0.875f / per_cell, dv = (float)h * 0.875f / per_cell;
      // The reduced levels follow one another in memory, so stepping past w * h * 4 bytes reaches
      // the next. A step of 3.5 goes to 1.75 and then 0.875, where the loop stops; it also stops
      // as soon as either axis is down to 1.
      while (du > 1 && dv > 1 && w >= 2 && h >= 2) {
        pixels += (size_t)w * h * 4;
        w /= 2, h /= 2, du /= 2, dv /= 2;
      }
      float x0 = (float)c * per_cell, y0 = (float)r * per_cell;
      int row0, row1, col0, col1;
      // With 64 pixels per cell, cell 1 gets rows 64 to 127 and cell 2 starts at 128, so
      // neighbours meet without a gap.
      pixel_range(y0, y0 + per_cell, T, &row0, &row1);
      pixel_range(x0, x0 + per_cell, T, &col0, &col1);
      // Samples at the centre of the first pixel, shifted past the tile's margin. The margin is
      // taken from the reduced w, so it stays 1/16 at any level.
      int u0 = fixed(((float)col0 + 0.5f - x0) * du + (float)w * TILE_INSET), step = fixed(du);
      for (int row = row0; row <= row1; row++) {
        int sr = clampi((int)(((float)row + 0.5f - y0) * dv + (float)h * TILE_INSET), 0, h - 1);
        const uint8_t* source = pixels + (size_t)sr * w * 4;
        uint8_t* dest = t->scratch + ((size_t)row * T + col0) * 3;
        int u = u0;
        for (int col = col0; col <= col1; col++, dest += 3, u += step) {
          const uint8_t* texel = source + (size_t)clampi(u >> 16, 0, w - 1) * 4;
          dest[0] = texel[0], dest[1] = texel[1], dest[2] = texel[2];
        }
      }
    }
  // Counts cells, including those skipped for want of an image.
  t->textures_rendered += size * size;
}

const Decal& decal_at(const Terrain* t, int index) { return ((const Decal*)t->decals.items)[index]; }

// The decal's corners P0..P3 in the units of the rectangle whose corner is
// (x0, z0), scaled by k: P0 = c - u - v, P1 = c - u + v, P2 = c + u - v,
// P3 = c + u + v.
void decal_corners(const Decal& d, float x0, float z0, float kx, float kz, GroundPoint* p) {
  // u is half the decal's width (aspect * size) along its own x axis and v half its length. At
  // angle 0 with size 8 and aspect 2, u is (8, 0) and v is (0, 4).
  float ux = d.aspect * d.size * 0.5f * d.cos_angle, uz = -d.aspect * d.size * 0.5f * d.sin_angle;
  float vx = d.size * 0.5f * d.sin_angle, vz = d.size * 0.5f * d.cos_angle;
  float cx = d.x - x0, cz = d.z - z0;
  // Bit 1 of the corner index picks the sign of u and bit 0 that of v. Hence i ^ 1 and i ^ 2 are
  // the neighbours of corner i, and 3 - i is its opposite; compose_decals relies on this.
  const float su[4] = {-1, -1, 1, 1}, sv[4] = {-1, 1, -1, 1};
  for (int i = 0; i < 4; i++)
    p[i] = {(cx + su[i] * ux + sv[i] * vx) * kx, (cz + su[i] * uz + sv[i] * vz) * kz};
}

void compose_decals(Terrain* t, float x0, float z0, float x1, float z1) {
  const GrowArray* list = decal_query(t, x0, z0, x1, z1);
  int T = t->texture_size;
  // One scale serves both axes, so the rectangle must be square.
  float k = (float)T / (x1 - x0);
  for (int i = 0; i < list->count; i++) {
    const Decal& d = decal_at(t, ((const int*)list->items)[i]);
    if (!d.image) continue;
    const uint8_t* pixels = d.image;
    int w = d.width, h = d.height;
    float width = d.aspect * d.size * k, length = d.size * k;
    // The gradients undo the decal's rotation: they tell how far u and v move in the source for
    // one pixel along x or z. An unrotated 64-texel image over 32 pixels has du_dx = 2 and du_dz =
    // 0.
    float du_dx = (float)w * d.cos_angle / width, du_dz = -(float)w * d.sin_angle / width;
    float dv_dx = (float)h * d.sin_angle / length, dv_dz = (float)h * d.cos_angle / length;
    // Compares squared lengths, so 4 means two texels per pixel along either screen axis. A step
    // of 5 drops to 2.5 and then 1.25.
    while ((du_dx * du_dx + dv_dx * dv_dx >= 4 || du_dz * du_dz + dv_dz * dv_dz >= 4) && w >= 2 &&
           h >= 2) {
      pixels += (size_t)w * h * 4;
      w /= 2, h /= 2, du_dx /= 2, du_dz /= 2, dv_dx /= 2, dv_dz /= 2;
    }
    GroundPoint p[4];
    decal_corners(d, x0, z0, k, k, p);
    // The rasteriser wants the corner with the smallest y first; on a tie the lower index stays.
    int top = 0;
    for (int j = 1; j < 4; j++)
      if (p[j].y < p[top].y) top = j;
    // P0-P3 and P1-P2 are the diagonals: the bottom is opposite the top.
    GroundPoint corners[4] = {p[top], p[top ^ 1], p[3 - top], p[top ^ 2]};
    // The origin is P0 whichever corner is on top, because texel (0, 0) belongs to P0. With P1 on
    // top the corners go out as P1, P0, P2, P3.
    ground_raster_quad(t->scratch, T, pixels, w, h, corners, p[0], du_dx, dv_dx, du_dz, dv_dz);
  }
  t->textures_rendered += list->count;
}

void compose_shading(Terrain* t, int cell_x, int cell_z, int size) {
  int T = t->texture_size;
  // There are two shading samples per cell, all in 16.16. For 4 cells over 256 pixels the step is
  // (8 << 16) / 256 = 2048, or 1/32 sample per pixel.
  int step = (2 * size << 16) / T, x = 2 * cell_x << 16, z = 2 * cell_z << 16;
  auto span = g_have_mmx ? ground_span_shade16 : ground_span_shade;
  for (int j = 0; j < T; j++)
    span(t->scratch + (size_t)j * T * 3, T, t->shading, t->samples, x, z + j * step, step);
}

// Hardware modes: quads at z = -1 with x and y in -1..1 fill the viewport.
struct QuadBatch {
  int bound = -1;
  bool open = false;
  // GL does not allow a bind between glBegin and glEnd, so a change of texture closes the open
  // batch first. Consecutive quads with the same texture share one batch.
  void use(int texture) {
    if (texture == bound) return;
    end();
    glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
    bound = texture;
  }
  // The batch opens at its first vertex, so the user must call end() after the last one. The
  // texture coordinate goes first because glVertex takes the current one.
  void vertex(float s, float tc, float x, float y) {
    if (!open) glBegin(GL_QUADS);
    open = true;
    glTexCoord2f(s, tc);
    glVertex3f(x, y, -1);
  }
  void end() {
    if (open) glEnd();
    open = false;
  }
};

// Tiles never overlap, so the cells go out grouped by tile: one bind and
// one batch per tile in the texture, whatever the order of the map.
void draw_tiles(Terrain* t, int cell_x, int cell_z, int size) {
  glDisable(GL_BLEND);
  // Texturing is switched on only here; draw_decals and draw_shading rely on running afterwards.
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glColor4f(1, 1, 1, 1);
  static int start[TILE_MAX + 1];
  // Limits size to 64 cells a side; the static arrays also mean that only one call may run at a
  // time.
  static uint16_t cells[64 * 64];
  int row_cells = 1 << t->size_log2, count = size * size;
  auto tile_at = [&](int k) { return t->tile_map[(size_t)(cell_z + k / size) * row_cells + cell_x + k % size]; };
  memset(start, 0, sizeof start);
  // A counting sort. Counts go one slot up, so the running sum leaves in start[i] the first place
  // of tile i. For tiles 2, 0, 2 tile 2 starts at place 1, and the cells come out in the order 1,
  // 0, 2.
  for (int k = 0; k < count; k++) start[tile_at(k) + 1]++;
  for (int i = 0; i < TILE_MAX; i++) start[i + 1] += start[i];
  for (int k = 0; k < count; k++) cells[start[tile_at(k)]++] = (uint16_t)k;
  QuadBatch batch;
  const float lo = TILE_INSET, hi = 1 - TILE_INSET, unit = 2.0f / (float)size;
  for (int i = 0; i < count; i++) {
    int k = cells[i], r = k / size, c = k % size;
    batch.use(t->tiles[tile_at(k)].tile_texture);
    float x0 = (float)c * unit - 1, y0 = (float)r * unit - 1, x1 = x0 + unit, y1 = y0 + unit;
    batch.vertex(lo, lo, x0, y0);
    batch.vertex(hi, lo, x1, y0);
    batch.vertex(hi, hi, x1, y1);
    batch.vertex(lo, hi, x0, y1);
  }
  batch.end();
  t->textures_rendered += count;
}

void draw_decals(Terrain* t, float x0, float z0, float x1, float z1) {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor4f(1, 1, 1, 1);
  const GrowArray* list = decal_query(t, x0, z0, x1, z1);
  QuadBatch batch;
  float kx = 2 / (x1 - x0), kz = 2 / (z1 - z0);
  // Decals may overlap, so they keep the order of the query and are not grouped by texture as the
  // tiles are.
  for (int i = 0; i < list->count; i++) {
    const Decal& d = decal_at(t, ((const int*)list->items)[i]);
    if (!d.texture) continue;
    batch.use(d.texture);
    GroundPoint p[4];
    decal_corners(d, x0, z0, kx, kz, p);
    int cuts = 1;
    // Each round doubles the pieces per side: size 1000 goes from 500 to 250, so 4 x 4 pieces are
    // drawn. The undecided value -1 counts as off.
    if (g_ati_workaround == 1 && d.size > ATI_DECAL_MAX)
      for (cuts = 2; d.size / (float)cuts > ATI_DECAL_MAX; cuts *= 2) {
      }
    // P0 + a (P2 - P0) + b (P1 - P0), with texture coordinates (a, b).
    auto at = [&](float a, float b) {
      batch.vertex(a, b, p[0].x + a * (p[2].x - p[0].x) + b * (p[1].x - p[0].x) - 1,
                   p[0].y + a * (p[2].y - p[0].y) + b * (p[1].y - p[0].y) - 1);
    };
    float unit = 1.0f / (float)cuts;
    for (int b = 0; b < cuts; b++)
      for (int a = 0; a < cuts; a++) {
        float a0 = (float)a * unit, b0 = (float)b * unit;
        at(a0, b0);
        at(a0 + unit, b0);
        at(a0 + unit, b0 + unit);
        at(a0, b0 + unit);
      }
  }
  batch.end();
  t->textures_rendered += list->count;
}

// The shading doubles what lies under it (it is stored at half scale),
// in pieces that never cross a low-detail block.
void draw_shading(Terrain* t, int cell_x, int cell_z, int size) {
  glEnable(GL_BLEND);
  // The result is source * dest + dest * source, twice the product, so a shading value of one half
  // leaves the picture unchanged.
  glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  QuadBatch batch;
  int L = t->lowres_count;
  int sx0 = 2 * cell_x, sz0 = 2 * cell_z, span = 2 * size;
  float unit = 2.0f / (float)span;
  // Each step goes to the next multiple of 64 or to the end of the rectangle. A span of 32 samples
  // from 48 is drawn as 48 to 64 and 64 to 80.
  for (int sz = sz0; sz < sz0 + span; sz = (sz / 64 + 1) * 64) {
    int ez = (sz / 64 + 1) * 64 < sz0 + span ? (sz / 64 + 1) * 64 : sz0 + span;
    // Samples beyond the last stride still belong to the last block, which has its own scale.
    int r = clampi(sz / LOWRES_STRIDE, 0, L - 1);
    float scale_z = r == L - 1 ? t->lowres_scale : 1.0f / 512;
    for (int sx = sx0; sx < sx0 + span; sx = (sx / 64 + 1) * 64) {
      int ex = (sx / 64 + 1) * 64 < sx0 + span ? (sx / 64 + 1) * 64 : sx0 + span;
      int c = clampi(sx / LOWRES_STRIDE, 0, L - 1);
      float scale_x = c == L - 1 ? t->lowres_scale : 1.0f / 512;
      batch.use(t->lowres_textures[r * L + c]);
      // The half aims at the texel's centre: sample 448 in block 1 maps to 32.5 / 512.
      auto s_of = [&](int s) { return ((float)(s - LOWRES_STRIDE * c + LOWRES_MARGIN) + 0.5f) * scale_x; };
      auto t_of = [&](int s) { return ((float)(s - LOWRES_STRIDE * r + LOWRES_MARGIN) + 0.5f) * scale_z; };
      float x0 = (float)(sx - sx0) * unit - 1, x1 = (float)(ex - sx0) * unit - 1;
      float y0 = (float)(sz - sz0) * unit - 1, y1 = (float)(ez - sz0) * unit - 1;
      batch.vertex(s_of(sx), t_of(sz), x0, y0);
      batch.vertex(s_of(ex), t_of(sz), x1, y0);
      batch.vertex(s_of(ex), t_of(ez), x1, y1);
      batch.vertex(s_of(sx), t_of(ez), x0, y1);
    }
  }
  batch.end();
}

// Returns 0 only for work put off. A framebuffer error returns 1, so the caller does not keep the
// texture pending.
int render_hardware(Terrain* t, int texture, int cell_x, int cell_z, int size) {
  int T = t->texture_size;
  // The copy takes T x T pixels of the back buffer: never more than it has.
  if (t->render_mode == 2 && (g_window_width < T || g_window_height < T)) return 0;
  glDepthMask(GL_FALSE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_ALPHA_TEST);
  glViewport(0, 0, T, T);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The near plane at 0.5 spans -0.5..0.5, so at distance 1 the view spans -1..1, as the quads
  // expect.
  glFrustum(-0.5, 0.5, -0.5, 0.5, 0.5, 2);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (t->render_mode == 3) {
    rglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, t->framebuffer);
    rglFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                               (GLuint)texture, 0);
    GLenum status = rglCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
      char line[64];
      snprintf(line, sizeof line, "Framebuffer error %x", (unsigned)status);
      msg_print(line);
      // Without this, later drawing would still go to the incomplete framebuffer.
      rglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
      glDepthMask(GL_TRUE);
      return 1;
    }
  }
  float s = t->spacing;
  float x0 = 2.0f * (float)cell_x * s, x1 = 2.0f * (float)(cell_x + size) * s;
  float z0 = 2.0f * (float)cell_z * s, z1 = 2.0f * (float)(cell_z + size) * s;
  draw_tiles(t, cell_x, cell_z, size);
  if (t->has_decals) draw_decals(t, x0, z0, x1, z1);
  if (t->lowres_textures) draw_shading(t, cell_x, cell_z, size);
  if (t->render_mode == 3) {
    // The texture stops being the render target before its smaller levels are built from level 0.
    rglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
    rglGenerateMipmapEXT(GL_TEXTURE_2D);
  } else {
    glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
    // Reads the lower left corner of the back buffer, where the viewport above placed the picture.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, T, T);
  }
  glDepthMask(GL_TRUE);
  return 1;
}

}  // namespace

void ground_texture_replace(int texture, const uint8_t* pixels, int width, int height) {
  glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
  // Rows are packed RGB without padding; under GL's default alignment of 4, a level 1 or 2 pixels
  // wide would be read wrongly.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int level = 0;; level++) {
    glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    // The only way out of the loop: the chain must run down to 1 x 1, and the texture must already
    // have storage for each level.
    if (width == 1 && height == 1) break;
    pixels += (size_t)width * height * 3;
    width = image_half(width);
    height = image_half(height);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

void ground_compose_software(Terrain* t, int cell_x, int cell_z, int size) {
  int T = t->texture_size;
  // Cells without a tile image are not painted, so without the clear they would show the previous
  // picture.
  memset(t->scratch, 0, (size_t)T * T * 3);
  compose_tiles(t, cell_x, cell_z, size);
  float s = t->spacing;
  if (t->has_decals)
    compose_decals(t, 2.0f * (float)cell_x * s, 2.0f * (float)cell_z * s,
                   2.0f * (float)(cell_x + size) * s, 2.0f * (float)(cell_z + size) * s);
  // Comes last so that it shades tiles and decals alike.
  compose_shading(t, cell_x, cell_z, size);
}

int ground_texture_render(Terrain* t, int texture, int cell_x, int cell_z, int size) {
  if (t->render_mode == 1) {
    ground_compose_software(t, cell_x, cell_z, size);
    // The chain is built in place, so scratch must have room for all levels, not just the T x T
    // picture. This happens even without a GL context.
    image_mip_chain_rgb(t->scratch, t->texture_size, t->texture_size);
    if (texture && orba_gl_context_current())
      ground_texture_replace(texture, t->scratch, t->texture_size, t->texture_size);
    return 1;
  }
  if ((t->render_mode == 2 || t->render_mode == 3) && texture && orba_gl_context_current())
    return render_hardware(t, texture, cell_x, cell_z, size);
  // Nothing can be drawn without a texture, a context or a known mode; reporting 1 keeps the
  // request from staying pending.
  return 1;
}
