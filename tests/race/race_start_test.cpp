// Race start on the race field: the lineup, the grid and its placement,
// the robots dealt from the roster, the gate drop, the time trial's start
// and when the track is loaded again.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "base/data/index.h"
#include "base/gfx/model.h"
#include "base/gfx/texture.h"
#include "bike/collide_bike.h"
#include "bike/physics.h"
#include "base/util/core.h"
#include "platform/audio.h"
#include "race/autopilot/autopilot.h"
#include "race/bike_setup.h"
#include "race/demo.h"
#include "race/sound/sound.h"
#include "race/timing.h"
#include "race_fixture.h"
#include "support/gl_context.h"
#include "support/physics_ground.h"
#include "world/gates.h"
#include "world/terrain.h"

namespace {

std::vector<int> repeat(int kind, int n) { return std::vector<int>((size_t)n, kind); }

std::vector<std::string> numbers() {
  std::vector<std::string> out;
  for (Bike* b : g_bikes)
    if (b) out.push_back(b->number);
  return out;
}

TEST_F(RaceField, AnEmptyLineupGivesOneRobotAndKeepsTheView) {
  g_view_slot = 0;
  start({});
  EXPECT_EQ(bikes(), 1);
  ASSERT_NE(g_bikes[0], nullptr);
  EXPECT_EQ(g_rider_kind[0], RIDER_ROBOT);
  EXPECT_EQ(g_view_slot, 0);
}

TEST_F(RaceField, OnlyTheFirstHumanIsThePlayer) {
  start({SLOT_EMPTY, SLOT_ROBOT, SLOT_EMPTY, SLOT_HUMAN, SLOT_EMPTY, SLOT_EMPTY, SLOT_HUMAN});
  EXPECT_EQ(bikes(), 2);
  EXPECT_EQ(g_rider_kind[3], RIDER_LOCAL);
  EXPECT_EQ(g_bikes[6], nullptr);
  EXPECT_EQ(g_rider_kind[6], RIDER_REMOTE);
  EXPECT_EQ(g_view_slot, 3);
  EXPECT_STREQ(g_bikes[3]->number, "999");  // the "number" setting
  EXPECT_STREQ(bike_get_model_name(g_bikes[3]), g_setting_bike.options[g_setting_bike.current]);
}

// The frame's forward axis is -(sin a, 0, cos a).
void expect_heading(const Bike* bike, float angle) {
  const dReal* r = dBodyGetRotation(bike->bodies[BODY_FRAME]);
  EXPECT_NEAR(-r[2], -std::sin(angle), 1e-4);
  EXPECT_NEAR(-r[10], -std::cos(angle), 1e-4);
}

void expect_first_free_step(Bike* bike) {
  EXPECT_EQ(collide_bike_terrain(bike), 0);
  bike_translate(bike, 0, -0.25f, 0);
  EXPECT_NE(collide_bike_terrain(bike), 0) << "not the first free step";
  bike_translate(bike, 0, 0.25f, 0);
  dJointGroupEmpty(g_contact_group);
}

TEST_F(RaceField, NineRidersOnEightGatesStandInTwoRows) {
  start(repeat(SLOT_ROBOT, 9));
  ASSERT_EQ(bikes(), 9);
  ASSERT_EQ(g_gates.start_gate_count, RACE_FIELD_START_GATES);
  const StartGate& gate = g_gates.start_gates[0];
  const dReal* f0 = dBodyGetPosition(g_bikes[0]->bodies[BODY_FRAME]);
  const dReal* f8 = dBodyGetPosition(g_bikes[8]->bodies[BODY_FRAME]);
  // Row 1 stands 10 ft behind row 0 (10.625 ft behind the gate line).
  EXPECT_NEAR(f8[0] - f0[0], std::sin(gate.angle) * 10, 1e-3);
  EXPECT_NEAR(f8[2] - f0[2], std::cos(gate.angle) * 10, 1e-3);
  for (int slot = 0; slot < 9; slot++) {
    SCOPED_TRACE(slot);
    expect_heading(g_bikes[slot], g_gates.start_gates[slot % 8].angle);
    expect_first_free_step(g_bikes[slot]);
  }
  // Across the gates, the gates' own spacing.
  const dReal* f1 = dBodyGetPosition(g_bikes[1]->bodies[BODY_FRAME]);
  EXPECT_NEAR(std::hypot(f1[0] - f0[0], f1[2] - f0[2]), RACE_FIELD_GATE_GAP, 1e-3);
}

TEST_F(RaceField, WithoutStartGatesRidersLineUpFiveFeetApart) {
  start({SLOT_ROBOT});  // loads the field
  int gates = g_gates.start_gate_count;
  g_gates.start_gate_count = 0;
  start(repeat(SLOT_ROBOT, 3));
  g_gates.start_gate_count = gates;
  ASSERT_EQ(bikes(), 3);
  float half = g_terrain->world_size / 2;
  const dReal* f[3];
  for (int s = 0; s < 3; s++) f[s] = dBodyGetPosition(g_bikes[s]->bodies[BODY_FRAME]);
  EXPECT_NEAR(f[1][0] - f[0][0], 5, 1e-4);
  EXPECT_NEAR(f[2][0] - f[1][0], 5, 1e-4);
  EXPECT_NEAR(f[0][2], f[2][2], 1e-4);
  EXPECT_NEAR(f[0][0], half, 3);  // the frame sits about the spot
  for (int s = 0; s < 3; s++) expect_heading(g_bikes[s], 0);
}

TEST_F(RaceField, RobotsAreDealtFromTheShuffledRoster) {
  start(repeat(SLOT_ROBOT, ROBOT_ROSTER_SIZE), 500);
  std::vector<std::string> first = numbers();
  ASSERT_EQ(first.size(), 80u);
  std::set<std::string> distinct(first.begin(), first.end());
  EXPECT_EQ(distinct.size(), 80u);
  for (const RobotProfile& r : g_robot_roster) EXPECT_EQ(distinct.count(r.number), 1u) << r.number;
  for (int s = 0; s < 80; s++) EXPECT_EQ(g_rider_kind[s], RIDER_ROBOT);
  start(repeat(SLOT_ROBOT, ROBOT_ROSTER_SIZE), 500);
  EXPECT_EQ(numbers(), first);  // the same tick, the same order
  start(repeat(SLOT_ROBOT, ROBOT_ROSTER_SIZE), 501);
  EXPECT_NE(numbers(), first);
  // Past the roster the rows are dealt again: 160 robots fill the grid.
  start(repeat(SLOT_ROBOT, RIDER_SLOTS), 500);
  EXPECT_EQ(bikes(), RIDER_SLOTS);
  std::vector<std::string> all = numbers();
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 80), first);
  EXPECT_EQ(all[80], first[0]);
}

