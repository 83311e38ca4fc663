// Drawing text with the main font: textured quads in batches, drawn as
// indexed triangles from client arrays.
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "base/gfx/text.h"

namespace {

constexpr int BATCH_QUADS = 256;

struct Batch {
  int quads;
  GLfloat vertices[BATCH_QUADS * 4 * 2];
  GLfloat coords[BATCH_QUADS * 4 * 2];
};

GLushort g_quad_indices[BATCH_QUADS * 6];
bool g_quad_indices_made = false;

void make_indices() {
  for (int q = 0; q < BATCH_QUADS; q++) {
    GLushort base = static_cast<GLushort>(q * 4);
    GLushort* i = g_quad_indices + q * 6;
    i[0] = base; i[1] = base + 1; i[2] = base + 2;
    i[3] = base + 2; i[4] = base + 1; i[5] = base + 3;
  }
  g_quad_indices_made = true;
}

void flush(Batch* batch) {
  if (batch->quads == 0) return;
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, batch->vertices);
  glTexCoordPointer(2, GL_FLOAT, 0, batch->coords);
  glDrawElements(GL_TRIANGLES, batch->quads * 6, GL_UNSIGNED_SHORT, g_quad_indices);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  batch->quads = 0;
}

void add_quad(Batch* batch, float x, float y, float advance, const float* g) {
  if (batch->quads == BATCH_QUADS) flush(batch);
  GLfloat* v = batch->vertices + batch->quads * 8;
  GLfloat* t = batch->coords + batch->quads * 8;
  // Top-left, top-right, bottom-left, bottom-right; v grows downward.
  const GLfloat corners[8] = {x, y + 1, x + advance, y + 1, x, y, x + advance, y};
  const GLfloat uvs[8] = {g[0], g[1], g[2], g[1], g[0], g[3], g[2], g[3]};
  memcpy(v, corners, sizeof corners);
  memcpy(t, uvs, sizeof uvs);
  batch->quads++;
}

// Glyphs' left edges rounded one by one to the pixel grid stand up to a
// pixel nearer or farther apart than their advances. Most of a pixel
// farther splits a small word ("R esults"): the glyph before is widened to
// meet the next, its ink spread over the pixel. Less is left alone, since
// digits a part of a pixel wider or narrower read worse than as they are.
constexpr double GAP_WIDENED = 0.75;  // pixels

void close_gap(Batch* batch, int quad, float next_left, double pixels_per_unit) {
  GLfloat* v = batch->vertices + quad * 8;
  // Corners top-left, top-right, bottom-left, bottom-right: x at 0, 2, 4, 6.
  if ((next_left - v[2]) * pixels_per_unit > GAP_WIDENED) v[2] = v[6] = next_left;
}

bool is_blank(const char* text) {
  for (const char* p = text; *p; p++) {
    if (!strchr(" \t\r\n\v\f", *p)) return false;
  }
  return true;
}

float tab_stop(float x) {
  float stop = 8.0f * g_font_main.advances[static_cast<unsigned char>(' ')];
  return (std::floor(x / stop) + 1.0f) * stop;
}

TextBox* g_boxes = nullptr;
int g_box_capacity = 0;
int* g_box_count = nullptr;
bool g_shadow_pass = false;

// The window point of (x, y) in the current model-view space.
void window_point(const GLdouble* m, const GLdouble* p, const GLint* view, double x, double y,
                  float* out) {
  double eye[4], clip[4];
  for (int r = 0; r < 4; r++) eye[r] = m[r] * x + m[4 + r] * y + m[12 + r];
  for (int r = 0; r < 4; r++)
    clip[r] = p[r] * eye[0] + p[4 + r] * eye[1] + p[8 + r] * eye[2] + p[12 + r] * eye[3];
  double w = clip[3] != 0 ? clip[3] : 1;
  out[0] = (float)(view[0] + (clip[0] / w + 1) * 0.5 * view[2]);
  out[1] = (float)(view[3] - (view[1] + (clip[1] / w + 1) * 0.5 * view[3]));
}

void box_record(const char* text, float width, int lines) {
  if (!g_boxes || g_shadow_pass) return;
  GLdouble m[16], p[16];
  GLint view[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, m);
  glGetDoublev(GL_PROJECTION_MATRIX, p);
  glGetIntegerv(GL_VIEWPORT, view);
  float a[2], b[2];
  window_point(m, p, view, 0, 1, a);
  window_point(m, p, view, width, 1.0 - lines, b);
  int k = (*g_box_count)++;
  if (k < g_box_capacity)
    g_boxes[k] = {std::fmin(a[0], b[0]), std::fmin(a[1], b[1]), std::fmax(a[0], b[0]),
                  std::fmax(a[1], b[1]), text};
}

// Where the current matrices put the units on the window's pixels: small
// upright text has each glyph's left edge and each line's top edge moved to
// the nearest pixel boundary, so that a glyph of a few pixels is drawn the
// same wherever it stands, not smeared over a boundary that cuts its
// strokes in half.
struct PixelGrid {
  bool on;
  double x0, y0;  // the origin in window pixels, y from the top
  double kx, ky;  // pixels a unit rightward and upward
};

