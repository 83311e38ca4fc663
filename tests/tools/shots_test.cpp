// The pictures tool on the main track in all three render modes. The
// pictures stay in the build tree's test-output/ground/ for people to
// look at.
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// Runs the tool on the main track in one mode; its listing.
std::string run_shots(int mode, const std::string& out) {
  std::string bin = getenv("RUTLINE_BIN_DIR");
  std::string listing = out + "/shots-mode" + std::to_string(mode) + ".txt";
  std::string command = "'" + bin + "/shots' --track '" + getenv("RUTLINE_DATA_DIR") +
                        "/ridge' --mode " + std::to_string(mode) + " --out '" + out + "' > '" +
                        listing + "'";
  int status = system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  return test_read_file(listing);
}

TEST(Shots, MainTrackInEveryRenderMode) {
  std::string bin = getenv("RUTLINE_BIN_DIR"), out = bin + "/../test-output/ground";
  test_make_folders(out + "/");
  for (int mode = 1; mode <= 3; mode++) {
    std::string text = run_shots(mode, out);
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

// The whole scene in the processor and framebuffer modes, into
// test-output/scene/.
TEST(Shots, SceneOfTheMainTrack) {
  std::string bin = getenv("RUTLINE_BIN_DIR"), out = bin + "/../test-output/scene";
  test_make_folders(out + "/");
  const std::string listings[2] = {run_shots(1, out), run_shots(3, out)};
  // The grid views: the player's bike among bikes of every kind on the start
  // gates, chased and from his own eyes; and a bike of each class alone on
  // the course from its rider's eyes.
  for (const char* camera :
       {"overview", "low", "roost", "sun", "flagger", "down", "corner", "grid-chase",
        "grid-rider", "rider-450f", "rider-250f", "rider-250", "rider-125", "rider-50"}) {
    Picture modes[2];
    ASSERT_TRUE(read_picture(out + "/" + camera + "-mode1.png", &modes[0]));
    ASSERT_TRUE(read_picture(out + "/" + camera + "-mode3.png", &modes[1]));
    EXPECT_LT(mean_difference(modes[0], modes[1]), 8.0) << camera;
  }
  for (const std::string& text : listings) {
    size_t down = text.find("down mode");
    ASSERT_NE(down, std::string::npos) << text;
    EXPECT_NE(text.find(", 0 billboards,", down), std::string::npos) << text.substr(down, 160);
    // The roost view is the low view with 300 particles thrown in front.
    auto billboards = [&](const char* view) {
      size_t at = text.find(view);
      const char* count = at == std::string::npos ? nullptr : strstr(text.c_str() + at, "vertices, ");
      int n = -1;
      if (count) sscanf(count, "vertices, %d billboards", &n);
      return n;
    };
    ASSERT_GE(billboards("low mode"), 0) << text;
    EXPECT_EQ(billboards("roost mode"), billboards("low mode") + 300) << text;
    // Into the sun every flare the track has shows.
    size_t sun = text.find("sun mode");
    ASSERT_NE(sun, std::string::npos);
    int visible = -1, flares = -1;
    const char* tail = strstr(text.c_str() + sun, "texture changes, ");
    ASSERT_NE(tail, nullptr);
    ASSERT_EQ(sscanf(tail, "texture changes, %d of %d flares", &visible, &flares), 2);
    EXPECT_EQ(visible, flares);
    EXPECT_GT(flares, 0) << "the main track's lighting has a flare along the sun";
  }
  // The flare's elements brighten the view away from the sun itself: the
  // picture against the same view without flares.
  for (int mode : {1, 3}) {
    const std::string& text = listings[mode == 1 ? 0 : 1];
    size_t at = text.find("flare 0 at ");
    ASSERT_NE(at, std::string::npos) << text;
    float fx = 0, fy = 0;
    ASSERT_EQ(sscanf(text.c_str() + at, "flare 0 at %f %f", &fx, &fy), 2);
    Picture with, without;
    std::string m = std::to_string(mode);
    ASSERT_TRUE(read_picture(out + "/sun-mode" + m + ".png", &with));
    ASSERT_TRUE(read_picture(out + "/sun-noflare-mode" + m + ".png", &without));
    // Rows are stored top first; the flare's place in pixels from the top left.
    float sx = with.width * 0.5f * (1 + fx), sy = with.height * 0.5f * (1 - fy);
    int brighter = 0;
    for (int y = 0; y < with.height; y++)
      for (int x = 0; x < with.width; x++) {
        if (std::hypot(x - sx, y - sy) < 0.15f * with.width) continue;
        const uint8_t* a = with.rgb + (y * with.width + x) * 3;
        const uint8_t* b = without.rgb + (y * with.width + x) * 3;
        brighter += (a[0] + a[1] + a[2]) - (b[0] + b[1] + b[2]) > 60;
      }
    EXPECT_GT(brighter, 200) << "mode " << mode;
  }
  Picture down;
  ASSERT_TRUE(read_picture(out + "/down-mode1.png", &down));
  int holes = 0;
  for (int i = 0; i < down.width * down.height; i++) {
    const uint8_t* c = down.rgb + i * 3;
    holes += c[0] > 240 && c[1] < 16 && c[2] > 240;
  }
  EXPECT_EQ(holes, 0) << "magenta shows through the ground";
  // The loading screen after the scenes: black around the title picture.
  Picture loading;
  ASSERT_TRUE(read_picture(out + "/loading.png", &loading));
  const uint8_t* corner = loading.rgb + (loading.height / 2 * loading.width + 4) * 3;
  EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
}

// The editor's pictures on the main track, into test-output/editor/: every
// tool's pair differs, and in render mode 1 a Raise changes nothing outside
// its brush's rectangle (grown by a sample) but the panel's last two lines,
// while inside it the mound shows; each object tool and the terrain-working
// vehicle change what they work on; the panel of every mode, the scenes
// after, and Raise in mode 3.
TEST(Shots, EditorToolsOnTheMainTrack) {
  std::string bin = getenv("RUTLINE_BIN_DIR"), out = bin + "/../test-output/editor";
  test_make_folders(out + "/");
  std::string data = getenv("RUTLINE_DATA_DIR");
  auto run = [&](const std::string& options, const std::string& listing) {
    std::string command = "'" + bin + "/shots' --editor --track '" + data + "/ridge' " + options +
                          " --out '" + out + "' > '" + out + "/" + listing + "'";
    int status = system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return test_read_file(out + "/" + listing);
  };
  std::string text = run("--mode 1", "shots-editor.txt");
  const char* const TOOLS[] = {"raise", "lower", "smooth", "smudge", "snap", "linear-paint",
                               "linear-add", "radial-paint", "radial-add", "gradient-placement",
                               "gradient-edit"};
  for (const char* tool : TOOLS) {
    Picture before, after;
    ASSERT_TRUE(read_picture(out + "/" + tool + "-before.png", &before)) << tool;
    ASSERT_TRUE(read_picture(out + "/" + tool + "-after.png", &after)) << tool;
    EXPECT_GT(mean_difference(before, after), 0.0) << tool;
  }
  size_t at = text.find("editor raise: ");
  ASSERT_NE(at, std::string::npos) << text;
  const char* figures = strstr(text.c_str() + at, "brush pixels ");
  ASSERT_NE(figures, nullptr);
  int x0, y0, x1, y1, lines;
  ASSERT_EQ(sscanf(figures, "brush pixels %d %d %d %d, last lines from row %d", &x0, &y0, &x1, &y1,
                   &lines),
            5);
  Picture before, after;
  ASSERT_TRUE(read_picture(out + "/raise-before.png", &before));
  ASSERT_TRUE(read_picture(out + "/raise-after.png", &after));
  int panel = before.height * 21 / 64 + 1, worst = 0, inside = 0;
  for (int y = 0; y < before.height; y++)
    for (int x = 0; x < before.width; x++) {
      bool brush = x >= x0 && x <= x1 && y >= y0 && y <= y1;
      if (y >= lines && x < panel) continue;
      int most = 0;
      for (int c = 0; c < 3; c++) {
        size_t k = ((size_t)y * before.width + x) * 3 + c;
        most = std::max(most, std::abs(before.rgb[k] - after.rgb[k]));
      }
      if (brush) inside += most > 2;
      else worst = std::max(worst, most);
    }
  printf("raise in mode 1: %d pixels inside the brush changed by more than 2, at most %d outside\n",
         inside, worst);
  EXPECT_LE(worst, 1) << "outside the brush";
  EXPECT_GT(inside, 200) << "the mound shows in its shading";
  const char* const MODES[] = {"raise", "lower", "smooth", "smudge", "snap", "linear-paint",
                               "linear-add", "radial-paint", "radial-add", "gradient-placement",
                               "gradient-edit", "timing-gate", "billboards", "statues", "tilemap",
                               "decals"};
  for (const char* mode : MODES) {
    Picture p;
    EXPECT_TRUE(read_picture(out + "/panel-" + mode + ".png", &p)) << mode;
  }
  Picture scene;
  EXPECT_TRUE(read_picture(out + "/scene-after.png", &scene));
  // The object tools and the terrain-working vehicle change what they
  // work on.
  auto number = [&](const char* line, const char* format) {
    size_t at = text.find(line);
    int n = -1;
    if (at != std::string::npos) sscanf(text.c_str() + at + strlen(line), format, &n);
    return n;
  };
  EXPECT_GT(number("editor billboards: ", "%d copies"), 2) << text;
  EXPECT_EQ(number("editor statues: ", "%d copies"), 4) << text;
  EXPECT_GE(number("editor decals: ", "%d pieces"), 2) << text;
  size_t gates = text.find("editor gates: "), dozer = text.find("editor dozer: ");
  ASSERT_NE(gates, std::string::npos) << text;
  ASSERT_NE(dozer, std::string::npos) << text;
  float r0 = 0, r1 = 0;
  ASSERT_EQ(sscanf(text.c_str() + gates, "editor gates: checkpoint 0 radius %f -> %f", &r0, &r1), 2);
  EXPECT_GT(r1, r0 * 1.1f);
  int worked = 0;
  ASSERT_EQ(sscanf(text.c_str() + dozer, "editor dozer: from %*f %*f to %*f %*f, %d samples", &worked), 1);
  EXPECT_GT(worked, 100);
  const char* const pairs[] = {"gates", "billboards", "statues", "tiles", "decals", "dozer"};
  for (const char* name : pairs) {
    Picture before, after;
    ASSERT_TRUE(read_picture(out + "/" + name + "-before.png", &before)) << name;
    ASSERT_TRUE(read_picture(out + "/" + name + "-after.png", &after)) << name;
    EXPECT_GT(mean_difference(before, after), 0.05) << name;
  }
  Picture objects_scene;
  EXPECT_TRUE(read_picture(out + "/scene-objects.png", &objects_scene));
  run("--mode 3 --only raise", "shots-editor-mode3.txt");
  Picture b3, a3;
  ASSERT_TRUE(read_picture(out + "/raise-mode3-before.png", &b3));
  ASSERT_TRUE(read_picture(out + "/raise-mode3-after.png", &a3));
  EXPECT_GT(mean_difference(b3, a3), 0.0);
}

// The menus' pictures at three sizes, into test-output/menus/: every page
// is written, the backdrop darkens what lies behind it, and the pages
// differ from one another.
TEST(Shots, MenusOverTheTitleAndARace) {
  std::string bin = getenv("RUTLINE_BIN_DIR"), out = bin + "/../test-output/menus";
  test_make_folders(out + "/");
  const char* const PAGES[] = {"main-0s", "main-11s", "choose-bike-1", "choose-bike-2",
                               "bike-setup-choice", "bike-setup-slider", "bike-setup-name",
                               "suspension", "stability", "controls", "graphics",
                               "advanced-graphics", "exit", "new-race", "time-trial",
                               "playback-2", "series-list", "series-event", "multiplayer",
                               "race-main", "race-bike-setup"};
  for (const char* size : {"640x480", "1024x768", "1280x720"}) {
    std::string command = "'" + bin + "/shots' --track '" + getenv("RUTLINE_DATA_DIR") +
                          "/ridge' --mode 3 --menus --size " + size + " --out '" + out + "' > /dev/null";
    int status = system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::string tail = std::string("-") + size + ".png";
    Picture title, exit_screen, main_menu;
    ASSERT_TRUE(read_picture(out + "/title" + tail, &title));
    ASSERT_TRUE(read_picture(out + "/exit" + tail, &exit_screen));
    ASSERT_TRUE(read_picture(out + "/main-11s" + tail, &main_menu));
    for (const char* page : PAGES) {
      Picture p;
      EXPECT_TRUE(read_picture(out + "/" + page + tail, &p)) << page << tail;
    }
    // The exit screen is the title under the backdrop, with two lines of
    // text below the title picture's bright name, which is darker there.
    auto brightness = [](const Picture& p, int x0, int y0, int x1, int y1) {
      double sum = 0;
      for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
          const uint8_t* c = p.rgb + (y * p.width + x) * 3;
          sum += c[0] + c[1] + c[2];
        }
      return sum / ((x1 - x0) * (y1 - y0));
    };
    int w = title.width, h = title.height;
    double lit = brightness(title, w * 45 / 100, h * 30 / 100, w * 60 / 100, h * 37 / 100);
    double dimmed = brightness(exit_screen, w * 45 / 100, h * 30 / 100, w * 60 / 100, h * 37 / 100);
    EXPECT_LT(dimmed, lit * 0.8) << size;
    EXPECT_GT(dimmed, lit * 0.4) << size;
    EXPECT_GT(mean_difference(main_menu, exit_screen), 2.0) << size;
  }
}

}  // namespace

