// How the scene draws each rider slot, from the slot table and the
// connection state.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/ui/settings.h"
#include "race/net/net.h"
#include "race/race.h"
#include "riders_fixture.h"
#include "world/riders/scene_draw.h"

namespace {

class RiderLooksTest : public RidersTest {
 protected:
  // Slot: kind, x of its frame body.
  void place(int slot, int kind, float x) {
    auto bike = std::make_unique<Bike>();
    bike->bodies[BODY_FRAME] = dBodyCreate(world_);
    dBodySetPosition(bike->bodies[BODY_FRAME], x, 0, 0);
    g_bikes[slot] = bike.get();
    g_rider_kind[slot] = kind;
    bikes_.push_back(std::move(bike));
  }
  void TearDown() override {
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
      g_bikes[slot] = nullptr;
      g_rider_kind[slot] = RIDER_REMOTE;
    }
    g_net_socket = -1;
    g_net_own_slot = RIDER_SLOTS;
    g_tick = 0;
    g_setting_hide_rider.current = 0;
    g_setting_ghost_fade_distance.value = 10;
    RidersTest::TearDown();
  }
  std::vector<std::unique_ptr<Bike>> bikes_;
};

TEST_F(RiderLooksTest, GhostsFadeNearTheReferenceRiderOffline) {
  RiderLooks looks;
  scene_rider_looks(-1, &looks);  // no bikes: every slot plain
  for (int slot = 0; slot < RIDER_SLOTS; slot++) EXPECT_EQ(looks.fade[slot], 1.0f);
  place(2, RIDER_ROBOT, 0);
  place(5, RIDER_LOCAL, 0);  // the reference rider
  place(7, RIDER_LOCAL, 50);
  place(9, RIDER_REMOTE, 4);
  place(10, RIDER_REMOTE, 7.5f);
  place(11, RIDER_REMOTE, 12);
  g_setting_hide_rider.current = 1;
  scene_rider_looks(5, &looks);
  EXPECT_EQ(looks.mode[5], 1);
  EXPECT_EQ(looks.mode[7], 0);
  EXPECT_FLOAT_EQ(looks.fade[2], 1);
  EXPECT_FLOAT_EQ(looks.fade[7], 1);
  EXPECT_FLOAT_EQ(looks.fade[9], 0);
  EXPECT_FLOAT_EQ(looks.fade[10], 0.5f);
  EXPECT_FLOAT_EQ(looks.fade[11], 1);
  g_setting_ghost_fade_distance.value = 0;
  g_setting_hide_rider.current = 0;
  scene_rider_looks(5, &looks);
  EXPECT_EQ(looks.mode[5], 2);
  EXPECT_FLOAT_EQ(looks.fade[9], 1);
  // A demo without a local rider: no reference, nobody fades.
  g_setting_ghost_fade_distance.value = 10;
  g_rider_kind[5] = g_rider_kind[7] = RIDER_REMOTE;
  scene_rider_looks(-1, &looks);
  EXPECT_FLOAT_EQ(looks.fade[9], 1);
}

TEST_F(RiderLooksTest, OnlineStaleRidersVanishUnlessSpectating) {
  place(0, RIDER_LOCAL, 0);
  place(1, RIDER_REMOTE, 3);
  place(2, RIDER_REMOTE, 3);
  g_net_socket = 5;
  g_tick = 1000;
  g_net_state_tick[1] = 1000 - 128;  // a second old
  g_net_state_tick[2] = 1000 - 10;
  g_net_own_slot = 0;
  RiderLooks looks;
  scene_rider_looks(-1, &looks);
  EXPECT_FLOAT_EQ(looks.fade[1], 0);
  EXPECT_FLOAT_EQ(looks.fade[2], 1);  // near, yet online there are no ghosts
  g_net_own_slot = RIDER_SLOTS;      // spectating
  scene_rider_looks(-1, &looks);
  EXPECT_FLOAT_EQ(looks.fade[1], 1);
  g_net_state_tick[1] = g_net_state_tick[2] = 0;
}

}  // namespace
