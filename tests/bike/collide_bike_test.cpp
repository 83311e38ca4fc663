// The bike collision pass with bikes from bike_create and the generated
// shapes, on grounds built in memory.
#include "bike/collide_bike.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "bike/bike.h"
#include "bike/collide_tape.h"
#include "bike/crash.h"
#include "bike/physics.h"
#include "bike/shape.h"
#include "bike/sphere_contact.h"
#include "support/physics_ground.h"
#include "race/race.h"
#include "support/data_package.h"
#include "support/files.h"
#include "support/case_name.h"

namespace {

// Each case gets its own physics world, a flat ground at height 0 and an empty list of bikes. The
// bikes belong to the list: a case that destroys one itself must take it off first, or TearDown
// destroys it again.
class BikePass : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    ASSERT_TRUE(test_use_data_package());
    // With n = 5 and a spacing of 1 the ground has 65 samples a side and is 64 ft wide, so the
    // places the cases use, from 6 to 50, lie on it.
    test_ground_make(&ground, 5, 1.0f, test_flat);
    saved_terrain = g_terrain;
    g_terrain = ground.terrain.get();
    g_tick = 100;
    collide_pass_start();
  }
  void TearDown() override {
    // The bikes own bodies in the physics world, so they go before the base class destroys it. The
    // terrain pointer is put back while the ground it leaves still exists.
    for (Bike* b : bikes) bike_destroy(b);
    shape_reset_for_test();
    g_terrain = saved_terrain;
    PhysicsTest::TearDown();
  }
  // A bike at rest standing at (x, z), facing -z.
  Bike* make(float x, float z) {
    Bike* b = bike_create("crf450(2011)", (int)bikes.size() + 1, "1", nullptr, nullptr, nullptr,
                          nullptr);
    EXPECT_NE(b, nullptr);
    bike_translate(b, x, 0, z);
    bikes.push_back(b);
    return b;
  }
  // Moves one body and leaves the rest of the bike where it was. The cases that use it never step
  // the world, so the bike's own joints get no chance to pull the body back.
  static void move_body(Bike* b, int body, float dx, float dy, float dz) {
    const dReal* p = dBodyGetPosition(b->bodies[body]);
    dBodySetPosition(b->bodies[body], p[0] + dx, p[1] + dy, p[2] + dz);
  }
  static void set_velocity(Bike* b, float vx, float vy, float vz) {
    for (dBodyID body : b->bodies) dBodySetLinearVel(body, vx, vy, vz);
  }
  // Skips the joints that hold the bike together, so the count shows only what a collision pass
  // has made and the contact group still holds.
  static int contact_joints(dBodyID body) {
    int n = 0;
    for (int k = 0; k < dBodyGetNumJoints(body); k++)
      n += dJointGetType(dBodyGetJoint(body, k)) == dJointTypeContact;
    return n;
  }
  // Sums over the bodies, so a contact joint between two bodies of the same bike would count
  // twice; one against the ground counts once.
  static int contact_joints(const Bike* b) {
    int n = 0;
    for (dBodyID body : b->bodies) n += contact_joints(body);
    return n;
  }
  // The rider's spheres 0.1 ft into the ground, turned head down or not,
  // moving along -z.
  static void rider_into_ground(Bike* b, bool head_down, float speed) {
    dBodyID rider = b->bodies[BODY_RIDER];
    // The turn comes before the search for the lowest sphere, because turning the rider changes
    // which sphere is lowest.
    if (head_down) {
      dMatrix3 r;
      dRFromAxisAndAngle(r, 0, 0, 1, M_PI);
      dBodySetRotation(rider, r);
    }
    const dReal* p = dBodyGetPosition(rider);
    const dReal* rot = dBodyGetRotation(rider);
    float low = 1e9f;
    for (int s = 0; s < b->rider_shape->count; s++) {
      const float* c = b->rider_shape->source->spheres[s].centre;
      // ODE keeps a rotation as three rows of four, so elements 4 to 6 are the second row and this
      // sum is the height of the sphere's centre in the world.
      float y = (float)(rot[4] * c[0] + rot[5] * c[1] + rot[6] * c[2] + p[1]);
      low = std::min(low, y - b->rider_shape->source->spheres[s].radius);
    }
    // Puts the lowest point at -0.1 whatever it was: with low at 2.5 the body moves by -2.6.
    move_body(b, BODY_RIDER, 0, -low - 0.1f, 0);
    dBodySetLinearVel(rider, 0, 0, -speed);
  }
  // Adds the centre's own y to the body's height without applying the rotation, so the result
  // holds only for a body that has not been turned.
  static float lowest_sphere(const Shape* shape, const Bike* b, int body) {
    const dReal* p = dBodyGetPosition(b->bodies[body]);
    float low = 1e9f;
    for (int k = 0; k < shape->count; k++)
      low = std::min(low, (float)p[1] + shape->source->spheres[k].centre[1] -
                              shape->source->spheres[k].radius);
    return low;
  }
  TestGround ground;
  Terrain* saved_terrain = nullptr;
  std::vector<Bike*> bikes;
};

