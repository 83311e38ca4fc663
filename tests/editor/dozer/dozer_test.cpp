// The terrain-working vehicle on a generated ground of 1-ft spacing,
// stepped as a tick would step it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/util/constants.h"
#include "bike/physics.h"
#include "editor/dozer/dozer.h"
#include "support/track_fixture.h"
#include "world/terrain.h"

namespace {

// Each test gets a fresh physics world, a generated track loaded into g_terrain and a vehicle
// standing in it. The helpers write the height samples directly, move the vehicle, then run either
// a whole tick or a single step of ground work. The tests judge the result by comparing copies of
// the heights taken before and after.
class DozerTest : public testing::Test {
 protected:
  Dozer* d = nullptr;
  void SetUp() override {
    // The world has to exist before dozer_create, since the vehicle is made of ODE bodies.
    // TearDown goes the other way and destroys the vehicle before the world.
    ASSERT_EQ(physics_create(), 1);
    TrackOptions options = test_track_options("dozerfx");
    options.spacing = 1.0f;
    std::string path = test_write_track(options);
    g_track_dir = "dozerfx";
    ASSERT_EQ(terrain_load(g_terrain, path.c_str(), 1), 1);
    d = dozer_create();
    ASSERT_NE(d, nullptr);
  }
  void TearDown() override {
    dozer_destroy(d);
    terrain_free(g_terrain);
    g_track_dir = nullptr;
    physics_destroy();
  }
  int n() const { return g_terrain->samples; }
  // Samples lie row by row along x, with z choosing the row. The reference points into the live
  // terrain, so a write through it changes the ground at once but leaves height_version alone.
  float& h(int x, int z) { return g_terrain->heights[(size_t)z * n() + x]; }
  std::vector<float> heights() const {
    return std::vector<float>(g_terrain->heights, g_terrain->heights + (size_t)n() * n());
  }
  // With 1-ft spacing each sample stands for one square foot, so this sum reads as cubic feet of
  // dirt. It adds in double because small cuts would drown in a float total.
  double sum() const {
    double s = 0;
    for (size_t k = 0; k < (size_t)n() * n(); k++) s += g_terrain->heights[k];
    return s;
  }
  // A level square of ground at height y, cells of tile 1 under it.
  void level(int x0, int z0, int x1, int z1, float y) {
    for (int z = z0; z <= z1; z++)
      for (int x = x0; x <= x1; x++) h(x, z) = y;
  }
  // The chassis' centre at (x, y, z), unturned.
  void place(float x, float y, float z) {
    // dozer_translate takes an offset, so the target is measured from where the chassis is now.
    // Calling place twice therefore ends at the second position.
    const dReal* c = dBodyGetPosition(dozer_chassis_body(d));
    dozer_translate(d, x - (float)c[0], y - (float)c[1], z - (float)c[2]);
  }
  void tick(float speed) {
    dozer_drive(d, speed);
    dozer_blade_step(d);
    dozer_step(d);
    dWorldStep(g_world, TICK_SECONDS);
    // The contact joints serve one world step only. They are emptied after it, or the next tick
    // would still be held by old contacts.
    dJointGroupEmpty(g_contact_group);
  }
  // One step of ground work with the blade set at once.
  void work(int tool, float blade) {
    dozer_set_tool(d, tool);
    // Written past the target and rate, so the blade needs no time to get there. The world is not
    // stepped either, so a second call works from the same pose.
    d->blade = blade;
    dozer_step(d);
    dJointGroupEmpty(g_contact_group);
  }
};

TEST_F(DozerTest, SmoothsAStripAheadAtRest) {
  EXPECT_EQ(g_dozer, nullptr);
  // Off the sample grid on purpose: the strip's middle is z = 121.3, so only row 121 is within
  // half a foot, and columns 122 to 134 are within 6.5 ft.
  float x = 128.3f, z = 128.3f;
  place(x, 30, z);
  dozer_set_tool(d, DOZER_SMOOTH);
  dozer_set_blade_target(d, 0);
  dozer_blade_step(d);
  EXPECT_FLOAT_EQ(d->blade, 0);
  std::vector<float> before = heights();
  int version = g_terrain->height_version;
  dozer_step(d);
  dJointGroupEmpty(g_contact_group);
  std::vector<float> after = heights();
  int changed = 0;
  for (int j = 0; j < n(); j++)
    for (int i = 0; i < n(); i++) {
      if (after[(size_t)j * n() + i] == before[(size_t)j * n() + i]) continue;
      changed++;
      // 7 ft ahead (towards -z), half a foot either side, 12 ft across.
      EXPECT_LE(fabsf((float)j - (z - 7)), 0.5f) << i << "," << j;
      EXPECT_LE(fabsf((float)i - x), 6.5f) << i << "," << j;
    }
  EXPECT_GE(changed, 8);
  // One step counts as one change of the ground, however many samples it moved.
  EXPECT_EQ(g_terrain->height_version, version + 1);
  EXPECT_EQ(g_terrain->modified, 1);
}

TEST_F(DozerTest, CutLosesOrPushesTheDirt) {
  level(60, 60, 200, 200, 10);
  place(128.3f, 10 + DOZER_HEIGHT - 0.5f, 128.3f);  // the blade half a foot deep
  std::vector<float> flat = heights();
  double base = sum();
  work(DOZER_CUT, 0);
  double lost = base - sum();
  EXPECT_GT(lost, 3);
  int lowered = 0;
  for (size_t k = 0; k < flat.size(); k++) lowered += g_terrain->heights[k] < flat[k];
  EXPECT_GT(lowered, 20);

  // Put the ground back so that the second tool cuts the same dirt from the same pose, which makes
  // the two amounts comparable.
  std::copy(flat.begin(), flat.end(), g_terrain->heights);
  work(DOZER_CUT_PUSH, 0);
  EXPECT_NEAR(sum(), base, 1e-3);
  double raised = 0, cut = 0;
  for (size_t k = 0; k < flat.size(); k++) {
    float change = g_terrain->heights[k] - flat[k];
    (change > 0 ? raised : cut) += change;
  }
  // cut adds up negative changes, hence the sign.
  EXPECT_NEAR(raised, -cut, 1e-3);
  EXPECT_NEAR(-cut, lost, 0.25 * lost);  // the same blade, some dirt cut twice
  // Every cut cell is tile 0 now.
  int side = 1 << g_terrain->size_log2;
  for (int j = 0; j < n() - 1; j++)
    for (int i = 0; i < n() - 1; i++)
      if (h(i, j) < flat[(size_t)j * n() + i] - 1e-4f) {
        // A tile covers two samples each way, so sample 129 belongs to tile 64. The loops stop
        // before the last row and column, whose halved index could fall outside the map.
        EXPECT_EQ(g_terrain->tile_map[(j / 2) * side + i / 2], 0) << i << "," << j;
      }
}

TEST_F(DozerTest, NoGroundWorkWithABladeNotFinite) {
  level(60, 60, 200, 200, 10);
  place(128.3f, 10 + DOZER_HEIGHT - 0.5f, 128.3f);
  std::vector<float> before = heights();
  int version = g_terrain->height_version;
  for (float blade : {NAN, INFINITY}) {
    work(DOZER_CUT_PUSH, blade);
    work(DOZER_SMOOTH, blade);
  }
  // An exact comparison also catches a NaN written into the ground, as NaN equals nothing.
  EXPECT_EQ(heights(), before);
  EXPECT_EQ(g_terrain->height_version, version);
}

TEST_F(DozerTest, SpillTable) {
  level(0, 0, n() - 1, n() - 1, 5);
  int last = n() - 1;
  // A sample takes at most half a spacing and the rest moves on: 0.8 leaves 0.5 and then 0.3. At
  // the edge four samples take 2 of the 100 and the remainder is dropped.
  struct Row {
    const char* name;
    float amount;
    int x, z;
    float sx, sz;
    int skip;
    std::vector<std::vector<float>> expect;  // {x, z, rise}
  } rows[] = {
      {"half a spacing stays", 0.5f, 50, 50, 1, 0, 0, {{50, 50, 0.5f}}},
      {"more runs on", 0.8f, 50, 50, 1, 0, 0, {{50, 50, 0.5f}, {51, 50, 0.3f}}},
      {"negative ways", 0.8f, 50, 50, -1, -1, 0, {{50, 50, 0.5f}, {49, 50, 0.3f}}},
      {"the first skipped", 0.3f, 50, 50, 0, 1, 1, {{51, 50, 0.3f}}},
      {"towards the edge it ends there", 100, last - 3, 20, 1, 0, 0,
       {{(float)last - 3, 20, 0.5f}, {(float)last - 2, 20, 0.5f}, {(float)last - 1, 20, 0.5f},
        {(float)last, 20, 0.5f}}},
      {"not finite: nothing", NAN, 50, 50, 1, 0, 0, {}},
      {"from outside: nothing", 1, -1, 50, 1, 0, 0, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    level(0, 0, last, last, 5);
    // The rectangle starts inside out, its minimum beyond its maximum, so it holds no sample yet.
    int rect[4] = {n(), n(), -1, -1};
    dozer_spill(g_terrain, r.amount, r.x, r.z, r.sx, r.sz, r.skip, rect);
    std::vector<float> want((size_t)n() * n(), 5);
    for (const auto& e : r.expect) want[(size_t)e[1] * n() + (size_t)e[0]] += e[2];
    for (int j = 0; j < n(); j++)
      for (int i = 0; i < n(); i++) EXPECT_NEAR(h(i, j), want[(size_t)j * n() + i], 1e-5) << i << "," << j;
  }
}

TEST_F(DozerTest, BladeStepTable) {
  // In the rows with speed but no rate the blade moves by target * speed / 1792: 0.7 * 64 / 1792 =
  // 0.025 takes 0.1 to 0.125. A rate moves it by rate / 128 instead, so 12.8 adds 0.1.
  struct Row {
    float blade, target, rate, speed, expected;
  } rows[] = {
      {0.5f, 0, 0, 0, 0},            // lowered to the target at once
      {0, 0.7f, 0, 896, 0.35f},      // g = 0.7: half of it a step
      {0, -0.7f, 0, 896, -0.35f},    // g of the target's sign
      {-0.2f, -0.7f, 0, 896, -0.55f},
      {0.1f, 0.7f, 0, 64, 0.125f},
      {0.9f, 0.5f, 128, 0, 1},       // the rate, clamped
      {-0.9f, -0.5f, -128, 0, -1},
      {0.2f, 0.2f, 12.8f, 0, 0.3f},
      {0.2f, 2, 0, 896, 1.2f},       // without a rate nothing clamps
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.blade << " " << r.target << " " << r.rate << " " << r.speed);
    d->blade = r.blade;
    dozer_set_blade_target(d, r.target);
    dozer_set_blade_rate(d, r.rate);
    // 0.6 and 0.8 are the sides of a right triangle with hypotenuse 1, so the velocity's length is
    // exactly the row's speed though neither axis carries it all.
    dBodySetLinearVel(dozer_chassis_body(d), r.speed * 0.6, 0, -r.speed * 0.8);
    dozer_blade_step(d);
    EXPECT_NEAR(d->blade, r.expected, 1e-5);
  }
}

TEST_F(DozerTest, ResetPutsEveryBodyBackAtRest) {
  // Taken straight after SetUp, before anything moves: reset must return to these positions, not
  // to where place last put the vehicle.
  std::vector<std::vector<double>> created;
  for (dBodyID b : d->bodies) {
    const dReal* p = dBodyGetPosition(b);
    created.push_back({p[0], p[1], p[2]});
  }
  EXPECT_DOUBLE_EQ(created[DOZER_CHASSIS][1], 2);
  EXPECT_DOUBLE_EQ(created[0][0], -5);
  EXPECT_DOUBLE_EQ(created[1][0], 5);
  EXPECT_DOUBLE_EQ(created[6][2], 5);
  place(100, h(100, 100) + 2.2f, 100);
  dozer_set_turn(d, 2);
  // A tool number out of range is not stored as given; 9 ends as DOZER_SMOOTH.
  dozer_set_tool(d, 9);
  EXPECT_EQ(d->tool, DOZER_SMOOTH);
  for (int k = 0; k < 64; k++) tick(4);
  dozer_reset(d);
  for (int i = 0; i < DOZER_BODIES; i++) {
    const dReal* p = dBodyGetPosition(d->bodies[i]);
    const dReal* v = dBodyGetLinearVel(d->bodies[i]);
    const dReal* w = dBodyGetAngularVel(d->bodies[i]);
    const dReal* m = dBodyGetRotation(d->bodies[i]);
    for (int k = 0; k < 3; k++) {
      EXPECT_DOUBLE_EQ(p[k], created[i][k]) << i;
      EXPECT_EQ(v[k], 0) << i;
      EXPECT_EQ(w[k], 0) << i;
    }
    // ODE keeps a rotation as three rows of four, so 0, 5 and 10 are the diagonal. All three at 1
    // means no turn is left.
    EXPECT_EQ(m[0], 1);
    EXPECT_EQ(m[5], 1);
    EXPECT_EQ(m[10], 1);
  }
  EXPECT_EQ(d->turn, 0);
  EXPECT_EQ(d->blade, 0.5f);
  EXPECT_EQ(d->blade_target, 0.5f);
  EXPECT_EQ(d->blade_rate, 0);
  EXPECT_EQ(d->tool, DOZER_CUT_PUSH);
}

// The material at corner bit of a tile.
int corner(int tile, int bit) {
  // The low bits say which of two materials a corner has: set takes bits 8 to 15, clear takes bits
  // 16 to 23. For 0x050306, bit 4 is set and gives 3, bit 1 is clear and gives 5.
  int code = g_terrain->tiles[tile].transition_code;
  return code & bit ? (code >> 8) & 255 : (code >> 16) & 255;
}

TEST_F(DozerTest, DrivesTenSecondsAndWorksOnlyItsPath) {
  // A level yard, so that no dirt runs off the field.
  float x = 128, z = 160;
  level(20, 20, 236, 236, 12);
  place(x, 12 + 2.3f, z);
  std::vector<float> before = heights();
  double base = sum();
  int side = 1 << g_terrain->size_log2;
  std::vector<uint8_t> tiles(g_terrain->tile_map, g_terrain->tile_map + side * side);
  dozer_set_blade_target(d, -0.2f);
  std::vector<std::pair<float, float>> path;  // under the blade's middle
  for (int k = 0; k < 10 * TICK_RATE; k++) {
    dozer_set_turn(d, k < 5 * TICK_RATE ? 0 : 1);
    tick(5);
    for (dBodyID b : d->bodies) {
      const dReal* p = dBodyGetPosition(b);
      const dReal* v = dBodyGetLinearVel(b);
      // One NaN or infinity among the six makes the whole sum not finite, so a single test covers
      // them.
      ASSERT_TRUE(std::isfinite(p[0] + p[1] + p[2] + v[0] + v[1] + v[2])) << k;
    }
    dVector3 blade;
    // Given in the chassis' own frame, down and ahead along -z, so the point turns with the
    // vehicle.
    dBodyGetRelPointPos(dozer_chassis_body(d), 0, -DOZER_HEIGHT, -DOZER_BLADE_REACH, blade);
    path.emplace_back((float)blade[0], (float)blade[2]);
  }
  const dReal* c = dBodyGetPosition(dozer_chassis_body(d));
  EXPECT_GT(hypot(c[0] - x, c[2] - z), 30);  // it went somewhere
  dVector3 forward;
  dBodyVectorToWorld(dozer_chassis_body(d), 0, 0, -1, forward);
  // The x part of the heading starts at 0; 0.2 is about 11.5 degrees, to either side.
  EXPECT_GT(fabs(forward[0]), 0.2);  // and turned
  EXPECT_LT(d->blade, 0);

  // Cut only under the blade's path (its half width and the cut's reach),
  // every cut cell repainted; what was cut lies elsewhere now, none lost.
  int cut = 0;
  for (int j = 0; j < n(); j++)
    for (int i = 0; i < n(); i++) {
      size_t k = (size_t)j * n() + i;
      if (g_terrain->heights[k] >= before[k] - 1e-4f) continue;
      cut++;
      float nearest = 1e9f;
      // Sample indices serve as feet here because the spacing is 1 ft.
      for (auto [px, pz] : path) nearest = fminf(nearest, hypotf(px - (float)i, pz - (float)j));
      EXPECT_LE(nearest, 10) << i << "," << j;
      if (i / 2 < side && j / 2 < side) {
        EXPECT_EQ(g_terrain->tile_map[(j / 2) * side + i / 2], 0) << i << "," << j;
      }
    }
  EXPECT_GT(cut, 100);
  EXPECT_NEAR(sum(), base, 0.05);  // float rounding of some thousand writes
  // The repainted cells and their neighbours meet corner to corner.
  for (int cz = 0; cz + 1 < side; cz++)
    for (int cx = 0; cx + 1 < side; cx++) {
      int t = g_terrain->tile_map[cz * side + cx];
      int r = g_terrain->tile_map[cz * side + cx + 1], b = g_terrain->tile_map[(cz + 1) * side + cx];
      // Only junctions where the work changed one of the three tiles are checked; elsewhere the
      // generated map stands as it was.
      bool touched = t != tiles[cz * side + cx] || r != tiles[cz * side + cx + 1] ||
                     b != tiles[(cz + 1) * side + cx];
      if (!touched) continue;
      // Bits 8 and 4 are the corners at low z, 2 and 1 those at high z, the first of each pair at
      // low x. So t's 4 and 1 touch r's 8 and 2, and t's 2 and 1 touch b's 8 and 4.
      EXPECT_EQ(corner(t, 4), corner(r, 8)) << cx << "," << cz;
      EXPECT_EQ(corner(t, 1), corner(r, 2)) << cx << "," << cz;
      EXPECT_EQ(corner(t, 2), corner(b, 8)) << cx << "," << cz;
      EXPECT_EQ(corner(t, 1), corner(b, 4)) << cx << "," << cz;
    }
}

}  // namespace
