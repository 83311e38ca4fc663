// The wheel's ground searches on small grounds built in memory, and the
// contact each makes: friction from the tile's curve, stiffness, friction
// direction, rolling drag and the joint's feedback.
#include "bike/wheel_contact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "base/util/constants.h"
#include "bike/bike.h"
#include "bike/ground_cells.h"
#include "bike/physics.h"
#include "bike/torus.h"
#include "support/physics_ground.h"
#include "support/case_name.h"

namespace {

constexpr float BIG_R = 1.0f, SMALL_R = 0.3f;

float bumps(float x, float z) { return 0.4f * std::sin(x * 0.9f) * std::cos(z * 1.3f); }
float step(float x, float) { return x < 5.0f ? 0.0f : 0.6f; }
float tilted(float x, float z) { return 0.5f + 0.1f * x + 0.05f * z; }

class WheelGround : public PhysicsTest {
 protected:
  void make_wheel(float x, float y, float z) {
    wheel = {};
    wheel.body = test_body(x, y, z);
    wheel.axle[0] = 1;
    wheel.major_radius = BIG_R;
    wheel.tube_radius = SMALL_R;
  }
  // The deepest result over every triangle of the field and a margin.
  float brute_deepest(const Terrain* t) {
    const dReal* p = dBodyGetPosition(wheel.body);
    dVector3 tip;
    dBodyGetRelPointPos(wheel.body, 1, 0, 0, tip);
    Vec3 c = {(float)p[0], (float)p[1], (float)p[2]};
    Vec3 a = Vec3{(float)tip[0], (float)tip[1], (float)tip[2]} - c;
    int cells = 2 << t->size_log2;
    float best = 0;
    for (int j = -3; j < cells + 3; j++)
      for (int i = -3; i < cells + 3; i++) {
        Vec3 tri[2][3], pt, n;
        ground_cell_triangles(t, i, j, tri);
        for (auto& one : tri)
          best = std::max(best, torus_triangle_depth(&pt, &n, c, a, BIG_R, SMALL_R, one));
      }
    return best;
  }
  WheelContact wheel;
  TestGround ground;
};

TEST_F(WheelGround, DeepestSearchEqualsBruteForce) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  HeightFunction fields[] = {test_flat, tilted, step, bumps};
  int contacts = 0;
  for (HeightFunction h : fields) {
    test_ground_make(&ground, 2, 1.0f, h);
    for (int n = 0; n < 60; n++) {
      make_wheel(1 + u(rng) * 6, 0, 1 + u(rng) * 6);
      float x = (float)dBodyGetPosition(wheel.body)[0], z = (float)dBodyGetPosition(wheel.body)[2];
      // Mostly near the ground, some sunk below it (pushed up from any depth).
      float above = n % 5 == 0 ? -3.0f * u(rng) : 0.6f + u(rng) * 0.9f;
      dBodySetPosition(wheel.body, x, h(x, z) + above, z);
      dMatrix3 r;
      dRFromAxisAndAngle(r, u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f, u(rng) * 3.0f);
      dBodySetRotation(wheel.body, r);
      float point[3], normal[3], depth = 0;
      int hit = collide_wheel_terrain(ground.terrain.get(), &wheel, point, normal, &depth);
      float want = brute_deepest(ground.terrain.get());
      ASSERT_EQ(hit, want > 0 ? 1 : 0) << n;
      if (!hit) continue;
      contacts++;
      EXPECT_EQ(depth, want) << n;
      EXPECT_NEAR(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2], 1, 1e-5);
      EXPECT_GE(normal[1], 0.0f);
      dBodyDestroy(wheel.body);
    }
  }
  EXPECT_GT(contacts, 60);
}