constexpr double SNAP_BELOW_PIXELS = 32.0;

PixelGrid pixel_grid() {
  PixelGrid grid{};
  GLdouble m[16], p[16];
  GLint view[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, m);
  glGetDoublev(GL_PROJECTION_MATRIX, p);
  glGetIntegerv(GL_VIEWPORT, view);
  float o[2], ex[2], ey[2];
  window_point(m, p, view, 0, 0, o);
  window_point(m, p, view, 1, 0, ex);
  window_point(m, p, view, 0, 1, ey);
  grid.x0 = o[0];
  grid.y0 = o[1];
  grid.kx = ex[0] - o[0];
  grid.ky = o[1] - ey[1];
  bool upright = std::fabs(ex[1] - o[1]) < 1e-3 && std::fabs(ey[0] - o[0]) < 1e-3;
  grid.on = upright && grid.kx > 0 && grid.ky > 0 && grid.ky < SNAP_BELOW_PIXELS;
  return grid;
}

// The unit coordinate u along an axis whose origin is at pixel o and whose
// unit is k pixels, moved to the nearest pixel boundary.
float snapped(double o, double k, float u) {
  return static_cast<float>((std::round(o + u * k) - o) / k);
}

// Draws the text moved right by dx and restores the matrix.
void draw_moved(float dx, float r, float g, float b, float a, const char* text,
                bool shadowed) {
  glPushMatrix();
  glTranslatef(dx, 0.0f, 0.0f);
  if (shadowed) {
    text_draw_shadowed(r, g, b, a, text);
  } else {
    text_draw(r, g, b, a, text);
  }
  glPopMatrix();
}

}  // namespace

void text_draw(float r, float g, float b, float a, const char* text) {
  const Font* font = &g_font_main;
  if (!text || font->texture == 0 || is_blank(text)) return;
  if (!g_quad_indices_made) make_indices();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // Dark text without the rim that light text and its shadow keep.
  bool dark = r + g + b < 1.5f && !g_shadow_pass && font->plain_texture;
  glBindTexture(GL_TEXTURE_2D, dark ? font->plain_texture : font->texture);
  glColor4f(r, g, b, a);
  static Batch batch;
  batch.quads = 0;
  float x = 0.0f, y = 0.0f, widest = 0.0f;
  PixelGrid grid = pixel_grid();
  // The glyph just drawn on the grid while the next one follows it
  // directly: its quad in the batch, -1 none.
  int last = -1;
  for (const char* p = text; *p; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == ' ') {
      x += font->advances[c];
      last = -1;
    } else if (c == '\r') {
      widest = std::fmax(widest, x);
      x = 0.0f;
      last = -1;
    } else if (c == '\n') {
      widest = std::fmax(widest, x);
      x = 0.0f;
      y -= 1.0f;
      last = -1;
    } else if (c == '\t') {
      x = tab_stop(x);
      last = -1;
    } else {
      if (grid.on) {
        // Window y grows downward; the line's top edge is y + 1.
        float top = snapped(grid.y0, -grid.ky, y + 1.0f);
        float left = snapped(grid.x0, grid.kx, x);
        if (last >= 0 && last < batch.quads) close_gap(&batch, last, left, grid.kx);
        if (batch.quads == BATCH_QUADS) flush(&batch);
        last = batch.quads;
        add_quad(&batch, left, top - 1.0f, font->advances[c], font->glyphs[c]);
      } else {
        add_quad(&batch, x, y, font->advances[c], font->glyphs[c]);
      }
      x += font->advances[c];
    }
  }
  flush(&batch);
  box_record(text, std::fmax(widest, x), 1 - (int)y);
}

void text_boxes_record(TextBox* boxes, int capacity, int* count) {
  g_boxes = boxes;
  g_box_capacity = capacity;
  g_box_count = count;
  if (count) *count = 0;
}

void text_draw_white(const char* text) { text_draw(1.0f, 1.0f, 1.0f, 1.0f, text); }

void text_draw_shadowed(float r, float g, float b, float a, const char* text) {
  glPushMatrix();
  glTranslatef(1.0f / 16.0f, -1.0f / 16.0f, 0.0f);
  g_shadow_pass = true;
  text_draw(0.0f, 0.0f, 0.0f, a * 0.5f, text);
  g_shadow_pass = false;
  glPopMatrix();
  text_draw(r, g, b, a, text);
}

void text_draw_white_shadowed(const char* text) {
  text_draw_shadowed(1.0f, 1.0f, 1.0f, 1.0f, text);
}

void text_draw_centred(float r, float g, float b, float a, float x0, float x1,
                       const char* text) {
  if (!text) return;
  draw_moved(x0 + (x1 - x0 - text_width(text)) / 2.0f, r, g, b, a, text, false);
}

void text_draw_centred_shadowed(float r, float g, float b, float a, float x0,
                                float x1, const char* text) {
  if (!text) return;
  draw_moved(x0 + (x1 - x0 - text_width(text)) / 2.0f, r, g, b, a, text, true);
}

void text_draw_right_shadowed(float r, float g, float b, float a, float x,
                              const char* text) {
  if (!text) return;
  draw_moved(x - text_width(text), r, g, b, a, text, true);
}