TEST_F(RaceField, TypedAndSeriesRobots) {
  std::vector<int> kinds = repeat(SLOT_ROBOT_TWO_STROKE, 6);
  for (int i = 0; i < 6; i++) kinds.push_back(SLOT_ROBOT_FOUR_STROKE);
  kinds.push_back(SLOT_SERIES_ROBOT + 37);
  start(kinds, 77);
  ASSERT_EQ(bikes(), 13);
  for (int s = 0; s < 6; s++) EXPECT_TRUE(strstr(bike_get_model_name(g_bikes[s]), "125")) << s;
  for (int s = 6; s < 12; s++) EXPECT_TRUE(strstr(bike_get_model_name(g_bikes[s]), "250")) << s;
  EXPECT_STREQ(g_bikes[12]->number, "37");
  // An unknown number keeps the row the plain deal gives.
  start({SLOT_ROBOT}, 77);
  std::string plain = g_bikes[0]->number;
  start({SLOT_SERIES_ROBOT + 5}, 77);
  EXPECT_EQ(plain, g_bikes[0]->number);
}

TEST_F(RaceField, OldBikeNamesMapToTheirModels) {
  EXPECT_STREQ(race_bike_alias("crf250"), "crf250(2008)");
  EXPECT_STREQ(race_bike_alias("kx250f"), "kx250f(2008)");
  EXPECT_STREQ(race_bike_alias("rmz250"), "rmz250(2008)");
  EXPECT_STREQ(race_bike_alias("yz250f"), "yz250f(2008)");
  EXPECT_STREQ(race_bike_alias("crf250(2009)"), "crf250(2009)");
  for (const auto& alias : g_bike_aliases) EXPECT_NE(bike_model_find(alias[1]), nullptr) << alias[1];
  // Robot 40 rides a "crf250".
  start({SLOT_SERIES_ROBOT + 40});
  EXPECT_STREQ(bike_get_model_name(g_bikes[0]), "crf250(2008)");
}

