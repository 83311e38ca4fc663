// The menus' own processor time per frame, and what a frame asks of GL:
// menu_draw of the main menu with its disclaimer, Bike Setup, Customize
// Controls, the chooser with 20 rows, New Race with its 47 rows and the
// console page over a full message ring, with every list filled as
// start-up fills it.
//
// A program of its own, linked with the counting GL stand-ins
// (bench/gl_counts), so the time measured is ours alone.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/gfx/text.h"
#include "base/ui/settings.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "frontend/config.h"
#include "frontend/console.h"
#include "frontend/frame.h"
#include "frontend/menu.h"
#include "frontend/start.h"
#include "gl_counts/gl_counts.h"
#include "world/track_list.h"

namespace {

void fill(UiChoice* choice, GrowArray* paths, GrowArray* names, const char* prefix) {
  skin_list_build(paths, names, prefix);
  choice->options = (const char**)names->items;
  choice->count = names->count;
}

// The data package's fonts and lists, a 640 x 480 view, a full ring.
struct MenuData {
  MenuData() {
    setenv("QZ_HOME", RUTLINE_BENCH_DATA_DIR, 1);
    data_folders_reset_for_test();
    data_index_reset_for_test();
    fonts_load();
    // The texture as an id only: nothing is uploaded without a context.
    g_font_main.texture = 1;
    ok = track_list_build() > 0;
    setup_bike_changed();
    fill(&g_setting_rider_texture, &g_rider_textures, &g_rider_texture_names, "rider_body-");
    fill(&g_setting_head_texture, &g_head_textures, &g_head_texture_names, "rider_head-");
    fill(&g_setting_wheel_texture, &g_wheel_textures, &g_wheel_texture_names, "wheels-");
    ok = ok && g_setting_bike.count >= 20;
    g_view_slope_x = 1, g_view_slope_y = 0.75f;
    g_window_width = 640, g_window_height = 480;
    msg_reset_for_test();
    for (int i = 0; i < MSG_RING_LINES; i++) msg_printf("message %d of a long race, with some words in it", i);
  }
  ~MenuData() {
    g_menu_page = MENU_NONE;
    g_menu_item = 0;
    g_clock = 0;
    track_list_free();
    msg_reset_for_test();
    font_reset(&g_font_main);
  }
  bool ok = false;
};

void menu_frame(benchmark::State& state, int page, int item) {
  MenuData data;
  if (!data.ok) {
    state.SkipWithError("no tracks or bikes in the data package");
    return;
  }
  g_clock = 0;  // the main menu's disclaimer shows
  g_menu_page = page;
  g_menu_item = item;
  if (page == MENU_CHOOSER) {
    g_menu_page = MENU_BIKE_SETUP;
    menu_chooser_open("Choose Bike", &g_setting_bike, menu_bike_chosen);
    g_menu_item = item;
  }
  GlCounts before = g_gl_counts;
  for (auto _ : state) menu_draw();
  gl_counts_report(state, before);
}

void BM_MenuDrawMain(benchmark::State& state) { menu_frame(state, MENU_MAIN, 0); }
BENCHMARK(BM_MenuDrawMain)->Unit(benchmark::kMicrosecond);

void BM_MenuDrawBikeSetup(benchmark::State& state) { menu_frame(state, MENU_BIKE_SETUP, 7); }
BENCHMARK(BM_MenuDrawBikeSetup)->Unit(benchmark::kMicrosecond);

void BM_MenuDrawControls(benchmark::State& state) { menu_frame(state, MENU_CONTROLS, 1); }
BENCHMARK(BM_MenuDrawControls)->Unit(benchmark::kMicrosecond);

void BM_MenuDrawChooser20Rows(benchmark::State& state) { menu_frame(state, MENU_CHOOSER, 5); }
BENCHMARK(BM_MenuDrawChooser20Rows)->Unit(benchmark::kMicrosecond);

void BM_MenuDrawNewRace(benchmark::State& state) { menu_frame(state, MENU_NEW_RACE, 9); }
BENCHMARK(BM_MenuDrawNewRace)->Unit(benchmark::kMicrosecond);

void BM_MenuDrawConsole(benchmark::State& state) { menu_frame(state, MENU_CONSOLE, 0); }
BENCHMARK(BM_MenuDrawConsole)->Unit(benchmark::kMicrosecond);

}  // namespace
