// Drawing the console's 50 lines of text, as the console page does every
// frame it is open, into an offscreen GL context.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "base/gfx/text.h"
#include "base/ui/ui.h"
#include "tests/base/gfx/font_testing.h"
#include "tests/support/gl_context.h"

namespace {

constexpr int W = 1280, H = 960;

struct ConsoleScene {
  GlContext gl{W, H};
  char lines[50][128];

  ConsoleScene() {
    char glyphs['~' - '!' + 2] = {};
    for (int c = '!'; c <= '~'; c++) glyphs[c - '!'] = static_cast<char>(c);
    if (!gl.ok() || !make_test_main_font(glyphs, 10, 31)) return;
    for (int i = 0; i < 50; i++) {
      snprintf(lines[i], sizeof lines[i],
               "[%d:%02d:%02d.%02d] Rider %d crossed gate %d at 12.%03d s, position %d of 40",
               i / 10, i % 60, (i * 7) % 60, i % 100, i, i % 17, i * 37 % 1000, i % 40 + 1);
    }
    g_window_width = W;
    g_window_height = H;
    g_view_slope_x = 1.0f;
    g_view_slope_y = 0.75f;
    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.5, 0.5, -0.375, 0.375, 0.5, 100);  // depth -1 fills the view
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  bool ok() const { return g_font_main.texture != 0; }

  void draw() {
    UiCursor c;
    UiScale s;
    ui_begin_menu(53, 0.67f, -1, &c, &s);
    for (int i = 0; i < 50; i++) {
      text_draw_shadowed(0.75f, 0.75f, 0.75f, 1, lines[i]);
      ui_move(&c, &s, 0, -1);
    }
    ui_end();
  }
};

ConsoleScene* scene() {
  static ConsoleScene* s = new ConsoleScene;
  return s;
}

// Until every pixel is written: what a frame with the console open costs.
void BM_ConsoleText50Lines(benchmark::State& state) {
  ConsoleScene* s = scene();
  if (!s->ok()) {
    state.SkipWithError("no GL context");
    return;
  }
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    s->draw();
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_ConsoleText50Lines)->Unit(benchmark::kMicrosecond);

// The processor's share: measuring and batching, without waiting for the
// rasteriser.
void BM_ConsoleText50LinesSubmit(benchmark::State& state) {
  ConsoleScene* s = scene();
  if (!s->ok()) {
    state.SkipWithError("no GL context");
    return;
  }
  int n = 0;
  for (auto _ : state) {
    s->draw();
    if (++n % 64 == 0) glFinish();  // keep the driver's queue short
  }
  glFinish();
  state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_ConsoleText50LinesSubmit)->Unit(benchmark::kMicrosecond);

void BM_TextWidthConsoleLine(benchmark::State& state) {
  ConsoleScene* s = scene();
  float sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < 50; i++) sum += text_width(s->lines[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_TextWidthConsoleLine)->Unit(benchmark::kMicrosecond);

}  // namespace