TEST_F(RaceField, TheGatesDropBetweenThirteenAndFifteenSeconds) {
  std::set<int> seen;
  for (int seed = 0; seed < 12; seed++) {
    start({SLOT_ROBOT}, seed * 1000);
    EXPECT_GE(g_start_tick, 1664);
    EXPECT_LE(g_start_tick, 1919);
    seen.insert(g_start_tick);
    EXPECT_EQ(g_tick, 0);
  }
  EXPECT_GT(seen.size(), 6u);
}

TEST_F(RaceField, ATimeTrialStartsJustBeforeTheFinish) {
  RaceSetup setup = {nullptr, 0, 0, 0, 1000, 0};
  race_start(&setup);
  EXPECT_EQ(g_time_trial, 1);
  EXPECT_EQ(g_tick, 38400);
  ASSERT_EQ(bikes(), 1);
  Bike* player = g_bikes[0];
  EXPECT_EQ(g_rider_kind[0], RIDER_LOCAL);
  int e = g_gates.first_lap_len - 2;
  EXPECT_EQ(player->gates_passed, e);
  int entry = g_gates.sequence[e] % GATE_NO_SWITCH_POINT;
  const Checkpoint& c = g_gates.checkpoints[entry];
  const dReal* p = dBodyGetPosition(player->bodies[BODY_FRAME]);
  // The frame stands a few feet from the spot the bike is placed by.
  EXPECT_LT(std::hypot((float)p[0] - c.position[0], (float)p[2] - c.position[2]), 5.0f);
  expect_heading(player, std::atan2(-c.direction[0], -c.direction[2]));
}

// The viewed local rider's bike takes the setup settings; robots keep the
// bike's own tuning, also when one is viewed. The riding
// harness starts its races at that tuning and leaves the settings as they
// were.
TEST_F(RaceField, TheViewedLocalBikeTakesTheSetupSettings) {
  SetupRecords kept;
  race_setup_records_keep(&kept);
  g_setting_roll_damping.value = 33;
  g_setting_stop_wheelies.current = 1;  // "Yes": wheelies and stoppies
  g_setting_rider_mass_distribution.value = 0.45;
  struct Row {
    int first_kind;  // slot 0's; slot 1 is a robot
    bool harness;
    float roll_damping[2];  // slots 0 (the player) and 1 (a robot)
    int stop_wheelies0;
  } rows[] = {
      {SLOT_HUMAN, false, {33, 60}, 3},
      {SLOT_ROBOT, false, {60, 60}, 2},
      {SLOT_HUMAN, true, {60, 60}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << row.first_kind << " harness " << row.harness);
    g_view_slot = 0;
    std::vector<int> all(RIDER_SLOTS, SLOT_EMPTY);
    all[0] = row.first_kind;
    all[1] = SLOT_ROBOT;
    RaceSetup setup = {all.data(), 0, 0, 0, 2, 0};
    if (row.harness)
      ride_race_start_setup(&setup);
    else
      race_start(&setup);
    ASSERT_EQ(bikes(), 2);
    for (int slot = 0; slot < 2; slot++)
      EXPECT_EQ(bike_get_roll_damping(g_bikes[slot]), row.roll_damping[slot]) << slot;
    EXPECT_EQ(bike_get_stop_wheelies(g_bikes[0]), row.stop_wheelies0);
    EXPECT_EQ(g_setting_roll_damping.value, 33);
    EXPECT_EQ(g_setting_rider_mass_distribution.value, 0.45);
  }
  race_setup_records_put(&kept);
}

