// Rides on the first track's start pad and down its funnel.
#include <gtest/gtest.h>

#include <cmath>

#include "bike/bike.h"
#include "bike/body_vec.h"
#include "bike/rider.h"
#include "bike/shape.h"
#include "race/race.h"
#include "support/data_package.h"
#include "support/files.h"
#include "tools/ride/plot.h"
#include "tools/ride/ride.h"
#include "tools/trackgen/trackgen.h"
#include "world/gates.h"
#include "world/objects.h"
#include "world/particles.h"
#include "world/riders/roost.h"
#include "world/terrain.h"

namespace {

// The world and track are loaded once and shared by the tests, and each test starts its own ride
// on them.
class MainTrack : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(test_use_data_package());
    ASSERT_EQ(ride_world_create(), 1);
    ASSERT_EQ(ride_track_load(TRACKGEN_FOLDER), 1);
    // The funnel ride starts four bikes, so fewer than four gates stop the suite here.
    ASSERT_GT(g_gates.start_gate_count, 3) << "the track's timing gates name its start gates";
  }
  // Undone in the reverse order of the setup: the ride first, then the track, and the world last.
  static void TearDownTestSuite() {
    ride_stop();
    ride_track_free();
    shape_reset_for_test();
    ride_world_destroy();
  }
};

// The lean is checked on every tick against 11.25 degrees, so a bike that tips over and comes back
// up fails too. Speed and wheel contact are read only after 5 s, once the bike has had time to
// settle.
TEST_F(MainTrack, RestsOnThePad) {
  ASSERT_EQ(ride_start(1, "450sxf(2011)"), 1);
  Bike* bike = g_bikes[0];
  // An event gives the tick, the slot, the control and its value; slot -1 addresses every bike.
  RideEvent events[] = {{0, -1, RIDE_CLUTCH, 1}, {0, -1, RIDE_SIT_DAB, 1}, {0, -1, RIDE_AUTO_DAB, 1}};
  ride_set_script(events, 3);
  for (int t = 0; t < 5 * TICK_RATE; t++) {
    ASSERT_EQ(ride_tick(), 1);
    ASSERT_LT(std::fabs(bike_lean_angle(bike->bodies[BODY_FRAME])), M_PI / 16) << g_tick;
  }
  EXPECT_LT(length(body_velocity(bike->bodies[BODY_FRAME])), 0.1f);
  EXPECT_GT(bike->front_wheel.contact.depth, 0);
  EXPECT_GT(bike->rear_wheel.contact.depth, 0);
}

TEST_F(MainTrack, RidesDownTheFunnel) {
  ASSERT_EQ(ride_start(4, "450sxf(2011)"), 1);
  g_start_tick = 0;  // the gates drop at once
  RideEvent events[] = {{0, -1, RIDE_CLUTCH, 1},
                        {0, -1, RIDE_AUTO_SHIFT, 1},
                        {0, -1, RIDE_AUTO_DAB, 1},
                        {0, -1, RIDE_THROTTLE, 0.5f}};
  ride_set_script(events, 4);
  Vec3 start[4];
  // Taken before the first tick, so the distances checked below are straight-line displacements
  // from the grid, not path lengths.
  for (int s = 0; s < 4; s++) start[s] = body_position(g_bikes[s]->bodies[BODY_FRAME]);
  for (int t = 0; t < 6 * TICK_RATE; t++) ASSERT_EQ(ride_tick(), 1) << "tick " << g_tick;
  test_make_folders("test-output/ride/");
  // Drawn before the checks on each bike, so a ride that fails them still leaves its picture.
  EXPECT_EQ(ride_plot("test-output/ride/funnel.png", 4), 1);
  for (int s = 0; s < 4; s++) {
    const Bike* bike = g_bikes[s];
    EXPECT_EQ(bike->crash_timer, 0) << s;
    // The robots' 125s and 250s behind the player's 450 are slower.
    EXPECT_GT(length(body_position(bike->bodies[BODY_FRAME]) - start[s]), s == 0 ? 100 : 50) << s;
  }
}

