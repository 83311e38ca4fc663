// Reading ".wm" files, tangents, the POV text and the hostile-count guards.
// No GL context: display lists stay 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/data/stream.h"
#include "base/gfx/model.h"
#include "base/gfx/model_draw.h"
#include "support/files.h"

namespace {

// Writes small model texts to a temporary folder, loads them with model_read and checks the mesh
// chain that comes back. Valid texts cover the WM1, WM2 and legacy forms, the derived tangents and
// the POV export; damaged ones show that a fault in the header or first mesh gives null, while a
// fault in a later mesh keeps the meshes before it. Each read() overwrites the same file, so a
// case can run through many texts, freeing each model before it reads the next.
class ModelReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_temp_folder("model");
  }
  void TearDown() override {
    model_reset_for_test();
    test_remove_folder(dir_);
  }
  // Writes text to a file of this case and returns its path.
  std::string file(const char* name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    test_write_file(path, text);
    return path;
  }
  Model* read(const std::string& text) { return model_read(file("m.wm", text).c_str()); }
  std::string dir_;
};

int mesh_count(const Model* model) {
  int n = 0;
  // Null counts as 0 meshes.
  for (const Mesh* m = model; m; m = m->next) n++;
  return n;
}

// One triangle with the given stored (already flipped) texture coordinates.
std::string triangle_wm(const float p[3][3], const float uv[3][2]) {
  std::ostringstream s;
  s << "WM1\n32 1 1 1 1 3 1\n";
  for (int i = 0; i < 3; i++) {
    // The reader stores 1 - v, so writing 1 - v here makes the loaded coordinate equal the one
    // passed in: v = 1 is written as 0 and loaded as 1.
    s << p[i][0] << " " << p[i][1] << " " << p[i][2] << " 0 0 1 " << uv[i][0] << " "
      << 1 - uv[i][1] << "\n";
  }
  s << "0 1 2\n";
  return s.str();
}

TEST_F(ModelReadTest, Wm1MeshesColoursAndFlip) {
  // Each header reads material, alpha, r, g, b, vertex count, triangle count. The three meshes are
  // lit (0.5), unlit (-2) and reflective (-1), to tell their rules for alpha and the reflective
  // flag apart.
  Model* model = read(
      "WM1\n"
      "0.5 0.25 0.1 0.2 0.3 3 1\n"
      "0 0 0 0 0 1 0 0.25\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n"
      "-2 0.25 1 1 1 3 1\n"
      "0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n2 1 0\n"
      "-1 0.5 1 1 1 3 1\n"
      "0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 2 1\n");
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(mesh_count(model), 3);
  EXPECT_EQ(model->vertex_count, 3);
  EXPECT_EQ(model->triangle_count, 1);
  EXPECT_EQ(model->bone_count, 0);
  EXPECT_EQ(model->weights, nullptr);
  EXPECT_EQ(model->rest_positions, nullptr);
  // The file has 0.25 for the first vertex and 0 for the second; flipped they are 0.75 and 1.
  EXPECT_FLOAT_EQ(model->texcoords[1], 0.75f);
  EXPECT_FLOAT_EQ(model->texcoords[3], 1.0f);
  // Lit meshes are opaque whatever the file says; unlit ones keep it.
  EXPECT_FLOAT_EQ(model->alpha, 1.0f);
  EXPECT_FLOAT_EQ(model->next->alpha, 0.25f);
  EXPECT_FLOAT_EQ(model->next->next->alpha, 0.5f);
  EXPECT_FLOAT_EQ(model->material, 0.5f);
  EXPECT_FLOAT_EQ(model->b, 0.3f);
  EXPECT_EQ(model->next->reflective, 0);
  EXPECT_EQ(model->next->next->reflective, 1);
  // The first mesh is itself lit; its flag is set because the third one in the chain is
  // reflective.
  EXPECT_EQ(model->reflective, 1);  // the first mesh speaks for the model
  EXPECT_EQ(model->display_list, 0u);
  // The second mesh lists its triangle as 2 1 0, and that order must survive, since it decides
  // which side faces front.
  EXPECT_EQ(model->next->triangles[0], 2);
  EXPECT_STREQ(model_name(model), (dir_ + "/m.wm").c_str());
  EXPECT_STREQ(model->next->name, model->name);
  model_lod_chain_free(model);
}