// The HUD over a race in each of its states at three window sizes, into
// test-output/hud/ (the rider's view waiting at the gate and riding among
// them); the dial stands against the bottom and right edges and
// the pit board against the left edge.
TEST(Shots, HudStatesAtThreeSizes) {
  std::string bin = getenv("RUTLINE_BIN_DIR"), out = bin + "/../test-output/hud";
  test_make_folders(out + "/");
  const char* const STATES[] = {"racing",        "lapping",       "lean-red",          "banner-laps",
                                "banner-minutes", "spectating",    "rider-leaning",     "fallen",
                                "fallen-rider",   "results-unofficial", "results-final",
                                "gate-rider",     "riding-rider"};
  for (auto [w, h] : {std::pair{640, 480}, std::pair{1024, 768}, std::pair{1280, 720}}) {
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    std::string command = "'" + bin + "/shots' --hud --track '" + getenv("RUTLINE_DATA_DIR") +
                          "/ridge' --mode 3 --size " + size + " --out '" + out + "' > /dev/null";
    int status = system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    for (const char* state : STATES) {
      Picture p;
      ASSERT_TRUE(read_picture(out + "/" + state + "-" + size + ".png", &p)) << state << " " << size;
      EXPECT_EQ(p.width, w);
      EXPECT_EQ(p.height, h);
      if (strcmp(state, "racing") != 0) continue;
      // The dial's dark bezel at the middle of its bottom and right sides;
      // the board's dark frame at the middle of its left side.
      auto dark = [&](int x, int y) {
        const uint8_t* c = p.rgb + ((size_t)y * w + x) * 3;
        return c[0] < 90 && c[1] < 90 && c[2] < 90;
      };
      int radius = (int)(0.2334025f * h / 2);
      EXPECT_TRUE(dark(w - radius, h - 2)) << size;
      EXPECT_TRUE(dark(w - 2, h - radius)) << size;
      EXPECT_TRUE(dark(1, h - (int)(0.5f * 0.6227179f * h / 2))) << size;
    }
  }
}

