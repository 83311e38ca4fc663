// The club series of the data package raced on "ridge": its first event
// ridden by a scripted player among the robots, abandoned after 60 s by
// starting the next event, which records the running order and lines the
// riders up by it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/gfx/model.h"
#include "base/gfx/texture.h"
#include "base/ui/settings.h"
#include "bike/bike.h"
#include "bike/shape.h"
#include "race/race.h"
#include "frontend/series_page/series_page.h"
#include "race/series.h"
#include "race/timing.h"
#include "support/data_package.h"
#include "support/files.h"
#include "support/track_fixture.h"
#include "tools/ride/ride.h"
#include "world/terrain.h"
#include "world/track.h"
#include "world/track_list.h"

namespace {

class SeriesRace : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_use_data_package());
    ASSERT_EQ(ride_world_create(), 1);
    track_list_build();
    series_load_all();
    for (int i = 0; i < g_series_count; i++)
      if (strstr(g_series[i].title, "Club")) club = i;
    ASSERT_GE(club, 0);
    standings = test_home_data_folder() + "club.series_standings";
  }
  void TearDown() override {
    ride_stop();
    if (g_track_dir) track_free();
    g_track_dir = nullptr;
    series_free_all();
    track_list_free();
    shape_reset_for_test();
    tex_reset_for_test();
    model_reset_for_test();
    ride_world_destroy();
    g_series_selected = 0;
    g_series_active = g_series_event = -1;
    g_menu_page = MENU_NONE;
    g_tick = 0;
    std::remove(standings.c_str());
  }
  int club = -1;
  std::string standings;
};

// The standings line the running order gives: robots by their numbers in
// order, the player only with a clean finish, the unplaced last (n + 1).
std::string expected_line(const Series* s) {
  int n = s->opponent_count;
  int finish[RIDER_SLOTS];
  for (int i = 0; i <= n; i++) finish[i] = n;
  int p = 0;
  for (int k = 0; k < g_standings_count; k++) {
    Bike* bike = g_bikes[g_standings[k].slot];
    if (g_rider_kind[g_standings[k].slot] == RIDER_LOCAL && bike_check_finished(bike) &&
        race_track_cutting_penalty(bike) == 0)
      finish[n] = p++;
    for (int j = 0; j < n; j++)
      if (std::to_string(s->opponent_numbers[j]) == bike_get_number(bike)) {
        finish[j] = p++;
        break;
      }
  }
  std::string line;
  for (int i = 0; i <= n; i++) line += std::to_string(finish[i] + 1) + " ";
  return line + "\n";
}

TEST_F(SeriesRace, AbandonedEventIsRecordedAndLinesUpTheNext) {
  ASSERT_EQ(ride_race_start(RideRace()), 1);  // the harness's trace and digest
  g_series_selected = club;
  g_menu_page = MENU_SERIES_EVENT;
  series_event_activate(1);
  EXPECT_EQ(g_menu_page, MENU_NONE);
  ASSERT_EQ(g_series_active, club);
  ASSERT_EQ(g_series_event, 0);
  const Series* s = &g_series[club];
  int n = s->opponent_count;
  // The first event's grid: the opponents in file order, then the player.
  ASSERT_NE(g_bikes[n], nullptr);
  EXPECT_EQ(g_rider_kind[n], RIDER_LOCAL);
  for (int j = 0; j < n; j++) {
    ASSERT_NE(g_bikes[j], nullptr);
    EXPECT_EQ(std::to_string(s->opponent_numbers[j]), bike_get_number(g_bikes[j]));
  }
  RideChaser chaser;
  chaser.speed = 30;
  ride_set_chaser(n, &chaser);
  for (int t = 0; t < 60 * TICK_RATE; t++) ASSERT_EQ(ride_tick(), 1) << t;
  std::string line = expected_line(s);
  // Practising the next event abandons this one: its running order counts.
  g_menu_page = MENU_SERIES_EVENT;
  series_event_activate(2);
  EXPECT_EQ(g_series_active, -1);
  EXPECT_EQ(s->completed, 1);
  EXPECT_EQ(test_read_file(standings), line);
  int count = 0, value;
  for (const char* c = line.c_str(); sscanf(c, "%d", &value) == 1; c = strchr(c, ' ') + 1) count++;
  EXPECT_EQ(count, n + 1);
  // Every rider stands at the gate the table gives for his position.
  int lineup[RIDER_SLOTS];
  series_lineup(s, lineup);
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    if (lineup[slot] == SLOT_EMPTY) {
      EXPECT_EQ(g_bikes[slot], nullptr) << slot;
    } else if (lineup[slot] == SLOT_HUMAN) {
      EXPECT_EQ(g_rider_kind[slot], RIDER_LOCAL) << slot;
    } else {
      ASSERT_NE(g_bikes[slot], nullptr) << slot;
      EXPECT_EQ(std::to_string(lineup[slot] - SLOT_SERIES_ROBOT), bike_get_number(g_bikes[slot]));
    }
  }
  // A practice race records nothing.
  for (int t = 0; t < TICK_RATE; t++) ride_tick();
  series_event_activate(2);
  EXPECT_EQ(s->completed, 1);
  EXPECT_EQ(test_read_file(standings), line);
}

}  // namespace
