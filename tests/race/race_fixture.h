// Race start on the race field, headless: the field and a second folder
// written into the test's home, the physics world, and everything put back
// afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/gfx/model.h"
#include "base/gfx/texture.h"
#include "bike/bike.h"
#include "bike/shape.h"
#include "race/race.h"
#include "support/data_package.h"
#include "support/race_fixture.h"
#include "tools/ride/ride.h"
#include "world/track.h"

// Everything a race on the field made, freed: the riders, the track, the
// caches and the physics world.
inline void race_field_free() {
    ride_stop();
    if (g_track_dir) track_free();
    g_track_dir = nullptr;
    track_list_free();
    shape_reset_for_test();
    tex_reset_for_test();
    model_reset_for_test();
    ride_world_destroy();
}

// A results file without the one line that differs between runs: its date.
inline std::string results_without_date(const std::string& text) {
  size_t date = text.find("Date=");
  if (date == std::string::npos) return text;
  return text.substr(0, date) + text.substr(text.find("\r\n", date));
}

class RaceField : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_use_data_package());
    ASSERT_EQ(ride_world_create(), 1);
    race_field_write("field2");
    race_field_write("field");
    ASSERT_TRUE(race_field_select("field"));
    saved_view = g_view_slot;
  }
  void TearDown() override {
    race_field_free();
    g_view_slot = saved_view;
    g_time_trial = 0;
    g_force_reload = 0;
    g_tick = 0;
  }
  // A race of the kinds given (the rest empty) from tick seed, as the menu
  // starts one over laps.
  void start(std::vector<int> kinds, int seed = 0, int laps = 2) {
    std::vector<int> all(RIDER_SLOTS, SLOT_EMPTY);
    for (size_t i = 0; i < kinds.size() && i < all.size(); i++) all[i] = kinds[i];
    lineup = all;
    RaceSetup setup = {lineup.data(), 0, 0, 0, laps, 0};
    g_tick = seed;
    ride_race_start_setup(&setup);
  }
  static int bikes() {
    int n = 0;
    for (Bike* b : g_bikes) n += b != nullptr;
    return n;
  }
  std::vector<int> lineup;
  int saved_view = 0;
};
