// Drawing a bike: the bodies untouched in every view mode, the body
// matrix, what each view mode draws (through the model statistics), no
// program or map without shaders, the programs the maps pick with them,
// and the skinned hands and feet on the grips and pegs.
#include "bike/bike_draw.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/gfx/glcaps.h"
#include "base/gfx/model.h"
#include "base/gfx/model_draw.h"
#include "base/gfx/shaders.h"
#include "base/gfx/text.h"
#include "base/gfx/texture.h"
#include "bike/bike.h"
#include "bike/bike_state.h"
#include "bike/physics.h"
#include "bike/shape.h"
#include "support/flat_ground.h"
#include "support/data_package.h"
#include "support/files.h"
#include "support/gl_context.h"
#include "world/camera.h"
#include "world/terrain.h"

namespace {

// Everything of a body that drawing must leave as it was, as bytes.
std::string body_state(const Bike* bike) {
  // The raw bytes are compared, so even a change in the last bit of a number shows. Positions and
  // velocities are three numbers each, the fourth being padding; the rotation is taken with all 12
  // entries.
  std::string bytes;
  for (dBodyID body : bike->bodies) {
    bytes.append((const char*)dBodyGetPosition(body), 3 * sizeof(dReal));
    bytes.append((const char*)dBodyGetQuaternion(body), 4 * sizeof(dReal));
    bytes.append((const char*)dBodyGetRotation(body), 12 * sizeof(dReal));
    bytes.append((const char*)dBodyGetLinearVel(body), 3 * sizeof(dReal));
    bytes.append((const char*)dBodyGetAngularVel(body), 3 * sizeof(dReal));
  }
  return bytes;
}

// The GL context is a member, so it exists before SetUp and outlives TearDown, which still has
// textures to forget. The physics world has to exist before the ground and the bike, and they go
// before it does. TearDown also runs when an ASSERT stops SetUp early, hence its test for a null
// bike.
class BikeDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl.ok());
    ASSERT_TRUE(test_use_data_package());
    gl_probe();
    fonts_load();  // the plates' digits
    ASSERT_TRUE(physics_create());
    ground.lay(0);
    bike = bike_create("crf450(2011)", 1, "7", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(bike, nullptr);
    bike_translate(bike, 600, 0, 700);
    // Each body gets a different velocity, so a draw that cleared or swapped velocities would
    // change the saved bytes.
    for (int i = 0; i < BODY_COUNT; i++) dBodySetLinearVel(bike->bodies[i], 0.5 * i, 1, -2);
    // Near the bike, so that every model draws at full detail.
    const dReal* f = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    for (int k = 0; k < 3; k++) eye[k] = (float)f[k] + (k == 0 ? 6.0f : 1.0f);
    memcpy(g_camera.eye, eye, sizeof eye);
    g_lod_scale = 1;
    g_lod_bias = 0;
  }
  void TearDown() override {
    if (bike) bike_destroy(bike);
    ground.lift();
    g_reflections = 1;
    physics_destroy();
    model_reset_for_test();
    shape_reset_for_test();
    // The next case has a new context: its texture names mean nothing there.
    tex_reset_for_test();
  }
  // Goes through the state encoding: the bike's present state is encoded, one byte is changed and
  // the result is applied back to the same bike. Nothing undoes it, so tests call it after their
  // checks of the riding bike.
  void crash() {
    uint8_t frame[BIKE_STATE_BYTES];
    bikestate_encode(bike, frame);
    frame[36] = 0xF7;
    bikestate_apply(bike, frame, 5, 0);
  }
  // Vertices a draw adds to the statistics.
  int drawn(int mode) {
    // The counter adds up over draws, so it is cleared first to count this one alone.
    g_stat_model_verts = 0;
    bikedraw_draw(bike, mode, eye);
    return g_stat_model_verts;
  }
  GlContext gl;
  FlatGround ground;
  Bike* bike = nullptr;
  float eye[3];
};

TEST_F(BikeDrawTest, BodiesAreUntouchedInEveryMode) {
  RiderBody leaned;
  float f = bikedraw_leaned_rider(bike, &leaned);
  EXPECT_NEAR(f, 0.08f, 0.01f);  // the bars lean is at work at rest
  // The first round covers the riding bike and the second the crashed one; the trace number is 0
  // to 2 for the first and 3 to 5 for the second.
  for (int crashed = 0; crashed < 2; crashed++) {
    if (crashed) crash();
    for (int mode = 0; mode < 3; mode++) {
      SCOPED_TRACE(mode + 3 * crashed);
      std::string before = body_state(bike);
      bikedraw_draw(bike, mode, eye);
      // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing the raw bytes.
      EXPECT_TRUE(before == body_state(bike));
    }
  }
}