namespace {

// A rectangle of a picture as luminance, 0..255.
struct Grey {
  int width = 0, height = 0;
  std::vector<float> v;
  float at(int x, int y) const {
    x = std::clamp(x, 0, width - 1), y = std::clamp(y, 0, height - 1);
    return v[(size_t)y * width + x];
  }
};

Grey crop_grey(const Picture& p, int x0, int y0, int x1, int y1) {
  Grey g;
  x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, p.width), y1 = std::min(y1, p.height);
  g.width = std::max(x1 - x0, 1), g.height = std::max(y1 - y0, 1);
  g.v.assign((size_t)g.width * g.height, 0);
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const uint8_t* c = p.rgb + ((size_t)y * p.width + x) * 3;
      g.v[(size_t)(y - y0) * g.width + (x - x0)] = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
    }
  return g;
}

// Scaled up s times, bilinear.
Grey scaled_up(const Grey& g, int s) {
  Grey out;
  out.width = g.width * s, out.height = g.height * s;
  out.v.resize((size_t)out.width * out.height);
  for (int y = 0; y < out.height; y++)
    for (int x = 0; x < out.width; x++) {
      float fx = (x + 0.5f) / s - 0.5f, fy = (y + 0.5f) / s - 0.5f;
      int ix = (int)std::floor(fx), iy = (int)std::floor(fy);
      float tx = fx - ix, ty = fy - iy;
      out.v[(size_t)y * out.width + x] = (g.at(ix, iy) * (1 - tx) + g.at(ix + 1, iy) * tx) * (1 - ty) +
                                         (g.at(ix, iy + 1) * (1 - tx) + g.at(ix + 1, iy + 1) * tx) * ty;
    }
  return out;
}

