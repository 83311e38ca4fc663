// The world step on several threads against one, bit for bit: every body's
// raw state (position, quaternion, linear and angular velocity) hashed
// every tick, on the first track's grid: a pack riding off into each other
// and crashing, one bike alone, bikes that stay apart, and the count
// changed during a ride. Each threaded ride twice; no ODE message.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>
#include <vector>

#include "bike/bike.h"
#include "bike/contact_joint.h"
#include "bike/physics.h"
#include "bike/pool.h"
#include "bike/shape.h"
#include "platform/log.h"
#include "race/race.h"
#include "support/data_package.h"
#include "tools/ride/ride.h"
#include "tools/trackgen/trackgen.h"

namespace {

struct BodyHash {
  int tick, slot, body;
  uint64_t hash;
  bool operator==(const BodyHash&) const = default;
};

uint64_t fnv(uint64_t h, const dReal* v, int n) {
  for (int i = 0; i < n; i++) {
    uint64_t bits;
    memcpy(&bits, &v[i], sizeof bits);
    for (int b = 0; b < 8; b++) h = (h ^ ((bits >> (8 * b)) & 0xff)) * 1099511628211ull;
  }
  return h;
}

void hash_bodies(std::vector<BodyHash>* out) {
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    const Bike* bike = g_bikes[slot];
    if (!bike) continue;
    for (int b = 0; b < BODY_COUNT; b++) {
      dBodyID body = bike->bodies[b];
      uint64_t h = 14695981039346656037ull;
      h = fnv(h, dBodyGetPosition(body), 3);
      h = fnv(h, dBodyGetQuaternion(body), 4);
      h = fnv(h, dBodyGetLinearVel(body), 3);
      h = fnv(h, dBodyGetAngularVel(body), 3);
      out->push_back({g_tick, slot, b, h});
    }
  }
}

// One contact joint of a tick, its bodies and feedback record named by
// slot and place, its contact by the hash of its bytes.
struct ContactRow {
  int tick, b1, b2;  // slot * 8 + body + 1, 0 the static world
  long feedback;     // slot * sizeof(Bike) + offset in it, -1 none
  uint64_t contact;
  bool operator==(const ContactRow&) const = default;
};

int body_name(dBodyID body) {
  if (!body) return 0;
  for (int slot = 0; slot < RIDER_SLOTS; slot++)
    for (int b = 0; g_bikes[slot] && b < BODY_COUNT; b++)
      if (g_bikes[slot]->bodies[b] == body) return slot * 8 + b + 1;
  return -1;
}

long feedback_name(const dJointFeedback* feedback) {
  if (!feedback) return -1;
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    const char* bike = (const char*)g_bikes[slot];
    const char* at = (const char*)feedback;
    if (bike && at >= bike && at < bike + sizeof(Bike))
      return (long)(slot * sizeof(Bike)) + (long)(at - bike);
  }
  return -2;
}

void name_contacts(std::vector<ContactMade>* made, std::vector<ContactRow>* out) {
  for (const ContactMade& m : *made) {
    uint64_t h = 14695981039346656037ull;
    const unsigned char* bytes = (const unsigned char*)&m.contact;
    for (size_t i = 0; i < sizeof m.contact; i++) h = (h ^ bytes[i]) * 1099511628211ull;
    out->push_back({g_tick, body_name(m.b1), body_name(m.b2), feedback_name(m.feedback), h});
  }
  made->clear();
}

enum Kind { PACK, ALONE, APART };

// What the last ride saw: bikes meeting, riders coming off.
bool g_met, g_crashed;

struct Ride {
  Kind kind;
  int bikes;
  int ticks;
};