TEST_F(RaceField, TheTrackLoadsOnlyWhenItMust) {
  start({SLOT_ROBOT});
  int generation = g_texture_generation;
  start({SLOT_ROBOT});
  EXPECT_EQ(g_texture_generation, generation);  // the same track stays
  g_force_reload = 1;
  start({SLOT_ROBOT});
  EXPECT_EQ(g_texture_generation, generation + 1);
  EXPECT_EQ(g_force_reload, 0);
  ASSERT_TRUE(race_field_select("field2"));
  start({SLOT_ROBOT});
  EXPECT_EQ(g_texture_generation, generation + 2);
  EXPECT_STREQ(g_track_dir, "field2");
  EXPECT_EQ(bikes(), 1);
  // A folder whose ground cannot be read: no bikes, no track.
  test_write_file(test_home_data_folder() + "broken/terrain.hf", "not a height field");
  data_index_reset_for_test();
  track_list_build();
  ASSERT_TRUE(race_field_select("broken"));
  start({SLOT_ROBOT, SLOT_ROBOT});
  EXPECT_EQ(bikes(), 0);
  EXPECT_EQ(g_track_dir, nullptr);
  EXPECT_EQ(g_standings_count, 0);
}

// A demo that opens on a track that then fails to load is closed with
// the failed start, its stream and riders gone.
TEST_F(RaceField, ADemoWhoseTrackFailsToLoadIsClosed) {
  ASSERT_TRUE(race_field_select("field2"));
  std::vector<int> kinds(RIDER_SLOTS, SLOT_EMPTY);
  kinds[0] = kinds[1] = SLOT_ROBOT;
  RaceSetup record = {kinds.data(), 0, 1, 0, 2, 0};
  ride_race_start_setup(&record);
  ASSERT_NE(g_demo_record, nullptr);
  ASSERT_TRUE(race_field_select("field"));
  start({SLOT_ROBOT});  // the recording ends, another track is loaded
  // Its track's ground broken since.
  test_write_file(test_home_data_folder() + "field2/terrain.hf", "not a height field");
  std::vector<int> none(RIDER_SLOTS, SLOT_EMPTY);
  RaceSetup play = {none.data(), 1, 0, 0, 10, 0};
  race_start(&play);
  EXPECT_EQ(g_track_dir, nullptr);
  EXPECT_EQ(bikes(), 0);
  EXPECT_EQ(g_demo_play, nullptr);
  EXPECT_EQ(g_demo_rider_count, 0);
  std::remove((test_home_data_folder() + "demos/default.qzdemo").c_str());
}

// The raise loop's contacts never reach the first world step.
TEST_F(RaceField, RaceStartsLeaveNoContacts) {
  for (int i = 0; i < 2; i++) start(repeat(SLOT_ROBOT, 16), i);
  for (Bike* bike : g_bikes) {
    if (!bike) continue;
    for (dBodyID body : bike->bodies)
      for (int k = 0; k < dBodyGetNumJoints(body); k++)
        EXPECT_NE(dJointGetType(dBodyGetJoint(body, k)), dJointTypeContact);
  }
}

// Memory across restarts. The same 8-robot race started 30 times holds as
// much as after its first start: no texture, image or model more in the
// caches and no heap growth, so nothing a race makes outlives it. Races
// dealt differently fill the caches with the liveries the roster's robots
// wear, never more than the roster has: a cache, which stops growing.
TEST_F(RaceField, RestartsHoldNoMoreThanTheirFirstStart) {
  // A context, so that the textures are uploaded and counted as the game's.
  GlContext gl;
  ASSERT_TRUE(gl.ok());
  auto heap = [] { return (long long)mallinfo2().uordblks; };
  auto counts = [] {
    return std::vector<int>{g_texture_cache.count, g_texture_memory, g_image_cache.count,
                            g_model_cache.count};
  };
  start(repeat(SLOT_ROBOT, 8), 4242);
  start(repeat(SLOT_ROBOT, 8), 4242);
  std::vector<int> first = counts();
  long long before = heap();
  for (int k = 0; k < 30; k++) {
    start(repeat(SLOT_ROBOT, 8), 4242);
    ASSERT_EQ(counts(), first) << "restart " << k;
  }
  long long grown = heap() - before;
  // Allocator slack only (the sanitizers' allocator reports nothing here).
  EXPECT_LT(grown, 64 * 1024) << "bytes";
  for (int k = 0; k < 30; k++) {
    start(repeat(SLOT_ROBOT, 8), 1000 * k + 17);
    if (k % 10 == 9)
      printf("after %d differently dealt restarts: %d textures (%d KB), %d models, heap %+lld KB\n",
             k + 1, g_texture_cache.count, g_texture_memory >> 10, g_model_cache.count,
             (heap() - before) / 1024);
  }
  EXPECT_GT(g_texture_cache.count, first[0]) << "other deals, other liveries";
  // The same 30 deals again find all they need in the caches.
  std::vector<int> dealt = counts();
  long long filled = heap();
  for (int k = 0; k < 30; k++) start(repeat(SLOT_ROBOT, 8), 1000 * k + 17);
  EXPECT_EQ(counts(), dealt);
  EXPECT_LT(heap() - filled, 64 * 1024) << "bytes";
}