// The ink as a reader of outlined text sees it: the light pixels that a
// dark edge parts from the light ground reaching the picture's border.
// Light text without a dark edge over a light ground runs into the ground
// and is lost; over a dark ground it stands alone either way.
std::vector<uint8_t> enclosed_light(const Grey& g, float threshold) {
  size_t n = g.v.size();
  std::vector<uint8_t> ink(n, 0), ground(n, 0);
  std::vector<int> stack;
  for (int y = 0; y < g.height; y++)
    for (int x = 0; x < g.width; x++)
      if ((x == 0 || y == 0 || x == g.width - 1 || y == g.height - 1) &&
          g.v[(size_t)y * g.width + x] > threshold)
        stack.push_back(y * g.width + x);
  while (!stack.empty()) {
    int i = stack.back();
    stack.pop_back();
    if (ground[i] || g.v[i] <= threshold) continue;
    ground[i] = 1;
    int x = i % g.width, y = i / g.width;
    if (x > 0) stack.push_back(i - 1);
    if (x + 1 < g.width) stack.push_back(i + 1);
    if (y > 0) stack.push_back(i - g.width);
    if (y + 1 < g.height) stack.push_back(i + g.width);
  }
  for (size_t i = 0; i < n; i++) ink[i] = g.v[i] > threshold && !ground[i];
  return ink;
}