TEST_F(BikePass, FrameOnTheGroundIsNoSpoilButTheSwingarmIs) {
  Bike* b = make(16, 16);
  // Everything but the frame lifted clear; the frame pressed in 0.05 ft.
  float drop = lowest_sphere(b->frame_shape, b, BODY_FRAME) - (-0.05f);
  // A frame whose lowest point is at 1.0 has a drop of 1.05 and ends at -0.05, while the other
  // bodies rise 10 ft and cannot add contacts of their own.
  for (int k = 0; k < BODY_COUNT; k++) move_body(b, k, 0, k == BODY_FRAME ? -drop : 10, 0);
  EXPECT_NE(collide_bike_terrain(b), 0);
  EXPECT_GT(contact_joints(b->bodies[BODY_FRAME]), 0);
  EXPECT_EQ(b->attempt_spoiled, 0);
  // The world is not stepped here, so the first pass's joints are emptied by hand before the
  // second pass.
  dJointGroupEmpty(g_contact_group);
  float arm = lowest_sphere(b->swingarm_shape, b, BODY_SWINGARM) - (-0.05f);
  move_body(b, BODY_SWINGARM, 0, -arm, 0);
  // The frame is still pressed in, so a nonzero result alone would not prove that the swingarm
  // touched; the spoiled attempt on the next line does.
  EXPECT_NE(collide_bike_terrain(b), 0);
  EXPECT_EQ(b->attempt_spoiled, 1);
}

struct RiderGroundCase {
  const char* name;
  bool head_down;
  float speed;
  float contact_timer;
  bool crashes;
};

// The other rows each change one thing from the first: the rider's attitude, a speed below the
// limit between 4 and 6 ft/s, or a negative contact timer, which holds the crash back.
const RiderGroundCase RIDER_GROUND[] = {
    {"head down at 6 ft/s", true, 6, 0, true},
    {"upright at 6 ft/s", false, 6, 0, false},
    {"head down at 4 ft/s", true, 4, 0, false},
    {"head down, lately hit by a bike", true, 6, -1, false},
};

class RiderOnTheGround : public BikePass, public testing::WithParamInterface<RiderGroundCase> {};

