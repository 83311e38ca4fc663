// Sphere contacts: the joints and forces they make, the shape operations
// over instances, and the contact builders whose surfaces ODE cannot give
// back.
#include "bike/sphere_contact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/util/constants.h"
#include "bike/bike.h"
#include "bike/contact_joint.h"
#include "bike/shape.h"
#include "support/physics_ground.h"
#include "support/files.h"
#include "support/case_name.h"

namespace {

// Friction is fixed at 0.8. The centre is given in world space, as the sphere pair tests pass it
// straight to the collider.
ShapeSphere sphere(float x, float y, float z, float radius, float kp = 5000, float kd = 500) {
  return {{x, y, z}, radius, 0.8f, kp, kd};
}

// Undoes contact_soft_params. With h the tick length, erp = h*kp / (h*kp + kd) and cfm = 1 / (h*kp
// + kd), so erp / cfm is h*kp, and the tick rate takes h out again.
float kp_of(const dContact& c) {
  return (float)(c.surface.soft_erp / c.surface.soft_cfm) * TICK_RATE;
}
// 1 - erp is kd / (h*kp + kd), so dividing by cfm leaves kd.
float kd_of(const dContact& c) {
  return (float)((1.0 - c.surface.soft_erp) / c.surface.soft_cfm);
}

TEST(ContactBuilders, SoftParameters) {
  dReal erp = -1, cfm = -1;
  ASSERT_EQ(contact_soft_params(25000, 2500, &erp, &cfm), 1);
  // Summed in float and widened only at the end: the exact comparisons below hold only if the
  // builder rounds in the same way.
  float sum = TICK_SECONDS * 25000.0f + 2500.0f;
  EXPECT_EQ(erp, (dReal)(TICK_SECONDS * 25000.0f / sum));
  EXPECT_EQ(cfm, (dReal)(1.0f / sum));
  // Neither stiffness nor damping: ERP would be 0/0.
  EXPECT_EQ(contact_soft_params(0, 0, &erp, &cfm), 0);
  // A negative sum is refused as well; it would give a negative CFM.
  EXPECT_EQ(contact_soft_params(-100, 0, &erp, &cfm), 0);
}

TEST(ContactBuilders, KindsOfContact) {
  const int soft = dContactApprox1 | dContactSoftERP | dContactSoftCFM;
  dContact c;
  ASSERT_EQ(contact_sphere_pair(&c, {1, 2, 3}, {0, 1, 0}, 0.25f, 0.6f, 4000, 300), 1);
  EXPECT_EQ(c.surface.mode, soft);
  EXPECT_FLOAT_EQ((float)c.surface.mu, 0.6f);
  EXPECT_NEAR(kp_of(c), 4000, 0.5);
  EXPECT_NEAR(kd_of(c), 300, 0.05);
  EXPECT_EQ(c.geom.pos[2], 3.0);
  EXPECT_EQ(c.geom.depth, 0.25);
  // With neither stiffness nor damping the builder reports 0, so its caller must not make a joint
  // from c.
  EXPECT_EQ(contact_sphere_pair(&c, {}, {0, 1, 0}, 0.25f, 0.6f, 0, 0), 0);

  // This builder takes no stiffness or damping; the values 2500 and 250 are its own.
  ASSERT_EQ(contact_shape_ground(&c, {}, {0, 1, 0}, 0.1f, 0.9f), 1);
  EXPECT_EQ(c.surface.mode, soft);
  EXPECT_NEAR(kp_of(c), 2500, 0.5);
  EXPECT_NEAR(kd_of(c), 250, 0.05);

  // The friction direction is normal x direction: (0, 2, 0) x (0, 0, 5) = (10, 0, 0), scaled to
  // (1, 0, 0). Neither input has to be of unit length.
  ASSERT_EQ(contact_ground_dir(&c, {}, {0, 2, 0}, 0.1f, 0.9f, 0.3f, {0, 0, 5}), 1);
  EXPECT_EQ(c.surface.mode, soft | dContactFDir1 | dContactMu2);
  EXPECT_EQ(c.fdir1[0], 1.0);  // normal x direction, normalised
  EXPECT_EQ(c.fdir1[1], 0.0);
  EXPECT_EQ(c.fdir1[2], 0.0);
  EXPECT_FLOAT_EQ((float)c.surface.mu2, 0.3f);
  // A direction along the normal makes the cross product zero, which cannot be normalised. The
  // contact then falls back to plain friction, without the FDir1 and Mu2 flags and with mu2 at 0.
  ASSERT_EQ(contact_ground_dir(&c, {}, {0, 1, 0}, 0.1f, 0.9f, 0.3f, {0, -3, 0}), 1);
  EXPECT_EQ(c.surface.mode, soft);
  EXPECT_EQ(c.surface.mu2, 0.0);

  // A zero direction likewise leaves FDir1 out, and a depth of 0 still makes a contact. This call
  // gives the soft values 1000 and 200, the next one 25000 and 2500.
  ASSERT_EQ(contact_wheel_ground(&c, {}, {0, 1, 0}, 0.0f, 1, 0.0f, {0, 0, 0}), 1);
  EXPECT_EQ(c.surface.mode, soft);
  EXPECT_NEAR(kp_of(c), 1000, 0.5);
  EXPECT_NEAR(kd_of(c), 200, 0.05);
  ASSERT_EQ(contact_wheel_ground(&c, {}, {0, 1, 0}, 0.3f, 1, 1.0f, {0, 0, -2}), 1);
  EXPECT_EQ(c.surface.mode, soft | dContactFDir1);
  // Here the direction itself is normalised, (0, 0, -2) to (0, 0, -1), not crossed with the normal
  // as in contact_ground_dir.
  EXPECT_EQ(c.fdir1[2], -1.0);
  EXPECT_NEAR(kp_of(c), 25000, 2);
  EXPECT_NEAR(kd_of(c), 2500, 0.5);
}

struct PairCase {
  const char* name;
  float bx;  // b's centre on the x axis; a at the origin, radii 1 and 0.5
  int hit;
  float depth, point_x;
  Vec3 normal;
};

// The radii add up to 1.5, and a distance of exactly 1.5 is no hit. At 1.25 the depth is 0.25, and
// the point lies midway between a's surface at x = 1 and b's at x = 0.75, so at 0.875. Coincident
// centres give no direction, and the normal falls back to straight up.
const PairCase PAIR_CASES[] = {
    {"touching", 1.5f, 0, 0, 0, {}},
    {"overlapping", 1.25f, 1, 0.25f, 0.875f, {1, 0, 0}},
    {"coincident", 0.0f, 1, 1.5f, 0.0f, {0, 1, 0}},
};

// PhysicsTest is a fixture already, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class SpherePairs : public PhysicsTest, public testing::WithParamInterface<PairCase> {};

TEST_P(SpherePairs, OverlapDepthAndMiddle) {
  const PairCase& k = GetParam();
  ShapeSphere a = sphere(0, 0, 0, 1.0f), b = sphere(k.bx, 0, 0, 0.5f);
  dBodyID ba = test_body(0, 0, 0), bb = test_body(k.bx, 0, 0);
  dBodySetLinearVel(ba, 2, 0, 0);
  ContactRecord record = {};
  // COLLIDE_TEST fills the record and leaves the bodies alone, hence no joints below. The normal
  // runs from a to b.
  ASSERT_EQ(collide_sphere_sphere(&a, ba, &b, bb, COLLIDE_TEST, &record), k.hit);
  EXPECT_EQ(dBodyGetNumJoints(ba), 0);
  // Without a hit there is no contact to compare.
  if (!k.hit) return;
  EXPECT_FLOAT_EQ(record.depth, k.depth);
  EXPECT_FLOAT_EQ(record.point[0], k.point_x);
  EXPECT_EQ(record.normal[0], k.normal.x);
  EXPECT_EQ(record.normal[1], k.normal.y);
  // b is at rest, so a's 2 along x is the whole relative velocity.
  EXPECT_EQ(record.velocity[0], 2.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpherePairs, testing::ValuesIn(PAIR_CASES),
                         CaseName());

using SphereModes = PhysicsTest;

// ODE pushes a contact joint's first body along the normal. The normal runs from a to b, so b must
// be first; the other order would pull the spheres together.
TEST_F(SphereModes, JointHasTheSecondBodyFirst) {
  ShapeSphere a = sphere(0, 0, 0, 1.0f), b = sphere(1.2f, 0, 0, 0.5f);
  dBodyID ba = test_body(0, 0, 0), bb = test_body(1.2f, 0, 0);
  ASSERT_EQ(collide_sphere_sphere(&a, ba, &b, bb, COLLIDE_JOINT, nullptr), 1);
  ASSERT_EQ(dBodyGetNumJoints(bb), 1);
  dJointID joint = dBodyGetJoint(bb, 0);
  EXPECT_EQ(dJointGetBody(joint, 0), bb);
  EXPECT_EQ(dJointGetBody(joint, 1), ba);
  // A static object: the joint holds the moving body alone.
  dBodyID bike = test_body(5, 0, 0);
  ShapeSphere part = sphere(5, 0, 0, 0.5f), wall = sphere(5.6f, 0, 0, 0.5f);
  ASSERT_EQ(collide_sphere_sphere(&wall, nullptr, &part, bike, COLLIDE_JOINT, nullptr), 1);
  ASSERT_EQ(dBodyGetNumJoints(bike), 1);
  EXPECT_EQ(dJointGetBody(dBodyGetJoint(bike, 0), 0), bike);
  EXPECT_EQ(dJointGetBody(dBodyGetJoint(bike, 0), 1), nullptr);
  // No stiffness and no damping: reported, but no joint.
  ShapeSphere limp = sphere(-1.2f, 0, 0, 0.5f, 0, 0);
  dBodyID bl = test_body(-1.2f, 0, 0);
  EXPECT_EQ(collide_sphere_sphere(&a, ba, &limp, bl, COLLIDE_JOINT, nullptr), 1);
  EXPECT_EQ(dBodyGetNumJoints(bl), 0);
}

TEST_F(SphereModes, PenaltyForceIsClampedAndSkipsDisabledBodies) {
  // The overlap is 1 + 0.5 - 1 = 0.5, so a stiffness of 1e6 asks for about 500000. The force is
  // held at 1000, equal and opposite on the two bodies.
  ShapeSphere a = sphere(0, 0, 0, 1.0f, 1e6f), b = sphere(1.0f, 0, 0, 0.5f, 1e6f);
  dBodyID ba = test_body(0, 0, 0), bb = test_body(1.0f, 0, 0);
  ASSERT_EQ(collide_sphere_sphere(&a, ba, &b, bb, COLLIDE_PENALTY, nullptr), 1);
  EXPECT_EQ(dBodyGetNumJoints(ba), 0);
  EXPECT_EQ(dBodyGetForce(bb)[0], 1000.0);
  EXPECT_EQ(dBodyGetForce(ba)[0], -1000.0);
  // A slight overlap closing fast is damped, not clamped.
  ShapeSphere c = sphere(10, 0, 0, 1.0f, 100, 10), d = sphere(11.4f, 0, 0, 0.5f, 100, 10);
  dBodyID bc = test_body(10, 0, 0), bd = test_body(11.4f, 0, 0);
  dBodySetLinearVel(bc, 3, 0, 0);
  // A disabled body gets no force, yet its velocity still counts in the damping on the other one.
  dBodyDisable(bc);
  ASSERT_EQ(collide_sphere_sphere(&c, bc, &d, bd, COLLIDE_PENALTY, nullptr), 1);
  // Closing speed 3 times damping 10, plus overlap 1.5 - 1.4 = 0.1 times stiffness 100, gives 40,
  // far below the clamp.
  EXPECT_NEAR(dBodyGetForce(bd)[0], 3 * 10 + 0.1 * 100, 1e-3);
  EXPECT_EQ(dBodyGetForce(bc)[0], 0.0);
}

class ShapeOps : public PhysicsTest {
 protected:
  // The instances are freed before the cache they point into through source is reset, and the
  // physics world goes last.
  void TearDown() override {
    for (Shape* s : instances) free(s);
    shape_reset_for_test();
    PhysicsTest::TearDown();
  }
  Shape* instance(const std::string& leaf, const std::string& text) {
    test_write_file(std::string(getenv("XDG_DATA_HOME")) + "/Rutline/" + leaf, text);
    Shape* s = shape_instance(("@" + leaf).c_str());
    // Null is returned but not kept, so tests must check the result before using it.
    if (s) instances.push_back(s);
    return s;
  }
  std::vector<Shape*> instances;
  // Nine floats by rows, without the padding column of ODE's dMatrix3.
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

TEST_F(ShapeOps, EmptyShapeNeverCollides) {
  Shape* empty = instance("empty.shp", "0\n");
  Shape* ball = instance("ball.shp", "1\n0 0 0 1 1 1000 100\n");
  ASSERT_TRUE(empty && ball);
  TestGround ground;
  test_ground_make(&ground, 3, 1.0f, test_flat);
  float at[3] = {4, 0, 4};
  EXPECT_EQ(collide_shape_shape(empty, nullptr, at, identity, ball, nullptr, at, identity,
                                COLLIDE_TEST),
            0);
  EXPECT_EQ(collide_shape_terrain(empty, nullptr, at, identity, ground.terrain.get()), 0);
  // The ball in the same pose does touch, which shows that the zeros above come from the empty
  // shape and not from the placing.
  EXPECT_EQ(collide_shape_terrain(ball, nullptr, at, identity, ground.terrain.get()), 1);
}

// The collide functions write world centres into the instance's own spheres. Two instances of one
// file must therefore not disturb each other, nor the cached shape's local centres.
TEST_F(ShapeOps, InstancesKeepTheirOwnWorldCentres) {
  const char* text = "2\n1 0 0 0.5 1 1000 100\n0 1 0 0.5 1 1000 100\n";
  Shape* a = instance("pair.shp", text);
  Shape* b = instance("pair.shp", text);
  Shape* other = instance("ball.shp", "1\n0 0 0 3 1 1000 100\n");
  ASSERT_TRUE(a && b && other);
  float pa[3] = {2, 0, 0}, pb[3] = {0, 0, 2.5f}, po[3] = {0, 0, 0};
  float quarter[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};  // 90 degrees about z
  collide_shape_shape(a, nullptr, pa, identity, other, nullptr, po, identity, COLLIDE_TEST);
  collide_shape_shape(b, nullptr, pb, quarter, other, nullptr, po, identity, COLLIDE_TEST);
  // The second pass swaps the operands and moves each instance again. Centres must be worked out
  // afresh from the local ones: adding the pose twice would put a's first sphere at x = 5, not 3.
  collide_shape_shape(other, nullptr, po, identity, a, nullptr, pa, identity, COLLIDE_TEST);
  collide_shape_shape(other, nullptr, po, identity, b, nullptr, pb, quarter, COLLIDE_TEST);
  EXPECT_EQ(a->spheres[0].centre[0], 3.0f);
  EXPECT_EQ(a->spheres[1].centre[1], 1.0f);
  EXPECT_EQ(b->spheres[0].centre[1], 1.0f);  // (1, 0, 0) turned to (0, 1, 0)
  EXPECT_EQ(b->spheres[0].centre[2], 2.5f);
  // (0, 1, 0) turns to (-1, 0, 0), the second column of the matrix.
  EXPECT_EQ(b->spheres[1].centre[0], -1.0f);
  EXPECT_EQ(shape_load("@pair.shp")->spheres[0].centre[0], 1.0f);
}

TEST_F(ShapeOps, WheelKeepsItsGroundContactAgainstAShape) {
  // A ring of spheres around a post at x = 1.2 that the wheel's tube meets
  // from the side, the deeper sphere lower down.
  Shape* post = instance("post.shp", "2\n0 0 0 0.3 1 1000 100\n0 -0.5 0 0.45 1 1000 100\n");
  ASSERT_TRUE(post);
  WheelContact wheel = {};
  wheel.body = test_body(0, 0, 0);
  wheel.axle[2] = 1;  // wheel plane x-y
  wheel.major_radius = 1.0f;
  wheel.tube_radius = 0.3f;
  float at[3] = {1.5f, 0, 0};
  // Deeper than both spheres reach: the upper one overlaps the tube by 0.1, the lower by about
  // 0.17. The call still returns 1 but leaves the ground's depth and normal as they are.
  wheel.contact.depth = 0.2f;  // touched the ground this tick
  wheel.contact.normal[1] = 1;
  ASSERT_EQ(collide_shape_wheel(post, nullptr, at, identity, &wheel, COLLIDE_TEST), 1);
  EXPECT_EQ(wheel.contact.depth, 0.2f);
  EXPECT_EQ(wheel.contact.normal[1], 1.0f);
  // Depth 0 stands for no contact yet, so the same call may now store its own.
  wheel.contact.depth = 0;
  ASSERT_EQ(collide_shape_wheel(post, nullptr, at, identity, &wheel, COLLIDE_TEST), 1);
  // The lower, deeper sphere wins.
  Vec3 low = {1.5f, -0.5f, 0};
  // The wheel is centred on the origin and low lies in its plane, so scaling low to the major
  // radius of 1 gives the nearest point of the tube's centre circle. Depth is tube radius plus
  // sphere radius less the distance from there: 0.75 - 0.58, about 0.17.
  Vec3 q = low * (1.0f / length(low));
  float expected = 0.3f + 0.45f - length(low - q);
  EXPECT_NEAR(wheel.contact.depth, expected, 1e-5f);
  Vec3 n = vec3_load(wheel.contact.normal);
  EXPECT_NEAR(n.x, q.x, 1e-5f);  // from the wheel toward the shape
  EXPECT_NEAR(n.y, q.y, 1e-5f);
}

TEST_F(ShapeOps, SphereOnTheGround) {
  TestGround ground;
  test_ground_make(&ground, 3, 1.0f, test_flat);
  Vec3 point, normal;
  float depth;
  ASSERT_EQ(collide_sphere_terrain(ground.terrain.get(), {3.3f, 0.4f, 5.6f}, 0.5f, &point,
                                   &normal, &depth),
            1);
  EXPECT_NEAR(depth, 0.1f, 1e-6f);
  EXPECT_EQ(normal.y, 1.0f);
  EXPECT_EQ(collide_sphere_terrain(ground.terrain.get(), {3.3f, 0.6f, 5.6f}, 0.5f, &point,
                                   &normal, &depth),
            0);
  // A NaN position must come back as no contact, as it picks out no ground cell.
  EXPECT_EQ(collide_sphere_terrain(ground.terrain.get(), {NAN, 0.0f, 5.6f}, 0.5f, &point,
                                   &normal, &depth),
            0);
  dBodyID body = test_body(3.3f, 0.4f, 5.6f);
  // The search above only reports through its out parameters; this form attaches the joint to the
  // body itself.
  EXPECT_EQ(collide_sphere_terrain_dir(ground.terrain.get(), {3.3f, 0.4f, 5.6f}, 0.5f, 1, 0.5f,
                                       {0, 0, 1}, body),
            1);
  EXPECT_EQ(dBodyGetNumJoints(body), 1);
}

float bumps(float x, float z) { return 0.8f * std::sin(0.9f * x) * std::cos(0.7f * z) + 0.1f * x; }

TEST_F(ShapeOps, ASphereTouchesTheGroundWhereItHasAContact) {
  // Large spheres over bumps and beyond the edges: the test that stops at
  // the first contact tells what the deepest search finds.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  TestGround ground;
  test_ground_make(&ground, 3, 1.0f, bumps);
  const Terrain* t = ground.terrain.get();
  int touching = 0;
  for (int n = 0; n < 400; n++) {
    // The ground spans 0 to 16 ft, while x and z run from -3 to 19. The height is taken at the
    // nearest point on the ground, and the centre then lies between half a radius below it and one
    // and a half above.
    const float x = 22 * u(rng) - 3, z = 22 * u(rng) - 3, radius = 0.2f + 4 * u(rng);
    const Vec3 centre = {x, bumps(std::clamp(x, 0.0f, 16.0f), std::clamp(z, 0.0f, 16.0f)) +
                                2 * radius * u(rng) - 0.5f * radius, z};
    Vec3 point, normal;
    float depth;
    const int contact = collide_sphere_terrain(t, centre, radius, &point, &normal, &depth);
    ASSERT_EQ(sphere_touches_terrain(t, centre, radius), contact) << n;
    touching += contact;
  }
  // Both outcomes must be common, or the agreement checked above would prove little.
  EXPECT_GT(touching, 100);
  EXPECT_LT(touching, 300);
}

TEST_F(ShapeOps, AShapeOnTheGroundIsEachOfItsSpheresOnIt) {
  // The shape's spheres that stand clear above all the ground under it are
  // passed over: every sphere's own search must agree, contact by contact.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::string text = "12\n";
  for (int k = 0; k < 12; k++)
    text += std::to_string(4 * u(rng) - 2) + " " + std::to_string(3 * u(rng) - 1) + " " +
            std::to_string(4 * u(rng) - 2) + " " + std::to_string(0.1f + 0.5f * u(rng)) +
            " 1 1000 100\n";
  Shape* shape = instance("spread.shp", text);
  ASSERT_TRUE(shape);
  TestGround ground;
  test_ground_make(&ground, 3, 1.0f, bumps);  // 16 ft
  const Terrain* t = ground.terrain.get();
  int contacts = 0, clear = 0;
  for (int n = 0; n < 400; n++) {
    float x = 20 * u(rng) - 2, z = 20 * u(rng) - 2;  // some beyond the edge
    float at[3] = {x, bumps(std::clamp(x, 0.0f, 16.0f), std::clamp(z, 0.0f, 16.0f)) +
                          4 * u(rng) - 1.5f, z};
    dMatrix3 r;
    dRFromAxisAndAngle(r, u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f, 6 * u(rng));
    float rotation[9];
    // dMatrix3 holds rows of four, so the padding is skipped: i = 5 is row 1, column 2, read from
    // r[6].
    for (int i = 0; i < 9; i++) rotation[i] = (float)r[4 * (i / 3) + i % 3];
    dBodyID body = test_body(at[0], at[1], at[2]);
    // Has to run before the loop below, which reads the world centres this call leaves in the
    // instance.
    int hit = collide_shape_terrain(shape, body, at, rotation, t);
    int want = 0;
    for (int k = 0; k < shape->count; k++) {
      Vec3 point, normal;
      float depth;
      want += collide_sphere_terrain(t, vec3_load(shape->spheres[k].centre),
                                     shape->spheres[k].radius, &point, &normal, &depth);
    }
    // The return value only says whether anything touched; the number of touching spheres shows in
    // the joints, one for each.
    ASSERT_EQ(hit, want > 0 ? 1 : 0) << n;
    ASSERT_EQ(dBodyGetNumJoints(body), want) << n;
    contacts += want;
    clear += want == 0;
    // Every pose gets a new body and an emptied joint group, so the joint count starts from zero.
    dJointGroupEmpty(g_contact_group);
    dBodyDestroy(body);
  }
  // Guards against a run of poses that are nearly all clear or nearly all touching.
  EXPECT_GT(contacts, 400);
  EXPECT_GT(clear, 40);
}

}  // namespace
