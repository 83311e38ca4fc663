// Roost and splash from hand-filled wheel records on bare bodies: what is
// thrown, where, and how many numbers each case takes from the generator.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/util/random.h"
#include "race/race.h"
#include "riders_fixture.h"
#include "world/objects.h"
#include "world/particles.h"
#include "world/riders/roost.h"

namespace {

constexpr uint32_t SEED = 4242;
constexpr float PI = 3.14159265f;

struct Thrown {
  float position[3], velocity[3];
};

class Roost : public RidersTest {
 protected:
  void SetUp() override {
    RidersTest::SetUp();
    objects_create();
    particles_bind();
    particles_reset();
    mt_seed(SEED);
    g_roost_frequency = 1000;
    g_tick = 0;
    for (WheelContact* w : {&bike_->front_wheel, &bike_->rear_wheel}) {
      dBodySetPosition(w->body, 20, 1, 20);
      ContactRecord& c = w->contact;
      c = ContactRecord{};
      c.point[0] = 20, c.point[1] = 0, c.point[2] = 20;
      c.normal[1] = 1;
      c.depth = 0.05f;
    }
  }
  void TearDown() override {
    objects_free();
    mt_reset_for_test();
    g_tick = 0;
    RidersTest::TearDown();
  }

  RoostType& emitter(int i) {
    RoostType& e = g_terrain->tiles[0].roost[i];
    if (e.kind == 0) {
      e.kind = 1;
      e.texture = 5;
      e.count = 1;
      e.size = 0.3f;
      e.vscale = 1;
      e.slow_speed = 10, e.fast_speed = 40;
      e.slow_angle = 0.2f, e.fast_angle = 1.0f;
      e.a = 255;
    }
    return e;
  }
  // Live particles in spawn order.
  static std::vector<Thrown> thrown() {
    std::vector<Thrown> out;
    for (Particle* p = g_particles.live; p; p = p->next) {
      Thrown t;
      for (int k = 0; k < 3; k++) t.position[k] = p->position[k], t.velocity[k] = p->velocity[k];
      out.insert(out.begin(), t);
    }
    return out;
  }
  // The numbers drawn since SetUp: the generator's next output matches a
  // fresh one that skipped that many.
  static int draws() {
    MtState saved = g_mt;
    uint32_t next = mt_next();
    mt_seed(SEED);
    int n = 0;
    while (n < 100000 && mt_next() != next) n++;
    g_mt = saved;
    return n;
  }
  // The first outputs of a fresh generator.
  static std::vector<uint32_t> fresh(int n) {
    MtState saved = g_mt;
    mt_seed(SEED);
    std::vector<uint32_t> out;
    for (int i = 0; i < n; i++) out.push_back(mt_next());
    g_mt = saved;
    return out;
  }
  WheelContact* rear() { return &bike_->rear_wheel; }
  // Sets the wheel's spin and travel, and the contact point's velocity.
  void motion(const float* v, const float* w, const float* contact_velocity) {
    dBodySetLinearVel(rear()->body, v[0], v[1], v[2]);
    dBodySetAngularVel(rear()->body, w[0], w[1], w[2]);
    for (int k = 0; k < 3; k++) rear()->contact.velocity[k] = contact_velocity[k];
  }
  // Largest angle about the axle (x) between the release point and the
  // contact point, seen from the wheel's centre; k = 0 releases at Q.
  static float release_angle(const Thrown& t) {
    float ay = t.position[1] - 1, az = t.position[2] - 20;
    return std::fabs(std::atan2(az, -ay));
  }
};

TEST_F(Roost, CapFollowsTheFrequencyWithOneDrawPerCall) {
  emitter(0).count = 50;
  struct Row {
    int frequency;
    std::function<int(uint32_t)> cap;
  };
  const Row rows[] = {
      {0, [](uint32_t) { return 0; }},
      {150, [](uint32_t first) { return 1 + (first % 100 < 50 ? 1 : 0); }},
      {1000, [](uint32_t) { return 10; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.frequency);
    particles_reset();
    mt_seed(SEED);
    g_roost_frequency = r.frequency;
    roost_emit(bike_, 1);
    int cap = r.cap(fresh(1)[0]);
    EXPECT_EQ(static_cast<int>(thrown().size()), 2 * cap);
    // One draw for the cap; per wheel one for the count, four a particle.
    EXPECT_EQ(draws(), 1 + (cap ? 2 * (1 + 4 * cap) : 0));
  }
}

TEST_F(Roost, CountsTakeTheirFractionAsAChanceAndStopAtTheCap) {
  struct Row {
    float count;
    int cap;
    std::function<int(uint32_t)> n;  // from the count's draw
  };
  const float u = 4.656612873e-10f;
  const Row rows[] = {
      {2.5f, 10, [&](uint32_t d) { return (d & 0x7FFFFFFF) * u < 0.5f ? 3 : 2; }},
      {2.5f, 1, [](uint32_t) { return 1; }},
      {2.0f, 10, [](uint32_t) { return 2; }},
      {1e30f, 10, [](uint32_t) { return 10; }},
      {-3.0f, 10, [](uint32_t) { return 0; }},
      {NAN, 10, [](uint32_t) { return 0; }},
      {INFINITY, 10, [](uint32_t) { return 0; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.count);
    particles_reset();
    mt_seed(SEED);
    emitter(0).count = r.count;
    roost_emit_wheel(rear(), 1, r.cap, 2 * PI);
    int n = r.n(fresh(1)[0]);
    EXPECT_EQ(static_cast<int>(thrown().size()), n);
    EXPECT_EQ(draws(), 1 + 4 * n);
  }
}

TEST_F(Roost, EmittersEndAtNoneAndSlipThresholdsSkip) {
  // The tile's first emitter is none: nothing, whatever follows.
  g_terrain->tiles[0].roost[1] = emitter(0);
  g_terrain->tiles[0].roost[0].kind = 0;
  roost_emit_wheel(rear(), 1, 10, 2 * PI);
  EXPECT_TRUE(thrown().empty());
  EXPECT_EQ(draws(), 0);
  // A threshold above the contact point's speed skips to the next emitter.
  emitter(0).slip_threshold = 3;
  const float still[3] = {0, 0, 0}, slow[3] = {0, 0, 2.9f};
  motion(still, still, slow);
  roost_emit_wheel(rear(), 1, 10, 2 * PI);
  EXPECT_EQ(thrown().size(), 1u);
  EXPECT_EQ(draws(), 1 + 1 + 4);
  // No depth, no contact: nothing and no draws.
  particles_reset();
  mt_seed(SEED);
  rear()->contact.depth = 0;
  roost_emit_wheel(rear(), 1, 10, 2 * PI);
  EXPECT_TRUE(thrown().empty());
  EXPECT_EQ(draws(), 0);
}

TEST_F(Roost, SkiddingThrowsNarrowSpinningThrowsWideWithinTheSpread) {
  emitter(0).count = 10;
  struct Row {
    const char* name;
    float v[3], w[3], c[3];
    float spread, least, most;
  };
  const Row rows[] = {
      // Locked: the contact slides along with the wheel's travel.
      {"locked", {0, 0, -20}, {0, 0, 0}, {0, 0, -20}, 2 * PI, 0, PI / 64},
      // Spinning beyond fast_speed: the contact moves against the travel.
      {"spinning rear", {0, 0, -5}, {-60, 0, 0}, {0, 0, 40}, 2 * PI, 0.5f, 1.0f},
      {"spinning front", {0, 0, -5}, {-60, 0, 0}, {0, 0, 40}, PI / 8, 0.15f, PI / 8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    particles_reset();
    motion(r.v, r.w, r.c);
    roost_emit_wheel(rear(), 1, 10, r.spread);
    std::vector<Thrown> t = thrown();
    ASSERT_EQ(t.size(), 10u);
    float widest = 0;
    for (size_t k = 0; k < t.size(); k++) {
      // Release points move k/n of a tick along their own velocity.
      Thrown q = t[k];
      for (int i = 0; i < 3; i++) q.position[i] -= q.velocity[i] / 128 * k / 10;
      widest = std::fmax(widest, release_angle(q));
    }
    EXPECT_LE(widest, r.most + 1e-4f);
    EXPECT_GE(widest, r.least);
  }
}

TEST_F(Roost, SplashAlternatesSidesWithinAndBetweenTicks) {
  RoostType& e = emitter(0);
  e.kind = 2;
  e.count = 4;
  const float v[3] = {0, 0, -10}, still[3] = {0, 0, 0};
  motion(v, still, still);
  for (int tick : {0, 1}) {
    SCOPED_TRACE(tick);
    particles_reset();
    mt_seed(SEED);
    g_tick = tick;
    roost_emit_wheel(rear(), 1, 10, 2 * PI);
    std::vector<Thrown> t = thrown();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(draws(), 1 + 4 * 4);
    // t = (0, 0, -1); N x t = (-1, 0, 0): side 0 throws toward -x.
    for (int k = 0; k < 4; k++) {
      float want = ((k ^ tick) & 1) == 0 ? -1.0f : 1.0f;
      EXPECT_EQ(std::copysign(1.0f, t[k].velocity[0]), want) << k;
      EXPECT_GT(t[k].velocity[1], 0.0f);
    }
  }
  // Straight down into the ground: no sliding direction, yet finite.
  const float down[3] = {0, -10, 0};
  motion(down, still, still);
  e.randomize = 2;
  particles_reset();
  mt_seed(SEED);
  roost_emit_wheel(rear(), 1, 10, 2 * PI);
  std::vector<Thrown> t = thrown();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(draws(), 1 + 4 * 4);
  for (const Thrown& p : t)
    for (int k = 0; k < 3; k++) {
      EXPECT_TRUE(std::isfinite(p.position[k]));
      EXPECT_TRUE(std::isfinite(p.velocity[k]));
    }
}

TEST_F(Roost, RemoteWheelsAreProbedAgainstTheGround) {
  emitter(0).count = 3;
  WheelContact* w = rear();
  w->major_radius = 0.8f;
  w->tube_radius = 0.2f;
  w->axle[0] = 1;
  struct Row {
    const char* name;
    float height;  // of the wheel's centre
    int thrown;
  };
  // The tyre reaches 1 ft below its centre.
  const Row rows[] = {{"touching", 0.9f, 3}, {"in the air", 1.5f, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    particles_reset();
    w->contact.depth = 0.5f;  // last tick's, not to be trusted
    dBodySetPosition(w->body, 20, r.height, 20);
    dBodySetLinearVel(w->body, 0, 0, -3);
    dBodySetAngularVel(w->body, -30, 0, 0);
    roost_emit_wheel(w, 0, 10, 2 * PI);
    EXPECT_EQ(static_cast<int>(thrown().size()), r.thrown);
    if (r.thrown == 0) {
      EXPECT_EQ(w->contact.depth, 0.0f);
      continue;
    }
    EXPECT_NEAR(w->contact.depth, 0.1f, 0.02f);
    // The tyre's lowest point, moving with travel plus spin: -3 + 30 x 1.
    EXPECT_NEAR(w->contact.point[1], -0.1f, 0.02f);
    EXPECT_NEAR(w->contact.velocity[2], 27, 0.5f);
  }
}

TEST_F(Roost, EqualSlowAndFastSpeedsStepInsteadOfDividingByZero) {
  RoostType& e = emitter(0);
  e.count = 10;
  e.slow_speed = e.fast_speed = 30;
  const float v[3] = {0, 0, -5}, w[3] = {-31, 0, 0}, c[3] = {0, 0, 30};
  motion(v, w, c);
  roost_emit_wheel(rear(), 1, 10, 2 * PI);
  std::vector<Thrown> t = thrown();
  ASSERT_EQ(t.size(), 10u);
  for (const Thrown& p : t)
    for (int k = 0; k < 3; k++) EXPECT_TRUE(std::isfinite(p.velocity[k]));
}

}  // namespace
