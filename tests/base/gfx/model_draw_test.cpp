// Model drawing without a GL context: the level-of-detail choice, skinning,
// the passes' mesh selection (seen through the statistics) and the
// processor environment coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/gfx/glcaps.h"
#include "base/gfx/model.h"
#include "base/gfx/model_draw.h"
#include "support/files.h"

namespace {

class ModelDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_temp_folder("model");
    g_camera = Camera{{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
    g_lod_scale = 1.0f;
    g_lod_bias = 0.0f;
    g_reflections = 1;
    g_stat_model_verts = g_stat_model_tris = 0;
    g_gl.fragment_shader = 0;
  }
  void TearDown() override {
    g_gl.fragment_shader = 0;
    model_lod_chain_free(model_);
    test_remove_folder(dir_);
  }
  Model* read(const std::string& text) {
    std::string path = dir_ + "/m.wm";
    test_write_file(path, text);
    model_ = model_read(path.c_str());
    return model_;
  }
  std::string dir_;
  Model* model_ = nullptr;
};

// A triangle mesh header and body of the given material and triangle count.
std::string mesh(const char* material, int triangles) {
  std::string text = std::string(material) + " 1 1 0.5 0.25 3 " + std::to_string(triangles) + "\n";
  text += "0 0 0 0 1 0 0 0\n1 0 0 0 1 0 1 0\n0 0 1 0 1 0 0 1\n";
  for (int i = 0; i < triangles; i++) text += "0 1 2\n";
  return text;
}

TEST(ModelLodTest, ChoiceTable) {
  Model model = {}, near = {}, far = {};
  model.next_lod = &near;
  near.lod_threshold = 8;
  near.next_lod = &far;
  far.lod_threshold = 32;
  struct Case {
    float scale, bias, distance;
    const Model* expect;
  };
  const Case cases[] = {
      {1, 0, 0, &model},   {1, 0, 7.9f, &model}, {1, 0, 8, &near},  {1, 0, 31.9f, &near},
      {1, 0, 40, &far},    {2, 0, 4, &near},     {2, 0, 3.9f, &model}, {0.5f, 0, 40, &near},
      // A bias past a threshold takes that variant at any distance.
      {1, 10, 0, &near},   {1, 10, 21.9f, &near}, {1, 10, 22, &far},  {1, 40, 0, &far},
      {1, -8, 15.9f, &model}, {1, -8, 16, &near},
  };
  g_camera = Camera{{1, 2, 3}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
  int axis = 0;
  for (const Case& c : cases) {
    g_lod_scale = c.scale;
    g_lod_bias = c.bias;
    // Along each axis in turn, so every coordinate counts.
    float position[3] = {1, 2, 3};
    position[axis] -= c.distance;
    axis = (axis + 1) % 3;
    EXPECT_EQ(model_lod_choose(&model, position), c.expect)
        << "scale " << c.scale << " bias " << c.bias << " distance " << c.distance;
  }
  g_lod_scale = 1;
  g_lod_bias = 0;
  g_camera = Camera{{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
  const float origin[3] = {0, 0, 0};
  EXPECT_EQ(model_lod_choose(&near, origin), &near);  // a variant's own chain
}

// Two bones; vertex 0 follows bone 0, vertex 1 bone 1, vertex 2 both.
const char SKINNED[] =
    "WM2\n2 pair\n"
    "16 1 1 1 1 3 1\n"
    "2 0 0 0 1 0 0 0 1 0\n"
    "0 2 0 1 0 0 1 0 0 1\n"
    "1 1 0 0 0 1 0 1 1 1\n"
    "0 1 2\n";

void expect_vec(const float* v, float x, float y, float z) {
  EXPECT_NEAR(v[0], x, 1e-5f);
  EXPECT_NEAR(v[1], y, 1e-5f);
  EXPECT_NEAR(v[2], z, 1e-5f);
}

TEST_F(ModelDrawTest, SkinIdentityAndTurnedBone) {
  Model* m = read(SKINNED);
  ASSERT_NE(m, nullptr);
  const float rest[6] = {1, 0, 0, 0, 0, 0};
  const float identity[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  model_mesh_skin(m, rest, rest, identity, 2);
  for (int i = 0; i < 9; i++) {
    EXPECT_NEAR(m->positions[i], m->rest_positions[i], 1e-6f);
    EXPECT_NEAR(m->normals[i], m->rest_normals[i], 1e-6f);
  }
  // Bone 0 turned 90 degrees about z (x goes to y) and moved up by 1.
  const float origins[6] = {1, 1, 0, 0, 0, 0};
  const float turned[18] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int pass = 0; pass < 2; pass++) {  // again: from the rest copies, not on top
    model_mesh_skin(m, rest, origins, turned, 2);
    expect_vec(m->positions + 0, 1, 2, 0);
    expect_vec(m->normals + 0, -1, 0, 0);
    expect_vec(m->positions + 3, 0, 2, 0);
    // Half turned about (1,0,0) and lifted to (0,1,0), half unmoved.
    expect_vec(m->positions + 6, 0.5f, 1.0f, 0);
    expect_vec(m->normals + 6, 0, 0, 1);
    float t = sqrtf(m->tangents[0] * m->tangents[0] + m->tangents[1] * m->tangents[1] +
                    m->tangents[2] * m->tangents[2]);
    EXPECT_NEAR(t, 1.0f, 1e-5f);
  }
  // A pose of another bone count leaves the mesh as it was.
  float before[9];
  for (int i = 0; i < 9; i++) before[i] = m->positions[i];
  model_mesh_skin(m, rest, rest, identity, 1);
  for (int i = 0; i < 9; i++) EXPECT_EQ(m->positions[i], before[i]);
}

TEST_F(ModelDrawTest, NormalPassStopsAtReflectiveMesh) {
  Model* m = read("WM1\n" + mesh("8", 1) + mesh("-2", 2) + mesh("-1", 4) + mesh("8", 8));
  ASSERT_NE(m, nullptr);
  const float at[3] = {0, 0, 0};
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  model_draw_rigid(m, at, at, identity);
  EXPECT_EQ(g_stat_model_tris, 3);
  EXPECT_EQ(g_stat_model_verts, 6);
  g_stat_model_tris = g_stat_model_verts = 0;
  model_draw_reflections_rigid(m, at, at, identity);
  EXPECT_EQ(g_stat_model_tris, 4);
  EXPECT_EQ(g_stat_model_verts, 3);
  EXPECT_EQ(model_has_reflections(m), 1);
  g_reflections = 0;
  EXPECT_EQ(model_has_reflections(m), 0);
}

TEST_F(ModelDrawTest, FirstMeshReflectiveDrawsNothing) {
  Model* m = read("WM1\n" + mesh("-1", 1) + mesh("8", 2));
  ASSERT_NE(m, nullptr);
  const float at[3] = {0, 0, 0};
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  model_draw_rigid(m, at, at, identity);
  EXPECT_EQ(g_stat_model_tris, 0);
  EXPECT_EQ(g_stat_model_verts, 0);
}

TEST_F(ModelDrawTest, EnvCoordinatesOnlyWithoutPrograms) {
  Model* m = read("WM1\n" + mesh("-1", 1));
  ASSERT_NE(m, nullptr);
  const float position[3] = {0, 0, 0};
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Seen from (-1, 1, 0) the mirror at the origin (normal up) sends the
  // view to (1, 1, 0): 45 degrees from the top, towards +x.
  const float eye[3] = {-1, 1, 0};
  model_draw_reflections_rigid(m, eye, position, identity);
  EXPECT_NEAR(m->texcoords[0], 0.625f, 1e-5f);
  EXPECT_NEAR(m->texcoords[1], 0.5f, 1e-5f);
  // The model turned a quarter about y: the same world reflection from a
  // vertex whose model x lies along world -z.
  const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  const float eye2[3] = {0, 1, 1};
  model_draw_reflections_rigid(m, eye2, position, turned);
  EXPECT_NEAR(m->texcoords[0], 0.5f, 1e-5f);
  EXPECT_NEAR(m->texcoords[1], 0.375f, 1e-5f);
  // Straight up and straight down have no horizontal direction.
  const float above[3] = {0, 5, 0};
  model_draw_reflections_rigid(m, above, position, identity);
  EXPECT_FLOAT_EQ(m->texcoords[0], 0.5f);
  EXPECT_FLOAT_EQ(m->texcoords[1], 0.5f);
  EXPECT_FALSE(std::isnan(m->texcoords[2]));
  // With programs the shader maps the reflection; the mesh keeps its own.
  g_gl.fragment_shader = 1;
  m->texcoords[0] = 0.125f;
  model_draw_reflections_rigid(m, eye, position, identity);
  EXPECT_FLOAT_EQ(m->texcoords[0], 0.125f);
}

}  // namespace
