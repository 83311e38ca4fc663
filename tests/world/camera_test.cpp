// Projection, camera rotations, the rider's own view and the chase view.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/ui/settings.h"
#include "race/race.h"
#include "support/gl_context.h"
#include "world/camera.h"

namespace {

// Checks the scene's cameras against values worked out separately: projection matrices read back
// from GL, rotations tested as right-handed level frames, the rider's view held against ODE's own
// body transforms, and the chase view run through a table of situations. Rotations are row-major
// 3x3 matrices whose columns are right, up and back, so a camera looks along minus its third
// column. Settings, the tick and the chase view's last direction are globals, so the tests that
// change them put them back, and the chase rows depend on their order.
constexpr float PI = 3.14159265358979f;

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Column k of a row-major 3x3.
void column(const float* m, int k, float* out) {
  for (int i = 0; i < 3; i++) out[i] = m[i * 3 + k];
}

// The fov is in degrees. The slopes are the expected half width and half height of the view at
// unit distance, so 90 degrees across gives a slope of 1.
struct ProjectionCase {
  float width, height, fov, slope_x, slope_y;
};

TEST(Camera, ProjectionSlopesAndFrustum) {
  GlContext gl;
  ASSERT_TRUE(gl.ok());
  float t90 = 1.0f, t60 = std::tan(PI / 6);
  // Up to 4:3 the fov spans the width and the height follows from the shape: 480x640 at 60 degrees
  // gives 0.577 across and 0.577 * 640 / 480 = 0.770 up. Wider than 4:3 the vertical slope stays
  // at 0.75 and the width grows: 0.75 * 1920 / 1080 = 1.333.
  const ProjectionCase cases[] = {
      {640, 480, 90, t90, 0.75f},                  // exactly 4:3, narrow branch
      {640, 480 - 1e-3f, 90, t90, 0.75f},          // a hair wider: wide branch
      {1920, 1080, 90, 1.3333334f, 0.75f},         // 16:9
      {480, 640, 60, t60, t60 * 640 / 480},        // portrait
  };
  for (const ProjectionCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // Leaves a translation in the modelview matrix, so that the identity check below fails unless
    // scene_set_projection clears it.
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(1, 2, 3);
    scene_set_projection(c.width, c.height, c.fov);
    EXPECT_NEAR(g_view_slope_x, c.slope_x, 1e-4);
    EXPECT_NEAR(g_view_slope_y, c.slope_y, 1e-4);
    float p[16], mv[16];
    GLint mode = 0, viewport[4];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // glFrustum: p[0] = 2n / (r - l) = 1 / slope x, p[5] = 1 / slope y.
    EXPECT_NEAR(p[0], 1 / c.slope_x, 1e-3);
    EXPECT_NEAR(p[5], 1 / c.slope_y, 1e-3);
    // The expected near and far planes. With them p[10] is about -1.0001 and p[14] about
    // -0.500025.
    float n = 0.25f, f = 5000.0f;
    EXPECT_NEAR(p[10], -(f + n) / (f - n), 1e-5);
    EXPECT_NEAR(p[14], -2 * f * n / (f - n), 1e-5);
    EXPECT_EQ(mode, GL_MODELVIEW);
    // Every fifth element of a 4x4 matrix lies on its diagonal.
    for (int i = 0; i < 16; i++) EXPECT_EQ(mv[i], i % 5 == 0 ? 1.0f : 0.0f);
    // The size is cut to whole pixels, not rounded: the height of 480 - 0.001 gives a viewport of
    // 479.
    EXPECT_EQ(viewport[2], static_cast<int>(c.width));
    EXPECT_EQ(viewport[3], static_cast<int>(c.height));
  }
}

TEST(Camera, FromAnglesIsARightHandedFrameLookingAlongTheVector) {
  // Pitch, then yaw, in radians. A pitch of 1.5 is nearly straight up, where the horizontal part
  // of the view shrinks to cos 1.5 = 0.07 but must still yield a level right axis.
  const float angles[][2] = {{0, 0}, {0.3f, 1.1f}, {-1.2f, -2.5f}, {1.5f, 3.0f}};
  for (const auto& a : angles) {
    float m[9], right[3], up[3], back[3];
    camera_from_angles(m, a[0], a[1]);
    column(m, 0, right);
    column(m, 1, up);
    column(m, 2, back);
    EXPECT_NEAR(dot(right, right), 1, 1e-6);
    EXPECT_NEAR(dot(up, up), 1, 1e-6);
    EXPECT_NEAR(dot(back, back), 1, 1e-6);
    EXPECT_NEAR(dot(right, up), 0, 1e-6);
    EXPECT_NEAR(dot(right, back), 0, 1e-6);
    EXPECT_NEAR(dot(up, back), 0, 1e-6);
    // right x up = back, and no roll: right is level.
    EXPECT_NEAR(right[1] * up[2] - right[2] * up[1], back[0], 1e-6);
    EXPECT_NEAR(right[2] * up[0] - right[0] * up[2], back[1], 1e-6);
    EXPECT_NEAR(right[0] * up[1] - right[1] * up[0], back[2], 1e-6);
    EXPECT_EQ(right[1], 0.0f);
    // Yaw 0 looks along +z and a positive pitch looks up.
    float cp = std::cos(a[0]);
    const float look[3] = {std::sin(a[1]) * cp, std::sin(a[0]), std::cos(a[1]) * cp};
    for (int i = 0; i < 3; i++) EXPECT_NEAR(-back[i], look[i], 1e-6);
  }
}

TEST(Camera, QuaternionAboutYMatchesAnglesAtLevelPitch) {
  for (float yaw : {0.0f, 0.7f, 2.0f, -2.9f}) {
    float from_angles[9], from_quat[9];
    camera_from_angles(from_angles, 0, yaw);
    // An unrotated camera looks along -z while yaw 0 looks along +z, hence the added half turn; a
    // quaternion takes half the angle. Yaw 0 gives (0, 0, 1, 0), w first, which is a half turn
    // about y.
    float half = (yaw + PI) / 2;
    camera_matrix_from_quat(from_quat, std::cos(half), 0, std::sin(half), 0);
    for (int i = 0; i < 9; i++) EXPECT_NEAR(from_quat[i], from_angles[i], 1e-6) << i;
  }
}

// A body away from the origin and turned about y, so that mixing up body and world axes shows in
// the results.
class FirstPerson : public testing::Test {
 protected:
  void SetUp() override {
    dInitODE2(0);
    world_ = dWorldCreate();
    body_ = dBodyCreate(world_);
    dBodySetPosition(body_, 10, 20, 30);
    dMatrix3 r;
    dRFromAxisAndAngle(r, 0, 1, 0, 0.5);
    dBodySetRotation(body_, r);
  }
  void TearDown() override {
    // Destroying the world also destroys body_, which therefore needs no call of its own.
    dWorldDestroy(world_);
    dCloseODE();
    g_setting_first_person_height.value = 0;
    g_setting_first_person_angle.value = 0;
    g_print_orientation = 0;
  }
  // The body's own place: where the view is carried from.
  const float* origin() {
    const dReal* p = dBodyGetPosition(body_);
    for (int k = 0; k < 3; k++) origin_[k] = (float)p[k];
    return origin_;
  }
  dWorldID world_;
  dBodyID body_;
  float origin_[3];
};

TEST_F(FirstPerson, HeightPlacesTheEyeBetweenTheHeadPoints) {
  // Each row is the height setting, then the expected eye point in the body's own axes. The
  // settings 0 and 1 are the two ends of the range.
  const float points[][4] = {{0, 0, 0.5f, -0.4f}, {1, 0, 1.058383f, -1.1933695f}};
  for (const auto& p : points) {
    g_setting_first_person_height.value = p[0];
    Camera camera;
    camera_first_person(body_, origin(), &camera);
    dVector3 want;
    dBodyGetRelPointPos(body_, p[1], p[2], p[3], want);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(camera.eye[i], want[i], 1e-5);
  }
}

TEST_F(FirstPerson, AngleTiltsTheViewDown) {
  const dReal* r = dBodyGetRotation(body_);
  Camera level, tilted;
  camera_first_person(body_, origin(), &level);
  // ODE pads each row of a dMatrix3 to four values, hence the stride of 4 against the camera's 3.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_FLOAT_EQ(level.rotation[i * 3 + j], r[i * 4 + j]);
  g_setting_first_person_angle.value = 30;
  camera_first_person(body_, origin(), &tilted);
  float right0[3], right1[3], look0[3], look1[3], up0[3];
  column(level.rotation, 0, right0);
  column(tilted.rotation, 0, right1);
  column(level.rotation, 1, up0);
  // look0 and look1 hold the back columns; the view directions are their negatives. The signs
  // cancel in the dot product of the two, but not in the one with up0.
  column(level.rotation, 2, look0);
  column(tilted.rotation, 2, look1);
  // The tilt turns about the right axis, which therefore stays put.
  for (int i = 0; i < 3; i++) EXPECT_NEAR(right1[i], right0[i], 1e-6);
  // Looking along -back: 30 degrees away from the old view, toward -up.
  EXPECT_NEAR(dot(look0, look1), std::cos(PI / 6), 1e-5);
  EXPECT_NEAR(-dot(look1, up0), -std::sin(PI / 6), 1e-5);
}

TEST_F(FirstPerson, PrintsTheOrientationLineBeforeTheTilt) {
  g_print_orientation = 1;
  g_setting_first_person_angle.value = 20;
  // 256 ticks print as t=2, so 128 ticks make a second. The printed place is the body's (10, 20,
  // 30) plus the eye point for height 0, (0, 0.5, -0.4), and the axes stay those of the identity
  // despite the 20 degree tilt.
  g_tick = 256;
  dMatrix3 r;
  dRSetIdentity(r);
  dBodySetRotation(body_, r);
  testing::internal::CaptureStdout();
  Camera camera;
  camera_first_person(body_, origin(), &camera);
  fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  // TearDown does not restore the tick, so it is put back here, ahead of the check.
  g_tick = 0;
  EXPECT_EQ(out,
            "t=2.000000 p0=10.000000 p1=20.500000 p2=29.600000 x0=1.000000 x1=0.000000 "
            "x2=0.000000 z0=0.000000 z1=0.000000 z2=1.000000\n");
}

}  // namespace

