// Construction and placement without graphics: every row builds with the
// masses it should have, the joints are whole at rest, after turning,
// moving and resetting, a free fall keeps the bike's shape, and each bike
// owns its shape instances.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bike/bike.h"
#include "bike/physics.h"
#include "bike/shape.h"
#include "support/data_package.h"

namespace {

// The physics world lasts for one test only, so a test destroys its bikes before it ends: TearDown
// takes the world away.
class BikeCreateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_use_data_package());  // the generated shapes
    ASSERT_TRUE(physics_create());
  }
  void TearDown() override {
    physics_destroy();
    shape_reset_for_test();
  }
};

double body_mass(dBodyID body) {
  dMass mass;
  dBodyGetMass(body, &mass);
  return mass.mass;
}

TEST_F(BikeCreateTest, EveryRowBuildsWithItsMasses) {
  for (int r = 0; r < BIKE_MODEL_COUNT; r++) {
    const BikeModel& m = *g_bike_models[r];
    Bike* bike = bike_create(m.name, r + 1, "1", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(bike, nullptr);
    EXPECT_STREQ(bike->model.name, m.name);
    // The rider's mass is split between two bodies: a rider of 75 would add 50 to the frame and
    // leave 25 in the rider body, so the sum is unchanged.
    EXPECT_NEAR(body_mass(bike->bodies[BODY_FRAME]), m.frame_mass + m.rider_mass * 2 / 3, 1e-5);
    EXPECT_NEAR(body_mass(bike->bodies[BODY_RIDER]), m.rider_mass / 3, 1e-5);
    // Unlike the rider's mass, fork_mass is not shared out: both fork bodies get it in full, so it
    // counts twice in total_mass.
    EXPECT_NEAR(body_mass(bike->bodies[BODY_STEERING]), m.fork_mass, 1e-6);
    EXPECT_NEAR(body_mass(bike->bodies[BODY_FORK_LOWER]), m.fork_mass, 1e-6);
    EXPECT_NEAR(body_mass(bike->bodies[BODY_SWINGARM]), 2 * m.swingarm_mass, 1e-6);
    const WheelSpec* specs[] = {&m.front_wheel_spec, &m.rear_wheel_spec};
    const dBodyID wheels[] = {bike->bodies[BODY_FRONT_WHEEL], bike->bodies[BODY_REAR_WHEEL]};
    double total = 0;
    for (int w = 0; w < 2; w++) {
      const WheelSpec& s = *specs[w];
      dMass mass;
      dBodyGetMass(wheels[w], &mass);
      // Hub sphere plus 16 tyre spheres, each on the circle round the axle.
      double axle = 0.4 * s.hub_mass * s.hub_radius * s.hub_radius +
                    s.tyre_mass * (0.4 * s.tube_radius * s.tube_radius +
                                   (double)s.major_radius * s.major_radius);
      // I[0] is the moment about the wheel body's x axis, which is the axle. A solid sphere has
      // 0.4 * m * r * r about its own centre, and a tyre sphere adds m times major_radius squared
      // for its distance from the axle. The 16 spheres together weigh tyre_mass and sit equally
      // far out, so their number drops out of the sum.
      EXPECT_NEAR(mass.I[0], axle, 1e-6) << m.name;
      EXPECT_NEAR(mass.mass, s.hub_mass + s.tyre_mass, 1e-6);
      // Mode 1 has ODE turn the body by a finite rotation in each step, which stays more accurate
      // for fast spinning bodies such as wheels.
      EXPECT_EQ(dBodyGetFiniteRotationMode(wheels[w]), 1);
    }
    for (dBodyID body : bike->bodies) total += body_mass(body);
    EXPECT_NEAR(bike->total_mass, total, 1e-4);
    EXPECT_EQ(bike->rider_id, r + 1);
    bike_destroy(bike);
  }
}

double distance(const dReal* a, const dReal* b) {
  return sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
              (a[2] - b[2]) * (a[2] - b[2]));
}