// Full throttle with the bars turned a little, each rider his own way, off
// a grid whose gates drop at once: the pack closes up, bikes touch and
// riders come off. Apart: brakes on behind the raised gates.
// With contacts, every contact joint of every tick is named into it.
std::vector<BodyHash> ride(const Ride& r, int threads, int change_at = -1, int then = 1,
                           std::vector<ContactRow>* contacts = nullptr) {
  EXPECT_EQ(physics_set_threads(threads, 1), 1);
  EXPECT_EQ(ride_start(r.bikes, "450sxf(2011)"), 1);
  std::vector<RideEvent> events;
  if (r.kind == APART) {
    g_start_tick = 1000000;
    events = {{0, -1, RIDE_CLUTCH, 1}, {0, -1, RIDE_SIT_DAB, 1},
              {0, -1, RIDE_FRONT_BRAKE, 1}, {0, -1, RIDE_REAR_BRAKE, 1}};
  } else {
    g_start_tick = 0;
    events = {{0, -1, RIDE_CLUTCH, 1}, {0, -1, RIDE_AUTO_SHIFT, 1}, {0, -1, RIDE_THROTTLE, 1}};
    for (int s = 0; s < r.bikes; s++)
      events.push_back({0, s, RIDE_STEER, (float)((s * 7) % 11 - 5) / 10});
  }
  ride_set_script(events.data(), (int)events.size());
  std::vector<BodyHash> hashes;
  g_met = g_crashed = false;
  std::vector<ContactMade> made;
  if (contacts) contact_joint_log(&made);
  for (int t = 0; t < r.ticks; t++) {
    if (t == change_at) {
      EXPECT_EQ(physics_set_threads(then, 1), 1);
    }
    ride_tick();
    hash_bodies(&hashes);
    if (contacts) name_contacts(&made, contacts);
    for (int s = 0; s < r.bikes; s++) {
      g_met |= g_bikes[s]->last_bike_contact_tick >= 0;
      g_crashed |= g_bikes[s]->crash_timer > 0;
    }
  }
  contact_joint_log(nullptr);
  ride_stop();
  return hashes;
}

// The first differing tick, slot and body, or "".
std::string first_difference(const std::vector<BodyHash>& want, const std::vector<BodyHash>& got) {
  for (size_t i = 0; i < want.size() && i < got.size(); i++)
    if (!(want[i] == got[i])) {
      char text[96];
      snprintf(text, sizeof text, "tick %d slot %d body %d", got[i].tick, got[i].slot, got[i].body);
      return text;
    }
  return want.size() == got.size() ? "" : "a different number of rows";
}

