// Model drawing with a real GL context (SDL's offscreen driver): display
// lists at load, the three ways of sending a mesh, the material state of
// lit and unlit meshes, the statistics and the freeing of display lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/gfx/glcaps.h"
#include "base/gfx/model.h"
#include "base/gfx/model_draw.h"
#include "support/gl_context.h"
#include "support/files.h"

namespace {

// Draws one small triangle through the model code into a 64x64 offscreen view, then reads back
// pixels and GL state. The fixture owns the context, a temporary folder and one model: read()
// writes mesh text to a file, loads it and keeps the result for TearDown to free. A case that
// frees its model itself must set model_ to null, or it would be freed twice. Settings that steer
// loading, such as g_gl.fragment_shader, have to be in place before read(), because the display
// list is decided there.
const int SIDE = 64;

// A triangle over the left half of the view (z = 0, facing +z).
std::string triangle(const char* material, const char* colour) {
  // The header is material, alpha, colour, vertex count and triangle count; each vertex is
  // position, normal and texture coordinate. Under identity matrices x = -0.9 lands at (-0.9 + 1)
  // * 32 = 3.2 pixels and x = 0 at 32, so pixel (8, 32) is inside and (48, 32) outside.
  return std::string(material) + " 1 " + colour + " 3 1\n" +
         "-0.9 -0.9 0 0 0 1 0 0\n0 -0.9 0 0 0 1 1 0\n-0.9 0.9 0 0 0 1 0 1\n0 1 2\n";
}

class ModelGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.ok());
    // Probing comes before the overrides below, since it fills g_gl and would undo them.
    gl_probe();
    g_gl.fragment_shader = 0;  // no programs built: the fixed pipeline
    g_no_vertex_arrays = 0;
    g_stat_model_verts = g_stat_model_tris = 0;
    g_camera = Camera{{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
    dir_ = test_temp_folder("model-gl");
    glViewport(0, 0, SIDE, SIDE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
  }
  void TearDown() override {
    // The context is still alive here, as members are destroyed only after TearDown, so display
    // lists can be deleted in it.
    model_lod_chain_free(model_);
    g_no_vertex_arrays = 0;
    test_remove_folder(dir_);
  }
  Model* read(const std::string& text) {
    std::string path = dir_ + "/m.wm";
    test_write_file(path, text);
    // A model already held is not freed here; the caller does that before reading another.
    model_ = model_read(path.c_str());
    return model_;
  }
  std::vector<unsigned char> frame() {
    std::vector<unsigned char> pixels(SIDE * SIDE * 4);
    glReadBuffer(GL_BACK);
    // Four bytes a pixel leave no row padding under GL's default pack alignment. Row 0 is the
    // bottom of the view.
    glReadPixels(0, 0, SIDE, SIDE, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  void clear() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  const unsigned char* at(const std::vector<unsigned char>& pixels, int x, int y) {
    // The pointer goes into the caller's vector, which has to outlive it.
    return &pixels[(y * SIDE + x) * 4];
  }
  GlContext gl_{SIDE, SIDE};
  std::string dir_;
  Model* model_ = nullptr;
};

TEST_F(ModelGlTest, DisplayListsOnlyForFixedMeshes) {
  Model* m = read("WM1\n" + triangle("8", "1 1 1") + triangle("-2", "1 1 1") +
                  triangle("-1", "1 1 1"));
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m->display_list, 0u);
  EXPECT_TRUE(glIsList(m->display_list));
  // Unlit and reflective meshes get processor coordinates without programs.
  EXPECT_EQ(m->next->display_list, 0u);
  EXPECT_EQ(m->next->next->display_list, 0u);
  unsigned int list = m->display_list;
  model_lod_chain_free(m);
  model_ = nullptr;
  EXPECT_FALSE(glIsList(list));
  // One bone with weight 1 at each vertex. The material 8 is lit, so it is the skinning alone that
  // denies this mesh a list.
  Model* skinned = read("WM2\n1 s\n" + std::string("8 1 1 1 1 3 1\n") +
                        "0 0 0 0 0 1 0 0 1\n1 0 0 0 0 1 1 0 1\n0 1 0 0 0 1 0 1 1\n0 1 2\n");
  ASSERT_NE(skinned, nullptr);
  EXPECT_EQ(skinned->display_list, 0u);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ModelGlTest, ListArraysAndImmediateDrawAlike) {
  Model* m = read("WM1\n" + triangle("8", "1 1 1"));
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->display_list, 0u);
  // With lighting and texturing off the current colour reaches the pixels, so the triangle must
  // come out as exactly 255.
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  const float at_origin[3] = {0, 0, 0};
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<unsigned char> images[3];
  unsigned int list = m->display_list;
  for (int way = 0; way < 3; way++) {
    // Way 0 calls the list, way 1 sends arrays and way 2 uses immediate mode; the last two are
    // reached only when the mesh has no list.
    m->display_list = way == 0 ? list : 0;
    g_no_vertex_arrays = way == 2;
    clear();
    model_draw_rigid(m, at_origin, at_origin, identity);
    images[way] = frame();
  }
  // Put back so that freeing the model in TearDown deletes the list too.
  m->display_list = list;
  EXPECT_EQ(at(images[0], 8, 32)[0], 255);   // inside the triangle
  EXPECT_EQ(at(images[0], 48, 32)[0], 0);    // right half stays clear
  EXPECT_EQ(images[0], images[1]);
  EXPECT_EQ(images[0], images[2]);
  // Three draws of one triangle with three vertices give 3 and 9, so a draw through the list is
  // counted as well.
  EXPECT_EQ(g_stat_model_tris, 3);
  EXPECT_EQ(g_stat_model_verts, 9);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// With programs the tangents travel on unit 1; unit 0 is active afterwards
// and no array is left switched on.
TEST_F(ModelGlTest, TangentsOnUnitOneWithPrograms) {
  if (g_gl_texture_units < 2 || !rglActiveTextureARB) GTEST_SKIP() << "no multitexturing";
  // Set before the read: without it a "-1" mesh gets no display list at all.
  g_gl.fragment_shader = 1;
  Model* m = read("WM1\n" + triangle("-1", "1 1 1"));
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m->display_list, 0u);  // the env program maps it, not the processor
  unsigned int list = m->display_list;
  // Hiding the list forces the mesh through arrays first and immediate mode second.
  m->display_list = 0;
  glDisable(GL_LIGHTING);
  for (int immediate = 0; immediate < 2; immediate++) {
    g_no_vertex_arrays = immediate;
    clear();
    model_mesh_draw(m);
    EXPECT_EQ(at(frame(), 8, 32)[0], 255);
    GLint unit = 0, client = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &client);
    EXPECT_EQ(unit, GL_TEXTURE0);
    EXPECT_EQ(client, GL_TEXTURE0);
    // The texture coordinate array has one switch per client unit, and glIsEnabled answers for the
    // selected one, so each unit is selected in turn.
    rglClientActiveTextureARB(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    rglClientActiveTextureARB(GL_TEXTURE0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  }
  m->display_list = list;
  g_gl.fragment_shader = 0;
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ModelGlTest, UnlitMeshShowsItsColourAndRestoresLighting) {
  Model* m = read("WM1\n" + triangle("-2", "1 0.5 0.25"));
  ASSERT_NE(m, nullptr);
  // Values unlike those set at the end of this case, so the checks below show that drawing puts
  // back the globals and not fixed numbers.
  g_model_ambient[0] = 0.3f;
  g_model_global_ambient[2] = 0.1f;
  const float white[4] = {1, 1, 1, 1};
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
  const float at_origin[3] = {0, 0, 0};
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  clear();
  model_draw_rigid(m, at_origin, at_origin, identity);
  std::vector<unsigned char> image = frame();
  const unsigned char* p = at(image, 8, 32);
  // The colour 1, 0.5, 0.25 scales to 255, 127.5 and 63.75, with 2 levels allowed for rounding.
  EXPECT_NEAR(p[0], 255, 2);
  EXPECT_NEAR(p[1], 128, 2);
  EXPECT_NEAR(p[2], 64, 2);
  float v[4];
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v);
  EXPECT_FLOAT_EQ(v[2], 0.1f);
  EXPECT_FLOAT_EQ(v[3], 1.0f);
  glGetLightfv(GL_LIGHT0, GL_AMBIENT, v);
  EXPECT_FLOAT_EQ(v[0], 0.3f);
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
  // The mesh's own green is 0.5, so 1.0 means the material is white again after the draw.
  EXPECT_FLOAT_EQ(v[1], 1.0f);
  glDisable(GL_LIGHTING);
  g_model_ambient[0] = 0.5f;
  g_model_global_ambient[2] = 0.2f;
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ModelGlTest, LitMaterialShininessClamped) {
  struct Case {
    const char* material;
    float shininess;
  };
  // GL accepts a shininess up to 128, so 500 is cut to that; 0 and 0.01 are raised to 0.125, while
  // 64 passes unchanged.
  const Case cases[] = {{"500", 128}, {"0", 0.125f}, {"0.01", 0.125f}, {"64", 64}};
  const float at_origin[3] = {0, 0, 0};
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (const Case& c : cases) {
    Model* m = read("WM1\n" + triangle(c.material, "0.25 0.5 0.75"));
    ASSERT_NE(m, nullptr);
    model_draw_rigid(m, at_origin, at_origin, identity);
    float v[4];
    glGetMaterialfv(GL_FRONT, GL_SHININESS, v);
    EXPECT_FLOAT_EQ(v[0], c.shininess) << c.material;
    glGetMaterialfv(GL_BACK, GL_SPECULAR, v);
    EXPECT_FLOAT_EQ(v[1], 0.5f);
    EXPECT_FLOAT_EQ(v[3], 1.0f);
    // The next read() overwrites model_, so each round frees its own model.
    model_lod_chain_free(m);
    model_ = nullptr;
  }
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ModelGlTest, ReflectionPassAndWireframeDraw) {
  Model* m = read("WM1\n" + triangle("-1", "1 1 1"));
  ASSERT_NE(m, nullptr);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  const float eye[3] = {0, 0, 5};
  const float at_origin[3] = {0, 0, 0};
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  clear();
  model_draw_rigid(m, eye, at_origin, identity);
  EXPECT_EQ(at(frame(), 8, 32)[0], 0);  // not in the normal pass
  // No clear is needed between the passes, as the check above found the view still black.
  model_draw_reflections_rigid(m, eye, at_origin, identity);
  EXPECT_EQ(at(frame(), 8, 32)[0], 255);
  clear();
  glColor4f(1, 1, 1, 1);
  model_draw_wireframe(m);
  std::vector<unsigned char> image = frame();
  EXPECT_EQ(at(image, 10, 32)[0], 0);  // inside: only the edges are drawn
  int lit = 0;
  // The edge at 3.2 pixels falls in column 3 and runs from row 3.2 to 60.8, about 57 rows; asking
  // for 40 leaves room for differences in line drawing.
  for (int y = 0; y < SIDE; y++) lit += at(image, 3, y)[0] == 255;  // the left edge
  EXPECT_GT(lit, 40);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

}  // namespace