// Largest gap between a joint's anchor seen from its two bodies, and
// between the slider's axis seen from each.
double joint_gap(const Bike* bike) {
  double gap = 0;
  dVector3 a, b;
  // ODE works out the second anchor from the joint's second body, so the two points coincide only
  // while both bodies stand where the joint wants them.
  for (int j : {JOINT_FRONT_AXLE, JOINT_REAR_AXLE, JOINT_STEERING, JOINT_SWINGARM}) {
    dJointGetHingeAnchor(bike->joints[j], a);
    dJointGetHingeAnchor2(bike->joints[j], b);
    gap = fmax(gap, distance(a, b));
  }
  dJointGetHinge2Anchor(bike->joints[JOINT_RIDER], a);
  dJointGetHinge2Anchor2(bike->joints[JOINT_RIDER], b);
  gap = fmax(gap, distance(a, b));
  return gap;
}

// Joint angles and slider positions count from the pose in which the joint was set up, so readings
// near 0 mean that the parts stand to each other as they were built.
double largest_joint_reading(const Bike* bike) {
  double r = 0;
  for (int j : {JOINT_FRONT_AXLE, JOINT_REAR_AXLE, JOINT_STEERING, JOINT_SWINGARM})
    r = fmax(r, fabs(dJointGetHingeAngle(bike->joints[j])));
  r = fmax(r, fabs(dJointGetSliderPosition(bike->joints[JOINT_FORK])));
  return fmax(r, fabs(dJointGetHinge2Angle1(bike->joints[JOINT_RIDER])));
}

TEST_F(BikeCreateTest, JointsStayWholeThroughPlacement) {
  Bike* bike = bike_create("crf450(2011)", 1, "1", nullptr, nullptr, nullptr, nullptr);
  EXPECT_LT(largest_joint_reading(bike), 1e-9);
  EXPECT_LT(joint_gap(bike), 1e-9);
  // The steps run in order on one bike, each from the pose the last one left, so errors can add up
  // and show.
  struct Step {
    const char* what;
    void (*apply)(Bike*);
  } steps[] = {
      {"turned about y", [](Bike* b) { bike_rotate(b, 0, 1, 0, 0.7f); }},
      {"moved", [](Bike* b) { bike_translate(b, 100, 20, -300); }},
      {"turned again", [](Bike* b) { bike_rotate(b, 0, 1, 0, -2.5f); }},
      {"reset after the rider left",
       [](Bike* b) {
         // Attaching to two null bodies takes the joint out of action, and the rider is then
         // shifted by 3 along x. bike_reset_pose therefore has to put the body back and also
         // reattach the joint, with the rider as first body and the frame as second.
         dJointAttach(b->joints[JOINT_RIDER], nullptr, nullptr);
         const dReal* p = dBodyGetPosition(b->bodies[BODY_RIDER]);
         dBodySetPosition(b->bodies[BODY_RIDER], p[0] + 3, p[1], p[2]);
         bike_reset_pose(b);
       }},
  };
  for (const Step& step : steps) {
    step.apply(bike);
    EXPECT_LT(joint_gap(bike), 1e-5) << step.what;
    EXPECT_LT(largest_joint_reading(bike), 1e-5) << step.what;
  }
  EXPECT_EQ(dJointGetBody(bike->joints[JOINT_RIDER], 0), bike->bodies[BODY_RIDER]);
  EXPECT_EQ(dJointGetBody(bike->joints[JOINT_RIDER], 1), bike->bodies[BODY_FRAME]);
  // A second turn replaces the first.
  bike_rotate(bike, 0, 1, 0, 0.7f);
  bike_rotate(bike, 0, 1, 0, 0.7f);
  dMatrix3 once;
  dRFromAxisAndAngle(once, 0, 1, 0, 0.7f);
  const dReal* now = dBodyGetRotation(bike->bodies[BODY_SWINGARM]);
  // The angle is absolute: two turns by 0.7 leave the bike at 0.7, not 1.4. A dMatrix3 is three
  // rows of four, hence 12 entries.
  for (int i = 0; i < 12; i++) EXPECT_NEAR(now[i], once[i], 1e-12);
  bike_destroy(bike);
}

