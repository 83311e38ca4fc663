// The tick's rules on the race field: the collision order, the start
// gates' fall, and the online rules (a socket open, no server): the false
// start, warm-up, stale riders, the standings every 512 ticks, remote
// riders carried on from their states, and who the scene hides.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/util/core.h"
#include "base/util/msg.h"
#include "base/util/udp.h"
#include "race/net/net.h"
#include "race/timing.h"
#include "race_fixture.h"
#include "world/gates.h"
#include "world/objects.h"
#include "world/riders/scene_draw.h"

namespace {

int by_speed(const void* a, const void* b) {
  return race_compare_speed(*(Bike* const*)a, *(Bike* const*)b);
}

void set_speed(Bike* bike, float v) {
  for (dBodyID body : bike->bodies) dBodySetLinearVel(body, v, 0, 0);
}

class Tick : public RaceField {
 protected:
  void TearDown() override {
    if (g_net_socket != -1) udp_close(g_net_socket);
    g_net_socket = -1;
    g_net_own_slot = RIDER_SLOTS;
    g_net_grid_pos = RIDER_SLOTS;
    for (int& t : g_net_state_tick) t = 0;
    msg_reset_for_test();
    RaceField::TearDown();
  }
  void go_online(int own) {
    g_net_socket = udp_open();
    ASSERT_NE(g_net_socket, -1);
    g_net_own_slot = own;
    g_net_grid_pos = 0;
  }
  // Slot's bike driven from the server: bodies off, its state fresh.
  static void make_remote(int slot) {
    g_rider_kind[slot] = RIDER_REMOTE;
    bike_disable_bodies(g_bikes[slot]);
    g_net_state_tick[slot] = g_tick;
  }
  // Bike b put 1 ft beside bike a, so that they touch.
  static void beside(Bike* a, Bike* b) {
    const dReal* pa = dBodyGetPosition(a->bodies[BODY_FRAME]);
    const dReal* pb = dBodyGetPosition(b->bodies[BODY_FRAME]);
    bike_translate(b, (float)(pa[0] - pb[0]), (float)(pa[1] - pb[1]), (float)(pa[2] - pb[2] + 1.0));
  }
  static std::string newest_message() {
    return g_msg_ring[(g_msg_head + MSG_RING_LINES - 1) % MSG_RING_LINES];
  }
};

TEST_F(Tick, CollisionsRunFastestFirst) {
  start({SLOT_ROBOT, SLOT_ROBOT, SLOT_ROBOT});
  set_speed(g_bikes[0], 5);
  set_speed(g_bikes[1], 20);
  set_speed(g_bikes[2], 10);
  Bike* list[3] = {g_bikes[0], g_bikes[1], g_bikes[2]};
  heap_sort(list, 3, sizeof list[0], by_speed);
  EXPECT_EQ(list[0], g_bikes[1]);
  EXPECT_EQ(list[1], g_bikes[2]);
  EXPECT_EQ(list[2], g_bikes[0]);
  EXPECT_EQ(race_compare_speed(g_bikes[0], g_bikes[0]), 0);
}

// The gate's statue: its placement tilted about x by lift x 3 pi / 16.
void expect_gate_pose(int g) {
  const StartGate& gate = g_gates.start_gates[g];
  const Statue& s = ((const Statue*)g_statues.items)[gate.statue];
  float placed[9];
  statue_placement_matrix(placed, s.x, s.z, s.angle);
  float t = g_start_gate_lift[g] * 0.5890486f, c = std::cos(t), n = std::sin(t);
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(s.orientation[3 * i + 0], placed[3 * i], 1e-5);
    EXPECT_NEAR(s.orientation[3 * i + 1], placed[3 * i + 1] * c - placed[3 * i + 2] * n, 1e-5);
    EXPECT_NEAR(s.orientation[3 * i + 2], placed[3 * i + 1] * n + placed[3 * i + 2] * c, 1e-5);
  }
}

