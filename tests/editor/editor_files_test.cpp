/*
 * Checks what the editor writes to the track folder and what it reads back. The 's' key saves the
 * track's files, which are compared byte by byte or loaded again with track_load; 'p' exports a
 * scene, which is searched as text and then parsed by a separate reader and compared with the live
 * statues, billboards and terrain. Failures are provoked by putting a directory where a file has
 * to go. Pointers into the editor or the terrain die with track_free, so values needed afterwards
 * are copied first.
 */
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>

#include "base/data/stream.h"
#include "base/gfx/model.h"
#include "base/gfx/texture.h"
#include "bike/shape.h"
#include "editor_fixture.h"
#include "support/data_package.h"
#include "support/files.h"
#include "support/pov_reader.h"
#include "world/objects.h"

namespace {

using Files = EditorTest;

// The files compared around a save. The vectors of contents in the tests below are filled in this
// order, so an index into SAVED is also an index into them.
const char* const SAVED[] = {"billboards", "timing_gates", "terrain.hf", "terrain.png",
                             "shading.ppm", "shadingx2.ppm", "tilemap", "decals", "statues",
                             "edinfo"};

std::string folder() { return test_home_data_folder() + "edfx/"; }

// Reads the whole file in binary, so comparisons are exact. A file that can't be opened gives
// "<missing>" and not an empty string, which keeps it distinct from a file that exists but is
// empty.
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
  // Values with many decimals show whether the text in "edinfo" keeps enough digits: the end has
  // to come back within 1e-5.
  g->end[0] += 12.345678f;
  editor_gradient_push_point(g, 70.123456f, 3.5f, 1);
  std::vector<float> saved = heights();
  // With "edinfo" gone beforehand, finding it after the save proves that this save wrote it.
  std::filesystem::remove(folder() + "edinfo");
  editor_key('s', 1);
  EXPECT_STREQ(g_editor.status, "Saved!");
  std::vector<std::string> first;
  for (const char* f : SAVED) {
    first.push_back(slurp(folder() + f));
    EXPECT_NE(first.back(), "<missing>") << f;
  }
  // One step of a 16-bit sample over the terrain's height range. A height may come back off by one
  // step, with 1% more for float rounding.
  float step = (g_terrain->max_height - g_terrain->min_height) / 65535;
  const float end_x = g->end[0];  // g goes with the editor at track_free
  track_free();
  ASSERT_EQ(track_load(), 1);
  ASSERT_EQ(g_editor.gradients.count, 2);
  // The second of the two gradients is the one edited above, as a new gradient becomes the
  // selected one.
  Gradient* back = (Gradient*)g_editor.gradients.items + 1;
  EXPECT_NEAR(back->end[0], end_x, 1e-5);
  for (size_t k = 0; k < count(); k++) ASSERT_NEAR(g_terrain->heights[k], saved[k], step * 1.01f) << k;
  editor_key('s', 1);
  // Saved again unchanged: the same bytes, the header's range included.
  for (size_t f = 0; f < std::size(SAVED); f++)
    EXPECT_EQ(slurp(folder() + SAVED[f]), first[f]) << SAVED[f];
}

