// The model cache: case-insensitive hits, generations and purge, and the
// level-of-detail variants found through the data index. ctest runs the
// cases of one program at once, so each gets a home folder of its own, and
// its data files are made before the index is built.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/gfx/model.h"
#include "base/util/msg.h"
#include "support/files.h"

namespace {

const char TRIANGLE[] =
    "32 1 1 1 1 3 1\n"
    "0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";

std::string g_home;

std::string home() { return g_home; }

void put(const std::string& name, const std::string& text) {
  test_write_file(home() + name, text);
}

void put_gz(const std::string& name, const std::string& text) {
  std::string path = home() + name;
  test_make_folders(path);
  gzFile file = gzopen(path.c_str(), "wb");
  gzwrite(file, text.data(), (unsigned)text.size());
  gzclose(file);
}

// A model with `meshes` one-triangle meshes, told apart by their count.
std::string wm(int meshes) {
  std::string text = "WM1\n";
  for (int i = 0; i < meshes; i++) text += TRIANGLE;
  return text;
}

int mesh_count(const Model* model) {
  int n = 0;
  for (const Mesh* m = model; m; m = m->next) n++;
  return n;
}

class ModelCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* top = getenv("XDG_DATA_HOME");
    std::string folder = test_temp_folder("model");
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    g_home = folder + "/Rutline/";
    data_folders_reset_for_test();
    data_index_reset_for_test();
    put("folder/a.wm", wm(1));
    put("folder/a_lod5.wm", wm(3));
    put_gz("folder/a_lod3.wm.gz", wm(2));
    put("folder/a_lod.wm", wm(4));
    put("folder/ab_lod2.wm", wm(4));
    put("folder/a_lod6.wm", "WM1\n32 1 1 1 1 3 1\n0 0\n");
    // The same variant plain and compressed.
    put("folder/b.wm", wm(1));
    put("folder/b_lod1.wm", wm(2));
    put_gz("folder/b_lod1.wm.gz", wm(2));
    put("other/One.wm", wm(1));
    put("other/two.wm", wm(2));
    put("other/three.wm", wm(3));
    folder_ = folder;
    if (top) top_ = top;
  }
  void TearDown() override {
    model_reset_for_test();
    data_index_reset_for_test();
    data_folders_reset_for_test();
    if (!top_.empty()) setenv("XDG_DATA_HOME", top_.c_str(), 1);
    test_remove_folder(folder_);
  }
  std::string folder_, top_;
};

TEST_F(ModelCacheTest, VariantsInThresholdOrder) {
  Model* model = model_load("@folder/a.wm");
  ASSERT_NE(model, nullptr);
  EXPECT_FLOAT_EQ(model->lod_threshold, 0.0f);
  Model* near = model->next_lod;
  ASSERT_NE(near, nullptr);
  EXPECT_FLOAT_EQ(near->lod_threshold, 8.0f);
  EXPECT_STREQ(near->name, "@folder/a_lod3.wm");
  EXPECT_EQ(mesh_count(near), 2);
  Model* far = near->next_lod;
  ASSERT_NE(far, nullptr);
  EXPECT_FLOAT_EQ(far->lod_threshold, 32.0f);
  EXPECT_EQ(mesh_count(far), 3);
  // "_lod" without a number, "ab_lod2" and the unreadable lod6 are not variants.
  EXPECT_EQ(far->next_lod, nullptr);
  // Variants are not cached themselves.
  EXPECT_EQ(g_model_cache.count, 1);
}

TEST_F(ModelCacheTest, TwinVariantLoadedOnce) {
  Model* model = model_load("@folder/b.wm");
  ASSERT_NE(model, nullptr);
  ASSERT_NE(model->next_lod, nullptr);
  EXPECT_FLOAT_EQ(model->next_lod->lod_threshold, 2.0f);
  EXPECT_EQ(model->next_lod->next_lod, nullptr);
}

TEST_F(ModelCacheTest, PathNameHasNoVariants) {
  Model* model = model_load((home() + "folder/a.wm").c_str());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->next_lod, nullptr);
}

TEST_F(ModelCacheTest, CaseInsensitiveHitWarns) {
  Model* model = model_load("@other/One.wm");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model_load("@other/One.wm"), model);
  int head = g_msg_head;
  EXPECT_EQ(model_load("@OTHER/one.WM"), model);
  EXPECT_NE(g_msg_head, head);
  EXPECT_STREQ(g_msg_ring[(g_msg_head + MSG_RING_LINES - 1) % MSG_RING_LINES],
               "Warning: case mismatch on '@OTHER/one.WM'");
  EXPECT_EQ(g_model_cache.count, 1);
  EXPECT_EQ(model_load("@other/missing.wm"), nullptr);
  EXPECT_EQ(g_model_cache.count, 1);
}

TEST_F(ModelCacheTest, PurgeByGeneration) {
  Model* one = model_load("@other/One.wm");    // before the first track
  Model* two = model_load("@other/two.wm");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  g_model_generation = 1;
  Model* three = model_load("@other/three.wm");
  ASSERT_NE(three, nullptr);
  model_purge();
  EXPECT_EQ(g_model_cache.count, 3);
  // The second track uses the start-up model again, not the first track's.
  g_model_generation = 2;
  EXPECT_EQ(model_load("@other/one.wm"), one);
  EXPECT_EQ(one->generation, 2);
  model_purge();
  ASSERT_EQ(g_model_cache.count, 2);
  Model** cached = (Model**)g_model_cache.items;
  EXPECT_EQ(cached[0], one);
  EXPECT_EQ(cached[1], two);
  // A third track that uses neither purges the one that was taken over.
  g_model_generation = 3;
  model_purge();
  ASSERT_EQ(g_model_cache.count, 1);
  EXPECT_EQ(((Model**)g_model_cache.items)[0], two);
}

}  // namespace
