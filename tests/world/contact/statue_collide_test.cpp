// A bike against the statues binned near it, and bikes shared among the
// physics threads.
#include "world/contact/statue_collide.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/collide_bike.h"
#include "bike/contact_joint.h"
#include "bike/physics.h"
#include "bike/shape.h"
#include "race/race.h"
#include "support/data_package.h"
#include "support/files.h"
#include "support/physics_ground.h"
#include "world/objects.h"

namespace {

class StatueCollide : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    ASSERT_TRUE(test_use_data_package());
    std::string home = std::string(getenv("XDG_DATA_HOME")) + "/Rutline/";
    ASSERT_TRUE(test_write_file(home + "post.shp", "1\n0 0 0 0.5 1 5000 500\n"));
    ASSERT_TRUE(test_write_file(home + "arm.shp", "1\n2 0 0 0.5 1 5000 500\n"));
    // A 16 ft field: the grid's cells 3 and 4 meet at x = 8 and z = 8.
    test_ground_make(&ground, 3, 1.0f, test_flat);
    saved_terrain = g_terrain;
    g_terrain = ground.terrain.get();
    objects_create();
    g_tick = 77;
    bike = bike_create("crf450(2011)", 1, "1", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(bike, nullptr);
    // Frame body at (8, 20, 8), far above the ground.
    const dReal* f = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    bike_translate(bike, 8 - (float)f[0], 20 - (float)f[1], 8 - (float)f[2]);
  }
  void TearDown() override {
    bike_destroy(bike);
    objects_free();
    shape_reset_for_test();
    g_terrain = saved_terrain;
    PhysicsTest::TearDown();
  }
  Statue& statue(int i) { return ((Statue*)g_statues.items)[i]; }
  int contact_joints() {
    int n = 0;
    for (dBodyID body : bike->bodies)
      for (int k = 0; k < dBodyGetNumJoints(body); k++)
        n += dJointGetType(dBodyGetJoint(body, k)) == dJointTypeContact;
    return n;
  }
  TestGround ground;
  Terrain* saved_terrain = nullptr;
  Bike* bike = nullptr;
};

TEST_F(StatueCollide, AStatueInFourCellsIsMetOnce) {
  int s = statue_add(8, 20, 8, 0, nullptr, nullptr, "@post.shp");
  statue_grid_rebuild();
  ASSERT_NE(statue(s).shape, nullptr);
  EXPECT_NE(statue_collide(bike), 0);
  int once = contact_joints();
  ASSERT_GT(once, 0);
  EXPECT_EQ(statue(s).last_contact_tick, 77);
  float at[3] = {8, 20, 8}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  collide_bike_object(bike, statue(s).shape, nullptr, at, identity);
  EXPECT_EQ(contact_joints(), 2 * once);
}

TEST_F(StatueCollide, CameraFacingStatuesCollideUnrotated) {
  // Both arms reach 2 ft along the statue's own x axis; each statue is
  // turned a quarter about y, so only an unturned arm reaches the bike.
  int facing = statue_add(6, 20, 8, 4, nullptr, nullptr, "@arm.shp");
  int placed = statue_add(6, 20, 8, 0, nullptr, nullptr, "@arm.shp");
  statue_grid_rebuild();
  const float quarter[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  for (int s : {facing, placed})
    for (int k = 0; k < 9; k++) statue(s).orientation[k] = quarter[k];
  statue_collide(bike);
  EXPECT_EQ(statue(facing).last_contact_tick, 77);
  EXPECT_EQ(statue(placed).last_contact_tick, 0);
}

// A row of bikes standing on the ground, every other one against a post:
// shared among threads, the pass makes the joints that one thread makes,
// in its order, bit for bit, and the posts record their ticks.
TEST_F(StatueCollide, BikesSharedAmongThreadsMakeOneThreadsJoints) {
  std::vector<Bike*> row = {bike};
  for (int i = 1; i < 7; i++) {
    Bike* b = bike_create("crf450(2011)", i + 1, "1", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(b, nullptr);
    const dReal* f = dBodyGetPosition(b->bodies[BODY_FRAME]);
    bike_translate(b, 2 * (float)i - (float)f[0], 0, 4 - (float)f[2]);
    row.push_back(b);
    if (i % 2) statue_add((float)dBodyGetPosition(b->bodies[BODY_FRAME])[0],
                          (float)dBodyGetPosition(b->bodies[BODY_FRAME])[1], 4.5f, 0, nullptr,
                          nullptr, "@post.shp");
  }
  statue_add(8, 20, 8, 0, nullptr, nullptr, "@post.shp");
  statue_grid_rebuild();
  std::vector<ContactMade> runs[2];
  const int threads[2] = {1, 4};
  for (int run = 0; run < 2; run++) {
    ASSERT_EQ(physics_set_threads(threads[run], 0), 1);
    for (int s = 0; s < g_statues.count; s++) statue(s).last_contact_tick = 0;
    contact_joint_log(&runs[run]);
    EXPECT_EQ(statue_collide_bikes(row.data(), (int)row.size()), threads[run]);
    contact_joint_log(nullptr);
    for (int s = 0; s < g_statues.count; s++)
      EXPECT_EQ(statue(s).last_contact_tick, 77) << "statue " << s << " on " << threads[run];
    dJointGroupEmpty(g_contact_group);
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  int grounded = 0;
  for (size_t i = 0; i < runs[0].size(); i++) {
    const ContactMade &want = runs[0][i], &got = runs[1][i];
    EXPECT_EQ(memcmp(&want.contact, &got.contact, sizeof want.contact), 0) << i;
    EXPECT_TRUE(want.b1 == got.b1 && want.b2 == got.b2 && want.feedback == got.feedback) << i;
    grounded += want.feedback != nullptr;
  }
  EXPECT_GE(grounded, 12) << "both wheels of the six standing bikes";
  EXPECT_GT(runs[0].size(), (size_t)grounded) << "and the posts";
  for (size_t i = 1; i < row.size(); i++) bike_destroy(row[i]);
  physics_set_threads(physics_machine_threads());
}

}  // namespace
