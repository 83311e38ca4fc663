// Gate crossing with a bike moved through the race field's checkpoints by
// hand: the next gate, a skipped gate and the ride back through it, the
// block at a lap's open last gate, two gates in reach, and the finish.
#include <gtest/gtest.h>

#include "race/gate_step.h"
#include "race/timing.h"
#include "race_fixture.h"
#include "world/gates.h"

namespace {

class GateStep : public RaceField {
 protected:
  void SetUp() override {
    RaceField::SetUp();
    start({SLOT_ROBOT, SLOT_ROBOT});
    ASSERT_EQ(bikes(), 2);
    first = g_gates.first_lap_len;
    lap = g_gates.lap_len;
    ASSERT_EQ(first, RACE_FIELD_FUNNEL_CHECKPOINTS + RACE_FIELD_LAP_CHECKPOINTS);
  }
  // The front wheel 2 ft past the checkpoint of crossing n, then a step.
  void cross(Bike* bike, int n, int tick) {
    int entry = lap_sequence_entry(n) % GATE_NO_SWITCH_POINT;
    const Checkpoint& c = g_gates.checkpoints[entry];
    const dReal* w = dBodyGetPosition(bike->bodies[BODY_FRONT_WHEEL]);
    bike_translate(bike, c.position[0] + 2 * c.direction[0] - (float)w[0], 0,
                   c.position[2] + 2 * c.direction[2] - (float)w[2]);
    g_tick = tick;
    lap_gate_step(bike);
  }
  // The history of n crossings at ticks 10, 20, ...
  static void passed(Bike* bike, int n) {
    for (int j = 0; j < n; j++) lap_set_gate_tick(bike, j, 10 * (j + 1));
    bike->gates_passed = n;
  }
  int first = 0, lap = 0;
};

TEST_F(GateStep, TheNextGateCountsAndUpdatesTheOrder) {
  Bike* b = g_bikes[1];
  cross(b, 0, 100);
  EXPECT_EQ(b->gates_passed, 1);
  EXPECT_EQ(bike_get_gate_tick(b, 0), 100);
  EXPECT_EQ(g_standings[0].slot, 1);
  EXPECT_EQ(g_standings[0].gates_passed, 1);
  cross(b, 0, 101);  // still there: nothing more
  EXPECT_EQ(b->gates_passed, 1);
  EXPECT_EQ(bike_get_gate_tick(b, 0), 100);
}

TEST_F(GateStep, ASkippedGateCountsWhenRiddenBackThrough) {
  Bike* b = g_bikes[0];
  cross(b, 0, 100);
  cross(b, 2, 200);  // gate 1 skipped
  EXPECT_EQ(b->gates_passed, 3);
  EXPECT_EQ(bike_get_gate_tick(b, 1), -1);
  EXPECT_EQ(bike_get_gate_tick(b, 2), 200);
  cross(b, 1, 300);  // back through it
  EXPECT_EQ(b->gates_passed, 2);
  EXPECT_EQ(bike_get_gate_tick(b, 1), 300);
  EXPECT_EQ(bike_get_gate_tick(b, 2), 200);
}

TEST_F(GateStep, AnOpenLastGateBlocksTheNextLap) {
  Bike* b = g_bikes[0];
  passed(b, first - 1);
  cross(b, first, 500);  // the next lap's first gate, the finish line not crossed
  EXPECT_EQ(b->gates_passed, first - 1);
  EXPECT_EQ(bike_get_gate_tick(b, first), -1);
  cross(b, first - 1, 600);
  EXPECT_EQ(b->gates_passed, first);
  cross(b, first, 700);
  EXPECT_EQ(b->gates_passed, first + 1);
}

TEST_F(GateStep, OfTwoGatesInReachOnlyTheFirstCounts) {
  Bike* b = g_bikes[0];
  passed(b, 3);
  // The checkpoint of crossing 4 moved onto that of crossing 3.
  Checkpoint& next = g_gates.checkpoints[lap_sequence_entry(4) % GATE_NO_SWITCH_POINT];
  Checkpoint saved = next;
  next = g_gates.checkpoints[lap_sequence_entry(3) % GATE_NO_SWITCH_POINT];
  cross(b, 3, 400);
  next = saved;
  EXPECT_EQ(b->gates_passed, 4);
  EXPECT_EQ(bike_get_gate_tick(b, 3), 400);
  EXPECT_EQ(bike_get_gate_tick(b, 4), -1);
}

TEST_F(GateStep, TheFinishLatchesAtTheRaceLapsAndBehindTheLeader) {
  ASSERT_EQ(g_race_laps, 2);
  Bike* leader = g_bikes[0];
  Bike* other = g_bikes[1];
  passed(leader, first + lap - 1);
  passed(other, first - 2);
  race_update_standings();
  cross(leader, first + lap - 1, 1000);  // the end of lap 2
  EXPECT_EQ(leader->finished, 1);
  EXPECT_EQ(g_standings[0].slot, 0);
  cross(other, first - 2, 1100);  // not a lap line
  EXPECT_EQ(other->finished, 0);
  cross(other, first - 1, 1200);  // his first lap line after the leader's finish
  EXPECT_EQ(other->finished, 1);
  EXPECT_EQ(lap_number(other), 1);
  int passed_then = leader->gates_passed;
  cross(leader, passed_then, 1300);  // a finished rider counts no more gates
  EXPECT_EQ(leader->gates_passed, passed_then);
}

}  // namespace