class Threads : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Each process its own log: ctest runs the cases side by side.
    log_path = testing::TempDir() + "threads_log_" + std::to_string(getpid()) + ".txt";
    setenv("ORBA_LOGFILE", log_path.c_str(), 1);
    orba_log(nullptr);
    orba_log_reset_for_test();
    ASSERT_TRUE(test_use_data_package());
    ASSERT_EQ(ride_world_create(), 1);
    // Installed by the world's own create, as the game starts it.
    EXPECT_EQ(physics_threads(), physics_machine_threads());
    EXPECT_EQ(pool_threads(), physics_machine_threads());
    ASSERT_EQ(ride_track_load(TRACKGEN_FOLDER), 1);
  }
  static void TearDownTestSuite() {
    ride_stop();
    ride_track_free();
    shape_reset_for_test();
    ride_world_destroy();
    EXPECT_EQ(pool_threads(), 1) << "the world's destroy joins the threads";
    orba_log(nullptr);
    orba_log_reset_for_test();
    unsetenv("ORBA_LOGFILE");
    remove(log_path.c_str());
  }
  static std::string log_text() {
    std::ifstream in(log_path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static std::string log_path;
};
std::string Threads::log_path;

int more_than_cores() { return (int)std::thread::hardware_concurrency() + 3; }

TEST_F(Threads, EveryBodyEveryTickMatchesOneThread) {
  size_t logged = log_text().size();
  const Ride rides[] = {{PACK, 24, 384}, {ALONE, 1, 256}, {APART, 12, 256}};
  for (const Ride& r : rides) {
    std::vector<BodyHash> want = ride(r, 1);
    EXPECT_EQ(g_met, r.kind == PACK) << r.kind;
    if (r.kind == PACK) {
      EXPECT_TRUE(g_crashed);
    }
    for (int threads : {2, 4, 8, more_than_cores()})
      for (int run = 0; run < 2; run++)
        EXPECT_EQ(first_difference(want, ride(r, threads)), "")
            << "ride " << r.kind << " on " << threads << " threads, run " << run;
  }
  EXPECT_EQ(log_text().find("ODE ", logged), std::string::npos) << log_text();
}

TEST_F(Threads, TheCountChangedDuringARideChangesNothing) {
  const Ride pack = {PACK, 24, 384};
  std::vector<BodyHash> want = ride(pack, 1);
  EXPECT_EQ(first_difference(want, ride(pack, 4, 128, 2)), "");
  EXPECT_EQ(first_difference(want, ride(pack, 1, 128, 8)), "");
  EXPECT_EQ(first_difference(want, ride(pack, 8, 200, 1)), "");
  physics_set_threads(physics_machine_threads());
}

// The contacts in order, each tick: the first difference, or "".
std::string first_difference(const std::vector<ContactRow>& want,
                             const std::vector<ContactRow>& got) {
  for (size_t i = 0; i < want.size() && i < got.size(); i++)
    if (!(want[i] == got[i])) {
      char text[96];
      snprintf(text, sizeof text, "tick %d joint %zu body %d", want[i].tick, i, want[i].b1);
      return text;
    }
  return want.size() == got.size() ? "" : "a different number of joints";
}

// The ground contacts found side by side, their joints and crash starts
// made in slot order, the statues met on the main thread: the contact
// group gets the same joints in the same order with the same bits as
// from one thread, every tick of a pack riding into each other and
// crashing, and of bikes braking behind the gates.
TEST_F(Threads, TheCollisionPassMakesTheSameJointsInTheSameOrder) {
  const Ride rides[] = {{PACK, 24, 512}, {APART, 12, 256}};
  for (const Ride& r : rides) {
    std::vector<ContactRow> want;
    std::vector<BodyHash> bodies = ride(r, 1, -1, 1, &want);
    int wheels = 0, parts = 0;
    for (const ContactRow& row : want) (row.feedback >= 0 ? wheels : parts)++;
    EXPECT_GT(wheels, r.bikes * r.ticks) << "most wheels on the ground most ticks";
    if (r.kind == PACK) {
      EXPECT_TRUE(g_met && g_crashed);
      EXPECT_GT(parts, 0) << "part shapes on the ground and against bikes";
    }
    for (int threads : {2, 4, more_than_cores()}) {
      std::vector<ContactRow> got;
      EXPECT_EQ(first_difference(bodies, ride(r, threads, -1, 1, &got)), "") << threads;
      EXPECT_EQ(first_difference(want, got), "") << "ride " << r.kind << " on " << threads;
    }
  }
  physics_set_threads(physics_machine_threads());
}

std::atomic<bool> g_told;
std::thread::id g_teller;

int tell(void*, dcallindex_t, dCallReleaseeID) {
  dMessage(7, "from thread %d", 2);
  g_teller = std::this_thread::get_id();
  g_told = true;
  return 1;
}

TEST_F(Threads, AnOdeMessageFromAWorkerReachesTheLog) {
  ASSERT_EQ(physics_set_threads(2, 1), 1);
  const dThreadingFunctionsInfo* f = pool_functions();
  dCallWaitID wait = f->alloc_call_wait(pool_id());
  g_told = false;
  // Posted while nobody waits: the idle worker takes it.
  f->post_call(pool_id(), nullptr, nullptr, 0, nullptr, wait, tell, nullptr, 0, "tell");
  for (int i = 0; i < 1000 && !g_told; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  f->wait_call(pool_id(), nullptr, wait, nullptr, "tell");
  f->free_call_wait(pool_id(), wait);
  EXPECT_NE(g_teller, std::this_thread::get_id());
  EXPECT_NE(log_text().find("ODE message 7: from thread 2"), std::string::npos) << log_text();
  physics_set_threads(physics_machine_threads());
}

}  // namespace