// The cell as the reader is shown it: scaled up, its enclosed light as
// black ink on white inside a white margin, written as a PNG (for people
// too; the writer takes the bottom row first).
bool write_for_reader(const Grey& cell, int s, const std::string& path) {
  Grey big = scaled_up(cell, s);
  std::vector<uint8_t> ink = enclosed_light(big, 110);
  const int pad = 16, w = big.width + 2 * pad, h = big.height + 2 * pad;
  std::vector<uint8_t> rgb((size_t)w * h * 3, 255);
  for (int y = 0; y < big.height; y++)
    for (int x = 0; x < big.width; x++)
      if (ink[(size_t)y * big.width + x]) memset(&rgb[((size_t)(h - 1 - pad - y) * w + x + pad) * 3], 0, 3);
  return image_write_png_rgb(path.c_str(), rgb.data(), w, h);
}

std::string lower(std::string s) {
  for (char& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n\f"), b = s.find_last_not_of(" \t\r\n\f");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// One line of text as tesseract reads it, with only the given characters
// (all when empty); one thread, so that a busy machine reads the same.
std::string read_line(const std::string& path, const char* characters) {
  std::string command = "OMP_THREAD_LIMIT=1 tesseract '" + path + "' stdout --psm 7";
  if (*characters) command += std::string(" -c tessedit_char_whitelist='") + characters + "'";
  command += " 2>/dev/null";
  std::string text;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, f)) text += buffer;
    pclose(f);
  }
  return trimmed(text);
}