TEST_F(WheelGround, SkippedTrianglesChangeNothing) {
  // Triangles the search passes over (farther from the centre, or from the
  // wheel plane, than the deepest contact allows) against searching them
  // all: the same bytes. Many wheels lie tilted over bumps, where a vertex
  // under the disc (as far from it as from the wheel plane) is the nearest
  // feature, so the plane bound is tight there.
  std::mt19937 rng(31);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  HeightFunction fields[] = {test_flat, tilted, step, bumps};
  int contacts = 0;
  for (HeightFunction h : fields) {
    test_ground_make(&ground, 2, 1.0f, h);
    for (int n = 0; n < 150; n++) {
      make_wheel(1 + u(rng) * 6, 0, 1 + u(rng) * 6);
      float x = (float)dBodyGetPosition(wheel.body)[0], z = (float)dBodyGetPosition(wheel.body)[2];
      bool lying = n % 3 != 0;
      dMatrix3 r;
      if (lying)  // the axle (body x) within about 30 degrees of vertical
        dRFromAxisAndAngle(r, u(rng) - 0.5f, 0, u(rng) - 0.5f, 1.1f + u(rng) * 0.9f);
      else
        dRFromAxisAndAngle(r, u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f, u(rng) * 3.0f);
      dBodySetRotation(wheel.body, r);
      float above = lying ? 0.1f + u(rng) * 0.3f : 0.6f + u(rng) * 0.9f;
      dBodySetPosition(wheel.body, x, h(x, z) + above, z);
      float point[2][3] = {}, normal[2][3] = {}, depth[2] = {};
      int hit[2];
      for (int off = 0; off < 2; off++) {
        g_collide_early_outs = !off;
        hit[off] = collide_wheel_terrain(ground.terrain.get(), &wheel, point[off], normal[off],
                                         &depth[off]);
      }
      g_collide_early_outs = 1;
      ASSERT_EQ(hit[0], hit[1]) << n;
      ASSERT_EQ(memcmp(point[0], point[1], sizeof point[0]), 0) << n;
      ASSERT_EQ(memcmp(normal[0], normal[1], sizeof normal[0]), 0) << n;
      ASSERT_EQ(memcmp(&depth[0], &depth[1], sizeof depth[0]), 0) << n;
      contacts += hit[0];
      dBodyDestroy(wheel.body);
    }
  }
  EXPECT_GT(contacts, 300);
}

TEST_F(WheelGround, ProbeTakesTheMiddleCellFirst) {
  test_ground_make(&ground, 2, 1.0f, test_flat);
  // Sunk to 0.5 ft: the wheel plane x = 4.5 crosses rows 3, 4 and 5, and the
  // edges there pierce the centre circle; the centre is over row 4.
  make_wheel(4.5f, 0.5f, 4.5f);
  float point[3], normal[3], depth = 0;
  ASSERT_EQ(collide_wheel_terrain_probe(ground.terrain.get(), &wheel, point, normal, &depth), 1);
  EXPECT_GE(point[2], 4.0f);
  EXPECT_LT(point[2], 5.0f);
  Vec3 tri[2][3], p, n;
  ground_cell_triangles(ground.terrain.get(), 4, 3, tri);
  float row3 = std::max(
      torus_triangle_depth_quick(&p, &n, {4.5f, 0.5f, 4.5f}, {1, 0, 0}, BIG_R, SMALL_R, tri[0]),
      torus_triangle_depth_quick(&p, &n, {4.5f, 0.5f, 4.5f}, {1, 0, 0}, BIG_R, SMALL_R, tri[1]));
  EXPECT_GT(row3, 0.0f);  // a row-by-row search would have stopped there
}

TEST_F(WheelGround, OutsideTheFieldTheEdgeSamplesHold) {
  test_ground_make(&ground, 2, 1.0f, tilted);
  // Beyond x = 0 the samples repeat those of column 0: 0.5 + 0.05 z.
  make_wheel(-5, 0.5f + 0.05f * 3 + BIG_R + SMALL_R - 0.1f, 3);
  float point[3], normal[3], depth = 0;
  ASSERT_EQ(collide_wheel_terrain(ground.terrain.get(), &wheel, point, normal, &depth), 1);
  EXPECT_NEAR(depth, 0.1f, 2e-3f);
}

TEST_F(WheelGround, LyingFlatFarFromTheOrigin) {
  test_ground_make(&ground, 4, 40.0f, test_flat);
  make_wheel(1000, 0.1f, 1000);
  dMatrix3 r;
  dRFromAxisAndAngle(r, 0, 0, 1, M_PI / 2);  // axle (1, 0, 0) turned up
  dBodySetRotation(wheel.body, r);
  float point[3], normal[3], depth = 0;
  ASSERT_EQ(collide_wheel_terrain(ground.terrain.get(), &wheel, point, normal, &depth), 1);
  EXPECT_NEAR(depth, SMALL_R - 0.1f, 1e-5f);
  EXPECT_EQ(normal[1], 1.0f);
  EXPECT_TRUE(std::isfinite(point[0]) && std::isfinite(point[2]));
}