// A pit one sample wide in a plateau 2000 ft high: 4096 raises of 0.25 ft
// never free the bike, the search ends after its last try (on a field of
// huge heights, or where a float step of 0.25 ft no longer changes y, it
// would run for ever) and the bike stays where that left it.
float pit(float x, float z) { return std::fabs(x - 30) < 0.5f && std::fabs(z - 30) < 0.5f ? 0 : 2000; }

TEST(Placement, GivesUpAfterItsLastTry) {
  ASSERT_TRUE(test_use_data_package());
  ASSERT_EQ(ride_world_create(), 1);
  TestGround ground;
  test_ground_make(&ground, 5, 1.0f, pit);
  Terrain* saved = g_terrain;
  g_terrain = ground.terrain.get();
  Bike* bike = bike_create("450sxf(2011)", 1, "1", nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(bike, nullptr);
  EXPECT_EQ(race_place_bike(bike, 30.5f, 30.5f, 0), 0);
  const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
  EXPECT_GT(p[1], 1000);
  EXPECT_LT(p[1], 1030);
  bike_destroy(bike);
  g_terrain = saved;
  shape_reset_for_test();
  ride_world_destroy();
}

TEST(Roster, EveryTextureIsInTheDataPackage) {
  ASSERT_TRUE(test_use_data_package());
  int compressed;
  for (const RobotProfile& r : g_robot_roster)
    for (const char* name : {r.rider_texture, r.head_texture, r.bike_texture, r.wheel_texture}) {
      if (!name) continue;
      ASSERT_EQ(name[0], '@');
      EXPECT_NE(data_index_find(name + 1, &compressed), nullptr) << r.number << " " << name;
    }
}

TEST(Roster, BikeSettingNamesEveryModel) {
  ASSERT_EQ(g_setting_bike.count, BIKE_MODEL_COUNT);
  EXPECT_STREQ(g_setting_bike.options[g_setting_bike.current], "450sxf(2011)");
  std::set<std::string> models, options;
  for (int i = 0; i < BIKE_MODEL_COUNT; i++) models.insert(g_bike_models[i]->name);
  for (int i = 0; i < g_setting_bike.count; i++) options.insert(g_setting_bike.options[i]);
  EXPECT_EQ(models, options);
}

}  // namespace

namespace {

// Every created bike's engine voice opens with its own class's set, and
// the next race start frees the voices of the slots it empties.
TEST_F(RaceField, EngineVoicesOpenWithTheBikesAndCloseWithThem) {
  g_audio = orba_audio_open_readback(nullptr, SOUND_RATE, 735);
  ASSERT_NE(g_audio, nullptr);
  start(repeat(SLOT_ROBOT, 6));
  ASSERT_EQ(bikes(), 6);
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    const EngineVoice& v = g_engine_voices[slot];
    if (!g_bikes[slot]) {
      EXPECT_EQ(v.voice, nullptr) << slot;
      continue;
    }
    EXPECT_NE(v.voice, nullptr) << slot;
    std::string table = std::string("@sounds/") + bike_get_engine_class(g_bikes[slot]) + "/table";
    EXPECT_EQ(table, v.set.table->name) << slot;
  }
  start(repeat(SLOT_ROBOT, 2));
  for (int slot = 0; slot < RIDER_SLOTS; slot++)
    EXPECT_EQ(g_engine_voices[slot].voice != nullptr, slot < 2) << slot;
  for (EngineVoice& v : g_engine_voices) sound_engine_free(&v);
  orba_audio_close(g_audio);
  g_audio = nullptr;
  sound_engine_free_tables();
}

}  // namespace