TEST_F(Tick, StartGatesFallOverAnEighthOfASecond) {
  start({SLOT_ROBOT});
  g_start_tick = 20;
  Statue* statues = (Statue*)g_statues.items;
  int touched = g_gates.start_gates[3].statue;
  while (g_tick <= g_start_tick) {
    race_tick();
    for (int g = 0; g < g_gates.start_gate_count; g++) EXPECT_EQ(g_start_gate_lift[g], 1.0f);
  }
  expect_gate_pose(0);
  // The drop tick: a bike touches gate 3 in it.
  statues[touched].last_contact_tick = g_tick;
  race_tick();
  EXPECT_FLOAT_EQ(g_start_gate_lift[0], 15.0f / 16);
  EXPECT_EQ(g_start_gate_lift[3], 1.0f);
  expect_gate_pose(0);
  expect_gate_pose(3);
  for (int k = 0; k < 15; k++) race_tick();
  EXPECT_EQ(g_start_gate_lift[0], 0.0f);
  EXPECT_FLOAT_EQ(g_start_gate_lift[3], 1.0f / 16);
  expect_gate_pose(0);
  race_tick();
  EXPECT_EQ(g_start_gate_lift[3], 0.0f);
}

// How far the front of the bike's front tyre stands past its start gate's
// line, along the gate's heading; negative behind it.
float past_gate_line(const Bike* bike, int slot) {
  const StartGate& gate = g_gates.start_gates[slot % g_gates.start_gate_count];
  float fx = -std::sin(gate.angle), fz = -std::cos(gate.angle);
  const dReal* w = dBodyGetPosition(bike->bodies[BODY_FRONT_WHEEL]);
  float axle = ((float)w[0] - gate.position[0]) * fx + ((float)w[2] - gate.position[2]) * fz;
  return axle + bike->front_wheel.major_radius + bike->front_wheel.tube_radius;
}

// The player holds the throttle from the first tick and lets the clutch
// out as the keys do, in a quarter second: the raised gate stops his
// front wheel just short of its line, as the robots wait behind theirs,
// until the drop; once it is down he rides off.
TEST_F(Tick, ARaisedGateHoldsABikeAtFullThrottleUntilTheDrop) {
  start({SLOT_HUMAN, SLOT_ROBOT, SLOT_ROBOT, SLOT_ROBOT});
  ASSERT_GT(g_gates.start_gate_count, 3);
  Bike* player = g_bikes[0];
  float farthest[4] = {-100, -100, -100, -100};
  auto ride = [&] {
    bike_set_throttle(player, 1);
    bike_set_clutch(player, std::fmin(1.0f, player->controls.clutch + 4 * TICK_SECONDS));
    race_tick();
  };
  while (g_tick <= g_start_tick) {
    ride();
    for (int slot = 0; slot < 4; slot++)
      farthest[slot] = std::fmax(farthest[slot], past_gate_line(g_bikes[slot], slot));
  }
  for (int slot = 0; slot < 4; slot++) EXPECT_LT(farthest[slot], 0) << "slot " << slot;
  // Against the gate: rolled up to it from the grid, 0.6 ft behind the line.
  EXPECT_GT(past_gate_line(player, 0), -0.4f);
  EXPECT_EQ(player->crash_timer, 0);
  while (g_tick <= g_start_tick + 2 * TICK_RATE) ride();
  EXPECT_GT(past_gate_line(player, 0), 20);
  EXPECT_EQ(player->crash_timer, 0);
}

TEST_F(Tick, InATimeTrialTheGatesNeverMove) {
  RaceSetup setup = {nullptr, 0, 0, 0, 1000, 0};
  race_start(&setup);
  Statue* statues = (Statue*)g_statues.items;
  int index = g_gates.start_gates[0].statue;
  float before[9];
  memcpy(before, statues[index].orientation, sizeof before);
  for (int k = 0; k < 32; k++) race_tick();
  EXPECT_EQ(g_start_gate_lift[0], 1.0f);
  EXPECT_EQ(memcmp(before, statues[index].orientation, sizeof before), 0);
}

TEST_F(Tick, OnlineAFalseStartHoldsTheRiderSeventeenSeconds) {
  start({SLOT_HUMAN, SLOT_ROBOT});
  go_online(0);
  g_start_tick = g_tick + 2 * TICK_RATE;
  Bike* own = g_bikes[0];
  const dReal* r = dBodyGetRotation(own->bodies[BODY_FRAME]);
  bike_translate(own, (float)-r[2] * 3.01f, 0, (float)-r[10] * 3.01f);
  race_tick();
  EXPECT_EQ(g_false_start_ticks, 17 * TICK_RATE - 1);
  EXPECT_EQ(newest_message(), "15 second false start penalty");
  EXPECT_EQ(own->controls.throttle, 0);
  EXPECT_EQ(own->controls.front_brake, 1);
  EXPECT_EQ(own->controls.rear_brake, 1);
  EXPECT_EQ(own->controls.sit_dab, 1);
  // Moved after the drop: no penalty.
  start({SLOT_HUMAN, SLOT_ROBOT});
  g_start_tick = 0;
  race_tick();
  own = g_bikes[0];
  r = dBodyGetRotation(own->bodies[BODY_FRAME]);
  bike_translate(own, (float)-r[2] * 5, 0, (float)-r[10] * 5);
  race_tick();
  EXPECT_EQ(g_false_start_ticks, 0);
}

