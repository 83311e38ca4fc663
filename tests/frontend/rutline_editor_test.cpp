// The editor in the real program: Tab into it on the first track, one
// Raise where the player clicks, a statue pressed and copied with 'd'
// after a click on "Statues", one dab of "Tilemap Edit", then 's' and 'p';
// the files it saved are checked against a headless editor given the same
// window, pixels and keys, and against the track as it was loaded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "world/objects.h"
#include "world/terrain.h"
#include "world/track.h"
// Xlib's macros (None, Bool) would break the headers above.
#include "support/program.h"

namespace fs = std::filesystem;
using namespace program_harness;

namespace {

constexpr int WIDTH = 640, HEIGHT = 480;
// A locked 32 frames a second advance 4 steps of 1/128 s each.
constexpr int STEPS_PER_FRAME = 4;
const char* const TRACK = "ridge";
const char* const SAVED[] = {"billboards", "timing_gates", "terrain.hf", "terrain.png",
                             "shading.ppm", "shadingx2.ppm", "tilemap", "decals", "statues",
                             "edinfo", "track.pov"};

struct Pixel {
  int x, y;
};
// Right of the panel (21 of 64 rows of the height wide): the Raise in the
// infield, the tile dab on the grass above it.
constexpr Pixel RAISE = {420, 260};
constexpr Pixel DAB = {420, 100};

// What the player does after the frame of a number; the headless editor
// is given the same keys and pointer with as many steps between them.
enum Act { TAP, MOVE, PRESS, RELEASE, CLICK };
struct Cue {
  int after;
  Act act;
  const char* key;  // TAP's key symbol
  Pixel at;         // MOVE's pixel
};
Cue tap(int after, const char* key) { return {after, TAP, key, {0, 0}}; }
Cue point_at(int after, Pixel at) { return {after, MOVE, nullptr, at}; }
Cue mouse(int after, Act act) { return {after, act, nullptr, {0, 0}}; }

// Where the pointer goes, found on the track as loaded, and what the
// saved track is checked against.
struct Plan {
  Pixel statues_button, tiles_button, statue, copy;
  int statue_index = -1;
  std::string names[3];  // the pressed statue's model, texture and shape
  int file_statues = 0;
  std::vector<float> heights;
  float quantum = 0;
  std::vector<uint8_t> tile_map;
};

// "Escape" closes the main menu over the race first; the button presses
// last a few frames, so that a held press has its steps.
std::vector<Cue> cues_of(const Plan& plan) {
  return {tap(1, "Escape"),
          tap(3, "Tab"),
          // The Raise, held for three frames.
          point_at(5, RAISE),
          mouse(8, PRESS),
          mouse(11, RELEASE),
          // A statue pressed and copied.
          point_at(13, plan.statues_button),
          mouse(14, CLICK),
          point_at(15, plan.statue),
          mouse(16, PRESS),
          mouse(18, RELEASE),
          point_at(19, plan.copy),
          tap(20, "d"),
          // One dab: released before the painter's next application.
          point_at(21, plan.tiles_button),
          mouse(22, CLICK),
          point_at(23, DAB),
          mouse(24, PRESS),
          mouse(26, RELEASE),
          tap(28, "s"),
          tap(30, "p")};
}
constexpr int LAST_FRAME = 33;
// The panel measured in the Raise mode, before the object tools' items.
constexpr int SHADE_FRAME = 13;
// Input sent after frame k reaches the steps of frame k + 2 (the game is
// blocked writing frame k + 1 by then): each picture two frames on.
const std::pair<int, const char*> PICTURES[] = {
    {10, "editor-held.png"},          {16, "editor-statues-before.png"},
    {23, "editor-statues-after.png"}, {24, "editor-tiles-before.png"},
    {28, "editor-tiles-after.png"},   {LAST_FRAME, "editor-saved.png"}};

// The inverse of editor_pointer_to_world in the view as it starts.
Pixel view_pixel(float x, float z) {
  float view = editor_world_size() / exp2f((float)g_editor_panel.zoom.value);
  return {(int)lroundf((x - g_editor.centre[0]) / view * HEIGHT) + WIDTH / 2,
          (int)lroundf((z - g_editor.centre[1]) / view * HEIGHT) + HEIGHT / 2};
}

Pixel panel_item_pixel(int item) {
  PanelLayout layout;
  editor_panel_layout(&layout);
  const UiRect* r = editor_panel_rect(item);
  return {(r->x0 + r->x1) / 2, (r->y0 + r->y1) / 2};
}

std::string name_or_empty(const char* name) { return name ? name : ""; }

// The first file statue well inside the view right of the panel whose
// pixel a press picks it at: no statue before it is as near.
void plan_statue(Plan* plan) {
  const Statue* s = (const Statue*)g_statues.items;
  float p = editor_pick_radius();
  int panel = HEIGHT * 21 / 64, margin = 48;
  for (int i = g_first_file_statue; i < g_statues.count; i++) {
    Pixel at = view_pixel(s[i].x, s[i].z);
    if (at.x < panel + margin || at.x > WIDTH - margin || at.y < margin || at.y > HEIGHT - margin)
      continue;
    float x, z;
    editor_pointer_to_world(at.x, at.y, &x, &z);
    int first = 0;
    while (first < g_statues.count && !editor_near(s[first].x, s[first].z, x, z, 2 * p)) first++;
    if (first != i) continue;
    plan->statue_index = i;
    plan->statue = at;
    plan->copy = {at.x + (at.x < WIDTH / 2 ? 40 : -40), at.y};
    plan->names[0] = name_or_empty(s[i].model_name);
    plan->names[1] = name_or_empty(s[i].texture_name);
    plan->names[2] = name_or_empty(s[i].shape_name);
    return;
  }
}

// The track loaded in the editor, as the program starts it.
void plan_make(Plan* plan) {
  g_track_dir = TRACK;
  g_editor_enabled = 1;
  ASSERT_EQ(track_load(), 1);
  const Terrain* t = g_terrain;
  plan->heights.assign(t->heights, t->heights + (size_t)t->samples * t->samples);
  plan->quantum = (t->max_height - t->min_height) / 65535;
  plan->tile_map.assign(t->tile_map, t->tile_map + ((size_t)1 << (2 * t->size_log2)));
  plan->file_statues = g_statues.count - g_first_file_statue;
  plan->statues_button = panel_item_pixel(EDIT_STATUES);
  plan->tiles_button = panel_item_pixel(EDIT_TILEMAP);
  plan_statue(plan);
  track_free();
}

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

const Cue* cue_after(const std::vector<Cue>& cues, int frame) {
  for (const Cue& cue : cues)
    if (cue.after == frame) return &cue;
  return nullptr;
}

// The program's run; the saved files by name, empty when the run failed.
std::map<std::string, std::string> program_run(const std::vector<Cue>& cues, std::string* report,
                                               double* panel_shade) {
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
  Window window = wait_for_window(display, &run);
  Keyboard keyboard(display, window);
  Pointer pointer(display, window);
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  for (int k = 0; k <= LAST_FRAME && window && run.read_frame(&width, &height, &rgb); k++) {
    for (const auto& [frame, name] : PICTURES)
      if (k == frame) frame_write_png("frontend", name, rgb, width, height);
    if (k == SHADE_FRAME) *panel_shade = panel_darkening(rgb, width, height);
    const Cue* cue = cue_after(cues, k);
    if (!cue || !run.wait_blocked()) continue;
    switch (cue->act) {
      case TAP: keyboard.tap(cue->key); break;
      case MOVE: pointer.move(cue->at.x, cue->at.y); break;
      case PRESS: pointer.button(true); break;
      case RELEASE: pointer.button(false); break;
      case CLICK: pointer.click(); break;
    }
    usleep(100000);  // longer than a locked frame's 1/32 s
  }
  run.close_video();
  *report = "frame " + std::to_string(width) + " x " + std::to_string(height) + "\n";
  int status = window ? close_until_exit(display, window, &run) : run.finish();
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

// The same edit without the program: the same window, pixels and keys,
// and the steps the program takes between them. "Escape" and "Tab" are
// the program's way into the editor.
void headless_edit(const std::vector<Cue>& cues) {
  g_track_dir = TRACK;
  g_editor_enabled = 1;
  ASSERT_EQ(track_load(), 1);
  for (size_t c = 0; c < cues.size(); c++) {
    const Cue& cue = cues[c];
    switch (cue.act) {
      case TAP:
        if (!cue.key[1]) editor_key(cue.key[0], 1);
        break;
      case MOVE: g_mouse_x = cue.at.x, g_mouse_y = cue.at.y; break;
      case PRESS: editor_key(g_keys.cursor_left, 1); break;
      case RELEASE: editor_key(g_keys.cursor_left, 0); break;
      case CLICK:
        editor_key(g_keys.cursor_left, 1);
        editor_key(g_keys.cursor_left, 0);
        break;
    }
    if (cue.act == TAP && !strcmp(cue.key, "s")) {
      EXPECT_STREQ(g_editor.status, "Saved!");
    }
    int steps = c + 1 < cues.size() ? (cues[c + 1].after - cue.after) * STEPS_PER_FRAME : 0;
    for (int k = 0; k < steps; k++) editor_frame();
  }
}

// The tiles of two saved maps show the same materials cell by cell (a
// painted cell takes one of its material's variants at random).
int tiles_differing(const Terrain* t, const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return -1;
  int differ = 0;
  for (size_t k = 0; k < a.size(); k++)
    differ += t->tiles[(uint8_t)a[k]].transition_code != t->tiles[(uint8_t)b[k]].transition_code;
  return differ;
}

// What the test sets of the program's globals, put back however it ends.
struct SavedGlobals {
  MenuKeys keys = g_keys;
  int width = g_window_width, height = g_window_height;
  ~SavedGlobals() {
    g_keys = keys;
    g_window_width = width, g_window_height = height;
    g_track_dir = nullptr;
    g_editor_enabled = 0;
  }
};

}  // namespace

TEST(RutlineEditor, ARaiseAStatueCopyAndATileDabClickedSavedAndExported) {
  // The track as loaded, in this test's own home over the same data.
  ASSERT_TRUE(test_use_data_package());
  std::string home_track = std::string(getenv("XDG_DATA_HOME")) + "/Rutline/" + TRACK;
  test_remove_folder(home_track);
  SavedGlobals saved;
  g_keys = {};
  g_keys.cursor_left = 0x1001;
  g_window_width = WIDTH, g_window_height = HEIGHT;
  Plan plan;
  plan_make(&plan);
  if (HasFatalFailure()) return;
  ASSERT_GE(plan.statue_index, 0) << "no statue to press in the view";
  std::vector<Cue> cues = cues_of(plan);

  std::string report;
  double panel_shade = 1;
  std::map<std::string, std::string> played = program_run(cues, &report, &panel_shade);
  if (played.empty() && report.empty()) GTEST_SKIP() << "needs Xvfb";
  ASSERT_FALSE(played.empty()) << report;
  // The panel shows at the left, darkening the view under it.
  EXPECT_LT(panel_shade, 0.75) << "no panel";
  // Without gradients "edinfo" is empty.
  for (const auto& [name, bytes] : played)
    if (name != "edinfo") {
      EXPECT_FALSE(bytes.empty()) << name;
    }

  headless_edit(cues);
  if (HasFatalFailure()) return;
  float cx = 0, cz = 0, dab_x = 0, dab_z = 0, copy_x = 0, copy_z = 0, statue_x = 0, statue_z = 0;
  editor_pointer_to_world(RAISE.x, RAISE.y, &cx, &cz);
  editor_pointer_to_world(DAB.x, DAB.y, &dab_x, &dab_z);
  editor_pointer_to_world(plan.copy.x, plan.copy.y, &copy_x, &copy_z);
  editor_pointer_to_world(plan.statue.x, plan.statue.y, &statue_x, &statue_z);
  float r = editor_brush_radius(), inner = r * (float)g_editor_panel.focus.value;
  float s = editor_strength();
  std::string my_tiles;
  for (const char* name : SAVED) {
    std::string mine = test_read_file(home_track + "/" + name), theirs = played[name];
    if (std::string(name) == "tilemap") {
      my_tiles = mine;  // compared by material below
      continue;
    }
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
  float quantum = (t->max_height - t->min_height) / 65535 + plan.quantum;
  int inside = 0, wrong = 0;
  for (int j = 0; j < t->samples; j++)
    for (int i = 0; i < t->samples; i++) {
      float d = hypotf(i * t->spacing - cx, j * t->spacing - cz);
      float u = d <= inner ? 0 : (d - inner) / (r - inner);
      float expected = d < r ? s * (1 - 3 * u * u + 2 * u * u * u) : 0;
      size_t k = (size_t)j * t->samples + i;
      float change = t->heights[k] - plan.heights[k];
      inside += d < r && change > quantum;
      if (std::fabs(change - expected) > 2 * quantum + 1e-3f && wrong++ < 5)
        ADD_FAILURE() << "sample " << i << " " << j << " changed " << change << " not "
                      << expected;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(inside, 1000);

  // The pressed statue followed the pointer to its pixel, and 'd' added
  // one statue of its three names at the other pixel.
  const Statue* statues = (const Statue*)g_statues.items;
  ASSERT_EQ(g_statues.count - g_first_file_statue, plan.file_statues + 1);
  const Statue& pressed = statues[plan.statue_index];
  EXPECT_NEAR(pressed.x, statue_x, 1e-3f);
  EXPECT_NEAR(pressed.z, statue_z, 1e-3f);
  const Statue& copy = statues[g_statues.count - 1];
  EXPECT_EQ(name_or_empty(copy.model_name), plan.names[0]);
  EXPECT_EQ(name_or_empty(copy.texture_name), plan.names[1]);
  EXPECT_EQ(name_or_empty(copy.shape_name), plan.names[2]);
  EXPECT_NEAR(copy.x, copy_x, 1e-3f);
  EXPECT_NEAR(copy.z, copy_z, 1e-3f);

  // The dab changed the tile map within its circle and the neighbours of
  // the cells painted there, and nowhere else; the program's and the
  // headless editor's maps show the same materials.
  int side = 1 << t->size_log2, changed = 0, recoded = 0, outside = 0;
  float reach = r + 3 * t->spacing;  // a painted cell's neighbour's centre
  for (int z = 0; z < side; z++)
    for (int x = 0; x < side; x++) {
      size_t k = (size_t)z * side + x;
      if (t->tile_map[k] == plan.tile_map[k]) continue;
      changed++;
      recoded += t->tiles[t->tile_map[k]].transition_code !=
                 t->tiles[plan.tile_map[k]].transition_code;
      float d = hypotf((2 * x + 1) * t->spacing - dab_x, (2 * z + 1) * t->spacing - dab_z);
      if (d > reach && outside++ < 5)
        ADD_FAILURE() << "cell " << x << " " << z << " changed " << d << " from the dab";
    }
  printf("statue %d pressed at %d %d and copied at %d %d; the dab changed %d cells, %d of "
         "them to another material\n",
         plan.statue_index, plan.statue.x, plan.statue.y, plan.copy.x, plan.copy.y, changed,
         recoded);
  EXPECT_EQ(outside, 0);
  EXPECT_GT(recoded, 1000);
  EXPECT_EQ(tiles_differing(t, played["tilemap"], my_tiles), 0);

  // The scene export reads back.
  PovScene scene;
  ASSERT_TRUE(pov_read(played["track.pov"], &scene)) << scene.error;
  EXPECT_TRUE(scene.declares.count("ground"));
  EXPECT_TRUE(scene.declares.count("billboards"));
  track_free();
  test_remove_folder(home_track);
}
