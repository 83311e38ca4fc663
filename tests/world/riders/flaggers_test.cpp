// The flaggers over race time, the leader's laps and riders in trouble.
#include <gtest/gtest.h>

#include <vector>

#include "race/race.h"
#include "riders_fixture.h"
#include "world/gates.h"
#include "world/objects.h"
#include "world/riders/scene_draw.h"
#include "world/track.h"

namespace {

Billboard* board(int i) { return static_cast<Billboard*>(g_billboards.items) + i; }

class Flaggers : public RidersTest {
 protected:
  void SetUp() override {
    RidersTest::SetUp();
    objects_create();
    grow_array_init(&g_flaggers, sizeof(Flagger));
    StartFlagger& s = g_start_flagger;
    s.billboard = billboard_add(10, 0, 10, 6, 0.5f, nullptr);
    // Each kind of flagger has its own run of texture numbers, 11 on for the start, 21 on for the
    // laps, 31 and 32 at the gates, so an expected number names both the flagger and its picture.
    for (int i = 0; i < START_FLAGGER_TEXTURES; i++) s.textures[i] = 11 + i;
    const float a[3] = {10, 0, 10}, b[3] = {30, 2, 10};
    for (int k = 0; k < 3; k++) s.walk_start[k] = a[k], s.walk_end[k] = b[k];
    s.walk_time = 2;
    g_lap_flagger.billboard = billboard_add(20, 0, 20, 6, 0.5f, nullptr);
    for (int i = 0; i < LAP_FLAGGER_TEXTURES; i++) g_lap_flagger.textures[i] = 21 + i;
    // Gate flaggers watching checkpoints 1 and 3.
    for (int c : {1, 3}) {
      // 31 is the picture at rest and 32 the one for waving; -1 fills the unused checkpoint
      // places. The order of the pushes matters: item 0 watches checkpoint 1 and item 1 checkpoint
      // 3, which flagger0 and flagger1 in the gate rows rely on.
      Flagger f{billboard_add(5, 0, 5, 6, 0.5f, nullptr), 31, 32, {c, -1, -1, -1}};
      grow_array_push(&g_flaggers, &f);
    }
    checkpoints_.assign(5, Checkpoint{});
    // First lap 0 1 2 3, normal laps 2 3 4 1; 3 and 1 are no switch points.
    sequence_ = {0, 1, 2, 3 + GATE_NO_SWITCH_POINT, 2, 3 + GATE_NO_SWITCH_POINT, 4,
                 1 + GATE_NO_SWITCH_POINT};
    // g_gates only borrows the vectors' storage, so they must not be resized after this, and
    // TearDown clears the pointers before the vectors go.
    g_gates.checkpoints = checkpoints_.data();
    g_gates.checkpoint_count = 5;
    g_gates.sequence = sequence_.data();
    g_gates.first_lap_len = 4;
    g_gates.lap_len = 4;
    g_race_laps = 3;
    g_half_race_lap = 2;
  }
  void TearDown() override {
    g_gates.checkpoints = nullptr;
    g_gates.checkpoint_count = 0;
    g_gates.sequence = nullptr;
    g_gates.first_lap_len = g_gates.lap_len = 0;
    g_standings_count = 0;
    g_bikes[3] = nullptr;
    g_tick = 0;
    g_race_laps = g_half_race_lap = UNLIMITED_LAPS;
    g_start_flagger.billboard = g_lap_flagger.billboard = -1;
    grow_array_free(&g_flaggers);
    objects_free();
    RidersTest::TearDown();
  }
  std::vector<Checkpoint> checkpoints_;
  std::vector<int> sequence_;
};

TEST_F(Flaggers, StartFlaggerCountsDownAndWalks) {
  struct Row {
    int tick, texture;
    float x, y;
  };
  // p = 5 s (640 ticks); the walk of 2 s from 6 s on.
  const Row rows[] = {{0, 11, 10, 0},    {652, 11, 10, 0},  {653, 12, 10, 0}, {692, 13, 10, 0},
                      {768, 14, 10, 0},  {896, 14, 20, 1},  {1024, 15, 30, 2}, {5000, 15, 30, 2}};
  // At 128 ticks a second the walk begins at tick 768. Tick 896 is 1 s into its 2 s, so x is 10 +
  // 20 / 2 = 20 and y is 0 + 2 / 2 = 1; from 1024 on the end point holds.
  for (const Row& r : rows) {
    g_tick = r.tick;
    scene_animate_flaggers();
    const Billboard& b = *board(g_start_flagger.billboard);
    EXPECT_EQ(b.texture, r.texture) << r.tick;
    EXPECT_FLOAT_EQ(b.x, r.x) << r.tick;
    EXPECT_FLOAT_EQ(b.y, r.y) << r.tick;  // on flat ground at 0
  }
  // With no walking time, dividing by it at tick 768 would be 0 / 0. The flagger is expected at
  // the end point at once, with the last texture.
  g_start_flagger.walk_time = 0;
  g_tick = 768;
  scene_animate_flaggers();
  EXPECT_EQ(board(g_start_flagger.billboard)->texture, 15);
  EXPECT_FLOAT_EQ(board(g_start_flagger.billboard)->x, 30);
}

TEST_F(Flaggers, LapFlaggerShowsTheLeadersLap) {
  struct Row {
    int standings, gates, texture;
  };
  // Four laps: lap 0 up to 2 gates, 1 from 3, 2 (half way) from 7, 3
  // (the last) from 11, done from 15.
  g_race_laps = 4;
  // Lap k begins at 3 + 4 (k - 1) gates, so 11 gates give 1 + (11 - 3) / 4 = lap 3. The first row
  // has 9 gates but a standings count of 0, and the count must win.
  const Row rows[] = {{0, 9, 21}, {1, 0, 21}, {1, 3, 21}, {1, 7, 22}, {1, 11, 23}, {1, 15, 24}};
  for (const Row& r : rows) {
    g_standings_count = r.standings;
    g_standings[0] = {3, r.gates, 0};
    scene_animate_flaggers();
    EXPECT_EQ(board(g_lap_flagger.billboard)->texture, r.texture) << r.gates;
  }
}

TEST_F(Flaggers, GateFlaggersWaveWhereASpoiledRiderIsHeaded) {
  g_bikes[3] = bike_;
  g_standings_count = 1;
  g_standings[0] = {3, 0, 0};
  struct Row {
    int gates, spoiled, finished;
    int marked;  // checkpoint, -1 none
    int flagger0, flagger1;
  };
  const Row rows[] = {
      {1, 1, 0, 1, 32, 31},  // first lap, gate 1
      {3, 1, 0, 3, 31, 32},  // a no-switch-point entry: 100003 marks 3
      {5, 1, 0, 3, 31, 32},  // normal lap: entry 5
      {9, 1, 0, 3, 31, 32},  // after the wrap: 4 + (9 - 4) mod 4 = 5 again
      {7, 1, 0, 1, 32, 31},  // entry 7: 100001 marks 1
      {7, 0, 0, -1, 31, 31}, // riding cleanly
      {7, 1, 1, -1, 31, 31}, // finished
  };
  for (const Row& r : rows) {
    bike_->gates_passed = r.gates;
    bike_->attempt_spoiled = r.spoiled;
    bike_->finished = r.finished;
    scene_animate_flaggers();
    // With -1 matching no checkpoint, looking at all five also proves that the mark of the row
    // before was cleared.
    for (int c = 0; c < 5; c++) EXPECT_EQ(checkpoints_[c].rider_near, c == r.marked) << r.gates << " " << c;
    const Flagger* f = static_cast<const Flagger*>(g_flaggers.items);
    EXPECT_EQ(board(f[0].billboard)->texture, r.flagger0) << r.gates;
    EXPECT_EQ(board(f[1].billboard)->texture, r.flagger1) << r.gates;
  }
  // Without a gate sequence nothing is touched.
  g_gates.first_lap_len = g_gates.lap_len = 0;
  // Tick 2000 lies past the end of the walk, where the start flagger would get texture 15, so a
  // surviving 99 shows that it was left alone.
  g_tick = 2000;
  checkpoints_[2].rider_near = 1;
  board(g_start_flagger.billboard)->texture = 99;
  scene_animate_flaggers();
  EXPECT_EQ(checkpoints_[2].rider_near, 1);
  EXPECT_EQ(board(g_start_flagger.billboard)->texture, 99);
}

}  // namespace