TEST_F(Tick, OnlineOnlyTheOwnBikeMeetsFreshRidersOutsideWarmUp) {
  start({SLOT_HUMAN, SLOT_ROBOT});
  for (int k = 0; k < 64; k++) race_tick();  // down on the ground
  go_online(0);
  Bike* own = g_bikes[0];
  make_remote(1);
  beside(own, g_bikes[1]);
  g_net_grid_pos = RIDER_SLOTS;  // warm-up: the ground, but no rider
  race_tick();
  EXPECT_GT(own->front_wheel.contact.depth + own->rear_wheel.contact.depth, 0);
  EXPECT_EQ(own->last_bike_contact_tick, -1);
  g_net_grid_pos = 0;
  g_net_state_tick[1] = g_tick - TICK_RATE;  // a state 1 s old
  race_tick();
  EXPECT_EQ(own->last_bike_contact_tick, -1);
  g_net_state_tick[1] = g_tick;
  beside(own, g_bikes[1]);  // carried on from its state in the last tick
  int tick = g_tick;
  race_tick();
  EXPECT_EQ(own->last_bike_contact_tick, tick);
  EXPECT_EQ(g_bikes[1]->last_bike_contact_tick, tick);
}

TEST_F(Tick, OnlineStandingsEvery512Ticks) {
  start({SLOT_HUMAN, SLOT_ROBOT});
  go_online(0);
  g_tick = 500;
  std::vector<int> updated;
  while (g_tick < 1540) {
    g_standings_count = 0;  // any recomputation lists both riders again
    race_tick();
    if (g_standings_count) updated.push_back(g_tick);
  }
  EXPECT_EQ(updated, (std::vector<int>{511, 1023, 1535}));
}

TEST_F(Tick, OnlineRemoteRidersAreCarriedOnAndKeepTheirVelocity) {
  start({SLOT_HUMAN, SLOT_ROBOT});
  go_online(0);
  Bike* remote = g_bikes[1];
  make_remote(1);
  for (int i = 0; i < BODY_COUNT; i++) {
    const dReal* p = dBodyGetPosition(remote->bodies[i]);
    for (int k = 0; k < 3; k++) remote->prev_pos[i][k] = (float)p[k];
    dBodySetLinearVel(remote->bodies[i], 12, 0, 0);
  }
  float x = remote->prev_pos[BODY_FRAME][0];
  g_net_state_tick[1] = g_tick - 100;  // carried on 64 ticks, not 100
  race_tick();
  EXPECT_NEAR(dBodyGetPosition(remote->bodies[BODY_FRAME])[0], x + 12 * 64 * TICK_SECONDS, 1e-3);
  EXPECT_EQ(dBodyGetLinearVel(remote->bodies[BODY_FRAME])[0], 12);
}

TEST_F(Tick, TheSceneHidesARemoteRiderOutOfTheRaceFlow) {
  start({SLOT_HUMAN, SLOT_ROBOT});
  go_online(0);
  make_remote(1);
  g_tick = g_start_tick + 100 * TICK_RATE;
  g_net_state_tick[1] = g_tick;
  Bike* own = g_bikes[0];
  Bike* remote = g_bikes[1];
  lap_set_gate_tick(own, 0, g_tick - 2);  // the own rider just passed a gate
  own->gates_passed = 1;
  lap_set_gate_tick(remote, 0, g_start_tick + 10);  // finished long ago
  remote->gates_passed = 1;
  remote->finished = 1;
  race_update_standings();
  RiderLooks looks;
  scene_rider_looks(0, &looks);
  EXPECT_EQ(looks.fade[1], 0.0f);
  remote->finished = 0;  // nobody ahead of him: in the flow
  race_update_standings();
  scene_rider_looks(0, &looks);
  EXPECT_EQ(looks.fade[1], 1.0f);
}

}  // namespace
