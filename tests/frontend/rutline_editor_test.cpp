// The editor in the real program: Tab into it on the first track, one
// Raise where the player clicks, 's' and 'p', then the files it saved
// checked against a headless editor given the same window, pixel and keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/ui/ui.h"
#include "editor/editor.h"
#include "editor/editor_internal.h"
#include "support/data_package.h"
#include "support/files.h"
#include "support/pov_reader.h"
#include "world/terrain.h"
#include "world/track.h"
// Xlib's macros (None, Bool) would break the headers above.
#include "support/program.h"

namespace fs = std::filesystem;
using namespace program_harness;

namespace {

constexpr double PATIENCE = 120;
constexpr int WIDTH = 640, HEIGHT = 480;
// Right of the panel (21 of 64 rows of the height wide).
constexpr int PIXEL_X = 420, PIXEL_Y = 260;
const char* const TRACK = "ridge";
const char* const SAVED[] = {"billboards", "timing_gates", "terrain.hf", "terrain.png",
                             "shading.ppm", "shadingx2.ppm", "tilemap", "decals", "statues",
                             "edinfo", "track.pov"};

// When each input goes out: after the frame of that number.
// "esc" closes the main menu over the race first.
enum Cue { ESC_AFTER = 1, TAB_AFTER = 3, POINT_AFTER = 5, PRESS_AFTER = 8, RELEASE_AFTER = 11,
           SAVE_AFTER = 13, EXPORT_AFTER = 15, LAST_FRAME = 18 };

// The panel's empty lower part against as much of the view beside it:
// the panel's backing is black at half alpha.
double panel_darkening(const std::vector<unsigned char>& rgb, int width, int height) {
  auto mean = [&](int x0, int x1) {
    double sum = 0;
    int n = 0;
    for (int y = height * 5 / 8; y < height * 7 / 8; y++)
      for (int x = x0; x < x1; x++, n++)
        for (int c = 0; c < 3; c++) sum += rgb[((size_t)y * width + x) * 3 + c];
    return n ? sum / n : 0;
  };
  int panel = height * 20 / 64;  // the panel's width in pixels
  double beside = mean(panel + 8, 2 * panel + 8);
  return beside > 0 ? mean(4, panel - 4) / beside : 1;
}

// The program's run; the saved files by name, empty when the run failed.
std::map<std::string, std::string> program_run(std::string* report, double* panel_shade) {
  std::map<std::string, std::string> files;
  OwnXvfb server;
  if (server.name().empty()) return files;
  Display* display = XOpenDisplay(server.name().c_str());
  if (!display) return files;
  std::string config = "xres=" + std::to_string(WIDTH) + "\nyres=" + std::to_string(HEIGHT) +
                       "\nvideo_mode=Windowed\n";
  Program run({{"QZ_HOME", data_dir()}, {"DISPLAY", server.name()}, {"SDL_VIDEODRIVER", "x11"},
               {"SDL_AUDIODRIVER", "dummy"}},
              {"--editor", "--track", TRACK, "--nosound", "--lock-fps", "32", "--record-video"},
              true, {{"config", config}});
  Window window = wait_for_window(display, PATIENCE);
  Keyboard keyboard(display, window);
  Pointer pointer(display, window);
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  for (int k = 0; k <= LAST_FRAME && window && run.read_frame(&width, &height, &rgb); k++) {
    if (k == PRESS_AFTER + 2) frame_write_png("frontend", "editor-held.png", rgb, width, height);
    if (k == LAST_FRAME) *panel_shade = panel_darkening(rgb, width, height);
    if (k == LAST_FRAME) frame_write_png("frontend", "editor-saved.png", rgb, width, height);
    bool cue = k == ESC_AFTER || k == TAB_AFTER || k == POINT_AFTER || k == PRESS_AFTER || k == RELEASE_AFTER ||
               k == SAVE_AFTER || k == EXPORT_AFTER;
    if (!cue || !run.wait_blocked(PATIENCE)) continue;
    if (k == ESC_AFTER) keyboard.tap("Escape");
    if (k == TAB_AFTER) keyboard.tap("Tab");
    if (k == POINT_AFTER) pointer.move(PIXEL_X, PIXEL_Y);
    if (k == PRESS_AFTER) pointer.button(true);
    if (k == RELEASE_AFTER) pointer.button(false);
    if (k == SAVE_AFTER) keyboard.tap("s");
    if (k == EXPORT_AFTER) keyboard.tap("p");
    usleep(100000);  // longer than a locked frame's 1/32 s
  }
  run.close_video();
  *report = "frame " + std::to_string(width) + " x " + std::to_string(height) + "\n";
  int status = window ? close_until_exit(display, window, &run, PATIENCE) : run.wait(PATIENCE);
  XCloseDisplay(display);
  *report += run.log() + run.errors() + "\nstatus " + std::to_string(status);
  if (status != 0 || width != WIDTH || height != HEIGHT) return files;
  for (const char* name : SAVED)
    files[name] = test_read_file(run.home() + "/Rutline/" + TRACK + "/" + name);
  return files;
}

// The export's text without its statues' union.
std::string without_statues(const std::string& pov) {
  size_t from = pov.find("#declare statues = union {"), to = pov.find("#declare billboards");
  if (from == std::string::npos || to == std::string::npos || to < from) return pov;
  return pov.substr(0, from) + pov.substr(to);
}

// The same edit without the program: the same window, pixel and keys.
void headless_edit() {
  g_track_dir = TRACK;
  g_editor_enabled = 1;
  ASSERT_EQ(track_load(), 1);
  g_mouse_x = PIXEL_X, g_mouse_y = PIXEL_Y;
  editor_frame();
  editor_key(g_keys.cursor_left, 1);
  for (int k = 0; k < 12; k++) editor_frame();
  editor_key(g_keys.cursor_left, 0);
  editor_key('s', 1);
  EXPECT_STREQ(g_editor.status, "Saved!");
  editor_key('p', 1);
}

}  // namespace