TEST_F(WheelGround, NoFiniteCentreNoContact) {
  test_ground_make(&ground, 2, 1.0f, test_flat);
  float point[3], normal[3], depth = 0;
  for (float bad : {(float)NAN, (float)INFINITY, 1e30f}) {
    make_wheel(bad, 0.5f, 3);
    EXPECT_EQ(collide_wheel_terrain(ground.terrain.get(), &wheel, point, normal, &depth), 0);
    EXPECT_EQ(collide_wheel_terrain_probe(ground.terrain.get(), &wheel, point, normal, &depth),
              0);
  }
}

// The ground's tile: grip 1.2 up to 2 ft/s of slip, then 0.8 at 10, 0.5 at
// 30 and 0.4 at 50, where a zero speed ends the curve; drag 2 (uncompressed)
// to 6 (fully compressed) up to 5 ft/s, 4 to 8 from 20 on.
void set_curves(Terrain* t) {
  TileInfo& tile = t->tiles[0];
  FrictionPoint f[] = {{1.2f, 2}, {0.8f, 10}, {0.5f, 30}, {0.4f, 50}, {9.0f, 0}};
  for (int i = 0; i < 5; i++) tile.friction[i] = f[i];
  tile.friction[5] = {7.0f, 80};  // beyond the end: never read
  RollPoint r[] = {{2, 6, 5}, {4, 8, 20}};
  tile.roll_resist[0] = r[0];
  tile.roll_resist[1] = r[1];
}

struct ContactCase {
  const char* name;
  Vec3 velocity;  // of the wheel body, not spinning
  float depth;
  float grip;
  float mu;
  float kp;
  Vec3 fdir;
  float drag;  // magnitude of the drag force along the ground
};

constexpr float RATIO = 0.1f / SMALL_R;
constexpr float CUBE = RATIO * RATIO * RATIO;

const ContactCase CONTACT_CASES[] = {
    {"below the first point", {0, 0, -1.5f}, 0.1f, 1, 1.2f, 24000 * CUBE + 1000, {-1, 0, 0},
     (2 + 4 * RATIO) * 1.0f},
    {"between points in squared speed", {0, 0, -6}, 0.1f, 1, 1.2f - 0.4f * (32.0f / 96.0f),
     24000 * CUBE + 1000, {-1, 0, 0}, 2 + 2 * (1.0f / 15) + 4 * RATIO},
    {"between the last two", {0, 0, 40}, 0.1f, 1, 0.5f - 0.1f * (700.0f / 1600.0f),
     24000 * CUBE + 1000, {1, 0, 0}, 4 + 4 * RATIO},
    {"past the last point, before the zero", {0, 0, -60}, 0.1f, 1, 0.4f, 24000 * CUBE + 1000,
     {-1, 0, 0}, 4 + 4 * RATIO},
    {"arcade grip", {0, 0, -1.5f}, 0.1f, 0.75f, 0.9f, 24000 * CUBE + 1000, {-1, 0, 0},
     2 + 4 * RATIO},
    {"touching", {0, 0, -1.5f}, 0.001f, 1, 1.2f, 1000, {-1, 0, 0}, 2 + 4 * (0.001f / SMALL_R)},
    {"fully compressed", {0, 0, -1.5f}, 0.4f, 1, 1.2f, 25000, {-1, 0, 0}, 6.0f},
    {"slow: drag in proportion", {0, 0, -0.5f}, 0.1f, 1, 1.2f, 24000 * CUBE + 1000, {-1, 0, 0},
     (2 + 4 * RATIO) * 0.5f},
    {"between drag points", {0, 0, -10}, 0.1f, 1, 1.2f - 0.4f * (96.0f / 96.0f),
     24000 * CUBE + 1000, {-1, 0, 0}, 2 + 2 * (5.0f / 15) + 4 * RATIO},
};

class WheelContactCases : public WheelGround, public testing::WithParamInterface<ContactCase> {};