// The table's texts as the pictures tool drew them.
struct ResultRow {
  std::string cell[6];  // position, number, lap, gap, best lap time, best lap
};

std::vector<ResultRow> listed_rows(const std::string& listing, std::string* total) {
  std::vector<ResultRow> rows;
  const std::string row_tag = "results row: ", total_tag = "results total: ";
  size_t at = 0;
  while ((at = listing.find(row_tag, at)) != std::string::npos) {
    size_t end = listing.find('\n', at);
    std::string line = listing.substr(at + row_tag.size(), end - at - row_tag.size());
    ResultRow row;
    for (int k = 0, from = 0; k < 6; k++) {
      size_t bar = line.find('|', from);
      row.cell[k] = trimmed(line.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
      from = bar == std::string::npos ? (int)line.size() : (int)bar + 1;
    }
    rows.push_back(row);
    at = end;
  }
  size_t t = listing.find(total_tag);
  if (t != std::string::npos)
    *total = trimmed(listing.substr(t + total_tag.size(), listing.find('\n', t) - t - total_tag.size()));
  return rows;
}

}  // namespace

// The final results of a race of eight read back from the HUD's picture
// by tesseract, shown nothing but the light that the glyphs' dark rims
// enclose, scaled up. At both sizes the table's title, final and
// unofficial, must read whole (at 640x480 glyphs rounded one by one onto
// the pixels once split "Unofficial R esults"), and at 1024x768 the
// column titles (at half a row over the sky they read at neither size). At 1024x768 every row's
// position, number and best lap time and the total race time's title and
// digits must read, and at 640x480 every row's position; there the
// numbers must read in all rows but one (the viewed rider's white "999"
// runs its counters into its ink), and the gaps at 1024x768 are a figure. Every count is printed. The
// cells the reader was shown stay in test-output/results/ for people to
// see.
TEST(Shots, FinalResultsReadBack) {
  std::string bin = getenv("RUTLINE_BIN_DIR"), out = bin + "/../test-output/results";
  test_make_folders(out + "/");
  ASSERT_EQ(system("tesseract --version > /dev/null 2>&1"), 0) << "tesseract is not installed";
  // Cells in the table's units, from its left edge: the columns' texts end
  // at 1.5, 4, 11 and 16.5.
  struct Column {
    const char* name;
    int cell;
    float x0, x1;
    const char* characters;
  };
  const Column POSITION = {"position", 0, 0, 1.6f, "0123456789"};
  const Column NUMBER = {"number", 1, 1.6f, 4.1f, "0123456789"};
  const Column GAP = {"gap", 3, 6.4f, 11.2f, "0123456789."};
  const Column BEST = {"best", 4, 11.2f, 16.7f, "0123456789:."};
  struct Read {
    Column column;
    int least;  // rows that must read; each row is checked when all must
  };
  // A title read whole from the picture of a state, over x0..x1 of the
  // table and y0..y1 rows from the window's top; the reader's picture is
  // read-<size>-<name>.png.
  struct Title {
    const char* name;
    const char* state;
    float x0, x1, y0, y1;
    const char* text;
    bool small_too;  // read at 640x480 as well
  };
  // The table's title in both states, and the column titles on their line
  // below it (at 640x480 the reader loses the tails of their p's, which a
  // person reads).
  const std::vector<Title> TITLES = {
      {"title-results-final", "results-final", 3, 16, 0.25f, 1.25f, "Final Results", true},
      {"title-results-unofficial", "results-unofficial", 3, 16, 0.25f, 1.25f, "Unofficial Results", true},
      {"columns", "results-final", 0, 19, 1.25f, 2.25f, "Pos. No. Lap Gap Best Time BLap", false}};
  const struct {
    int width, height;
    bool checked;  // the total race time
    std::vector<Read> reads;
  } SIZES[] = {{1024, 768, true, {{POSITION, 8}, {NUMBER, 8}, {BEST, 8}, {GAP, 0}}},
               {640, 480, false, {{POSITION, 8}, {NUMBER, 7}}}};
  for (const auto& size : SIZES) {
    std::string tag = std::to_string(size.width) + "x" + std::to_string(size.height);
    std::string listing = out + "/shots-hud-" + tag + ".txt";
    std::string command = "'" + bin + "/shots' --hud --track '" + getenv("RUTLINE_DATA_DIR") +
                          "/ridge' --mode 3 --size " + tag + " --out '" + out + "' > '" + listing + "'";
    int status = system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::string total;
    std::vector<ResultRow> rows = listed_rows(test_read_file(listing), &total);
    ASSERT_EQ(rows.size(), 8u) << test_read_file(listing);
    Picture frame;
    ASSERT_TRUE(read_picture(out + "/results-final-" + tag + ".png", &frame));
    // 50 text rows over the height, the table's first row 2.25 rows down
    // (below the title's line and the column titles') and a quarter row in
    // from the left.
    float unit = (float)frame.height / 50;
    int scale = (int)std::ceil(60 / unit);
    auto cell_picture = [&](const std::string& name, float x0, float x1, float row) {
      Grey g = crop_grey(frame, (int)std::floor((0.25f + x0) * unit), (int)std::floor((2.25f + row) * unit),
                         (int)std::ceil((0.25f + x1) * unit), (int)std::ceil((3.25f + row) * unit));
      std::string path = out + "/read-" + tag + "-" + name + ".png";
      EXPECT_TRUE(write_for_reader(g, scale, path)) << path;
      return path;
    };
    for (const Title& t : TITLES) {
      Picture state;
      ASSERT_TRUE(read_picture(out + "/" + t.state + "-" + tag + ".png", &state));
      Grey g = crop_grey(state, (int)std::floor((0.25f + t.x0) * unit), (int)std::floor(t.y0 * unit),
                         (int)std::ceil((0.25f + t.x1) * unit), (int)std::ceil(t.y1 * unit));
      std::string path = out + "/read-" + tag + "-" + t.name + ".png";
      ASSERT_TRUE(write_for_reader(g, scale, path)) << path;
      // Letter case aside: the reader takes a small L for a capital one.
      std::string text = read_line(path, "");
      printf("%s %s read \"%s\"\n", tag.c_str(), t.name, text.c_str());
      if (t.small_too || size.checked) {
        EXPECT_EQ(lower(text), lower(t.text)) << tag << " " << t.name;
      }
    }
    for (const Read& r : size.reads) {
      const Column& c = r.column;
      int read = 0;
      for (size_t i = 0; i < rows.size(); i++) {
        std::string name = std::string(c.name) + "-" + std::to_string(i + 1);
        std::string text = read_line(cell_picture(name, c.x0, c.x1, (float)i), c.characters);
        read += text == rows[i].cell[c.cell];
        if (r.least == (int)rows.size()) {
          EXPECT_EQ(text, rows[i].cell[c.cell]) << tag << " row " << i + 1 << " " << c.name;
        }
        if (text != rows[i].cell[c.cell]) printf("%s %s read \"%s\"\n", tag.c_str(), name.c_str(), text.c_str());
      }
      printf("%s %s: %d of %zu read\n", tag.c_str(), c.name, read, rows.size());
      EXPECT_GE(read, r.least) << tag << " " << c.name;
    }
    if (!size.checked) continue;
    // The total race time below the rows, read with its title: its digits
    // in order (the reader may take a gap in the wide line for a point).
    auto digits = [](const std::string& s) {
      std::string d;
      for (char c : s)
        if (c >= '0' && c <= '9') d += c;
      return d;
    };
    std::string text = read_line(cell_picture("total", 0, 19, (float)rows.size()), "");
    EXPECT_EQ(text.substr(0, text.find(':')), "Total Race Time") << text;
    EXPECT_EQ(digits(text), digits(total)) << text << " for " << total;
  }
}
