// The title and loading screen, drawn offscreen from the built data.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/gfx/glcaps.h"
#include "base/gfx/image.h"
#include "base/gfx/text.h"
#include "base/gfx/texture.h"
#include "platform/log.h"
#include "support/data_package.h"
#include "support/files.h"
#include "support/gl_context.h"
#include "world/camera.h"

namespace {

constexpr int W = 400, H = 300;

class Loading : public testing::Test {
 protected:
  void SetUp() override {
    log_path_ = test_temp_folder("loading") + "/log.txt";
    setenv("ORBA_LOGFILE", log_path_.c_str(), 1);
    orba_log_reset_for_test();
    ASSERT_TRUE(test_use_data_package());
    tex_reset_for_test();
    gl_ = std::make_unique<GlContext>(W, H);
    ASSERT_TRUE(gl_->ok());
    gl_probe();
    fonts_load();
    g_title_texture = tex_load("!@title.ppm");
    ASSERT_NE(g_title_texture, 0);
    orba_log("ready\n");
  }
  void TearDown() override {
    tex_purge();
    tex_reset_for_test();
    font_reset(&g_font_main);
    gl_.reset();
    orba_log(nullptr);
    orba_log_reset_for_test();
  }

  // The frame, bottom row first, drawn in the state a scene leaves.
  std::vector<uint8_t> draw(const char* message) {
    glClearColor(0.3f, 0.6f, 0.9f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glDepthFunc(GL_ALWAYS);
    scene_set_projection(W, H, 90);
    scene_draw_loading(message);
    std::vector<uint8_t> rgb(W * H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
  }
  // Pixel at (x, y) counted from the top left.
  static const uint8_t* at(const std::vector<uint8_t>& rgb, int x, int y) {
    return &rgb[((H - 1 - y) * W + x) * 3];
  }

  std::string log_path_;
  std::unique_ptr<GlContext> gl_;
};

TEST_F(Loading, TitleScreenShowsPictureAndVersionAndLogsNothing) {
  std::string before = test_read_file(log_path_);
  std::vector<uint8_t> rgb = draw("");
  std::string out = std::string(getenv("RUTLINE_BIN_DIR")) + "/../test-output/scene/";
  test_make_folders(out);
  image_write_png_rgb((out + "title.png").c_str(), rgb.data(), W, H);
  EXPECT_EQ(test_read_file(log_path_), before);

  const uint8_t* corner = at(rgb, 1, 1);
  EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
  // The picture is a square half the view's height, centred: its centre is
  // the title's centre, and it ends a quarter of the height from the middle.
  std::string ppm = test_read_file(std::string(getenv("RUTLINE_DATA_DIR")) + "/title.ppm");
  ASSERT_EQ(ppm.size(), 15 + 512 * 512 * 3u);
  const uint8_t* title = reinterpret_cast<const uint8_t*>(ppm.data()) + 15;
  const uint8_t* centre = at(rgb, W / 2, H / 2);
  for (int c = 0; c < 3; c++) EXPECT_NEAR(centre[c], title[(256 * 512 + 256) * 3 + c], 24);
  const uint8_t* outside = at(rgb, W / 2 - H / 4 - 3, H / 2);
  EXPECT_EQ(outside[0] + outside[1] + outside[2], 0);
  // The grey version label in the top right corner, clear of the bottom
  // rows where the menus' lists and the disclaimer end.
  auto greys = [&](int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = W / 2; x < W; x++) {
        const uint8_t* p = at(rgb, x, y);
        if (p[0] == p[1] && p[1] == p[2] && p[0] > 96 && p[0] <= 192) n++;
      }
    return n;
  };
  EXPECT_GT(greys(0, H / 16), 10);
  EXPECT_EQ(greys(H - H / 16, H), 0);
  const uint8_t* top_left = at(rgb, 8, 5);
  EXPECT_EQ(top_left[0], 0);
}

TEST_F(Loading, MessageIsLoggedAndShownTopLeft) {
  std::vector<uint8_t> rgb = draw("Loading track...");
  std::string out = std::string(getenv("RUTLINE_BIN_DIR")) + "/../test-output/scene/";
  test_make_folders(out);
  image_write_png_rgb((out + "loading.png").c_str(), rgb.data(), W, H);
  std::vector<std::string> lines = test_log_lines(log_path_);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Loading track...");
  int white = 0;
  for (int y = 0; y < H / 25; y++)
    for (int x = 0; x < W / 4; x++) white += at(rgb, x, y)[0] > 200;
  EXPECT_GT(white, 10);
}

}  // namespace
