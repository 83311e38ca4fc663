// A bike against the statues binned near it.
#include "world/contact/statue_collide.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bike/bike.h"
#include "bike/collide_bike.h"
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

}  // namespace