TEST_F(BikeDrawTest, BodyMatrixMapsBodyPoints) {
  dBodyID body = bike->bodies[BODY_STEERING];
  dMatrix3 r;
  // Turning about all three axes makes a transposed matrix or swapped axes give a different point;
  // a turn of 0 would hide both.
  dRFromEulerAngles(r, 0.3, -0.7, 1.1);
  dBodySetRotation(body, r);
  glMatrixMode(GL_MODELVIEW);
  // With the identity underneath, the matrix read back is the body's alone.
  // bikedraw_push_body_matrix leaves it on the stack, and the caller pops it.
  glLoadIdentity();
  float position[3], rotation[9];
  bikedraw_push_body_matrix(body, position, rotation);
  float m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  glPopMatrix();
  const float local[3] = {0.3f, -0.2f, 0.7f};
  dVector3 expected;
  dBodyGetRelPointPos(body, local[0], local[1], local[2], expected);
  for (int i = 0; i < 3; i++) {
    // OpenGL stores matrices by columns, so m[i], m[4 + i] and m[8 + i] form row i and m[12 + i]
    // is the translation.
    float got = m[i] * local[0] + m[4 + i] * local[1] + m[8 + i] * local[2] + m[12 + i];
    EXPECT_NEAR(got, expected[i], 1e-4);
    EXPECT_FLOAT_EQ(position[i], (float)dBodyGetPosition(body)[i]);
  }
  // Packs out the fourth column of ODE's rows: k = 5 is row 1, column 2, which is entry 1 * 4 + 2
  // = 6 of the dMatrix3.
  for (int k = 0; k < 9; k++) EXPECT_FLOAT_EQ(rotation[k], (float)r[k / 3 * 4 + k % 3]);
}

// Vertices of the lit meshes (or of the reflective ones) of a model.
int lit(const Model* m) {
  // Counting stops at the first reflective mesh, so it relies on the lit meshes coming first in
  // the chain. A null model counts as 0.
  int v = 0;
  for (const Mesh* mesh = m; mesh && mesh->material != MODEL_MATERIAL_REFLECTIVE; mesh = mesh->next)
    v += mesh->vertex_count;
  return v;
}
int shiny(const Model* m) {
  // Unlike lit, this walks the whole chain, so the order of the meshes doesn't matter here.
  int v = 0;
  for (const Mesh* mesh = m; mesh; mesh = mesh->next)
    if (mesh->material == MODEL_MATERIAL_REFLECTIVE) v += mesh->vertex_count;
  return v;
}

TEST_F(BikeDrawTest, EachViewModeDrawsItsParts) {
  Bike* b = bike;
  ASSERT_NE(b->rider_model, nullptr);
  ASSERT_NE(b->rider_fp_model, nullptr);
  int front_half = lit(b->frame_model) + lit(b->fork_upper_model) + lit(b->fork_lower_model) +
                   lit(b->front_wheel_model);
  int rear_half = lit(b->swingarm_model) + lit(b->rear_wheel_model);
  int plates = lit(b->front_plate_model) + lit(b->side_plates_model);
  int head = lit(b->head_model), rider = lit(b->rider_model), rider_plate = lit(b->rider_plate_model);
  // With reflections off only lit meshes are drawn, so the sums need no reflective part. Mode 0
  // draws the whole bike and rider, mode 1 leaves out the rear half and the rider, and mode 2 is
  // mode 1 plus the first-person body.
  g_reflections = 0;
  EXPECT_EQ(drawn(0), front_half + rear_half + plates + rider + head + rider_plate);
  EXPECT_EQ(drawn(1), front_half + plates);
  EXPECT_EQ(drawn(2), front_half + plates + lit(b->rider_fp_model));
  g_reflections = 1;
  int coats = shiny(b->frame_model) + shiny(b->fork_upper_model) + shiny(b->fork_lower_model) +
              shiny(b->front_wheel_model) + shiny(b->rear_wheel_model) + shiny(b->head_model);
  EXPECT_GT(coats, 0);
  EXPECT_EQ(drawn(0), front_half + rear_half + plates + rider + head + rider_plate + coats);
  // In mode 1 only the frame and upper fork get their reflective pass; the lower fork and front
  // wheel are drawn without it.
  EXPECT_EQ(drawn(1), front_half + plates + shiny(b->frame_model) + shiny(b->fork_upper_model));
  g_reflections = 0;
  Model* kept = b->rider_model;
  b->rider_model = nullptr;
  // Without a rider model the rider's plate goes too, while the head is still drawn.
  EXPECT_EQ(drawn(0), front_half + rear_half + plates + head);
  // The model is put back so that the later draws and bike_destroy find the bike as it was built.
  b->rider_model = kept;
  crash();
  // After a crash mode 1 shows the rear half as well, which it left out while the bike was being
  // ridden.
  EXPECT_EQ(drawn(1), front_half + rear_half + plates);
}