// The first track's roost stays low: a rear wheel spinning on each of its
// grounds, from a slow spin to far past the fast one, throws nothing
// higher than a rider stands, and all of it lands or fades within 2 s.
TEST_F(MainTrack, RoostStaysLowOnEveryGround) {
  ASSERT_EQ(ride_start(1, "450sxf(2011)"), 1);
  WheelContact* w = &g_bikes[0]->rear_wheel;
  const Terrain* t = g_terrain;
  int side = 1 << t->size_log2;
  bool seen[TILE_MAX] = {};
  int grounds = 0;
  // Every seventh tile in both directions is sampled, starting a quarter of the way in. Each kind
  // of ground is tested once, at the first sample that finds it, and grounds whose first roost
  // entry has kind 0 are passed over.
  for (int j = side / 4; j < side; j += 7)
    for (int i = side / 4; i < side; i += 7) {
      int tile = t->tile_map[j * side + i];
      if (seen[tile] || t->tiles[tile].roost[0].kind == 0) continue;
      seen[tile] = true;
      grounds++;
      // A tile is two height samples wide and the half picks its centre: i = 10 gives x = 21
      // spacings.
      float x = (i + 0.5f) * 2 * t->spacing, z = (j + 0.5f) * 2 * t->spacing;
      float ground = terrain_height(t, x, z);
      for (float spin : {10.0f, 25.0f, 40.0f, 64.0f, 150.0f}) {
        SCOPED_TRACE(testing::Message() << "tile " << tile << " spin " << spin);
        // Axle along x, travelling toward -z, the tyre slipping backward.
        const dReal level[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        dBodySetRotation(w->body, level);
        // The axle sits 1 ft above the contact point, so the tyre's speed there in ft/s equals the
        // spin in rad/s.
        dBodySetPosition(w->body, x, ground + 1, z);
        dBodySetLinearVel(w->body, 0, 0, -5);
        dBodySetAngularVel(w->body, -spin, 0, 0);
        // The contact is filled in by hand, because the loop below updates only the particles and
        // never runs a ride tick.
        ContactRecord& c = w->contact;
        c.point[0] = x, c.point[1] = ground, c.point[2] = z;
        c.normal[0] = 0, c.normal[1] = 1, c.normal[2] = 0;
        c.depth = 0.05f;
        dVector3 at;
        // Must follow the position and velocity calls, from which ODE works out the slip. At spin
        // 10 the tyre's 10 backward less the 5 of forward travel leaves 5 along +z; at spin 150 it
        // leaves 145.
        dBodyGetPointVel(w->body, x, ground, z, at);
        for (int k = 0; k < 3; k++) c.velocity[k] = (float)at[k];
        // Empties the live list, so the heights measured below belong to this spin alone.
        particles_reset();
        roost_emit_wheel(w, 1, 10, 6.2831855f);
        // With nothing thrown, the height and fading checks would pass without testing anything.
        ASSERT_NE(g_particles.live, nullptr);
        float highest = 0;
        for (int tick = 0; tick < 2 * TICK_RATE && g_particles.live; tick++) {
          particle_update();
          for (Particle* p = g_particles.live; p; p = p->next) {
            const Billboard& b = ((const Billboard*)g_billboards.items)[p->billboard];
            // Fully faded particles do not count toward the height, though they may still be in
            // the live list.
            if (b.a > 0) highest = std::fmax(highest, p->position[1] + b.height - ground);
          }
        }
        EXPECT_LT(highest, 7.0f);
        for (Particle* p = g_particles.live; p; p = p->next)
          EXPECT_EQ(((const Billboard*)g_billboards.items)[p->billboard].a, 0) << "seen after 2 s";
      }
    }
  // Guards against a sampling that finds few or no grounds with roost and so checks next to
  // nothing.
  EXPECT_GE(grounds, 3);
  particles_reset();
}

}  // namespace
