/*
 * Replaces a few GL calls with ones that only add to a shared set of running totals, from which
 * the report takes a caller's earlier copy to get averages per iteration.
 */
#include "gl_counts/gl_counts.h"

#include <GL/gl.h>

GlCounts g_gl_counts;

extern "C" {
void glBindTexture(GLenum, GLuint) { g_gl_counts.binds++; }
void glBegin(GLenum) { g_gl_counts.begins++; }
// Counts nothing, as glBegin has already counted the pair.
void glEnd() {}
void glVertex2f(GLfloat, GLfloat) { g_gl_counts.vertices++; }
void glVertex3f(GLfloat, GLfloat, GLfloat) { g_gl_counts.vertices++; }
void glDrawElements(GLenum, GLsizei count, GLenum, const void*) {
  g_gl_counts.elements++;
  g_gl_counts.vertices += count;
}
}

void gl_counts_report(benchmark::State& state, const GlCounts& before) {
  // A double keeps fractions: 5 binds over 2 iterations report 2.5.
  double frames = (double)state.iterations();
  state.counters["binds"] = (double)(g_gl_counts.binds - before.binds) / frames;
  state.counters["begin_end"] = (double)(g_gl_counts.begins - before.begins) / frames;
  state.counters["vertices"] = (double)(g_gl_counts.vertices - before.vertices) / frames;
  state.counters["text_draws"] = (double)(g_gl_counts.elements - before.elements) / frames;
}
