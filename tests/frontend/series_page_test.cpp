// The series event page drawn offscreen at 640 x 480 with the package's
// fonts: the national series after three results, into
// test-output/series/event_page.png; and the page's keys.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/data/folders.h"
#include "base/gfx/glcaps.h"
#include "base/gfx/image.h"
#include "base/gfx/text.h"
#include "base/gfx/texture.h"
#include "base/ui/settings.h"
#include "base/ui/ui.h"
#include "frontend/series_page/series_page.h"
#include "race/series.h"
#include "support/data_package.h"
#include "support/files.h"
#include "support/gl_context.h"
#include "world/camera.h"

namespace {

constexpr int PAGE_W = 640, PAGE_H = 480;
char* g_dirs[1] = {const_cast<char*>("ridge")};

class SeriesPage : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_use_data_package());
    saved_dirs = g_track_dirs;
    saved_count = g_setting_track.count;
    g_track_dirs = g_dirs;
    g_setting_track.count = 1;
    series_load_all();
    for (int i = 0; i < g_series_count; i++)
      if (strstr(g_series[i].title, "National")) g_series_selected = i;
  }
  void TearDown() override {
    series_free_all();
    g_track_dirs = saved_dirs;
    g_setting_track.count = saved_count;
    g_series_selected = 0;
    g_series_active = g_series_event = -1;
    g_menu_page = MENU_NONE;
    g_menu_item = 0;
    unsetenv("QZ_HOME");
    data_folders_reset_for_test();
  }
  // Three results: the player 3rd, 1st and 12th, the robots in file order
  // around him.
  void three_results() {
    Series* s = &g_series[g_series_selected];
    const int player_at[3] = {2, 0, 11};
    for (int e = 0; e < 3; e++) {
      int n = s->opponent_count;
      for (int j = 0, p = 0; j < n; j++, p++) {
        if (p == player_at[e]) p++;
        s->events[e].finish[(j + 5 * e) % n] = p;
      }
      s->events[e].finish[n] = player_at[e];
    }
    s->completed = 3;
    series_compute_round_ranks(s);
  }
  char** saved_dirs = nullptr;
  int saved_count = 0;
};

// The page at width x height into test-output/series/name.
std::vector<uint8_t> draw_page(int W, int H, const char* name) {
  GlContext gl(W, H);
  EXPECT_TRUE(gl.ok());
  if (!gl.ok()) return {};
  gl_probe();
  fonts_load();
  g_window_width = W;
  g_window_height = H;
  g_menu_item = 1;
  glClearColor(0.2f, 0.25f, 0.3f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  scene_set_projection(W, H, 90);
  while (glGetError() != GL_NO_ERROR) {
  }
  series_draw_event_screen();
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  std::vector<uint8_t> rgb(W * H * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  std::string out = std::string(getenv("RUTLINE_BIN_DIR")) + "/../test-output/series/";
  test_make_folders(out);
  EXPECT_TRUE(image_write_png_rgb((out + name).c_str(), rgb.data(), W, H));
  tex_purge();
  font_reset(&g_font_main);
  return rgb;
}

TEST_F(SeriesPage, EventPageDraws) {
  three_results();
  std::vector<uint8_t> rgb = draw_page(PAGE_W, PAGE_H, "event_page.png");
  // The strong green of the highlighted "Enter Next Event" is there.
  int green = 0;
  for (size_t i = 0; i < rgb.size(); i += 3) green += rgb[i + 1] > 200 && rgb[i] < 100;
  EXPECT_GT(green, 1000);
  // 40 riders fill the window; the second block (round 9) lies below it,
  // so a tall window shows it too.
  draw_page(PAGE_W, 3 * PAGE_H, "event_page_tall.png");
}

TEST_F(SeriesPage, KeysThatRaceNothing) {
  three_results();
  Series* s = &g_series[g_series_selected];
  // Enter Next Event while that series' event is raced: nothing happens.
  g_series_active = g_series_selected;
  g_series_event = 3;
  g_menu_page = MENU_SERIES_EVENT;
  series_event_activate(1);
  EXPECT_EQ(g_menu_page, MENU_SERIES_EVENT);
  EXPECT_EQ(s->completed, 3);
  // Back to the list.
  series_event_activate(0);
  EXPECT_EQ(g_menu_page, MENU_SERIES_LIST);
  EXPECT_EQ(g_menu_item, 0);
  // Reset Points: nothing left raced, no file touched.
  series_event_activate(3);
  EXPECT_EQ(s->completed, 0);
}

}  // namespace
