// The pictures tool on the main track in all three render modes. The
// pictures stay in the build tree's test-output/ground/ for people to
// look at.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "base/gfx/image.h"
#include "support/files.h"

namespace {

const char* const CAMERAS[] = {"overview", "low", "down", "corner"};

struct Picture {
  uint8_t* rgb = nullptr;
  int width = 0, height = 0;
  ~Picture() { free(rgb); }
};

bool read_picture(const std::string& path, Picture* p) {
  int depth = 0;
  return image_read_png(path.c_str(), &p->rgb, &p->width, &p->height, &depth, nullptr) && depth == 3;
}

double mean_difference(const Picture& a, const Picture& b) {
  double sum = 0;
  size_t n = (size_t)a.width * a.height * 3;
  for (size_t i = 0; i < n; i++) sum += std::abs(a.rgb[i] - b.rgb[i]);
  return sum / (double)n;
}

TEST(Shots, MainTrackInEveryRenderMode) {
  std::string bin = getenv("RUTLINE_BIN_DIR"), out = bin + "/../test-output/ground";
  test_make_folders(out + "/");
  for (int mode = 1; mode <= 3; mode++) {
    std::string listing = out + "/shots-mode" + std::to_string(mode) + ".txt";
    std::string command = "'" + bin + "/shots' --track '" + getenv("RUTLINE_DATA_DIR") +
                          "/ridge' --mode " + std::to_string(mode) + " --out '" + out + "' > '" +
                          listing + "'";
    int status = system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::string text = test_read_file(listing);
    for (const char* camera : CAMERAS) {
      std::string line = std::string(camera) + " mode " + std::to_string(mode) + ": ";
      size_t at = text.find(line);
      ASSERT_NE(at, std::string::npos) << text;
      EXPECT_NE(text.find(", 0 textures invalid,", at), std::string::npos) << text.substr(at, 120);
    }
  }
  for (const char* camera : CAMERAS) {
    Picture modes[3];
    for (int m = 0; m < 3; m++)
      ASSERT_TRUE(read_picture(out + "/" + camera + "-mode" + std::to_string(m + 1) + ".png", &modes[m]));
    EXPECT_LT(mean_difference(modes[0], modes[1]), 8.0) << camera;
    EXPECT_LT(mean_difference(modes[0], modes[2]), 8.0) << camera;
    EXPECT_LT(mean_difference(modes[1], modes[2]), 8.0) << camera;
    if (strcmp(camera, "down") != 0) continue;
    for (const Picture& p : modes) {
      int holes = 0;
      for (int i = 0; i < p.width * p.height; i++) {
        const uint8_t* c = p.rgb + i * 3;
        holes += c[0] > 240 && c[1] < 16 && c[2] > 240;
      }
      EXPECT_EQ(holes, 0) << "magenta shows through the ground";
    }
  }
}

}  // namespace