TEST(RutlineEditor, ARaiseClickedSavedAndExported) {
  std::string report;
  double panel_shade = 1;
  std::map<std::string, std::string> played = program_run(&report, &panel_shade);
  if (played.empty() && report.empty()) GTEST_SKIP() << "needs Xvfb";
  ASSERT_FALSE(played.empty()) << report;
  // The panel shows at the left, darkening the view under it.
  EXPECT_LT(panel_shade, 0.75) << "no panel";
  // Without gradients "edinfo" is empty.
  for (const auto& [name, bytes] : played)
    if (name != "edinfo") {
      EXPECT_FALSE(bytes.empty()) << name;
    }

  // The headless editor, in this test's own home over the same data.
  ASSERT_TRUE(test_use_data_package());
  std::string home_track = std::string(getenv("XDG_DATA_HOME")) + "/Rutline/" + TRACK;
  test_remove_folder(home_track);
  MenuKeys saved_keys = g_keys;
  int saved_w = g_window_width, saved_h = g_window_height;
  g_keys = {};
  g_keys.cursor_left = 0x1001;
  g_window_width = WIDTH, g_window_height = HEIGHT;
  g_track_dir = TRACK;
  ASSERT_EQ(track_load(), 1);
  std::vector<float> loaded(g_terrain->heights,
                            g_terrain->heights + (size_t)g_terrain->samples * g_terrain->samples);
  float loaded_quantum = (g_terrain->max_height - g_terrain->min_height) / 65535;
  track_free();
  headless_edit();
  float cx = 0, cz = 0;
  editor_pointer_to_world(PIXEL_X, PIXEL_Y, &cx, &cz);
  float r = editor_brush_radius(), inner = r * (float)g_editor_panel.focus.value;
  float s = editor_strength();
  for (const char* name : SAVED) {
    std::string mine = test_read_file(home_track + "/" + name), theirs = played[name];
    if (std::string(name) == "track.pov") {
      // The program's race has stood its start gates up, and the export
      // writes every statue's pose as it stands: the statues' union is
      // the race's; the meshes before it and everything after are equal.
      mine = without_statues(mine);
      theirs = without_statues(theirs);
    }
    EXPECT_TRUE(mine == theirs) << name << " differs from the program's";
  }

  // The saved track, loaded again: changed by the Raise's amounts inside
  // the brush circle and nowhere else.
  track_free();
  g_editor_enabled = 0;
  ASSERT_EQ(track_load(), 1);
  const Terrain* t = g_terrain;
  float quantum = (t->max_height - t->min_height) / 65535 + loaded_quantum;
  int inside = 0, wrong = 0;
  for (int j = 0; j < t->samples; j++)
    for (int i = 0; i < t->samples; i++) {
      float d = hypotf(i * t->spacing - cx, j * t->spacing - cz);
      float u = d <= inner ? 0 : (d - inner) / (r - inner);
      float expected = d < r ? s * (1 - 3 * u * u + 2 * u * u * u) : 0;
      size_t k = (size_t)j * t->samples + i;
      float change = t->heights[k] - loaded[k];
      inside += d < r && change > quantum;
      if (std::fabs(change - expected) > 2 * quantum + 1e-3f && wrong++ < 5)
        ADD_FAILURE() << "sample " << i << " " << j << " changed " << change << " not "
                      << expected;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(inside, 1000);

  // The scene export reads back.
  PovScene scene;
  ASSERT_TRUE(pov_read(played["track.pov"], &scene)) << scene.error;
  EXPECT_TRUE(scene.declares.count("ground"));
  EXPECT_TRUE(scene.declares.count("billboards"));
  track_free();
  g_track_dir = nullptr;
  g_keys = saved_keys;
  g_window_width = saved_w, g_window_height = saved_h;
  test_remove_folder(home_track);
}
