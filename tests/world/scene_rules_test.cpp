// The flaggers' and the riders' rules, over plain values.
#include <gtest/gtest.h>

#include <cmath>

#include "race/race.h"
#include "world/scene_rules.h"

namespace {

TEST(StartFlagger, TexturesAndWalkOverTime) {
  struct Row {
    float t, walk_time;
    int texture;
    float u;
  };
  // p = 5: flag at 5.0, 5.1 and 5.4; walking from 6 for walk_time seconds.
  const Row rows[] = {
      {0.0f, 2, 0, 0},     {5.05f, 2, 0, 0},  {5.1f, 2, 1, 0},     {5.39f, 2, 1, 0},
      {5.4f, 2, 2, 0},     {5.99f, 2, 2, 0},  {6.0f, 2, 3, 0},     {7.0f, 2, 3, 0.5f},
      {7.99f, 2, 3, 0.995f}, {8.0f, 2, 4, 1}, {60.0f, 2, 4, 1},
      // No walk: at A before p + 1, at B from then on, never dividing by 0.
      {5.99f, 0, 2, 0},    {6.0f, 0, 4, 1},   {6.5f, -3, 4, 1},    {5.5f, NAN, 2, 0},
      {6.5f, NAN, 4, 1},   {6.5f, INFINITY, 4, 1},
  };
  for (const Row& r : rows) {
    float u = -1;
    EXPECT_EQ(flagger_start_phase(r.t, 5, r.walk_time, &u), r.texture) << r.t << " " << r.walk_time;
    EXPECT_NEAR(u, r.u, 1e-3) << r.t << " " << r.walk_time;
  }
}

TEST(LapFlagger, LapFromTheLeadersGates) {
  struct Row {
    int gates, first, lap_len, lap;
  };
  const Row rows[] = {
      {0, 5, 4, 0}, {3, 5, 4, 0}, {4, 5, 4, 1}, {7, 5, 4, 1}, {8, 5, 4, 2},
      {12, 5, 4, 3}, {0, 0, 4, 1}, {9, 5, 0, 1},  // a first lap and no normal lap
  };
  for (const Row& r : rows)
    EXPECT_EQ(flagger_lap(r.gates, r.first, r.lap_len), r.lap) << r.gates;
  struct Texture {
    int lap, laps, half, texture;
  };
  const Texture textures[] = {
      {0, 3, 2, 0}, {1, 3, 2, 0}, {2, 3, 2, 2}, {3, 3, 2, 3}, {4, 3, 2, 3},
      {2, 5, 2, 1}, {4, 5, 2, 2}, {0, UNLIMITED_LAPS, UNLIMITED_LAPS, 0},
      {0, 1, 1, 2},  // a one-lap race is on its last lap from the start
  };
  for (const Texture& t : textures)
    EXPECT_EQ(flagger_lap_texture(t.lap, t.laps, t.half), t.texture) << t.lap << "/" << t.laps;
}

TEST(RiderNear, SequenceEntryWrapsOverNormalLaps) {
  struct Row {
    int gates, first, lap_len, entry;
  };
  const Row rows[] = {
      {0, 3, 4, 0}, {2, 3, 4, 2}, {3, 3, 4, 3}, {6, 3, 4, 6},
      {7, 3, 4, 3},  // after the wrap: back to the first normal-lap gate
      {12, 3, 4, 4}, {5, 3, 0, -1}, {-1, 3, 4, -1},
  };
  for (const Row& r : rows)
    EXPECT_EQ(gate_sequence_entry(r.gates, r.first, r.lap_len), r.entry) << r.gates;
}

TEST(RiderRules, FadesReferenceAndFirstPersonModes) {
  struct Offline {
    float d, f, fade;
  };
  const Offline offline[] = {
      {4, 10, 0}, {5, 10, 0}, {7.5f, 10, 0.5f}, {10, 10, 1}, {12, 10, 1},
      {0, 0, 1},  {5, 0, 1},  {3, -2, 1},
  };
  for (const Offline& o : offline) {
    float fade = rider_fade_offline(o.d, o.f);
    EXPECT_FALSE(std::isnan(fade));
    EXPECT_FLOAT_EQ(fade, o.fade) << o.d << " " << o.f;
  }

  struct Online {
    int slot, own, age, own_off, off;
    float fade;
  };
  const Online online[] = {
      {3, 0, 127, 0, 0, 1}, {3, 0, 128, 0, 0, 0},  // stale from 1 s on
      {0, 0, 500, 0, 0, 1},                        // the own rider never goes stale
      {3, 0, 10, 0, 1, 0},                         // out of the flow, own rider in it
      {3, 0, 10, 1, 1, 1}, {3, 0, 10, 1, 0, 1},
  };
  for (const Online& o : online)
    EXPECT_EQ(rider_fade_online(o.slot, o.own, o.age, o.own_off, o.off), o.fade) << o.slot;

  int has_bike[6] = {0, 1, 1, 1, 0, 1};
  int kinds[6] = {RIDER_LOCAL, RIDER_ROBOT, RIDER_REMOTE, RIDER_LOCAL, RIDER_LOCAL, RIDER_LOCAL};
  EXPECT_EQ(rider_reference(has_bike, kinds, 6), 3);
  kinds[3] = RIDER_REMOTE;
  EXPECT_EQ(rider_reference(has_bike, kinds, 6), 5);
  has_bike[5] = 0;
  EXPECT_EQ(rider_reference(has_bike, kinds, 6), -1);

  EXPECT_EQ(rider_first_person_mode(4, 4, 1), FIRST_PERSON_RIDER);
  EXPECT_EQ(rider_first_person_mode(4, 4, 0), FIRST_PERSON_VISIBLE);
  EXPECT_EQ(rider_first_person_mode(3, 4, 1), FIRST_PERSON_NONE);
  EXPECT_EQ(rider_first_person_mode(3, -1, 0), FIRST_PERSON_NONE);
}

}  // namespace
