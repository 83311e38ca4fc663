#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "base/data/stream.h"
#include "editor_fixture.h"
#include "support/files.h"
#include "world/objects.h"

namespace {

using Files = EditorTest;

const char* const SAVED[] = {"billboards", "timing_gates", "terrain.hf", "terrain.png",
                             "shading.ppm", "shadingx2.ppm", "tilemap", "decals", "statues",
                             "edinfo"};

std::string folder() { return test_home_data_folder() + "edfx/"; }

std::string slurp(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  std::string s;
  char b[65536];
  while (size_t n = fread(b, 1, sizeof b, f)) s.append(b, n);
  fclose(f);
  return s;
}

TEST_F(Files, SaveReloadAndSaveAgain) {
  load(false);
  point(600, 300);
  stroke();
  editor_gradient_new();
  editor_gradient_new();
  Gradient* g = editor_gradient_selected();
  g->end[0] += 12.345678f;
  editor_gradient_push_point(g, 70.123456f, 3.5f, 1);
  std::vector<float> saved = heights();
  std::filesystem::remove(folder() + "edinfo");
  editor_key('s', 1);
  EXPECT_STREQ(g_editor.status, "Saved!");
  std::vector<std::string> first;
  for (const char* f : SAVED) {
    first.push_back(slurp(folder() + f));
    EXPECT_NE(first.back(), "<missing>") << f;
  }
  float step = (g_terrain->max_height - g_terrain->min_height) / 65535;
  const float end_x = g->end[0];  // g goes with the editor at track_free
  track_free();
  ASSERT_EQ(track_load(), 1);
  ASSERT_EQ(g_editor.gradients.count, 2);
  Gradient* back = (Gradient*)g_editor.gradients.items + 1;
  EXPECT_NEAR(back->end[0], end_x, 1e-5);
  for (size_t k = 0; k < count(); k++) ASSERT_NEAR(g_terrain->heights[k], saved[k], step * 1.01f) << k;
  editor_key('s', 1);
  for (size_t f = 0; f < std::size(SAVED); f++) {
    std::string again = slurp(folder() + SAVED[f]);
    if (std::string(SAVED[f]) == "terrain.hf") {
      int n1, n2;
      float s1, s2, lo1, lo2, hi1, hi2;
      sscanf(first[f].c_str(), "%d %f %f %f", &n1, &s1, &lo1, &hi1);
      sscanf(again.c_str(), "%d %f %f %f", &n2, &s2, &lo2, &hi2);
      EXPECT_EQ(n1, n2);
      EXPECT_EQ(s1, s2);
      EXPECT_EQ(lo1, lo2);
      EXPECT_NEAR(hi1, hi2, fabsf(hi1) * 3e-7f);
    } else {
      EXPECT_EQ(again, first[f]) << SAVED[f];
    }
  }
}

TEST_F(Files, FailedSaveKeepsOldFilesAndEdits) {
  for (const char* blocker : {"statues", "terrain.png"}) {
    load(false);
    editor_key('s', 1);
    std::vector<std::string> old;
    for (const char* f : SAVED) old.push_back(slurp(folder() + f));
    point(600, 300);
    stroke();
    std::vector<float> edited = heights();
    std::string path = folder() + blocker;
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    editor_key('s', 1);
    EXPECT_STREQ(g_editor.status, "Save failed!") << blocker;
    for (size_t f = 0; f < std::size(SAVED); f++)
      if (SAVED[f] != std::string(blocker)) {
        EXPECT_EQ(slurp(folder() + SAVED[f]), old[f]) << SAVED[f];
      }
    EXPECT_EQ(heights(), edited);
    std::filesystem::remove(path);
    editor_key('s', 1);
    EXPECT_STREQ(g_editor.status, "Saved!");
    track_free();
    g_editor_enabled = 0;
  }
}

struct EdinfoCase {
  const char* text;
  int gradients;
  int points;  // of the last gradient
  int first_type;
};

TEST_F(Files, EdinfoLines) {
  load(true);
  EdinfoCase cases[] = {
      {"add_point 1 0 0\nadd_gradient 1 2 3 4\nadd_point 2 0 0\nadd_point 1 5 6\n", 1, 2, 0},
      {"add_gradient 1 2 3\nadd_point 1 0 0\n", 0, 0, 0},
      {"add_gradientx 1 2 3 4\n", 0, 0, 0},
      {"   add_gradient 1 2 3 4\n\t add_point 1 0 0\n", 1, 1, 1},
      {"add_gradient nan 2 3 4\nadd_gradient 1 2 3 4\nadd_point 1 inf 0\nadd_point 0 1 1\n", 1, 1, 0},
      {"add_gradient 1 2 3 4\r\nadd_point 1 0 0\r\n", 1, 1, 1},
  };
  for (const EdinfoCase& c : cases) {
    editor_gradients_free();
    grow_array_init(&g_editor.gradients, sizeof(Gradient));
    test_write_file(folder() + "edinfo", c.text);
    editor_edinfo_read();
    ASSERT_EQ(g_editor.gradients.count, c.gradients) << c.text;
    if (!c.gradients) continue;
    Gradient* g = editor_gradient_selected();
    ASSERT_EQ(g->points.count, c.points) << c.text;
    EXPECT_EQ(((uint8_t*)g->types.items)[0], c.first_type) << c.text;
    EXPECT_FLOAT_EQ(g->end[1], 4);
  }
}

TEST_F(Files, SceneExportIdentifiers) {
  load(true);
  struct { const char* name; const char* id; } ids[] = {
      {"@models/tree.wm", "_tree"}, {"bush.png", "bush"}, {"3d.wm", "_3d"}, {"?!.", "__"}, {"", "_"}};
  std::string path = test_home_data_folder() + "ids.txt";
  for (auto& c : ids) {
    DataStream* out = data_open("@ids.txt", "wb");
    ASSERT_TRUE(out);
    editor_pov_identifier(out, c.name);
    data_close(out);
    EXPECT_EQ(slurp(path), c.id) << c.name;
  }
  // Written whole: the ground's height field with its scale.
  editor_key('p', 1);
  EXPECT_STREQ(g_editor.status, "Pov!");
  std::string pov = slurp(folder() + "track.pov");
  EXPECT_NE(pov.find("#declare billboards = union {\n"), std::string::npos);
  char expect[200];
  snprintf(expect, sizeof expect, "\tscale <%f,%f,%f>\n", g_terrain->world_size,
           g_terrain->max_height - g_terrain->min_height, g_terrain->world_size);
  EXPECT_NE(pov.find(expect), std::string::npos);
}

}  // namespace