TEST_F(ModelReadTest, Wm2WeightsAndRestCopies) {
  // The line after WM2 holds the bone count and a skeleton name, and each vertex ends with one
  // weight per bone, here three.
  Model* model = read(
      "WM2\n3 rider_skeleton\n"
      "16 1 1 1 1 3 1\n"
      "0 0 0 0 0 1 0 0 0 0 0\n"
      "1 2 3 0 1 0 1 0 1 3 0\n"
      "0 1 0 0 0 1 0 1 0 0 2\n"
      "0 1 2\n");
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->bone_count, 3);
  const float* w = model->weights;
  // Weights that sum to 0 cannot be scaled to 1, so the bones share the vertex evenly.
  for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(w[k], 1.0f / 3);
  // The second vertex has 1 3 0, which divided by their sum 4 gives 0.25, 0.75 and 0. The third
  // has 0 0 2 and puts its whole weight on the last bone, at index 8.
  EXPECT_FLOAT_EQ(w[3], 0.25f);
  EXPECT_FLOAT_EQ(w[4], 0.75f);
  EXPECT_FLOAT_EQ(w[5], 0.0f);
  EXPECT_FLOAT_EQ(w[8], 1.0f);
  ASSERT_NE(model->rest_positions, nullptr);
  // Nine floats are three vertices of three components. The rest copies start out equal to the
  // live arrays.
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(model->rest_positions[i], model->positions[i]);
    EXPECT_EQ(model->rest_normals[i], model->normals[i]);
    EXPECT_EQ(model->rest_tangents[i], model->tangents[i]);
  }
  EXPECT_FLOAT_EQ(model->rest_positions[4], 2.0f);
  model_lod_chain_free(model);
}