TEST_F(BikeCreateTest, FreeFallKeepsTheBikesShape) {
  Bike* bike = bike_create("kx125", 1, "1", nullptr, nullptr, nullptr, nullptr);
  bike_rotate(bike, 0, 1, 0, 1.1f);
  bike_translate(bike, 10, 50, 10);
  dReal rest[BODY_COUNT][3];
  dBodyID frame = bike->bodies[BODY_FRAME];
  for (int i = 0; i < BODY_COUNT; i++) {
    const dReal* p = dBodyGetPosition(bike->bodies[i]);
    // Positions are kept in the frame's own coordinates, so the fall of the bike as a whole drops
    // out and only shifts between its parts remain.
    dBodyGetPosRelPoint(frame, p[0], p[1], p[2], rest[i]);
  }
  // 128 steps make one simulated second. No collision pass runs between them, so no ground stops
  // the fall, and the height check below proves that the bike did move.
  for (int step = 0; step < 128; step++) dWorldStep(g_world, 1.0 / 128);
  EXPECT_LT(dBodyGetPosition(frame)[1], 50 - 10);
  for (int i = 0; i < BODY_COUNT; i++) {
    const dReal* p = dBodyGetPosition(bike->bodies[i]);
    dVector3 local;
    dBodyGetPosRelPoint(frame, p[0], p[1], p[2], local);
    EXPECT_LT(distance(local, rest[i]), 1e-6) << "body " << i;
  }
  bike_destroy(bike);
}

TEST_F(BikeCreateTest, ShapeInstancesArePrivate) {
  Bike* a = bike_create("crf450(2011)", 1, "1", nullptr, nullptr, nullptr, nullptr);
  Bike* b = bike_create("crf450(2011)", 2, "2", nullptr, nullptr, nullptr, nullptr);
  Shape* shapes[] = {a->frame_shape, a->fork_upper_shape, a->fork_lower_shape, a->swingarm_shape,
                     a->rider_shape, a->front_wheel_shape, a->rear_wheel_shape};
  for (int i = 0; i < 7; i++) {
    ASSERT_NE(shapes[i], nullptr) << i;
    // The instance points to the very shape that shape_load returns for its name, yet it has a
    // sphere array of its own, also apart from those of the bike's other parts.
    EXPECT_EQ(shapes[i]->source, shape_load(shapes[i]->name)) << i;
    for (int k = 0; k < i; k++) EXPECT_NE(shapes[i]->spheres, shapes[k]->spheres);
  }
  EXPECT_GE(a->frame_shape->count, 6);
  // The source's value is read before the bike's copy is changed, so a shared array would show up
  // as a value 99 too large in the other bike or the source.
  float cached = a->frame_shape->source->spheres[0].centre[0];
  a->frame_shape->spheres[0].centre[0] = cached + 99;
  EXPECT_EQ(b->frame_shape->spheres[0].centre[0], cached);
  EXPECT_EQ(a->frame_shape->source->spheres[0].centre[0], cached);
  bike_destroy(a);
  bike_destroy(b);
}

TEST(BikeVariant, PathsFromTheTexturesFilePart) {
  struct Case {
    const char* model;
    const char* texture;
    const char* path;  // null: none
  } cases[] = {
      {"@crf450_frame.wm", "@crf450-blue-2011.png", "@crf450_frame-blue.wm"},
      {"@crf450_frame.wm", "@skins/crf450-blue-2011.png", "@crf450_frame-blue.wm"},
      {"@crf450_frame.wm", "@crf450-blue.png", nullptr},
      {"@crf450_frame.wm", "@my-odd-skins/crf450-blue.png", nullptr},
      {"@crf450_frame", "@crf450-blue-2011.png", nullptr},
      {"@bikes.v2/frame", "@crf450-blue-2011.png", nullptr},
      {"@crf450.png", "@x--y.png", "@crf450-.foo"},
  };
  // The part between the two dashes of the texture's file name goes in before the model's
  // extension: crf450-blue-2011 gives -blue, and x--y gives a bare dash. Dashes in a directory
  // name don't count, nor does a dot in one; with a single dash or a model file without extension
  // there is no path.
  for (const Case& c : cases) {
    // The .png row asks for .foo, which shows that the new ending comes from the argument and not
    // from the model's name.
    char* path = bike_variant_model_path(c.model, c.texture, strstr(c.model, ".png") ? ".foo" : ".wm");
    if (c.path) {
      ASSERT_NE(path, nullptr) << c.texture;
      EXPECT_STREQ(path, c.path);
    } else {
      EXPECT_EQ(path, nullptr) << c.model << " " << c.texture;
    }
    // The path belongs to the caller; free accepts the null of the rows without one.
    free(path);
  }
}

}  // namespace