TEST_F(BikeDrawTest, WithoutShadersNoProgramOrMap) {
  int kept = g_gl.fragment_shader;
  // Clearing the flag makes the drawing code take the path for a system without shaders, whatever
  // the real context offers. It is restored below because g_gl is shared with the other tests.
  g_gl.fragment_shader = 0;
  g_gl.program_switches = 0;
  bikedraw_draw(bike, 0, eye);
  EXPECT_EQ(g_gl.program_switches, 0);
  for (int unit = 1; unit < g_gl_texture_units && unit < 3; unit++) {
    rglActiveTextureARB(GL_TEXTURE0 + unit);
    // -1 is no texture name, so a query that wrote nothing would not pass for an unbound unit.
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0) << unit;
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << unit;
  }
  rglActiveTextureARB(GL_TEXTURE0);
  g_gl.fragment_shader = kept;
  // The maps were loaded all the same.
  EXPECT_NE(bike->wheel_normal_map, 0);
}

// The texture unit's binding, or 0 when texturing is off on it.
int unit_binding(int unit) {
  // Both queries answer for the active unit only, so the unit is selected first and unit 0 again
  // afterwards, which the drawing code expects to find active.
  rglActiveTextureARB(GL_TEXTURE0 + unit);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  int on = glIsEnabled(GL_TEXTURE_2D);
  rglActiveTextureARB(GL_TEXTURE0);
  return on ? bound : 0;
}

TEST_F(BikeDrawTest, TextureSetsPickTheirPrograms) {
  ASSERT_TRUE(shader_programs_build());
  // Three different texture names are enough here, as only the bindings are looked at and nothing
  // is drawn with them.
  const int BASE = 11, NORMAL = 12, SPECULAR = 13;
  struct Case {
    const char* what;
    int normal, specular;
    int lit_program, env_program;  // slots
    int unit1, unit2;              // after the lit binding
  } cases[] = {
      {"both maps", NORMAL, SPECULAR, SHADER_NORM_SPEC_LIT, SHADER_NORM_ENV, NORMAL, SPECULAR},
      {"normal map alone", NORMAL, 0, SHADER_NORM_LIT, SHADER_NORM_ENV, NORMAL, 0},
      {"specular map alone", 0, SPECULAR, SHADER_LIT, SHADER_ENV, 0, 0},
      {"no maps", 0, 0, SHADER_LIT, SHADER_ENV, 0, 0},
  };
  // A specular map counts only together with a normal map: alone it gives the plain lit program
  // and stays unbound. The environment program depends on the normal map alone, which is why
  // bikedraw_bind_environment takes no other.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bikedraw_bind_texture_set(BASE, c.normal, c.specular);
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, shader_program_handle(c.lit_program));
    EXPECT_EQ(unit_binding(0), BASE);
    EXPECT_EQ(unit_binding(1), c.unit1);
    EXPECT_EQ(unit_binding(2), c.unit2);
    bikedraw_bind_environment(c.normal);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, shader_program_handle(c.env_program));
    EXPECT_EQ(unit_binding(1), c.normal);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
  }
  // A whole draw leaves the fixed pipeline with only unit 0 in use.
  bikedraw_draw(bike, 0, eye);
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
  EXPECT_EQ(unit_binding(1), 0);
  EXPECT_EQ(unit_binding(2), 0);
  shader_programs_delete();
}

// One vertex per bind-pose hand and foot, each on its own limb's far bone.
Mesh* limb_ends() {
  const float points[4][3] = {{-2.606f, 0.875f, 0.01f}, {2.606f, 0.875f, 0.01f},
                              {-0.269f, -3.909f, 0.01f}, {0.269f, -3.909f, 0.01f}};
  const int bones[4] = {BONE_LEFT_FOREARM, BONE_RIGHT_FOREARM, BONE_LEFT_SHIN, BONE_RIGHT_SHIN};
  std::string text = "WM2\n9 ends\n8 1 1 1 1 4 2\n";
  for (int v = 0; v < 4; v++) {
    char line[200];
    snprintf(line, sizeof line, "%g %g %g 0 1 0 0 0", points[v][0], points[v][1], points[v][2]);
    text += line;
    // A single weight of 1 ties the vertex to one bone, so skinning moves it rigidly and a wrong
    // bone isn't blurred by blending.
    for (int k = 0; k < BONE_COUNT; k++) text += k == bones[v] ? " 1" : " 0";
    text += "\n";
  }
  text += "0 1 2\n1 3 2\n";
  if (!test_write_file(std::string(getenv("XDG_DATA_HOME")) + "/Rutline/limb_ends.wm", text))
    return nullptr;
  // The file was written after the data package was set up, so the index is reset to let
  // model_read find it by name.
  data_index_reset_for_test();
  return model_read("@limb_ends.wm");
}

