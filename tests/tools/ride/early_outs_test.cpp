// The collision pass's early-outs (bounding spheres of bikes and objects,
// part boxes, world centres written once, spheres clear above the ground,
// wheel triangles that cannot be the deepest) against the pass without them, over a recorded ride on the first
// track: the bikes leave the start grid among the start-gate statues and
// run into each other, and every tick's contacts and states must be the
// same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bike/bike.h"
#include "bike/collide_bike.h"
#include "bike/shape.h"
#include "race/race.h"
#include "support/course_gates.h"
#include "support/data_package.h"
#include "tools/ride/ride.h"
#include "tools/trackgen/trackgen.h"
#include "world/objects.h"

namespace {

constexpr int BIKES = 40;
constexpr int TICKS = 288;

struct Recording {
  std::vector<std::vector<char>> ticks;  // every tick's bytes
  int pair_contacts = 0, statue_contacts = 0, wheel_contacts = 0;
};

template <typename T>
void put(std::vector<char>* out, const T* values, int count) {
  out->insert(out->end(), (const char*)values, (const char*)(values + count));
}

// After a tick: every body's state, each wheel's contact record (point,
// velocity, normal, depth and the joint's feedback), the timers and marks
// the pass keeps, and each statue's last contact tick.
std::vector<char> tick_bytes(Recording* rec) {
  std::vector<char> out;
  int tick = g_tick - 1;
  for (int slot = 0; slot < BIKES; slot++) {
    const Bike* b = g_bikes[slot];
    for (dBodyID body : b->bodies) {
      put(&out, dBodyGetPosition(body), 3);
      put(&out, dBodyGetQuaternion(body), 4);
      put(&out, dBodyGetLinearVel(body), 3);
      put(&out, dBodyGetAngularVel(body), 3);
    }
    for (const WheelContact* w : {&b->front_wheel, &b->rear_wheel}) {
      put(&out, &w->contact, 1);
      rec->wheel_contacts += w->contact.depth > 0;
    }
    put(&out, &b->contact_timer, 1);
    put(&out, &b->crash_timer, 1);
    put(&out, &b->attempt_spoiled, 1);
    put(&out, &b->last_bike_contact_tick, 1);
    rec->pair_contacts += b->last_bike_contact_tick == tick;
  }
  const Statue* statues = (const Statue*)g_statues.items;
  for (int k = 0; k < g_statues.count; k++) {
    put(&out, &statues[k].last_contact_tick, 1);
    rec->statue_contacts += statues[k].last_contact_tick == tick;
  }
  return out;
}

// Half throttle off the grid, every bike steering a little, neighbours in
// turn to opposite sides, so that they meet each other and the gates.
Recording ride_off_the_grid(int early_outs) {
  collide_set_early_outs(early_outs);
  Recording rec;
  Statue* statues = (Statue*)g_statues.items;
  for (int k = 0; k < g_statues.count; k++) statues[k].last_contact_tick = -1;
  EXPECT_EQ(ride_start(BIKES, "450sxf(2011)"), 1);
  std::vector<RideEvent> events = {
      {0, -1, RIDE_CLUTCH, 1}, {0, -1, RIDE_AUTO_SHIFT, 1}, {0, -1, RIDE_THROTTLE, 0.6f}};
  for (int t = 64; t < TICKS; t += 96)
    for (int slot = 0; slot < BIKES; slot++)
      events.push_back({t, slot, RIDE_STEER, ((slot + t / 96) % 3 - 1) * 0.5f});
  ride_set_script(events.data(), (int)events.size());
  for (int tick = 0; tick < TICKS; tick++) {
    EXPECT_EQ(ride_tick(), 1) << "tick " << tick;
    rec.ticks.push_back(tick_bytes(&rec));
  }
  ride_stop();
  collide_set_early_outs(1);
  return rec;
}

TEST(EarlyOuts, ARideOffTheGridIsTheSameWithoutThem) {
  ASSERT_TRUE(test_use_data_package());
  ASSERT_EQ(ride_world_create(), 1);
  ASSERT_EQ(ride_track_load(TRACKGEN_FOLDER), 1);
  Course course;
  if (g_gates.start_gate_count == 0) test_course_start_gates(&course);
  Recording with = ride_off_the_grid(1);
  ride_world_destroy();
  ASSERT_EQ(ride_world_create(), 1);
  Recording without = ride_off_the_grid(0);
  ride_track_free();
  shape_reset_for_test();
  ride_world_destroy();

  // The ride exercises what the early-outs skip around.
  EXPECT_GT(with.pair_contacts, 0);
  EXPECT_GT(with.statue_contacts, 0);
  EXPECT_GT(with.wheel_contacts, 0);
  ASSERT_EQ(with.ticks.size(), without.ticks.size());
  for (size_t t = 0; t < with.ticks.size(); t++) {
    const std::vector<char>& a = with.ticks[t];
    const std::vector<char>& b = without.ticks[t];
    ASSERT_EQ(a.size(), b.size());
    auto diff = std::mismatch(a.begin(), a.end(), b.begin());
    ASSERT_TRUE(diff.first == a.end())
        << "tick " << t << " differs at byte " << (diff.first - a.begin());
  }
  EXPECT_EQ(with.pair_contacts, without.pair_contacts);
  EXPECT_EQ(with.statue_contacts, without.statue_contacts);
  printf("pair contacts %d, statue contacts %d, wheel contacts %d\n", with.pair_contacts,
         with.statue_contacts, with.wheel_contacts);
}

}  // namespace