TEST_F(ModelReadTest, LegacyDefaults) {
  // The legacy form has only the two counts before its vertices, so material and colour come from
  // defaults: 32, white and opaque.
  Model* model = read("3 1\n0 0 0 0 0 1 0 0.5\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(mesh_count(model), 1);
  EXPECT_FLOAT_EQ(model->material, 32.0f);
  EXPECT_FLOAT_EQ(model->r, 1.0f);
  EXPECT_FLOAT_EQ(model->g, 1.0f);
  EXPECT_FLOAT_EQ(model->b, 1.0f);
  EXPECT_FLOAT_EQ(model->alpha, 1.0f);
  EXPECT_EQ(model->bone_count, 0);
  EXPECT_FLOAT_EQ(model->texcoords[1], 0.5f);
  model_lod_chain_free(model);
}

// The form is told by "WM" after any blank space; a legacy file may also
// start with blanks. The material says which reader took it.
TEST_F(ModelReadTest, FormToldByWm) {
  const std::string tri = "0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";
  // Material 5 differs from the legacy default of 32, so the loaded value tells which header was
  // read.
  const std::string wm1 = "WM1\n5 1 1 1 1 3 1\n" + tri;
  struct Case {
    std::string text;
    float material;  // 0: no model
  };
  // A lone W or a WX1 must not fall through to the legacy reader, though three good vertices
  // follow.
  const Case cases[] = {
      {wm1, 5},
      {"  \n\t " + wm1, 5},
      {" \n" + std::string("WM2\n1 s\n5 1 1 1 1 3 1\n0 0 0 0 0 1 0 0 1\n1 0 0 0 0 1 1 0 1\n"
                           "0 1 0 0 0 1 0 1 1\n0 1 2\n"),
       5},
      {"3 1\n" + tri, 32},
      {"\n  3 1\n" + tri, 32},
      {"W 3 1\n" + tri, 0},
      {" WX1\n" + tri, 0},
  };
  for (const Case& c : cases) {
    Model* model = read(c.text);
    // No case here has a real material of 0, which leaves 0 free to mean that null is expected.
    if (c.material == 0) {
      EXPECT_EQ(nullptr, model) << c.text;
      continue;
    }
    ASSERT_NE(nullptr, model) << c.text;
    EXPECT_FLOAT_EQ(c.material, model->material) << c.text;
    model_lod_chain_free(model);
  }
}

// Files that give no model at all: wrong versions, broken first meshes and
// counts that would overrun or exhaust memory.
TEST_F(ModelReadTest, RefusedFiles) {
  // Vertices only, so that each case can add its own index line. With three of them an index must
  // lie in 0 to 2, which is why both 3 and -1 are refused.
  const char* tri = "0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n";
  const std::string cases[] = {
      "",
      "WM3\n1 1 1 1 1 3 1\n" + std::string(tri) + "0 1 2\n",
      "WM0\n",
      "WX1\n",
      "WM1\n",
      "WM1\n1 1 1 1 1 3 1\n0 0 0 0 0 1 0\n",        // vertex cut short
      "WM1\n1 1 1 1 1 3 1\n" + std::string(tri) + "0 1 x\n",
      "WM1\n1 1 1 1 1 3 1\n" + std::string(tri) + "0 1 3\n",   // index = V
      "WM1\n1 1 1 1 1 3 1\n" + std::string(tri) + "0 -1 2\n",  // negative index
      "WM1\n1 1 1 1 1 -3 1\n",
      "WM1\n1 1 1 1 1 3 -1\n",
      "WM1\n1 1 1 1 1 2000000000 1\n",
      "WM1\n1 1 1 1 1 3 2000000000\n",
      "WM2\n8 s\n1 1 1 1 1 1000000 1\n",  // each count sane, the block not
      "WM2\n-1 s\n1 1 1 1 1 3 1\n" + std::string(tri) + "0 1 2\n",
      "WM2\n100000 s\n1 1 1 1 1 3 1\n",
      "WM2\n200 s\n1 1 1 1 1 1000000 1\n",
      "WM2\n2\n",
      "3 -1\n",
      "-5 1\n",
      "3 1\n0 0 0 0 0 1 0 0\n",
  };
  // These fail before one mesh is complete, so there is nothing to keep and the result is null, as
  // it is for a file that does not exist.
  for (const std::string& text : cases) {
    EXPECT_EQ(read(text), nullptr) << text;
  }
  EXPECT_EQ(model_read((dir_ + "/missing.wm").c_str()), nullptr);
}

TEST_F(ModelReadTest, BadLaterMeshEndsModel) {
  const char* tri = "0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n";
  // A vertex that is not a number, an index of 7 with only three vertices, and a count above the
  // 32-bit signed limit of 2147483647.
  const std::string tails[] = {
      "1 1 1 1 1 3 1\n0 0 zz\n",
      "1 1 1 1 1 3 1\n" + std::string(tri) + "0 1 7\n",
      "1 1 1 1 1 3000000000 1\n",
  };
  for (const std::string& tail : tails) {
    Model* model = read("WM1\n-1 1 1 1 1 3 1\n" + std::string(tri) + "0 1 2\n" + tail);
    ASSERT_NE(model, nullptr) << tail;
    EXPECT_EQ(mesh_count(model), 1) << tail;
    // The surviving mesh has material -1; its flag must be set even though reading stopped early.
    EXPECT_EQ(model->reflective, 1);
    model_lod_chain_free(model);
  }
}

// A file cut anywhere gives no model or whole meshes with sound indices.
TEST_F(ModelReadTest, EveryTruncationIsSafe) {
  // Two bones and two meshes. The second mesh has four vertices, so its index 3 is valid there but
  // would not be in the first.
  const std::string whole =
      "WM2\n2 s\n"
      "8 1 1 1 1 3 1\n0 0 0 0 0 1 0 0 1 0\n1 0 0 0 0 1 1 0 0 1\n0 1 0 0 0 1 0 1 1 1\n0 1 2\n"
      "-1 0.5 1 1 1 4 2\n0 0 0 0 0 1 0 0 1 0\n1 0 0 0 0 1 1 0 0 1\n0 1 0 0 0 1 0 1 1 1\n"
      "1 1 0 0 0 1 1 1 0 0\n0 1 2 1 3 2\n";
  int most = 0;
  // The bound is inclusive: length 0 is an empty file and the last round reads the whole text.
  for (size_t length = 0; length <= whole.size(); length++) {
    Model* model = read(whole.substr(0, length));
    int meshes = 0;
    for (const Mesh* m = model; m; m = m->next, meshes++) {
      for (int i = 0; i < m->triangle_count * 3; i++) {
        ASSERT_GE(m->triangles[i], 0);
        ASSERT_LT(m->triangles[i], m->vertex_count);
      }
    }
    most = meshes > most ? meshes : most;
    // Short cuts give null, which goes through the loop above without a step and is handed to the
    // free call as well.
    model_lod_chain_free(model);
  }
  // Without this check the loop would pass even if no text ever loaded; 2 shows that the complete
  // file gives both meshes.
  EXPECT_EQ(most, 2);
}

void expect_vec(const float* v, float x, float y, float z) {
  EXPECT_NEAR(v[0], x, 1e-5f);
  EXPECT_NEAR(v[1], y, 1e-5f);
  EXPECT_NEAR(v[2], z, 1e-5f);
}

TEST_F(ModelReadTest, TangentsPerMapping) {
  struct Case {
    const char* what;
    float p[3][3];
    float uv[3][2];
    float tangent[3];
  };
  // With edges e1, e2 and texture steps (du1, dv1), (du2, dv2), the tangent follows e1 * dv2 - e2
  // * dv1. In "rotated" dv1 = 1 and dv2 = 0, which leaves -e2 = (0, -1, 0). In "mirrored" dv2 = 1
  // and dv1 = 0 give +x, although u itself grows towards -x. "collapsed" has no edge to use and
  // falls back to x.
  const Case cases[] = {
      {"standard", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0}, {1, 0}, {0, 1}}, {1, 0, 0}},
      // u runs against x: the mapping is mirrored and the tangent turned back.
      {"mirrored", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 0}, {0, 0}, {1, 1}}, {1, 0, 0}},
      {"rotated", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0}, {0, 1}, {-1, 0}}, {0, -1, 0}},
      // No usable mapping: the longer edge, e2 when both are as long.
      {"degenerate", {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}, {1, 0, 0}},
      {"degenerate tie", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0}, {0, 0}, {0, 0}}, {0, 0, 1}},
      {"collapsed", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {{0, 0}, {0, 0}, {0, 0}}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model* model = read(triangle_wm(c.p, c.uv));
    ASSERT_NE(model, nullptr);
    // All three vertices belong to the one triangle, so they share its tangent.
    for (int v = 0; v < 3; v++) expect_vec(model->tangents + 3 * v, c.tangent[0], c.tangent[1], c.tangent[2]);
    model_lod_chain_free(model);
  }
}