#include "world/terrain.h"
#include "track_fixture.h"

namespace {

// One situation of the bike and the view expected from it. The look is a unit vector in x and z;
// the camera's height is checked apart from it.
struct ChaseRow {
  const char* name;
  float slope_z;         // ground h = slope_z * z
  float rotation[9];     // the frame's, row by row
  float velocity[3];
  int rigid, kind;
  float look[2];  // expected horizontal direction from the camera to the bike
};

TEST(Chase, FollowsHeadingThenTravelAndKeepsOverTheGround) {
  dInitODE2(0);
  dWorldID world = dWorldCreate();
  dBodyID frame = dBodyCreate(world);
  // Scales the blended direction (10, 0, -0.5) to unit length: its length is sqrt(100.25), so half
  // is about 0.0499 and the expected look is (0.9988, -0.0499).
  const float half = 0.5f / std::sqrt(10.0f * 10.0f + 0.25f);
  // Keep the order: "on end" expects the (-1, 0) left by "turned" just before it. The jump's
  // upward 20 ft/s must not affect the horizontal look.
  const ChaseRow rows[] = {
      {"still", 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, 0, RIDER_LOCAL, {0, -1}},
      {"10 ft/s", 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {10, 0, 0}, 0, RIDER_LOCAL, {0, -1}},
      // D = D0 + (V - D0) / 2 = (10, 0, -0.5).
      {"20 ft/s", 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {20, 0, 0}, 0, RIDER_LOCAL, {20 * half, -half}},
      {"30 ft/s", 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {30, 0, 0}, 0, RIDER_LOCAL, {1, 0}},
      {"45 ft/s up a jump", 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 20, 45}, 0, RIDER_LOCAL, {0, 1}},
      {"rigid", 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {30, 0, 0}, 1, RIDER_LOCAL, {0, -1}},
      {"turned", 0, {0, 0, 1, 0, 1, 0, -1, 0, 0}, {0, 0, 0}, 0, RIDER_LOCAL, {-1, 0}},
      // Standing on end: no heading, no speed; the last direction holds.
      {"on end", 0, {1, 0, 0, 0, 0, -1, 0, 1, 0}, {0, 0, 0}, 0, RIDER_LOCAL, {-1, 0}},
      {"wall", 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, 0, RIDER_LOCAL, {0, -1}},
      {"pit", -3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, 0, RIDER_LOCAL, {0, -1}},
      {"orbit", 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {30, 0, 0}, 0, RIDER_ROBOT, {-1, 0}},
  };
  camera_chase_reset();
  for (const ChaseRow& r : rows) {
    SCOPED_TRACE(r.name);
    TestGround ground(0, r.slope_z);
    // Puts the bike at ground level at z = 32: 96 on the wall, -96 in the pit.
    float bike_y = r.slope_z * 32;
    dBodySetPosition(frame, 32, bike_y, 32);
    dMatrix3 m = {};
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) m[i * 4 + j] = r.rotation[i * 3 + j];
    dBodySetRotation(frame, m);
    dBodySetLinearVel(frame, r.velocity[0], r.velocity[1], r.velocity[2]);
    g_setting_rigid_camera.current = r.rigid;
    Camera c;
    camera_chase(frame, r.kind, PI / 2, 15, 7, &c);  // the orbit looks from +x
    dVector3 p;
    // The point on the bike that the camera looks at and keeps its distance from, in the frame's
    // own axes.
    dBodyGetRelPointPos(frame, 0, 2.52, 0.52, p);
    float distance = r.kind == RIDER_LOCAL ? 10.0f : 15.0f;
    float height = r.kind == RIDER_LOCAL ? 5.0f : 7.0f;
    EXPECT_NEAR(p[0] - c.eye[0], r.look[0] * distance, 1e-3);
    EXPECT_NEAR(p[2] - c.eye[2], r.look[1] * distance, 1e-3);
    // The eye stays at least 5 ft above the smoothed ground. On the wall it stands near z = 42.5,
    // where the ground is about 127.6, so the floor of 132.6 beats the bike's 98.52 + 5; in the
    // pit the ground falls away behind the bike and the bike's height decides.
    float floor = terrain_height_smoothed(g_terrain, c.eye[0], c.eye[2], 10) + 5;
    EXPECT_NEAR(c.eye[1], std::fmax(p[1] + height, floor), 1e-3);
    // An upright frame looking at the bike.
    float right[3], up[3], back[3], to_bike[3];
    column(c.rotation, 0, right);
    column(c.rotation, 1, up);
    column(c.rotation, 2, back);
    for (int k = 0; k < 3; k++) to_bike[k] = static_cast<float>(p[k]) - c.eye[k];
    float n = std::sqrt(dot(to_bike, to_bike));
    for (int k = 0; k < 3; k++) EXPECT_NEAR(-back[k], to_bike[k] / n, 1e-5);
    EXPECT_NEAR(dot(right, up), 0, 1e-5);
    EXPECT_NEAR(dot(up, up), 1, 1e-5);
    EXPECT_EQ(right[1], 0.0f);
    EXPECT_GT(up[1], 0.0f);
  }
  // The setting and the remembered direction outlive this test, so both are cleared for whatever
  // runs next.
  g_setting_rigid_camera.current = 0;
  camera_chase_reset();
  dWorldDestroy(world);
  dCloseODE();
}

}  // namespace