TEST_F(Files, FailedSaveKeepsOldFilesAndEdits) {
  // An empty directory under the file's own name makes that one file impossible to replace. The
  // save then has to leave each of the other files with its old bytes and keep the edits in
  // memory, so that a second try can succeed once the directory is removed.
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

// The points and first_type of a case that expects no gradient are not looked at, because the loop
// moves on before reading them.
struct EdinfoCase {
  const char* text;
  int gradients;
  int points;  // of the last gradient
  int first_type;
};

TEST_F(Files, EdinfoLines) {
  load(true);
  // In the first case the point before any gradient is dropped and type 2 is stored as 0, leaving
  // two points with first type 0. In the fifth the gradient with nan and the point with inf are
  // refused; the remaining point has type 0, which shows that the refused one of type 1 left
  // nothing behind.
  EdinfoCase cases[] = {
      {"add_point 1 0 0\nadd_gradient 1 2 3 4\nadd_point 2 0 0\nadd_point 1 5 6\n", 1, 2, 0},
      {"add_gradient 1 2 3\nadd_point 1 0 0\n", 0, 0, 0},
      {"add_gradientx 1 2 3 4\n", 0, 0, 0},
      {"   add_gradient 1 2 3 4\n\t add_point 1 0 0\n", 1, 1, 1},
      {"add_gradient nan 2 3 4\nadd_gradient 1 2 3 4\nadd_point 1 inf 0\nadd_point 0 1 1\n", 1, 1, 0},
      {"add_gradient 1 2 3 4\r\nadd_point 1 0 0\r\n", 1, 1, 1},
      // Heights no terrain file can hold are refused.
      {"add_gradient 1 2 3 4\nadd_point 1 0 6e33\nadd_point 1 5 -1e31\nadd_point 0 9 1e30\n", 1, 1,
       0},
  };
  for (const EdinfoCase& c : cases) {
    // Starting from an empty array makes the count the result of this case's text alone.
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
  // The folder and the extension are dropped, and characters an identifier can't hold become
  // underscores, so "?!." gives "__". A leading digit gets an underscore in front, and an empty
  // name still gives "_", so the result is always usable as a name.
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
  // A scene that cannot be written is told, and no "Pov!" says otherwise.
  ASSERT_EQ(mkdir((folder() + "track.pov.new").c_str(), 0755), 0);
  editor_key('p', 1);
  EXPECT_STRNE(g_editor.status, "Pov!");
  // Other lines may follow the error in the message ring, so the last four are searched. The loop
  // stops at the first null line, before strcmp could be given one.
  bool told = false;
  for (int back = 1; back <= 4 && msg_ring_line(back); back++)
    told = told || !strcmp(msg_ring_line(back), "Can't save 'edfx/track.pov': Is a directory\n");
  EXPECT_TRUE(told);
  rmdir((folder() + "track.pov.new").c_str());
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

// The export read back by a reader of our own: a mesh per distinct model,
// each statue's object at its pose, a macro call per named billboard, the
// height field's frame; and a track without statues has no statues union.
TEST_F(Files, SceneExportReadsBack) {
  ASSERT_TRUE(test_use_data_package());
  // The hay bale appears twice, so there are more statues than distinct models. The quote and the
  // backslash in the last texture name have to be escaped in the scene for the name to read back
  // unchanged.
  const std::string statues =
      "[100 0 100] 0.5 @objects/haybale.wm @objects/haybale.ppm @objects/haybale.shp\n"
      "[140 1.5 120] 1.25 @objects/haybale.wm @objects/haybale.ppm @objects/haybale.shp\n"
      "[200 0 220] 2 @objects/barrier.wm @objects/barrier.png @objects/barrier.shp\n"
      "[300 0 300] 5 @objects/board.wm @objects/odd\"na\\me.ppm @objects/board.shp\n";
  const std::string billboards =
      "[50 0 60] 20 1 @objects/tree-pine.png\n[70 2 80] 10 0.5 #ff8000#@objects/tree-birch.png\n";
  for (bool furnished : {true, false}) {
    TrackOptions options = test_track_options("edfx");
    // The fixture's load is not used here, because the statues, gates and billboards have to be
    // replaced after the track is written and before it is loaded.
    options.size_log2 = 8;
    options.spacing = 2.0f;
    test_write_track(options);
    test_write_file(folder() + "statues", furnished ? statues : "");
    // No start gates either: nothing counts as a statue.
    if (!furnished) test_write_file(folder() + "timing_gates", "");
    test_write_file(folder() + "billboards", billboards);
    g_track_dir = "edfx";
    g_editor_enabled = 1;
    ASSERT_EQ(track_load(), 1);
    // The scene's height field refers to terrain.png, so the save comes before the export.
    editor_key('s', 1);
    editor_key('p', 1);
    EXPECT_TRUE(std::filesystem::exists(folder() + "terrain.png"));
    PovScene scene;
    ASSERT_TRUE(pov_read(slurp(folder() + "track.pov"), &scene)) << scene.error;
    // objects keeps the statues that have a model in list order, to be paired with the exported
    // entries by position. models holds one statue for each model name, as emplace ignores a name
    // already present.
    const Statue* list = (const Statue*)g_statues.items;
    std::map<std::string, const Statue*> models;
    std::vector<const Statue*> objects;
    for (int i = 0; i < g_statues.count; i++)
      if (list[i].model) {
        objects.push_back(&list[i]);
        models.emplace(list[i].model_name, &list[i]);
      }
    EXPECT_EQ(furnished, models.size() >= 3);
    // One mesh for each model, with its counts, its faces inside it.
    EXPECT_EQ(scene.order.size(), models.size() + (furnished ? 3 : 2));
    int meshes = 0;
    // Meshes are recognised by their vertex and triangle counts, not by name, since the export
    // turns model names into identifiers. Declarations that are not meshes are skipped.
    for (const auto& [name, item] : scene.declares) {
      PovMesh mesh;
      if (!pov_mesh(item, &mesh)) continue;
      meshes++;
      bool known = false;
      for (const auto& [model, statue] : models)
        known |= mesh.vertex_count == statue->model->vertex_count &&
                 mesh.face_count == statue->model->triangle_count;
      EXPECT_TRUE(known) << name;
      EXPECT_EQ(mesh.normal_count, mesh.vertex_count);
      for (const auto& face : mesh.faces)
        for (double index : face) EXPECT_TRUE(index >= 0 && index < mesh.vertex_count) << name;
    }
    EXPECT_EQ(meshes, (int)models.size());
    EXPECT_EQ(scene.declares.count("statues"), furnished ? 1u : 0u);
    if (furnished) {
      const PovItem& u = scene.declares["statues"];
      std::vector<const PovItem*> entries = u.blocks("object");
      ASSERT_EQ(entries.size(), objects.size());
      for (size_t k = 0; k < objects.size(); k++) {
        const Statue& st = *objects[k];
        const PovItem& e = *entries[k];
        ASSERT_EQ(e.items[0].kind, PovItem::WORD);
        EXPECT_TRUE(scene.declares.count(e.items[0].text)) << e.items[0].text;
        auto matrix = e.after("matrix");
        ASSERT_EQ(matrix.size(), 1u);
        ASSERT_EQ(matrix[0].size(), 12u);
        // The exported matrix is the transpose of the statue's orientation: its element 1 (r = 0,
        // c = 1) has to equal orientation[3]. The position is checked in the separate translate.
        for (int r = 0; r < 3; r++)
          for (int c = 0; c < 3; c++)
            EXPECT_NEAR(matrix[0][3 * r + c], st.orientation[3 * c + r], 1e-6) << k;
        auto at = e.after("translate");
        ASSERT_EQ(at.size(), 1u);
        EXPECT_NEAR(at[0][0], st.x, 1e-5);
        EXPECT_NEAR(at[0][1], st.y, 1e-5);
        EXPECT_NEAR(at[0][2], st.z, 1e-5);
        const PovItem* texture = e.block("texture");
        ASSERT_EQ(texture != nullptr, st.texture_name != nullptr) << k;
        if (!texture) continue;
        const PovItem* map = texture->block("pigment")->block("image_map");
        ASSERT_TRUE(map);
        std::string name = st.texture_name;
        // At least five characters means something stands before ".ppm", and it also keeps the
        // start of substr within the string.
        bool ppm = name.size() >= 5 && name.substr(name.size() - 4) == ".ppm";
        EXPECT_EQ(map->items[0].text, ppm ? "ppm" : "png");
        EXPECT_EQ("@" + map->items[1].text, name);
      }
      EXPECT_TRUE(u.items.size() == entries.size());
    }
    // A macro call per named billboard at its place.
    const PovItem& b = scene.declares["billboards"];
    const Billboard* boards = (const Billboard*)g_billboards.items;
    // k counts only the billboards that have a texture name, so it runs behind i when some have
    // none. It is checked against the size before it is used as an index, and at the end it has to
    // equal the size, which rules out extra entries.
    size_t k = 0;
    for (int i = 0; i < g_billboards.count; i++) {
      if (!boards[i].texture_name) continue;
      ASSERT_LT(k, b.items.size());
      const PovItem& e = b.items[k++];
      ASSERT_EQ(e.items[0].kind, PovItem::CALL);
      auto at = e.after("translate");
      ASSERT_EQ(at.size(), 1u);
      EXPECT_NEAR(at[0][1], boards[i].y, 1e-5);
      if (!strcmp(boards[i].texture_name, "@objects/tree-birch.png")) {
        EXPECT_EQ(e.items[0].text, "_tree_birch");
        EXPECT_NEAR(at[0][0], 70, 1e-5);
      }
    }
    EXPECT_EQ(k, b.items.size());
    EXPECT_GE(k, 2u);
    // The ground's frame from the height range.
    const PovItem& ground = scene.declares["ground"];
    EXPECT_EQ(ground.text, "height_field");
    EXPECT_EQ(ground.items[1].text, "terrain.png");
    // The second scale and the second translate carry the world frame: the height range as the y
    // scale and min_height as the y offset, so the lowest sample lands on min_height.
    auto scales = ground.after("scale"), moves = ground.after("translate");
    ASSERT_EQ(scales.size(), 2u);
    ASSERT_EQ(moves.size(), 2u);
    const Terrain* t = g_terrain;
    EXPECT_NEAR(scales[1][0], t->world_size, 1e-4);
    EXPECT_NEAR(scales[1][1], t->max_height - t->min_height, 1e-4);
    EXPECT_NEAR(scales[1][2], t->world_size, 1e-4);
    EXPECT_NEAR(moves[1][1], t->min_height, 1e-5);
    track_free();
    g_editor_enabled = 0;
  }
  // The models, shapes and textures loaded from the data package must not carry over into later
  // tests.
  model_reset_for_test();
  shape_reset_for_test();
  tex_reset_for_test();
}

}  // namespace