// A degenerate triangle only matters where nothing else contributes.
TEST_F(ModelReadTest, DegenerateTangentIsWeak) {
  // Triangle 0 1 2 is mapped normally and gives x. In triangle 0 2 3 vertices 0 and 3 have the
  // same texture coordinate, so it is degenerate and offers its longer edge, from y = 0 to y = 5.
  Model* model = read(
      "WM1\n32 1 1 1 1 4 2\n"
      "0 0 0 0 0 1 0 1\n1 0 0 0 0 1 1 1\n0 1 0 0 0 1 0 0\n0 5 0 0 0 1 0 1\n"
      "0 1 2\n0 2 3\n");
  ASSERT_NE(model, nullptr);
  // Vertex 0 is in both triangles and keeps x to within 1e-5; vertex 3, at offset 9, is only in
  // the degenerate one and takes y.
  expect_vec(model->tangents + 0, 1, 0, 0);
  expect_vec(model->tangents + 9, 0, 1, 0);
  model_lod_chain_free(model);
}

TEST_F(ModelReadTest, PovText) {
  Model* model = read(
      "WM1\n8 1 1 1 1 3 1\n"
      "0 0 0 0 0 1 0 1\n1.5 0 0 0 0 1 1 1\n0 -2 0.25 0 0 1 0 0\n0 1 2\n");
  ASSERT_NE(model, nullptr);
  std::string path = dir_ + "/out.pov";
  DataStream* out = data_open(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  model_write_pov(model, out);
  // Closed before the file is read back, so that buffered output has reached it.
  data_close(out);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // The whole text is compared, including the missing comma after the last entry of each list. The
  // uv values are the flipped ones: the third vertex has v = 0 in its file and 1 here.
  EXPECT_EQ(text.str(),
            "mesh2 {\n"
            "\tvertex_vectors {\n\t\t3\n"
            "\t\t<0.000000,0.000000,0.000000>,\n"
            "\t\t<1.500000,0.000000,0.000000>,\n"
            "\t\t<0.000000,-2.000000,0.250000>\n"
            "\t}\n"
            "\tnormal_vectors {\n\t\t3\n"
            "\t\t<0.000000,0.000000,1.000000>,\n"
            "\t\t<0.000000,0.000000,1.000000>,\n"
            "\t\t<0.000000,0.000000,1.000000>\n"
            "\t}\n"
            "\tuv_vectors {\n\t\t3\n"
            "\t\t<0.000000,0.000000>,\n"
            "\t\t<1.000000,0.000000>,\n"
            "\t\t<0.000000,1.000000>\n"
            "\t}\n"
            "\tface_indices {\n\t\t1\n"
            "\t\t<0,1,2>\n"
            "\t}\n"
            "}\n");
  model_lod_chain_free(model);
}

}  // namespace