TEST_F(BikeDrawTest, SkinnedHandsAndFeetLandOnGripsAndPegs) {
  Mesh* mesh = limb_ends();
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->bone_count, BONE_COUNT);
  RiderBody rider;
  bikedraw_leaned_rider(bike, &rider);
  float origins[BONE_COUNT][3], rotations[BONE_COUNT][9];
  bikedraw_rider_bones(bike, &rider, origins, rotations);
  // Skinning writes mesh->positions in the rider's own space, so the bones must come from the same
  // RiderBody that later carries the points into the world.
  model_mesh_skin(mesh, &bike->model.rider_bind_points[0][0], &origins[0][0], &rotations[0][0],
                  BONE_COUNT);
  const BikeModel& m = bike->model;
  struct End {
    // The order follows the vertices of limb_ends: left hand, right hand, left foot, right foot.
    // Grips turn with the steering body and pegs with the frame.
    int body, point;
  } ends[4] = {{BODY_STEERING, RIDER_LEFT_GRIP}, {BODY_STEERING, RIDER_RIGHT_GRIP},
               {BODY_FRAME, RIDER_LEFT_PEG}, {BODY_FRAME, RIDER_RIGHT_PEG}};
  for (int v = 0; v < 4; v++) {
    SCOPED_TRACE(v);
    const float* p = mesh->positions + 3 * v;
    dVector3 expected;
    const float* q = m.rider_points[ends[v].point];
    dBodyGetRelPointPos(bike->bodies[ends[v].body], q[0], q[1], q[2], expected);
    for (int i = 0; i < 3; i++) {
      // The pose is that of the leaned rider, not of the physics body. Its rotation has rows of
      // four, so row i starts at i * 4.
      const dReal* r = rider.rotation;
      float world = (float)(rider.position[i] + r[i * 4] * p[0] + r[i * 4 + 1] * p[1] + r[i * 4 + 2] * p[2]);
      EXPECT_NEAR(world, expected[i], 0.01f);
    }
  }
  // model_read hands its mesh over to the caller, unlike the bike's models, which bike_destroy
  // deals with.
  model_lod_chain_free(mesh);
}

TEST_F(BikeDrawTest, FirstPersonBodyStaysClearOfTheEye) {
  Model* fp = bike->rider_fp_model;
  ASSERT_NE(fp, nullptr);
  RiderBody rider;
  bikedraw_leaned_rider(bike, &rider);
  float origins[BONE_COUNT][3], rotations[BONE_COUNT][9];
  bikedraw_rider_bones(bike, &rider, origins, rotations);
  // Two points fixed to the physics rider body span a line segment, and each vertex of the skinned
  // first-person body is measured against it.
  const float low[3] = {0, 0.5f, -0.4f}, high[3] = {0, 1.058383f, -1.1933695f};
  dVector3 a, b;
  dBodyGetRelPointPos(bike->bodies[BODY_RIDER], low[0], low[1], low[2], a);
  dBodyGetRelPointPos(bike->bodies[BODY_RIDER], high[0], high[1], high[2], b);
  float nearest = 1e9f;
  for (Mesh* mesh = fp; mesh; mesh = mesh->next) {
    model_mesh_skin(mesh, &bike->model.rider_bind_points[0][0], &origins[0][0], &rotations[0][0],
                    BONE_COUNT);
    for (int v = 0; v < mesh->vertex_count; v++) {
      const float* p = mesh->positions + 3 * v;
      double w[3], ab[3], aw[3];
      for (int i = 0; i < 3; i++) {
        const dReal* r = rider.rotation;
        w[i] = rider.position[i] + r[i * 4] * p[0] + r[i * 4 + 1] * p[1] + r[i * 4 + 2] * p[2];
        ab[i] = b[i] - a[i];
        aw[i] = w[i] - a[i];
      }
      // t is how far along the segment the vertex's nearest point lies, 0 at a and 1 at b. It is
      // clamped because the line runs on past both ends: a t of 1.4 becomes 1, and the distance is
      // then taken from b.
      double t = (aw[0] * ab[0] + aw[1] * ab[1] + aw[2] * ab[2]) /
                 (ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2]);
      t = fmin(fmax(t, 0.0), 1.0);
      double d = std::hypot(aw[0] - ab[0] * t, aw[1] - ab[1] * t, aw[2] - ab[2] * t);
      nearest = fminf(nearest, (float)d);
    }
  }
  EXPECT_GE(nearest, 0.25f);
}

}  // namespace
