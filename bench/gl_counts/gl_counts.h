// Counting stand-ins for the GL entry points that the 2-D drawing hands its
// work to: a benchmark program that links them takes them before libGL's,
// so none of that work reaches a driver, and every other GL call goes to
// libGL without a current context, where it does nothing. The time such a
// program measures is ours alone, and the counts say what a frame asks.
#pragma once

#include <benchmark/benchmark.h>

struct GlCounts {
  long binds;     // glBindTexture
  long begins;    // glBegin .. glEnd pairs
  long vertices;  // glVertex* and the indices of glDrawElements
  long elements;  // glDrawElements calls: one per text drawn (two shadowed)
};
extern GlCounts g_gl_counts;

// The counts since before, per iteration of the state, as its counters.
void gl_counts_report(benchmark::State& state, const GlCounts& before);