TEST_P(RiderOnTheGround, CrashesOnlyHeadDownAndFast) {
  const RiderGroundCase& k = GetParam();
  Bike* b = make(16, 16);
  b->contact_timer = k.contact_timer;
  rider_into_ground(b, k.head_down, k.speed);
  collide_bike_terrain(b);
  EXPECT_EQ(b->crash_timer, k.crashes ? CRASH_STEPS : 0);
  // A crash lets the rider go by detaching his joint, which then has no first body; without a
  // crash the joint must still hold him.
  EXPECT_EQ(dJointGetBody(b->joints[JOINT_RIDER], 0) == nullptr, k.crashes);
  if (k.crashes) {
    // The feet left the pegs with the rider body's velocity there.
    EXPECT_NEAR(b->left_foot_vel[2], -k.speed, 1e-4);
    EXPECT_TRUE(std::isfinite(b->right_foot[1]));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RiderOnTheGround, testing::ValuesIn(RIDER_GROUND),
                         CaseName());

// Which body of which bike (0: none), to compare joints between bikes.
int body_index(const Bike* b, dBodyID body) {
  if (!body) return 0;
  for (int k = 0; k < BODY_COUNT; k++)
    if (b->bodies[k] == body) return k + 1;
  // A body that is not one of this bike's, so that a joint tied to the wrong bike does not pass
  // for one of its own.
  return -1;
}

// Where in the bike the joint's feedback goes (-1: none).
long feedback_place(const Bike* b, const dJointFeedback* feedback) {
  // Feedback records lie inside the bike, so their addresses differ between two bikes; the byte
  // offset from the bike's start is equal when both use the same field.
  return feedback ? (long)((const char*)feedback - (const char*)b) : -1;
}

// A pass taped on another thread makes no joint and starts no crash there;
// played back, it makes the direct pass's joints in its order, bit for bit,
// and its crash start. Its rolling drag was added on the other thread.
TEST_F(BikePass, ATapedPassMakesNothingUntilPlayedThenTheDirectPassesJoints) {
  // Both bikes stand in the same spot so that their contacts can match bit for bit. Only the
  // terrain pass runs, so they never collide with each other.
  Bike* direct = make(16, 16);
  Bike* taped = make(16, 16);
  for (Bike* b : {direct, taped}) rider_into_ground(b, true, 6);
  std::vector<ContactMade> made;
  contact_joint_log(&made);
  collide_bike_terrain(direct);
  size_t n = made.size();
  ContactTape tape;
  std::thread other([&] {
    // Recording is switched on and off inside the thread that runs the pass. The join below comes
    // before the tape and the bike are read here.
    collide_tape_record(&tape);
    collide_bike_terrain(taped);
    collide_tape_record(nullptr);
  });
  other.join();
  // The log is still open while the other thread works, so an unchanged size shows that the taped
  // pass made no joint anywhere.
  EXPECT_EQ(made.size(), n);
  EXPECT_EQ(contact_joints(taped), 0);
  EXPECT_EQ(taped->crash_timer, 0);
  EXPECT_NE(dJointGetBody(taped->joints[JOINT_RIDER], 0), nullptr);
  collide_tape_play(&tape);
  contact_joint_log(nullptr);
  EXPECT_TRUE(tape.entries.empty());
  ASSERT_GT(n, 2u) << "the wheels and the rider's spheres on the ground";
  // The first n entries come from the direct pass and the next n from the playback, so entry i is
  // compared with entry n + i.
  ASSERT_EQ(made.size(), 2 * n);
  for (size_t i = 0; i < n; i++) {
    const ContactMade &want = made[i], &got = made[n + i];
    EXPECT_EQ(memcmp(&want.contact, &got.contact, sizeof want.contact), 0) << i;
    EXPECT_EQ(body_index(direct, want.b1), body_index(taped, got.b1)) << i;
    EXPECT_EQ(body_index(direct, want.b2), body_index(taped, got.b2)) << i;
    EXPECT_EQ(feedback_place(direct, want.feedback), feedback_place(taped, got.feedback)) << i;
  }
  EXPECT_EQ(contact_joints(taped), contact_joints(direct));
  EXPECT_EQ(taped->crash_timer, CRASH_STEPS);
  EXPECT_EQ(dJointGetBody(taped->joints[JOINT_RIDER], 0), nullptr);
  EXPECT_EQ(memcmp(taped->left_foot_vel, direct->left_foot_vel, sizeof taped->left_foot_vel), 0);
  // Drag is a force on the wheel bodies and not a joint, so the log cannot show it; the
  // accumulated forces are compared instead.
  for (int k : {BODY_FRONT_WHEEL, BODY_REAR_WHEEL})
    EXPECT_EQ(memcmp(dBodyGetForce(taped->bodies[k]), dBodyGetForce(direct->bodies[k]),
                     3 * sizeof(dReal)),
              0);
}

struct ObjectCase {
  const char* name;
  float rider_speed;   // along -z
  bool moving;         // the object has a body, moving at object_speed along -z
  float object_speed;
  float contact_timer;
  bool crashes;
};

// What counts is the speed between rider and object, with the limit at 20 ft/s: 21 - 10 = 11 does
// not crash, while 15 - (-10) = 25 does, though the rider himself is slower.
const ObjectCase OBJECT_CASES[] = {
    {"statue at 21 ft/s", 21, false, 0, 0, true},
    {"statue at 19 ft/s", 19, false, 0, 0, false},
    {"moving object, 11 ft/s apart", 21, true, 10, 0, false},
    {"moving object, 25 ft/s apart", 15, true, -10, 0, true},
    {"statue at 30 ft/s, lately hit by a bike", 30, false, 0, -5, false},
};

class RiderHitsAnObject : public BikePass, public testing::WithParamInterface<ObjectCase> {};

TEST_P(RiderHitsAnObject, CrashesAboveTwentyFeetPerSecond) {
  const ObjectCase& k = GetParam();
  // The file goes into the user's data folder, where the name with the leading @ finds it.
  test_write_file(std::string(getenv("XDG_DATA_HOME")) + "/Rutline/post.shp",
                  "1\n0 0 0 0.5 1 5000 500\n");
  Shape* post = shape_instance("@post.shp");
  ASSERT_NE(post, nullptr);
  Bike* b = make(16, 16);
  b->contact_timer = k.contact_timer;
  dBodySetLinearVel(b->bodies[BODY_RIDER], 0, 0, -k.rider_speed);
  const dReal* head = dBodyGetPosition(b->bodies[BODY_RIDER]);
  // Sets the object 0.3 ft ahead of the rider body's centre, close enough for the two to overlap
  // without a step of the world.
  float at[3] = {(float)head[0], (float)head[1], (float)head[2] - 0.3f};
  float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // A null body stands for a fixed object, whose speed is zero.
  dBodyID body = nullptr;
  if (k.moving) {
    body = test_body(at[0], at[1], at[2]);
    dBodySetLinearVel(body, 0, 0, -k.object_speed);
  }
  int bits = collide_bike_object(b, post, body, at, identity);
  EXPECT_TRUE(bits & PART_RIDER);
  EXPECT_EQ(b->crash_timer, k.crashes ? CRASH_STEPS : 0);
  free(post);
}

INSTANTIATE_TEST_SUITE_P(Cases, RiderHitsAnObject, testing::ValuesIn(OBJECT_CASES),
                         CaseName());

// Puts b so that its rear wheel overlaps a's front wheel by 0.2 ft, a
// behind b and both facing -z.
void nose_to_tail(Bike* a, Bike* b) {
  const dReal* f = dBodyGetPosition(a->bodies[BODY_FRONT_WHEEL]);
  const dReal* r = dBodyGetPosition(b->bodies[BODY_REAR_WHEEL]);
  // The distance between the axles along z: the outer radii of both wheels less the overlap. With
  // outer radii of 1.1 and 1.0 it is 1.9, where wheels that just touch would have 2.1.
  float reach = a->front_wheel.major_radius + a->front_wheel.tube_radius +
                b->rear_wheel.major_radius + b->rear_wheel.tube_radius - 0.2f;
  // The move is relative: it first brings b's rear axle onto a's front axle in x and z, then
  // pushes b ahead by reach.
  bike_translate(b, (float)(f[0] - r[0]), 0, (float)(f[2] - r[2]) - reach);
}

TEST_F(BikePass, RunIntoByAFrontWheel) {
  Bike* a = make(16, 20);
  Bike* b = make(16, 20);
  nose_to_tail(a, b);
  // Both ride along -z and a is 6 ft/s faster, so a closes on b from behind and is the one that
  // rams.
  set_velocity(a, 0, 0, -12);
  set_velocity(b, 0, 0, -6);
  ASSERT_NE(collide_bike_pair(a, b, 0), 0);
  EXPECT_EQ(a->contact_timer, CONTACT_RAMMER);
  EXPECT_EQ(b->contact_timer, CONTACT_RAMMED);
  EXPECT_EQ(a->last_bike_contact_tick, g_tick);
  EXPECT_EQ(b->last_bike_contact_tick, g_tick);
  EXPECT_GT(contact_joints(b->bodies[BODY_REAR_WHEEL]), 0);
}

TEST_F(BikePass, HeadOnAtSpeedBothGetTheHeadOnTimer) {
  Bike* a = make(10, 16);
  Bike* b = make(10, 16);
  bike_rotate(b, 0, 1, 0, M_PI);  // facing +z
  // ODE returns pointers to the bodies' own positions. They are taken after the turn, so the shift
  // below is worked out for b already facing a.
  const dReal* fa = dBodyGetPosition(a->bodies[BODY_FRONT_WHEEL]);
  const dReal* fb = dBodyGetPosition(b->bodies[BODY_FRONT_WHEEL]);
  float reach = 2 * (a->front_wheel.major_radius + a->front_wheel.tube_radius) - 0.2f;
  bike_translate(b, (float)(fa[0] - fb[0]), 0, (float)(fa[2] - fb[2]) - reach);
  set_velocity(a, 0, 0, -12);
  set_velocity(b, 0, 0, 12);
  // Given a nonzero value first, so that the zero expected at the end shows that the head-on
  // contact cleared it.
  b->robot.line_ids[2] = 7;
  ASSERT_NE(collide_bike_pair(a, b, 0), 0);
  EXPECT_EQ(a->contact_timer, CONTACT_HEAD_ON);
  EXPECT_EQ(b->contact_timer, CONTACT_HEAD_ON);
  EXPECT_EQ(b->robot.line_ids[2], 0);
}

TEST_F(BikePass, ThreeBikesInOneTickJointsFirstThenForces) {
  Bike* a = make(16, 24);
  Bike* b = make(16, 24);
  Bike* c = make(16, 24);
  // The order matters: c is placed from b's position, so b must already stand in front of a.
  nose_to_tail(a, b);
  nose_to_tail(b, c);
  int before_b = contact_joints(b), before_c = contact_joints(c);
  ASSERT_NE(collide_bike_pair(a, b, 0), 0);
  EXPECT_GT(contact_joints(b), before_b);
  int after_ab = contact_joints(b);
  ASSERT_NE(collide_bike_pair(b, c, 0), 0);
  // b already has joints from its contact with a in this tick, so the second pair adds none to
  // either bike and pushes with forces instead.
  EXPECT_EQ(contact_joints(c), before_c);
  EXPECT_EQ(contact_joints(b), after_ab);
  const dReal* force = dBodyGetForce(c->bodies[BODY_REAR_WHEEL]);
  EXPECT_GT(std::fabs(force[2]), 0.0);
}

TEST_F(BikePass, OnlineTheNetworkRidersFrontIsOnlyTested) {
  for (int online : {0, 1}) {
    // b, the network rider, runs into a from behind.
    Bike* a = make(6 + online * 12, 24);
    Bike* b = make(6 + online * 12, 24);
    nose_to_tail(b, a);
    int before = contact_joints(b->bodies[BODY_FRONT_WHEEL]);
    int bits = collide_bike_pair(a, b, online);
    // The touch is reported in both modes; what online play leaves out is the joint on the network
    // rider's front wheel.
    EXPECT_TRUE(bits & PART_FRONT_WHEEL) << online;
    EXPECT_EQ(contact_joints(b->bodies[BODY_FRONT_WHEEL]) > before, online == 0) << online;
  }
}

TEST_F(BikePass, ArcadeGripFallsWithTheLean) {
  Bike* b = make(16, 16);
  EXPECT_EQ(collide_bike_grip(b), 1.0f);
  bike_set_arcade(b, 1);
  // Arcade mode by itself takes nothing from an upright bike; the grip falls only once it leans.
  EXPECT_EQ(collide_bike_grip(b), 1.0f);
  bike_rotate(b, 0, 0, 1, M_PI / 6);
  EXPECT_NEAR(collide_bike_grip(b), 0.75f, 1e-5f);
  bike_rotate(b, 0, 0, 1, -M_PI / 3);
  EXPECT_NEAR(collide_bike_grip(b), 0.625f, 1e-5f);
}

TEST_F(BikePass, RemoteBikeTouchesNothing) {
  Bike* b = make(16, 16);
  for (int k = 0; k < BODY_COUNT; k++) move_body(b, k, 0, -1, 0);  // sunk into the ground
  // A copy of the bike's bytes catches a change to any field. Joints live outside the struct, so
  // they are counted separately.
  std::vector<char> before((char*)b, (char*)b + sizeof(Bike));
  EXPECT_EQ(collide_remote_bike(b), 0);
  EXPECT_EQ(memcmp(before.data(), b, sizeof(Bike)), 0);
  EXPECT_EQ(contact_joints(b), 0);
}

// The track readers cut friction to 10 and roll resistance to 100: at
// those bounds a bike rolling at 30 ft/s is slowed, not flung, and stays
// finite.
TEST_F(BikePass, MaterialsAtTheirBoundsRollSafely) {
  TileInfo& tile = ground.terrain->tiles[0];
  // Each point of both curves gets the bound, so the wheels meet it wherever on the curve they
  // are.
  for (int k = 0; k < TILE_POINTS; k++) {
    tile.friction[k] = {10, k == 0 ? 1.0f : 0.0f};
    tile.roll_resist[k] = {100, 100, k == 0 ? 1.0f : 0.0f};
  }
  // Starts near the far edge because it rolls toward -z and needs the length of the ground.
  Bike* b = make(16, 50);
  set_velocity(b, 0, 0, -30);
  for (int tick = 0; tick < 2 * TICK_RATE; tick++, g_tick++) {
    collide_pass_start();
    collide_bike_terrain(b);
    dWorldStep(g_world, TICK_SECONDS);
    // Contact joints serve one step only; left in the group they would pile up with those of the
    // next pass.
    dJointGroupEmpty(g_contact_group);
  }
  for (dBodyID body : b->bodies) {
    const dReal* v = dBodyGetLinearVel(body);
    for (int k = 0; k < 3; k++) ASSERT_TRUE(std::isfinite(v[k]));
    EXPECT_LT(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 30.0);
  }
}

// A part whose shape file is missing or cut short has no collision, in the
// crash's tumbling pass as everywhere else: a crash rides out whole.
TEST_F(BikePass, CrashWithEachShapeMissingRidesOut) {
  const BikeModel& m = *bike_model_find("crf450(2011)");
  const char* names[] = {m.frame_shape_name,       m.fork_upper_shape_name,
                         m.fork_lower_shape_name,  m.swingarm_shape_name,
                         m.rider_shape_name,       m.front_wheel_shape_name,
                         m.rear_wheel_shape_name};
  std::string home = std::string(getenv("XDG_DATA_HOME")) + "/Rutline/";
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // Skips the leading @ of the shape's name, which is not part of the file name.
    std::string path = home + (name + 1);
    ASSERT_TRUE(test_write_file(path, "3\n0 0 0 0.5"));  // cut in its first sphere
    // Forgets the shapes already loaded, so that the new bike reads the cut file.
    shape_reset_for_test();
    Bike* b = make(16, 16);
    // The cut file has done its work once the bike is made; removed here, it cannot spoil a second
    // shape in the next round.
    remove(path.c_str());
    Shape* shapes[] = {b->frame_shape,  b->fork_upper_shape,  b->fork_lower_shape,
                       b->swingarm_shape, b->rider_shape, b->front_wheel_shape,
                       b->rear_wheel_shape};
    int missing = 0;
    for (Shape* shape : shapes) missing += shape == nullptr;
    // At least one and not exactly one, since a model may name the same file for two parts.
    EXPECT_GE(missing, 1);
    // Thrown up and forward over the bars: it tumbles against the bike.
    bike_crash_start(b);
    dBodyID rider = b->bodies[BODY_RIDER];
    const dReal* p = dBodyGetPosition(rider);
    dBodySetPosition(rider, p[0], p[1] + 0.5, p[2] - 0.5);
    dBodySetLinearVel(rider, 0, 8, -12);
    for (int tick = 0; tick < TICK_RATE; tick++, g_tick++) {
      collide_pass_start();
      collide_bike_terrain(b);
      bike_crash_course(b);
      dWorldStep(g_world, TICK_SECONDS);
      dJointGroupEmpty(g_contact_group);
    }
    EXPECT_GT(b->crash_timer, 0);
    for (dBodyID body : b->bodies)
      for (int k = 0; k < 3; k++) ASSERT_TRUE(std::isfinite(dBodyGetPosition(body)[k]));
    // Taken off the list before it is destroyed, so that TearDown does not destroy it again.
    bikes.pop_back();
    bike_destroy(b);
  }
  shape_reset_for_test();
}

}  // namespace
