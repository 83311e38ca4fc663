// Uploading a whole mip chain, level by level, and counting its memory.
#include <cstdlib>

#include "base/gfx/glcaps.h"
#include "base/gfx/image.h"
#include "base/gfx/texture.h"
#include "platform/glproc.h"

// A mip chain is sent to OpenGL from the base level down to 1 x 1, and the size of each level is
// added to g_texture_memory. tex_upload_fit() prepares the chain, resampling or skipping top
// levels, and hands it to tex_upload_ex(), which creates the texture and sets its wrapping,
// filters and border. The caller keeps its pixels, and 0 means no texture.
static bool is_pow2(int side) { return side > 0 && (side & (side - 1)) == 0; }

// Bytes the driver keeps for the bound texture's level.
static int level_bytes(int level, int width, int height, int depth) {
  GLint compressed = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED, &compressed);
  if (!compressed) return width * height * depth;
  GLint size = 0;
  // The driver chooses the compressed size, so it has to be asked.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
  return size;
}

int tex_upload_ex(const uint8_t* pixels, int width, int height, int depth, int flags) {
  if (!orba_gl_context_current() || !pixels || (depth != 3 && depth != 4) ||
      !image_chain_bytes(width, height, depth))
    return 0;
  GLenum format = depth == 4 ? GL_RGBA : GL_RGB;
  GLenum internal = format;
  if ((flags & TEX_COMPRESS) && g_gl.major >= 2)
    internal = depth == 4 ? GL_COMPRESSED_RGBA : GL_COMPRESSED_RGB;

  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (flags & TEX_REPEAT_S) ? GL_REPEAT : GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (flags & TEX_REPEAT_T) ? GL_REPEAT : GL_CLAMP);
  // Old errors are cleared so that the check below sees only those of edge clamping. The limit
  // ends the loop should errors keep coming.
  for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; i++) {
  }
  // If the driver refuses this mode, the GL_CLAMP set above stays in force.
  if (!(flags & TEX_REPEAT_S))
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  if (!(flags & TEX_REPEAT_T))
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A driver without edge clamping samples the nearest texel, so that the
  // border colour does not bleed in.
  bool no_edge_clamp = glGetError() != GL_NO_ERROR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  no_edge_clamp ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

  float border[4] = {0, 0, 0, 0};
  // The colour count reads 3 bytes per pixel, so RGBA pictures keep a transparent black border.
  if (depth == 3) tex_border_colour(pixels, width, height, border);
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);

  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const uint8_t* level = pixels;
  int w = width, h = height;
  for (int k = 0;; k++) {
    glTexImage2D(GL_TEXTURE_2D, k, internal, w, h, 0, format, GL_UNSIGNED_BYTE, level);
    // Must run while the texture is bound, as the size is queried from the binding.
    g_texture_memory += level_bytes(k, w, h, depth);
    if (w == 1 && h == 1) break;
    level += (size_t)w * h * depth;
    w = image_half(w);
    h = image_half(h);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return (int)id;
}

int tex_upload(const uint8_t* pixels, int width, int height, int depth) {
  return tex_upload_ex(pixels, width, height, depth, 0);
}

int tex_upload_fit(const uint8_t* pixels, int width, int height, int depth, int detail,
                   int flags) {
  if (!orba_gl_context_current()) return 0;
  uint8_t* resampled = nullptr;
  if (!is_pow2(width) || !is_pow2(height)) {
    int pw, ph;
    if (!tex_pow2_fit(width, height, depth, &pw, &ph)) return 0;
    resampled = tex_resample(pixels, width, height, depth, pw, ph);
    pixels = resampled;
    width = pw;
    height = ph;
  }
  size_t offset;
  // Dropping levels only moves the start: 1024 x 1024 with detail 2 uploads from the 256 x 256
  // level on.
  tex_fit_drop(&width, &height, depth, detail, &offset);
  int id = tex_upload_ex(pixels + offset, width, height, depth, flags);
  // Still null when no resampling was needed, which free() accepts.
  free(resampled);
  return id;
}
