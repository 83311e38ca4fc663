/*
 * Makes, refills and deletes the ground's GL textures and its framebuffer object. Pixels are first
 * composed, mip chain included, in the terrain's one scratch image, so each picture must be
 * uploaded before the next is composed. Low-detail blocks take their pixels from the shading
 * samples, placeholders from a computed chequer. The ids live in the terrain's own arrays, where 0
 * means no texture, and deleting puts them back to 0.
 */
#include "world/terrain_gl.h"

#include <cstring>

#include "base/gfx/glcaps.h"
#include "base/gfx/image.h"
#include "base/gfx/texture.h"
#include "platform/glproc.h"
#include "world/ground_compose.h"
#include "world/terrain.h"

namespace {

// A full block holds 448 samples of its own and 32 more on either side, 448 + 2 x 32 = 512 texels,
// so neighbouring blocks overlap by 64 samples.
constexpr int LOWRES_STRIDE = 448;
constexpr int LOWRES_MARGIN = 32;
constexpr int LOWRES_SIDE_MAX = 512;

void delete_textures(int* ids, int count) {
  for (int i = 0; i < count; i++) {
    GLuint id = (GLuint)ids[i];
    if (id) glDeleteTextures(1, &id);
    ids[i] = 0;
  }
}

// A chequer of squares of square texels, white scaled by bright/255 and
// black, with its mip chain, in the scratch image.
void chequer(uint8_t* pixels, int side, int square, int bright) {
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) {
      int white = ((x / square) + (y / square)) & 1 ? 0 : 255;
      uint8_t value = (uint8_t)(white * bright / 255);
      memset(pixels + ((size_t)y * side + x) * 3, value, 3);
    }
  image_mip_chain_rgb(pixels, side, side);
}

void set_filters(const Terrain* t, int id) {
  glBindTexture(GL_TEXTURE_2D, (GLuint)id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  // Mode 2 without the extension stays at GL_NEAREST, which reads level 0 alone. With it, the
  // driver rebuilds the smaller levels whenever level 0 changes.
  bool mipmaps = t->render_mode == 1 || t->render_mode == 3 ||
                 (t->render_mode == 2 && g_gl.generate_mipmap);
  if (mipmaps) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  if (t->render_mode == 2 && g_gl.generate_mipmap)
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
  glBindTexture(GL_TEXTURE_2D, 0);
}

int placeholder(Terrain* t, int square, int bright) {
  chequer(t->scratch, t->texture_size, square, bright);
  int id = tex_upload(t->scratch, t->texture_size, t->texture_size, 3);
  if (id) set_filters(t, id);
  return id;
}

}  // namespace

unsigned terrain_gl_framebuffer() {
  if (!orba_gl_context_current() || !g_gl.fbo) return 0;
  GLuint id = 0;
  rglGenFramebuffersEXT(1, &id);
  return id;
}

int terrain_lowres_side(const Terrain* t, int index) {
  // With size_log2 8 the ground is 512 steps wide: block 0 wants 576 and is held at 512, block 1
  // wants 512 - 448 + 64 = 128.
  int want = (2 << t->size_log2) - LOWRES_STRIDE * index + 2 * LOWRES_MARGIN;
  int side = 1;
  while (side < want && side < LOWRES_SIDE_MAX) side *= 2;
  return side;
}

void terrain_gl_lowres_block(Terrain* t, int row, int column) {
  int width = terrain_lowres_side(t, column), height = terrain_lowres_side(t, row);
  int last = 2 << t->size_log2;
  for (int j = 0; j < height; j++)
    for (int i = 0; i < width; i++) {
      int x = LOWRES_STRIDE * column - LOWRES_MARGIN + i;
      int z = LOWRES_STRIDE * row - LOWRES_MARGIN + j;
      // Margins that reach past the ground repeat its edge samples.
      x = x < 0 ? 0 : x > last ? last : x;
      z = z < 0 ? 0 : z > last ? last : z;
      memcpy(t->scratch + ((size_t)j * width + i) * 3,
             t->shading + ((size_t)z * t->samples + x) * 3, 3);
    }
  image_mip_chain_rgb(t->scratch, width, height);
  int* id = &t->lowres_textures[row * t->lowres_count + column];
  if (!orba_gl_context_current()) return;
  // A refresh replaces the levels of the block's texture.
  if (*id)
    ground_texture_replace(*id, t->scratch, width, height);
  else
    *id = tex_upload(t->scratch, width, height, 3);
}

void terrain_gl_placeholders(Terrain* t) {
  if (!orba_gl_context_current()) return;
  for (int d = 0; d < CLIP_LEVELS; d++) {
    // Brightness falls by a sixth a level: 255, 212, 170. CLIP_LEVELS can be 7 at most, as 64 >> 7
    // is 0 and chequer divides by the square.
    int bright = (1530 - 255 * d) / 6;
    for (int l = 0; l < CLIP_WINDOW; l++)
      for (int m = 0; m < CLIP_WINDOW; m++) t->clip_textures[d][l][m] = placeholder(t, 64 >> d, bright);
  }
  int far = 1 << (t->size_log2 - 6);
  for (int i = 0; i < far * far; i++) t->far_textures[i] = placeholder(t, 16, 0);
}

void terrain_gl_free(Terrain* t) {
  if (!orba_gl_context_current()) return;
  if (t->framebuffer) {
    GLuint id = t->framebuffer;
    rglDeleteFramebuffersEXT(1, &id);
  }
  delete_textures(&t->clip_textures[0][0][0], CLIP_LEVELS * CLIP_WINDOW * CLIP_WINDOW);
  if (t->far_textures) {
    // This shift needs size_log2 of at least 6; a load that failed before the header was read
    // leaves it 0, with far_textures null.
    int far = 1 << (t->size_log2 - 6);
    delete_textures(t->far_textures, far * far);
  }
  if (t->lowres_textures) delete_textures(t->lowres_textures, t->lowres_count * t->lowres_count);
}