TEST_P(WheelContactCases, FrictionStiffnessDirectionDrag) {
  const ContactCase& k = GetParam();
  test_ground_make(&ground, 2, 1.0f, test_flat);
  set_curves(ground.terrain.get());
  make_wheel(3.5f, BIG_R + SMALL_R - k.depth, 3.5f);
  dBodySetLinearVel(wheel.body, k.velocity.x, k.velocity.y, k.velocity.z);
  dContact c;
  ASSERT_EQ(wheel_ground_contact(ground.terrain.get(), &wheel, k.grip, &c), 1);
  EXPECT_NEAR(wheel.contact.depth, k.depth, 1e-5f);
  EXPECT_NEAR(c.surface.mu, k.mu, 1e-5);
  EXPECT_NEAR(c.surface.soft_erp / c.surface.soft_cfm * TICK_RATE, k.kp, k.kp * 1e-4);
  EXPECT_TRUE(c.surface.mode & dContactFDir1);
  EXPECT_NEAR(c.fdir1[0], k.fdir.x, 1e-6);
  EXPECT_NEAR(c.fdir1[2], k.fdir.z, 1e-6);
  ASSERT_EQ(collide_wheel_contact(ground.terrain.get(), &wheel, k.grip), 1);
  const dReal* f = dBodyGetForce(wheel.body);
  EXPECT_NEAR(std::hypot(f[0], f[2]), k.drag, 1e-4);
  EXPECT_LT(f[2] * k.velocity.z, 0);  // against the motion
  EXPECT_EQ(dBodyGetNumJoints(wheel.body), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, WheelContactCases, testing::ValuesIn(CONTACT_CASES),
                         CaseName());

TEST_F(WheelGround, RollingWheelFrictionAlongTheRollingDirection) {
  test_ground_make(&ground, 2, 1.0f, test_flat);
  set_curves(ground.terrain.get());
  float depth = 0.1f, drop = BIG_R + SMALL_R - depth;
  make_wheel(3.5f, drop, 3.5f);
  // Rolling forward (-z) at 10 ft/s without slip at the contact point.
  dBodySetLinearVel(wheel.body, 0, 0, -10);
  dBodySetAngularVel(wheel.body, -10 / (BIG_R + SMALL_R), 0, 0);
  dContact c;
  ASSERT_EQ(wheel_ground_contact(ground.terrain.get(), &wheel, 1, &c), 1);
  EXPECT_NEAR(c.surface.mu, 1.2, 1e-5);  // no slip: the first point
  EXPECT_NEAR(c.fdir1[2], -1.0, 1e-6);   // up x axle
}

TEST_F(WheelGround, NoContactKeepsTheOldFields) {
  test_ground_make(&ground, 2, 1.0f, test_flat);
  make_wheel(3.5f, 2.0f, 3.5f);
  wheel.contact.depth = 0.2f;
  wheel.contact.point[0] = 7;
  EXPECT_EQ(collide_wheel_contact(ground.terrain.get(), &wheel, 1), 0);
  EXPECT_EQ(wheel.contact.depth, 0.0f);
  EXPECT_EQ(wheel.contact.point[0], 7.0f);
  EXPECT_EQ(dBodyGetNumJoints(wheel.body), 0);
  EXPECT_EQ(dBodyGetForce(wheel.body)[2], 0.0);
}

TEST_F(WheelGround, FeedbackHoldsTheSupportForce) {
  test_ground_make(&ground, 2, 1.0f, test_flat);
  make_wheel(3.5f, BIG_R + SMALL_R - 0.05f, 3.5f);
  ASSERT_EQ(collide_wheel_contact(ground.terrain.get(), &wheel, 1), 1);
  dWorldStep(g_world, TICK_SECONDS);
  dJointGroupEmpty(g_contact_group);
  const dReal* f = wheel.contact.feedback.f1;
  EXPECT_GT(f[1], 0.0);
  EXPECT_NEAR(f[0], 0.0, 1e-6);
  // The body of mass 1 stopped from sinking under gravity: at least its
  // weight, at most what the spring gives at this depth with damping.
  EXPECT_GE(f[1], GRAVITY * 0.5);
  EXPECT_LT(f[1], 25000 * 0.05 + 2500);
}

}  // namespace
